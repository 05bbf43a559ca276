// Making and transforming pictures: named pictures from the resources
// folder (and the placeholder drawn for a missing one), pictures drawn in
// code or made of pixels, their properties, and the copies that crop,
// scale, round or tint them. cairo holds the pixels; ImageCodecs.cpp reads
// and writes the formats, ImagePainting.cpp draws pictures.
#include "platform/ui/Image.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImageCodecs.h"
#include "platform/ui/internal/ImagePixels.h"
#include "platform/ui/internal/TextEngine.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <map>
#include <mutex>

namespace murrex::platform::ui {

// Every entry in frames owns one cairo reference. Pictures that share a surface each take a
// reference of their own, so the pixels are freed only when the last picture holding them goes.
ImagePixels::~ImagePixels()
{
    for (auto* s : frames)
        cairo_surface_destroy(s);
}

cairo_surface_t* newSurface(int width, int height)
{
    // A side of zero or less becomes 1, so callers that round a tiny size down to nothing still
    // get a surface they can draw on. The pixels start out clear.
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
}

namespace {
// Set on a surface whose every pixel is opaque from decoding on (a JPEG, a
// PNG without alpha, a scaled copy of such a surface).
const cairo_user_data_key_t kOpaqueKey {};
}

void markOpaque(cairo_surface_t* surface)
{
    // The mark is the key's address; the value stored is just a pointer that is not null, so there
    // is nothing to free. The mark belongs to the surface, so pictures that share it share the
    // mark, while a new surface made from it starts unmarked.
    if (surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
        cairo_surface_set_user_data(surface, &kOpaqueKey, surface, nullptr);
}

bool isOpaque(cairo_surface_t* surface)
{
    return surface && cairo_surface_get_user_data(surface, &kOpaqueKey) != nullptr;
}

// Takes over the caller's reference, also when it fails: a surface in an error state is destroyed
// here and gives a null Image. The caller must not destroy the surface afterwards.
Image imageFromSurface(cairo_surface_t* surface, double scale)
{
    if (!surface)
        return {};
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    auto impl = std::make_shared<Image::Impl>();
    impl->frames.push_back(surface);
    impl->durations.push_back(0);
    // Sizes in points are pixels divided by the scale, so a scale of zero or less must not get
    // through.
    impl->scale = scale > 0 ? scale : 1;
    return Image(std::move(impl));
}

// The surface is lent, not given: it lives as long as the picture behind the image, and a caller
// that keeps it must take a reference. A frame number past the end gives the last frame.
cairo_surface_t* surfaceOf(const Image& image, size_t frame)
{
    auto* impl = image.impl();
    if (!impl)
        return nullptr;
    const auto& frames = impl->pixels();
    if (frames.empty())
        return nullptr;
    return frames[std::min(frame, frames.size() - 1)];
}

namespace {

std::filesystem::path& resourceDir()
{
    static std::filesystem::path dir;
    return dir;
}

std::mutex& namedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keyed by resource folder and name, so after a change of folder the same name is looked up
// afresh. Used only with namedMutex held, as is the cache of large pictures.
std::map<std::pair<std::string, std::string>, Image>& namedCache()
{
    static std::map<std::pair<std::string, std::string>, Image> cache;
    return cache;
}

// The large named pictures, held only while a view holds them.
std::map<std::pair<std::string, std::string>, std::weak_ptr<const Image::Impl>>& namedLargeCache()
{
    static std::map<std::pair<std::string, std::string>, std::weak_ptr<const Image::Impl>> cache;
    return cache;
}

Image::NamedFallback& namedFallback()
{
    static Image::NamedFallback fallback;
    return fallback;
}

// A copy of impl's bookkeeping with new frames.
std::shared_ptr<Image::Impl> derive(const Image::Impl& from)
{
    // The frames are left empty, and the caller must add at least one before the picture is used,
    // since pixelWidth() reads frames[0]. Durations are copied as they are, so a caller that
    // changes the number of frames must set them again, as frame() does.
    auto impl = std::make_shared<Image::Impl>();
    impl->durations = from.durations;
    impl->scale = from.scale;
    impl->caps = from.caps;
    impl->placeholder = from.placeholder;
    impl->name = from.name;
    impl->text = from.text;
    impl->textLater = from.textLater;
    return impl;
}

// The pictures being drawn in code on this thread, innermost last: the
// context each paints on and where its text is kept.
std::vector<std::pair<cairo_t*, KeptText>>& keptTexts()
{
    // A stack for each thread, because the code drawing one picture may itself call Image::drawn
    // for another.
    thread_local std::vector<std::pair<cairo_t*, KeptText>> kept;
    return kept;
}

// Changes each run of a new picture's kept text by fn, now or, for text
// still to be worked out, once it is.
void changeText(const Image& image, std::function<void(TextRun&)> fn)
{
    if (!image)
        return;
    // Writing through the const is allowed only because the callers pass a picture they have just
    // made, which nobody else holds yet.
    auto* impl = const_cast<Image::Impl*>(image.impl());
    if (impl->textLater) {
        // Wraps the earlier function instead of running it, so text that is never asked for is
        // never worked out. Changes made one after another nest, and run in the order they were
        // made.
        impl->textLater = [earlier = impl->textLater, fn] {
            std::vector<TextRun> runs = earlier();
            for (TextRun& run : runs)
                fn(run);
            return runs;
        };
        return;
    }
    for (TextRun& run : impl->text)
        fn(run);
}

// The kept text of a picture whose points were scaled by sx, sy.
void scaleText(const Image& image, double sx, double sy)
{
    if (sx == 1 && sy == 1)
        return;
    // A run at (10, 5) of 40 by 10 in 12 point text, scaled by 2 both ways, goes to (20, 10), 80
    // by 20, in 24 point. A font has one size, so it follows the height when the two factors
    // differ.
    changeText(image, [sx, sy](TextRun& run) {
        auto scaled = [&](const Rect& r) { return Rect(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy); };
        run.rect = scaled(run.rect);
        if (run.clip)
            run.clip = scaled(*run.clip);
        run.style.font = run.style.font.withSize(run.style.font.size() * sy);
    });
}

// Sets each kept run's colour by fn.
void recolourText(const Image& image, std::function<Color(Color)> fn)
{
    changeText(image, [fn](TextRun& run) { run.style.color = fn(run.style.color); });
}

// Applies fn to every frame, giving a new surface for each.
template<typename Fn>
Image mapFrames(const Image& image, Fn fn)
{
    // fn gets each surface on loan and must return one the new picture will own. Durations, scale,
    // caps and text come over from the old picture, so a caller that alters the geometry or the
    // colours must change those itself.
    auto* impl = image.impl();
    if (!impl)
        return {};
    auto out = derive(*impl);
    for (auto* s : impl->pixels())
        out->frames.push_back(fn(s));
    return Image(std::move(out));
}

Image makePlaceholder(const std::string& name)
{
    Size size { 44, 44 };
    double scale = 2;
    cairo_surface_t* s = newSurface(int(size.width * scale), int(size.height * scale));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 1);
    // The half point inset puts the one point wide line wholly inside the picture; along the very
    // edge, half of it would be cut off.
    cairo_rectangle(cr, 0.5, 0.5, size.width - 1, size.height - 1);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, size.width, size.height);
    cairo_stroke(cr);
    TextStyle style;
    style.font = Font(7);
    style.color = Color::white(0.2);
    style.alignment = TextAlignment::Center;
    style.lineBreak = LineBreakMode::CharWrap;
    style.numberOfLines = 4;
    drawText(cr, name, style, Rect(1, 2, size.width - 2, size.height - 4));
    cairo_destroy(cr);
    Image image = imageFromSurface(s, scale);
    auto* impl = const_cast<Image::Impl*>(image.impl());
    impl->placeholder = true;
    impl->name = name;
    return image;
}

}

