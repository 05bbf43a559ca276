// Picture redrawing on the platform's image class.
#include "Classes/webapi/ImageHelpers.h"

#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/UserAgent.h"

#include "platform/net/HttpClient.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <numbers>

namespace murrex {

using platform::ui::Image;

namespace {

// Both a side of zero or less and a null picture give a null image, which the encoders below turn
// into nullopt. The scale is set to 1 before resizing so that width and height count as pixels.
Image redrawn(const Image& image, int width, int height)
{
    if (width <= 0 || height <= 0 || image.isNull())
        return {};
    return image.withScale(1.0).scaledTo(platform::ui::Size(width, height));
}

// The size is checked before decoding, so an impossible one costs no decode.
Image redrawn(std::string_view imageData, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    return redrawn(Image::fromData(imageData, 1.0), width, height);
}

}

void addRoundedRectPath(platform::ui::GraphicsContext& context, const platform::ui::Rect& rect, double ovalWidth,
    double ovalHeight)
{
    // A side of 0 would be divided by below.
    if (ovalWidth == 0 || ovalHeight == 0) {
        context.addRect(rect);
        return;
    }
    // Arcs of radius 1 in a space scaled by the oval, starting at the middle
    // of the right edge.
    constexpr double pi = std::numbers::pi;
    context.save();
    context.translate(rect.x(), rect.y());
    context.scale(ovalWidth, ovalHeight);
    // The oval's sides act as corner radii: a 100 x 50 rectangle with an 8 x 8 oval gives w = 12.5
    // and h = 6.25, and the radius of 1 becomes 8 after scaling.
    double w = rect.width() / ovalWidth;
    double h = rect.height() / ovalHeight;
    context.moveTo(platform::ui::Point(w, h / 2));
    context.arc(platform::ui::Point(w - 1, h - 1), 1, 0, pi / 2);
    context.arc(platform::ui::Point(1, h - 1), 1, pi / 2, pi);
    context.arc(platform::ui::Point(1, 1), 1, pi, 3 * pi / 2);
    context.arc(platform::ui::Point(w - 1, 1), 1, 3 * pi / 2, 2 * pi);
    context.closePath();
    context.restore();
}

std::optional<std::string> roundedImagePngData(std::string_view imageData, bool rounded, int width, int height)
{
    Image image = redrawn(imageData, width, height);
    if (image.isNull())
        return std::nullopt;
    // Clipping comes after the resize, so the radius of 8 is measured on the finished picture.
    if (rounded)
        image = image.roundedClip(8);
    return image.pngData();
}

// No corners are clipped here, unlike in the PNG form: the result is the plain stretched
// rectangle.
std::optional<std::string> roundedImageJpegData(std::string_view imageData, int width, int height, double quality)
{
    Image image = redrawn(imageData, width, height);
    if (image.isNull())
        return std::nullopt;
    return image.jpegData(quality);
}

std::optional<std::string> roundedImageJpegData(const Image& picture, int width, int height, double quality)
{
    Image image = redrawn(picture, width, height);
    if (image.isNull())
        return std::nullopt;
    return image.jpegData(quality);
}

std::optional<std::string> downloadRoundedImage(const std::string& address)
{
    // Only the service's own hosts are asked, under the media size cap.
    auto bytes = fetchServicePicture(address);
    if (!bytes)
        return std::nullopt;
    auto png = roundedImagePngData(*bytes, false, 150, 150);
    // A result of two bytes or fewer counts as no picture.
    if (!png || png->size() <= 2)
        return std::nullopt;
    return png;
}

}
