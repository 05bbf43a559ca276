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
    // Writes a JPEG; the completion runs on the main loop afterwards.
    static void saveImage(const Image& image, Completion completion);
    // The pictures in the album, oldest first.
    static std::vector<std::filesystem::path> pictures();
};

}