double scaleFromName(const std::string& file)
{
    if (file.find("@3x.") != std::string::npos)
        return 3;
    if (file.find("@2x.") != std::string::npos)
        return 2;
    return 1;
}

// ---- construction

void Image::setResourceDirectory(const std::filesystem::path& dir) { resourceDir() = dir; }
std::filesystem::path Image::resourceDirectory() { return resourceDir(); }

void Image::setNamedFallback(NamedFallback fallback)
{
    // The fallback is changed and both caches emptied under one lock, so no lookup can come
    // between the two. Views keep the pictures they already hold.
    std::lock_guard lock(namedMutex());
    namedFallback() = std::move(fallback);
    namedCache().clear();
    namedLargeCache().clear();
}

// Looks in both caches under the lock, makes the picture with the lock released, then locks again
// to store it. Two threads may therefore make the same picture at once; the one stored first is
// given to both.
Image Image::named(std::string_view nameView)
{
    std::string name(nameView);
    auto key = std::make_pair(resourceDir().string(), name);
    NamedFallback fallback;
    {
        std::lock_guard lock(namedMutex());
        if (auto it = namedCache().find(key); it != namedCache().end())
            return it->second;
        // An entry whose picture has been let go no longer locks, and the picture is made again
        // below.
        if (auto it = namedLargeCache().find(key); it != namedLargeCache().end()) {
            if (auto held = it->second.lock())
                return Image(std::move(held));
        }
        fallback = namedFallback();
    }

    std::vector<std::string> candidates;
    std::filesystem::path p(name);
    // Leaves the candidates empty, so no file is read, but the fallback is still asked for the
    // name.
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        // Names are resource names, never paths out of the resources folder.
    } else if (p.has_extension()) {
        std::string stem = p.stem().string(), ext = p.extension().string();
        candidates = { stem + "@2x" + ext, name };
    } else {
        candidates = { name + "@2x.png", name + ".png", name + "@2x.jpg", name + ".jpg", name + ".gif", name + "@3x.png" };
    }
    Image image;
    for (auto& c : candidates) {
        auto path = resourceDir() / c;
        if (!fileExists(path))
            continue;
        // A file that is there but cannot be read or decoded does not end the search; the next
        // candidate gets its turn.
        if (auto bytes = readFile(path)) {
            image = fromData(*bytes, scaleFromName(c));
            if (image)
                break;
        }
    }
    // The fallback runs unlocked: it builds pictures of its own.
    if (!image && fallback && !name.empty())
        image = fallback(name);
    if (!image) {
        if (!name.empty())
            logWarning("ui", "missing image \"" + name + "\"");
        // The placeholder is kept like any small picture, so later asks for the name find it in
        // the cache and do not warn again until the caches are emptied.
        image = makePlaceholder(name);
    } else {
        // A picture made for this name, never one the fallback shares.
        auto own = derive(*image.impl());
        // The new picture shares the surfaces and takes a reference to each, so setting the name
        // copies no pixels and leaves the fallback's own picture as it was.
        for (auto* f : image.impl()->pixels())
            own->frames.push_back(cairo_surface_reference(f));
        own->name = name;
        image = Image(std::move(own));
    }
    std::lock_guard lock(namedMutex());
    // Counts the pixels of all frames, in 64 bits so that the product cannot overflow an int. One
    // frame of 512 by 512 is exactly the limit of 262,144 and is kept; two frames of 320 by 480
    // make 307,200 and are held only weakly.
    if (int64_t(image.pixelWidth()) * image.pixelHeight() * int64_t(image.impl()->pixels().size()) > kNamedKeptPixelsMax) {
        auto& held = namedLargeCache()[key];
        if (auto other = held.lock())
            return Image(std::move(other)); // made meanwhile by another thread
        held = std::weak_ptr<const Impl>(image.m_impl);
        return image;
    }
    // emplace leaves an entry that is already there alone, so a thread that comes second returns
    // the first one's picture and drops its own.
    return namedCache().emplace(key, image).first->second;
}

