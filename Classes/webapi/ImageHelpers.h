// Pictures redrawn for storage: head images and group pictures as PNG with
// rounded corners, profile pictures as JPEG, scene pictures at 150 x 150.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrex {

namespace platform::ui {
class GraphicsContext;
class Image;
struct Rect;
}

// Adds the rectangle with corners of the given oval (a plain rectangle when
// either side of the oval is 0) to the context's path.
void addRoundedRectPath(platform::ui::GraphicsContext& context, const platform::ui::Rect& rect, double ovalWidth,
    double ovalHeight);
// The picture stretched to width x height pixels, clipped to 8 x 8 corners
// when rounded is set, as PNG; nullopt for bytes that are no picture.
std::optional<std::string> roundedImagePngData(std::string_view imageData, bool rounded, int width, int height);
// The picture stretched to width x height pixels as JPEG of quality 0-1.
std::optional<std::string> roundedImageJpegData(std::string_view imageData, int width, int height, double quality);
// The same of a picture in hand (a camera shot): no round trip through
// encoded bytes of the whole picture.
std::optional<std::string> roundedImageJpegData(const platform::ui::Image& image, int width, int height, double quality);
// GETs a scene picture (30 s) and gives it redrawn at 150 x 150 as PNG, for
// the caller's image cache; nullopt when nothing usable arrived, and for an
// address that is not of the service's own hosts (nothing is asked of it).
std::optional<std::string> downloadRoundedImage(const std::string& address);

}
