// Fuzz target of picture decoding: any bytes as a downloaded PNG, JPEG or
// GIF (every frame of an animation), as a picture decoded when drawn, and
// as a drawing kept in the cache folder.
// The first byte picks the format's magic, so each decoder sees most inputs
// (a kept drawing's magic comes before every input).
#include "platform/ui/Image.h"
#include "platform/ui/KeptDrawings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace murrex::platform::ui;
    if (size == 0)
        return 0;
    static const char* const magics[] = { "\x89PNG\r\n\x1a\n", "\xFF\xD8", "GIF8", "" };
    std::string bytes = magics[data[0] % 4];
    bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    Image image = Image::fromData(bytes);
    if (image) {
        (void)image.size();
        (void)image.pngData();
    }
    // The bytes after the first as a kept drawing's: its line, then its pixels.
    Image kept = keptDrawingFromData("murrex-kept-drawing 4 " + std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (kept) {
        (void)kept.capInsets();
        (void)keptDrawingData(kept);
    }
    // Decoded when drawn: the header read now, the pixels on first use.
    Image deferred = Image::fromDataWhenDrawn(bytes);
    if (deferred) {
        (void)deferred.size();
        (void)deferred.pixel(0, 0);
    }
    return 0;
}