Image Image::drawn(Size points, const std::function<void(GraphicsContext&)>& draw, double scale)
{
    if (points.width <= 0 || points.height <= 0 || scale <= 0)
        return {};
    // Rounds to the nearest pixel: 10.3 points at scale 2 are 20.6 pixels, which gives 21.
    cairo_surface_t* s = newSurface(int(points.width * scale + 0.5), int(points.height * scale + 0.5));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    std::vector<TextRun> text;
    {
        GraphicsContext context(cr);
        // While draw runs, keptTextOn() finds this entry by its cairo context and so learns where
        // the text goes. The entry points at the local vector, so it has to be popped before the
        // vector is moved into the picture.
        keptTexts().push_back({ cr, { &text, scale } });
        if (draw)
            draw(context);
        keptTexts().pop_back();
    }
    cairo_destroy(cr);
    // A drawing that covers every pixel (a screen's backdrop) is copied
    // rather than blended where it is drawn whole.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s), width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    // A surface that could not be made has no data; this then starts false and the scan is
    // skipped.
    bool opaque = data != nullptr;
    // Stops at the first pixel that is not fully opaque, so a picture with a clear corner costs
    // next to nothing and only an opaque one is read to its end.
    for (int y = 0; opaque && y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; opaque && x < width; ++x)
            opaque = (row[x] >> 24) == 0xFF;
    }
    if (opaque)
        markOpaque(s);
    Image image = imageFromSurface(s, scale);
    if (image)
        const_cast<Impl*>(image.impl())->text = std::move(text);
    return image;
}

