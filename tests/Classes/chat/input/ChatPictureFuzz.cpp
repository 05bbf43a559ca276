// Fuzz target for pictures as they arrive from the service: the header
// reader, the capped decoding, and the viewer's reduction and thumbnail of
// whatever decodes.
//
// Built against libFuzzer when its runtime is installed; CI runs it for a
// bounded number of inputs from the seed corpus in tests/data/picture-fuzz.
#include "Classes/chat/input/ChatPictureFiles.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto dims = ChatPictureFiles::pictureDimensions(bytes);
    platform::ui::Image image = ChatPictureFiles::decodePicture(bytes);
    if (!image.isNull()) {
        if (!dims || image.pixelWidth() != dims->first || image.pixelHeight() != dims->second)
            __builtin_trap();
        platform::ui::Image shown = ChatPictureFiles::reduceForScreen(image, { 320, 568 });
        if (shown.isNull() || shown.pixelWidth() > 640 || shown.pixelHeight() > 1136)
            __builtin_trap();
        if (!ChatPictureFiles::getImageDataByImage(image, { 150, 150 }))
            __builtin_trap();
    }
    return 0;
}
