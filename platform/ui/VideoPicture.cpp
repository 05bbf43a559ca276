// Video pictures as images.
#include "platform/ui/VideoPicture.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <cstring>

namespace murrex::platform::ui {

Image imageFromVideo(const platform::VideoImage& picture)
{
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() < picture.bytesPerRow * size_t(picture.height))
        return {};
    // B, G, R, X bytes are a little-endian 0xXXRRGGBB word: copy the rows
    // and make every pixel opaque.
    std::vector<uint32_t> argb(size_t(picture.width) * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.pixels.data() + size_t(y) * picture.bytesPerRow;
        uint32_t* out = argb.data() + size_t(y) * size_t(picture.width);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            out[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
    }
    return Image::fromPixels(picture.width, picture.height, argb, 1.0);
}

void showPictures(platform::PictureView& source, const Ref<ImageView>& view)
{
    // A hosted camera preview is drawn at the screen's scale, so it is as
    // sharp as the rest of the screen.
    if (view) {
        double scale = Screen::main().scale();
        source.setBounds(int(view->bounds().size.width * scale), int(view->bounds().size.height * scale));
    }
    std::weak_ptr<ImageView> weak = view;
    source.setImageObserver([weak](const std::shared_ptr<const platform::VideoImage>& picture) {
        if (auto target = weak.lock())
            target->setImage(picture ? imageFromVideo(*picture) : Image {});
    });
}

}