Image Image::fromFile(const std::filesystem::path& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return {};
    // Only the file's own name sets the scale; a folder with "@2x." in its name has no say.
    return fromData(*bytes, scaleFromName(path.filename().string()));
}

Image Image::fromPixels(int width, int height, const std::vector<uint32_t>& argb, double scale)
{
    // Too few pixels give a null Image, and extra ones are ignored. The product is taken as size_t
    // so that large sides do not overflow.
    if (width <= 0 || height <= 0 || argb.size() < size_t(width) * height)
        return {};
    cairo_surface_t* s = newSurface(width, height);
    unsigned char* base = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + y * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t p = argb[size_t(y) * width + x];
            uint32_t a = p >> 24;
            // cairo wants colours already multiplied by alpha; adding 127 rounds to the nearest. A
            // channel of 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
            auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pm((p >> 16) & 0xff) << 16) | (pm((p >> 8) & 0xff) << 8) | pm(p & 0xff);
        }
    }
    // The pixels were written behind cairo's back, so it must be told before it uses the surface
    // again.
    cairo_surface_mark_dirty(s);
    return imageFromSurface(s, scale);
}

Image Image::filled(Size points, Color color, double scale)
{
    // Rounds up, unlike drawn(): 10.1 points at scale 2 are 20.2 pixels and give 21 here. An empty
    // size gives a single pixel.
    cairo_surface_t* s = newSurface(int(std::ceil(points.width * scale)), int(std::ceil(points.height * scale)));
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_paint(cr);
    cairo_destroy(cr);
    return imageFromSurface(s, scale);
}

Image Image::animated(const std::vector<Image>& frames, double frameSeconds)
{
    auto impl = std::make_shared<Impl>();
    for (auto& f : frames) {
        // Each picture gives one frame, even if it is itself animated. Null pictures are left out
        // and take up no time.
        if (auto* s = surfaceOf(f)) {
            impl->frames.push_back(cairo_surface_reference(s));
            impl->durations.push_back(frameSeconds);
            // The whole animation has one scale, that of the last picture used, so the frames
            // should share it.
            impl->scale = f.scale();
        }
    }
    if (impl->frames.empty())
        return {};
    return Image(std::move(impl));
}

// ---- properties

bool Image::isPlaceholder() const { return m_impl && m_impl->placeholder; }

Image Image::asPlaceholder() const
{
    if (!m_impl)
        return {};
    auto impl = derive(*m_impl);
    for (auto* s : m_impl->pixels())
        impl->frames.push_back(cairo_surface_reference(s));
    impl->placeholder = true;
    return Image(std::move(impl));
}

const std::string& Image::name() const
{
    // The function returns a reference, so a null Image needs a string that outlives the call.
    static const std::string empty;
    return m_impl ? m_impl->name : empty;
}

double Image::scale() const { return m_impl ? m_impl->scale : 1; }
// A picture still to be decoded has the size its header gave (and keeps it
// when its pixels turn out broken: see pixels()).
int Image::pixelWidth() const
{
    return !m_impl ? 0 : m_impl->pending ? m_impl->pendingWidth : cairo_image_surface_get_width(m_impl->frames[0]);
}

