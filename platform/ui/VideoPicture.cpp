// Video pictures as images.
#include "platform/ui/VideoPicture.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/internal/Cairo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace murrex::platform::ui {

Image imageFromVideo(const platform::VideoImage& picture)
{
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() < picture.bytesPerRow * size_t(picture.height))
        return {};
    // B, G, R, X bytes are a little-endian 0xXXRRGGBB word: the rows go
    // straight into the surface, every pixel made opaque (so premultiplied
    // as it is), in one pass. A camera's whole shot is five million pixels.
    cairo_surface_t* surface = newSurface(picture.width, picture.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return imageFromSurface(surface, 1.0);
    cairo_surface_flush(surface);
    unsigned char* base = cairo_image_surface_get_data(surface);
    const size_t stride = size_t(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.pixels.data() + size_t(y) * picture.bytesPerRow;
        auto* out = reinterpret_cast<uint32_t*>(base + size_t(y) * stride);
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            out[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
    }
    cairo_surface_mark_dirty(surface);
    markOpaque(surface);
    return imageFromSurface(surface, 1.0);
}

namespace {

std::vector<std::weak_ptr<ImageView>>& videoViews()
{
    static std::vector<std::weak_ptr<ImageView>> views;
    return views;
}

}

void markShowsVideo(const Ref<ImageView>& view)
{
    auto& views = videoViews();
    std::erase_if(views, [](const std::weak_ptr<ImageView>& v) { return v.expired(); });
    if (view && !showsVideo(*view))
        views.push_back(view);
}

bool showsVideo(const View& view)
{
    return std::any_of(videoViews().begin(), videoViews().end(), [&](const std::weak_ptr<ImageView>& v) { return v.lock().get() == &view; });
}

void showPictures(platform::PictureView& source, const Ref<ImageView>& view)
{
    // A hosted camera preview is drawn at the screen's scale, so it is as
    // sharp as the rest of the screen.
    if (view) {
        markShowsVideo(view);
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
