// The files of picture messages, shared by the chat and the free-SMS
// screens: the full picture and its thumbnail of an outgoing picture
// (JPEG data in "<UUID>.png" and "<UUID>_small.png" in Documents; the
// ".png" marks a local picture in a body), their sizes by the size tables,
// the viewer's reduction to the screen, deleting a message's media files,
// and reading a picture file with caps on its size.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

// Limits on pictures read from files or downloads: bigger ones are no
// picture message and are not decoded.
inline constexpr int64_t kMaxPictureFileBytes = 16 * 1024 * 1024;
inline constexpr int kMaxPictureSide = 4096;
inline constexpr int64_t kMaxPicturePixels = 16 * 1024 * 1024;

struct ChatPictureSize {
    platform::ui::Size size;
    bool recognised { false };
};

class ChatPictureFiles {
public:
    // Upper-case UUID text, new each call.
    static std::string stringWithUUID();
    // Documents/<UUID>.png
    static std::filesystem::path imageFilePath();

    // The size tables of the full picture and of the thumbnail.
    static ChatPictureSize isNomalImage(platform::ui::Size picture);
    static ChatPictureSize isNomalSmallImage(platform::ui::Size picture);

    // The picture filled into W x H (scaled by the larger ratio, centred,
    // the excess cut), JPEG of quality q written to path; its byte count,
    // or -1 when it was not written.
    static int64_t createThumbImage(const platform::ui::Image& picture, platform::ui::Size target, double quality,
        const std::filesystem::path& path);
    // JPEG (quality 0.3) of the picture fitted into the maximum size.
    static std::optional<std::string> getImageDataByImage(const platform::ui::Image& picture, platform::ui::Size maximum);
    // The fitted size getImageDataByImage draws at.
    static platform::ui::Size fittedSize(platform::ui::Size picture, platform::ui::Size maximum);

    // The full picture at path (length: bytes written) and its thumbnail
    // at the thumbnail name of path; false when nothing was written.
    [[nodiscard]] static bool writeImage(const platform::ui::Image& picture, const std::filesystem::path& path, int64_t& length);
    [[nodiscard]] static bool writeSmallImage(const platform::ui::Image& picture, const std::filesystem::path& path);

    // The viewer's reduction of a picture for a screen of that size in
    // points (twice that in pixels): the target the picture is filled into.
    static platform::ui::Size screenReductionSize(platform::ui::Size picture, platform::ui::Size screenPoints);
    static platform::ui::Image reduceForScreen(const platform::ui::Image& picture, platform::ui::Size screenPoints);

    // The files of a picture or voice body. An own local file counts only
    // inside Documents; a server address maps to its media-cache names; a
    // peer's local path maps to nothing and nothing of it is removed.
    static void deletePictureByMessage(std::string_view body, bool ownMessage);
    static void deleteAudioByMessage(std::string_view body, bool ownMessage);

    // Width and height from a PNG or JPEG header, without decoding.
    static std::optional<std::pair<int, int>> pictureDimensions(std::string_view bytes);
    // Decodes picture bytes within the limits above; null otherwise.
    static platform::ui::Image decodePicture(std::string_view bytes);
    // Reads and decodes a picture file within the limits; null otherwise.
    static platform::ui::Image loadPicture(const std::filesystem::path& path);
};

}