int Image::pixelHeight() const
{
    return !m_impl ? 0 : m_impl->pending ? m_impl->pendingHeight : cairo_image_surface_get_height(m_impl->frames[0]);
}

Size Image::size() const { return { pixelWidth() / scale(), pixelHeight() / scale() }; }
size_t Image::frameCount() const { return !m_impl ? 0 : m_impl->pending ? 1 : m_impl->frames.size(); }

Image Image::frame(size_t index) const
{
    if (!m_impl || index >= frameCount())
        return {};
    // A single picture is returned as it is, which also leaves one still to be decoded undecoded.
    if (frameCount() == 1)
        return *this;
    auto impl = derive(*m_impl);
    impl->frames.push_back(cairo_surface_reference(m_impl->pixels()[index]));
    // The copied list covers every frame; cut to this one, duration() of the result is this
    // frame's time alone.
    impl->durations = { m_impl->durations[index] };
    return Image(std::move(impl));
}

double Image::frameDuration(size_t index) const
{
    return m_impl && index < m_impl->durations.size() ? m_impl->durations[index] : 0;
}

double Image::duration() const
{
    double total = 0;
    if (m_impl)
        for (double d : m_impl->durations)
            total += d;
    return total;
}

EdgeInsets Image::capInsets() const { return m_impl ? m_impl->caps : EdgeInsets {}; }

const std::vector<TextRun>& drawnTextOf(const Image& image)
{
    static const std::vector<TextRun> none;
    if (!image)
        return none;
    const Image::Impl* impl = image.impl();
    // Late text is worked out at the first ask; other threads asking meanwhile wait for it. The
    // reference returned is good only while something holds the picture.
    if (impl->textLater)
        std::call_once(impl->textOnce, [impl] { impl->text = impl->textLater(); });
    return impl->text;
}

const KeptText* keptTextOn(cairo_t* cr)
{
    // Searches from the innermost drawing outwards. Null means the context is not that of a
    // picture being drawn by this thread, so there is nowhere to keep text.
    for (auto it = keptTexts().rbegin(); it != keptTexts().rend(); ++it)
        if (it->first == cr)
            return &it->second;
    return nullptr;
}

