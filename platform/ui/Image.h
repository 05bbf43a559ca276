// A picture: one or more frames of pixels at a scale (pixels per point),
// optionally with stretch caps. Copies share the pixels; every operation
// returns a new Image, so an Image never changes under a view that shows it.
//
// Decoding never fails loudly: bad bytes give a null Image, and a named
// image missing from the resources (and unknown to the named fallback the
// application installs) draws as a labelled placeholder.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform::ui {

// The pixels behind an image (internal/ImagePixels.h).
struct ImagePixels;

class Image {
public:
    Image() = default;

    // Named images come from the resources folder: "name" finds name@2x.png,
    // name.png, name@2x.jpg, name.jpg, name.gif (the @2x file at scale 2).
    // They are kept for the next ask, apart from pictures of more than
    // kNamedKeptPixelsMax pixels (a launch screen, a backdrop): the same one
    // is given while something holds it, and it is made again when asked
    // after the last holder let it go.
    static Image named(std::string_view name);
    static constexpr int64_t kNamedKeptPixelsMax = 256 * 1024;
    static void setResourceDirectory(const std::filesystem::path& dir);
    static std::filesystem::path resourceDirectory();
    // Asked by named() for a name that no resource file holds, before the
    // labelled placeholder; a null answer gives the placeholder. It may
    // build its picture with any Image call except named(). Installing one
    // forgets the named images made so far.
    using NamedFallback = std::function<Image(std::string_view name)>;
    static void setNamedFallback(NamedFallback fallback);

    // PNG, JPEG or GIF (every frame), told apart by their bytes.
    static Image fromFile(const std::filesystem::path& path);
    static Image fromData(std::string_view bytes, double scale = 1.0);
    // The same for a PNG or JPEG whose pixels may never be seen (a picture
    // in a list, further up than the screen shows) or need not hold up a
    // screen's first frame: its size is read from the header now, the
    // pixels decoded the first time anything needs them. A screen update
    // never waits for them: it draws the stand-in in the picture's place,
    // has a worker decode the picture, and then draws again only the views
    // that showed the stand-in. A picture broken past its header then
    // draws as the stand-in (stretched to the header's size), or clear
    // without one. A single picture or a screenshot decodes at once.
    static Image fromFileWhenDrawn(const std::filesystem::path& path, Image standIn = {});
    static Image fromDataWhenDrawn(std::string bytes, double scale = 1.0, Image standIn = {});
    // Such a picture starts decoding on a worker now, so that it is ready
    // by the time it comes on screen. Nothing for any other picture.
    void decodeInBackground() const;
    // Such a picture, when still to be decoded, is also scaled to the size
    // it will be drawn at (points times scale) by whoever decodes it.
    void willBeDrawnAt(Size points, double scale) const;
    // Unpremultiplied 0xAARRGGBB pixels, row by row.
    static Image fromPixels(int width, int height, const std::vector<uint32_t>& argb, double scale = 1.0);
    static Image filled(Size points, Color color, double scale = 2.0);
    // A picture drawn in code on a GraphicsContext of that size in points.
    static Image drawn(Size points, const std::function<void(GraphicsContext&)>& draw, double scale = 2.0);
    // An SVG file drawn into a picture of that size, keeping its aspect and
    // centred (librsvg). Null when the file cannot be read or drawn.
    static Image fromSVGFile(const std::filesystem::path& path, Size points, double scale = 2.0);
    // Where fromSVGFile keeps what it draws, as PNG, to read it back on
    // later calls and later runs instead of drawing the file again (a run
    // whose SVG icons are all kept never loads librsvg). A kept drawing is
    // found only for the same file (path, size, modification time) at the
    // same size in pixels. Empty (the default) keeps nothing.
    static void setSVGCacheDirectory(const std::filesystem::path& dir);
    // Frames shown one after another, each for frameSeconds.
    static Image animated(const std::vector<Image>& frames, double frameSeconds);

    bool isNull() const { return !m_impl; }
    explicit operator bool() const { return !isNull(); }
    // A stand-in drawn for a picture nobody has: the named fallback's
    // labelled boxes are marked so, and the layout check reports them.
    bool isPlaceholder() const;
    Image asPlaceholder() const;
    const std::string& name() const;

    Size size() const; // points
    double scale() const;
    int pixelWidth() const;
    int pixelHeight() const;

    size_t frameCount() const;
    Image frame(size_t index) const;
    double frameDuration(size_t index) const; // seconds
    double duration() const;

    EdgeInsets capInsets() const;
    bool isStretchable() const { return !capInsets().isZero(); }
    Image stretchable(EdgeInsets caps) const;
    // The old form: the middle is one point at leftCap / topCap.
    Image stretchable(double leftCap, double topCap) const;

    Image scaledTo(Size points) const;
    Image withScale(double scale) const;
    Image cropped(Rect points) const;
    Image roundedClip(double radius) const;
    Image grayscale() const;
    // Every pixel in one colour, keeping its coverage (a tinted icon).
    Image tinted(Color color) const;

    // Unpremultiplied 0xAARRGGBB; transparent outside the picture.
    uint32_t pixel(int x, int y) const;
    Color colorAt(int x, int y) const;
    std::vector<uint32_t> pixels() const;

    std::optional<std::string> pngData() const;
    // quality in 0..1.
    std::optional<std::string> jpegData(double quality = 0.8) const;
    bool writePNG(const std::filesystem::path& path) const;

    using Impl = ImagePixels;
    explicit Image(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl)) { }
    const Impl* impl() const { return m_impl.get(); }

private:
    std::shared_ptr<const Impl> m_impl;
};

}
