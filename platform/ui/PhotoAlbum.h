// The photo album: pictures saved by the application land in a folder
// under the data root. Success is reported only once the file is written.
#pragma once

#include "platform/ui/Image.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

class PhotoAlbum {
public:
    using Completion = std::function<void(bool ok, const std::string& error)>;

    // "Photos" under the data root, created on demand.
    static std::filesystem::path directory();
    // Encodes and writes a JPEG on a worker and returns at once; the
    // completion runs on the main loop once the file is written (a screen's
    // completion finds out for itself whether the screen is still there).
    static void saveImage(const Image& image, Completion completion);
    // The pictures in the album, oldest first.
    static std::vector<std::filesystem::path> pictures();
};

}