// As paintImage lays the nine parts: the caps keep their size (shrunk
// alike when the target is smaller than both), the middle stretches.
Rect placedInPicture(const Image& image, const Rect& part, const Rect& target)
{
    const Size own = image.size();
    if (own.width <= 0 || own.height <= 0)
        return {};
    const EdgeInsets caps = image.capInsets();
    auto along = [](double v, double low, double high, double length, double start, double extent) {
        // Without caps, or with caps that leave no middle, the whole length stretches evenly. This
        // also keeps the last line from dividing by zero.
        if (low + high <= 0 || low + high >= length)
            return start + v * extent / length;
        // With length 30 and caps of 10 and 10 on an extent of 100, f is 1: 5 stays at 5, 25 goes
        // to 95, and 15 goes to 10 + 5 * 80 / 10 = 50. On an extent of 10, f is 0.5, the caps take
        // 5 each and the middle vanishes.
        const double f = low + high > extent ? extent / (low + high) : 1;
        if (v <= low)
            return start + v * f;
        if (v >= length - high)
            return start + extent - (length - v) * f;
        return start + low * f + (v - low) * (extent - (low + high) * f) / (length - low - high);
    };
    const double x0 = along(part.minX(), caps.left, caps.right, own.width, target.minX(), target.width());
    const double x1 = along(part.maxX(), caps.left, caps.right, own.width, target.minX(), target.width());
    const double y0 = along(part.minY(), caps.top, caps.bottom, own.height, target.minY(), target.height());
    const double y1 = along(part.maxY(), caps.top, caps.bottom, own.height, target.minY(), target.height());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Image Image::stretchable(EdgeInsets caps) const
{
    if (!m_impl)
        return {};
    auto impl = derive(*m_impl);
    for (auto* s : m_impl->pixels())
        impl->frames.push_back(cairo_surface_reference(s));
    impl->caps = caps;
    return Image(std::move(impl));
}

Image Image::stretchable(double leftCap, double topCap) const
{
    Size s = size();
    // A width of 20 with leftCap 9 gives a right cap of 10, leaving one point to stretch. A cap of
    // 0 sets the opposite one to 0 too, so that direction stretches as a whole.
    EdgeInsets caps { topCap, leftCap, topCap > 0 ? s.height - topCap - 1 : 0, leftCap > 0 ? s.width - leftCap - 1 : 0 };
    return stretchable(caps);
}

Image Image::scaledTo(Size points) const
{
    double sc = scale();
    int w = std::max(1, int(std::lround(points.width * sc)));
    int h = std::max(1, int(std::lround(points.height * sc)));
    const Size own = size();
    Image out = mapFrames(*this, [&](cairo_surface_t* src) {
        cairo_surface_t* s = newSurface(w, h);
        cairo_t* cr = cairo_create(s);
        // The factors come from each frame's own pixels, so every frame fills the new surface
        // exactly, whatever the rounding of w and h did.
        cairo_scale(cr, double(w) / cairo_image_surface_get_width(src), double(h) / cairo_image_surface_get_height(src));
        cairo_set_source_surface(cr, src, 0, 0);
        // Filter and extend belong to the pattern that setting the source has just made, so they
        // must come after it. Padding repeats the border pixels; without it the edges would blend
        // with the clear outside.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_destroy(cr);
        return s;
    });
    // Uses the size that came out, not the one asked for: 10.3 points at scale 2 become 21 pixels,
    // or 10.5 points, and the text must match those.
    if (out && own.width > 0 && own.height > 0)
        scaleText(out, out.size().width / own.width, out.size().height / own.height);
    return out;
}

Image Image::withScale(double newScale) const
{
    Image out = stretchable(capInsets());
    if (out) {
        const_cast<Impl*>(out.impl())->scale = newScale > 0 ? newScale : 1;
        // The pixels stay and the size in points changes: 88 pixels at scale 2 are 44 points, at
        // scale 1 they are 88, so the text grows by 2 / 1.
        scaleText(out, scale() / out.scale(), scale() / out.scale());
    }
    return out;
}

Image Image::cropped(Rect points) const
{
    double sc = scale();
    // Worked out in whole pixels and cut to the picture, so an area partly outside gives only the
    // part inside, and one wholly outside a null Image.
    Rect px = Rect(points.x() * sc, points.y() * sc, points.width() * sc, points.height() * sc).integral().intersection(Rect(0, 0, pixelWidth(), pixelHeight()));
    if (px.isEmpty())
        return {};
    Image out = mapFrames(*this, [&](cairo_surface_t* src) {
        cairo_surface_t* s = newSurface(int(px.width()), int(px.height()));
        cairo_t* cr = cairo_create(s);
        cairo_set_source_surface(cr, src, -px.x(), -px.y());
        cairo_paint(cr);
        cairo_destroy(cr);
        return s;
    });
    if (out) {
        auto* impl = const_cast<Impl*>(out.impl());
        // The caps were measured from edges that may have been cut away, so the result has none.
        impl->caps = {};
        // The text keeps its place in what is left, cut at the new edges.
        const Rect kept(px.x() / sc, px.y() / sc, px.width() / sc, px.height() / sc);
        // The clip is intersected in the old picture's coordinates before both rectangles move.
        // With the crop starting at x = 10, a run at 15 ends up at 5.
        changeText(out, [kept](TextRun& run) {
            Rect clip = run.clip ? run.clip->intersection(kept) : kept;
            run.rect = run.rect.offset(-kept.x(), -kept.y());
            run.clip = clip.offset(-kept.x(), -kept.y());
        });
    }
    return out;
}

Image Image::roundedClip(double radius) const
{
    double sc = scale();
    return mapFrames(*this, [&](cairo_surface_t* src) {
        int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
        cairo_surface_t* s = newSurface(w, h);
        cairo_t* cr = cairo_create(s);
        // This context is not scaled to points, so the radius has to be turned into pixels. The
        // corners outside the path are never painted and stay clear.
        roundedRectPath(cr, Rect(0, 0, w, h), radius * sc);
        cairo_clip(cr);
        cairo_set_source_surface(cr, src, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        return s;
    });
}

Image Image::grayscale() const
{
    Image out = mapFrames(*this, [&](cairo_surface_t* src) {
        int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
        cairo_surface_t* s = newSurface(w, h);
        cairo_surface_flush(src);
        unsigned char* in = cairo_image_surface_get_data(src);
        unsigned char* out = cairo_image_surface_get_data(s);
        int sin = cairo_image_surface_get_stride(src), sout = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y) {
            auto* a = reinterpret_cast<const uint32_t*>(in + y * sin);
            auto* b = reinterpret_cast<uint32_t*>(out + y * sout);
            for (int x = 0; x < w; ++x) {
                // Opaque red, 0xFFFF0000, gives 255 * 77 >> 8 = 76, so 0xFF4C4C4C. The weights add
                // up to 256, so white stays 255 and the grey never exceeds alpha, as premultiplied
                // pixels require.
                uint32_t p = a[x];
                // Premultiplied channels stay premultiplied under a weighted sum.
                uint32_t l = (((p >> 16) & 0xff) * 77 + ((p >> 8) & 0xff) * 150 + (p & 0xff) * 29) >> 8;
                b[x] = (p & 0xff000000u) | (l << 16) | (l << 8) | l;
            }
        }
        cairo_surface_mark_dirty(s);
        return s;
    });
    recolourText(out, [](Color c) {
        // The same weights as for the pixels, on channels from 0 to 1, so text drawn again from
        // the kept runs has the grey of the picture around it.
        const double l = (std::lround(c.r * 255) * 77 + std::lround(c.g * 255) * 150 + std::lround(c.b * 255) * 29) / 256.0 / 255.0;
        return Color { l, l, l, c.a };
    });
    return out;
}

Image Image::tinted(Color color) const
{
    Image out = mapFrames(*this, [&](cairo_surface_t* src) {
        int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
        cairo_surface_t* s = newSurface(w, h);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
        // Only the alpha of src is used, as a stencil for the colour; its own colours are dropped.
        // A half covered pixel under a colour of alpha 0.5 ends at about 0.25.
        cairo_mask_surface(cr, src, 0, 0);
        cairo_destroy(cr);
        return s;
    });
    recolourText(out, [&](Color c) { return Color { color.r, color.g, color.b, color.a * c.a }; });
    return out;
}

namespace {

// A surface's premultiplied pixel as straight ARGB.
uint32_t unpremultiplied(uint32_t p)
{
    uint32_t a = p >> 24;
    if (a == 0)
        return 0;
    if (a == 255)
        return p;
    // Rounds to the nearest and holds the result to 255. Precision lost by multiplying does not
    // come back: 200 at alpha 128 was stored as 100, and returns as (25500 + 64) / 128 = 199.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
}

}

uint32_t Image::pixel(int x, int y) const
{
    if (!m_impl || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return 0;
    // Reads the first frame only, and decodes a picture that is still waiting for it.
    cairo_surface_t* s = m_impl->pixels()[0];
    cairo_surface_flush(s);
    auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    return unpremultiplied(row[x]);
}

Color Image::colorAt(int x, int y) const
{
    uint32_t p = pixel(x, y);
    return Color::rgb((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, (p >> 24) / 255.0);
}

// The surface is flushed and read once, row by row: the layout check reads
// whole screens this way at every screenshot.
std::vector<uint32_t> Image::pixels() const
{
    std::vector<uint32_t> out;
    const int w = pixelWidth(), h = pixelHeight();
    if (!m_impl || w <= 0 || h <= 0)
        return out;
    cairo_surface_t* s = m_impl->pixels()[0];
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const size_t stride = size_t(cairo_image_surface_get_stride(s));
    // The result is packed without the padding a cairo row may have, so pixel (x, y) is at y * w +
    // x.
    out.resize(size_t(w) * size_t(h));
    uint32_t* to = out.data();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x)
            *to++ = unpremultiplied(row[x]);
    }
    return out;
}

}
