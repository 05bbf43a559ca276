// Drawing pictures with cairo: stretchable pictures in nine parts, scaled
// copies of the parts kept with the picture, and opaque pictures copied
// rather than blended where that gives the same pixels.
#include "platform/ui/Image.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImagePixels.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace murrex::platform::ui {

void roundedRectPath(cairo_t* cr, const Rect& r, double radius)
{
    radius = std::min({ radius, r.width() / 2, r.height() / 2 });
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

namespace {

// The pixels of pictures frames drew and let go, kept for the next ones
// (newFrameSurface): a new picture takes the smallest that holds it and
// wastes at most half of it, cleared; the oldest go back to malloc past a few
// megabytes. Any thread.
class FramePixels {
public:
    static FramePixels& shared()
    {
        // Never destroyed: pictures may outlive static destruction.
        static auto* pixels = new FramePixels;
        return *pixels;
    }

    cairo_surface_t* surface(int width, int height)
    {
        width = std::max(width, 1);
        height = std::max(height, 1);
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
        const size_t bytes = size_t(stride) * size_t(height);
        if (stride <= 0 || bytes > kKeptMax)
            return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        auto* held = new Held { this, nullptr, bytes };
        {
            std::lock_guard lock(m_mutex);
            // Of the same size, the newest: its pages are the likeliest
            // still in the caches.
            auto best = m_free.rend();
            for (auto it = m_free.rbegin(); it != m_free.rend(); ++it)
                if (it->bytes >= bytes && it->bytes <= bytes * 2 && (best == m_free.rend() || it->bytes < best->bytes))
                    best = it;
            if (best != m_free.rend()) {
                *held = { this, best->data, best->bytes };
                m_kept -= best->bytes;
                m_free.erase(std::next(best).base());
            }
        }
        if (held->data)
            std::memset(held->data, 0, bytes);
        else if (!(held->data = static_cast<unsigned char*>(std::calloc(bytes, 1)))) {
            delete held;
            return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        }
        cairo_surface_t* s = cairo_image_surface_create_for_data(held->data, CAIRO_FORMAT_ARGB32, width, height, stride);
        // Called once cairo is done with the pixels, even for a surface in
        // error.
        if (cairo_surface_set_user_data(s, &kHeldKey, held, [](void* p) { static_cast<Held*>(p)->pool->giveBack(static_cast<Held*>(p)); }) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            std::free(held->data);
            delete held;
            return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        }
        return s;
    }

    size_t kept()
    {
        std::lock_guard lock(m_mutex);
        return m_kept;
    }

private:
    static constexpr size_t kKeptMax = 6u << 20;

    struct Held {
        FramePixels* pool;
        unsigned char* data;
        size_t bytes;
    };
    struct Free {
        unsigned char* data;
        size_t bytes;
    };
    static const cairo_user_data_key_t kHeldKey;

    void giveBack(Held* held)
    {
        std::vector<unsigned char*> let;
        {
            std::lock_guard lock(m_mutex);
            m_free.push_back({ held->data, held->bytes }); // the newest last
            m_kept += held->bytes;
            while (m_kept > kKeptMax) {
                let.push_back(m_free.front().data);
                m_kept -= m_free.front().bytes;
                m_free.erase(m_free.begin());
            }
        }
        delete held;
        for (unsigned char* data : let)
            std::free(data);
    }

    std::mutex m_mutex;
    std::vector<Free> m_free;
    size_t m_kept { 0 };
};

const cairo_user_data_key_t FramePixels::kHeldKey {};

}

cairo_surface_t* newFrameSurface(int width, int height) { return FramePixels::shared().surface(width, height); }

size_t framePixelsKept() { return FramePixels::shared().kept(); }

namespace {

// Scaled copies of a picture's parts at the sizes they are drawn in pixels,
// kept with the picture: scaling with a good filter is slow, and a chat or
// a list draws the same pictures at the same sizes frame after frame.
struct ScaledParts {
    struct Entry {
        int x, y, w, h; // the part, in the picture's pixels
        int width, height;
        cairo_surface_t* surface;
    };
    std::vector<Entry> entries; // most recently used last
    ~ScaledParts()
    {
        for (auto& e : entries)
            cairo_surface_destroy(e.surface);
    }
};

const cairo_user_data_key_t kScaledPartsKey {};

}

cairo_surface_t* scaledPart(cairo_surface_t* surface, const Rect& src, int width, int height)
{
    auto* parts = static_cast<ScaledParts*>(cairo_surface_get_user_data(surface, &kScaledPartsKey));
    if (!parts) {
        parts = new ScaledParts;
        if (cairo_surface_set_user_data(surface, &kScaledPartsKey, parts, [](void* p) { delete static_cast<ScaledParts*>(p); }) != CAIRO_STATUS_SUCCESS) {
            delete parts;
            return nullptr;
        }
    }
    const int x = int(src.x()), y = int(src.y()), w = int(src.width()), h = int(src.height());
    for (size_t i = 0; i < parts->entries.size(); ++i) {
        auto& e = parts->entries[i];
        if (e.x == x && e.y == y && e.w == w && e.h == h && e.width == width && e.height == height) {
            std::rotate(parts->entries.begin() + ptrdiff_t(i), parts->entries.begin() + ptrdiff_t(i) + 1, parts->entries.end());
            return parts->entries.back().surface;
        }
    }
    cairo_surface_t* scaled = newFrameSurface(width, height);
    cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, src.x(), src.y(), src.width(), src.height());
    cairo_t* c = cairo_create(scaled);
    cairo_scale(c, width / src.width(), height / src.height());
    cairo_set_source_surface(c, part, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_PAD);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_surface_destroy(part);
    if (isOpaque(surface))
        markOpaque(scaled);
    constexpr size_t kKept = 24;
    if (parts->entries.size() >= kKept) {
        cairo_surface_destroy(parts->entries.front().surface);
        parts->entries.erase(parts->entries.begin());
    }
    parts->entries.push_back({ x, y, w, h, width, height, scaled });
    return scaled;
}

size_t scaledCopiesKept(const Image& image)
{
    auto* impl = image.impl();
    if (!impl || impl->frames.empty())
        return 0;
    auto* parts = static_cast<ScaledParts*>(cairo_surface_get_user_data(impl->frames[0], &kScaledPartsKey));
    return parts ? parts->entries.size() : 0;
}

namespace {

// True when painting the source now copies whole pixels onto whole pixels:
// user space is device space moved by whole pixels and the clip is whole
// device pixels.
bool paintsWholePixels(cairo_t* cr)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0))
        return false;
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    bool whole = clip->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) && r.height == std::floor(r.height);
    }
    cairo_rectangle_list_destroy(clip);
    return whole;
}

// Paints the source set from surface. An opaque picture drawn at full
// alpha onto whole pixels is copied instead of blended: blending opaque
// pixels over anything gives the same pixels, at several times the cost
// (a full-screen background is about a millisecond a frame).
void paintSource(cairo_t* cr, cairo_surface_t* surface, double alpha)
{
    if (alpha >= 1 && isOpaque(surface) && paintsWholePixels(cr)) {
        cairo_operator_t op = cairo_get_operator(cr);
        if (op == CAIRO_OPERATOR_OVER) {
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_set_operator(cr, op);
            return;
        }
    }
    cairo_paint_with_alpha(cr, alpha);
}

// Draws the source rectangle src (pixels) of surface into dst (user space).
// The part is cut out first, so stretching never blends in its neighbours.
void paintPart(cairo_t* cr, cairo_surface_t* surface, Rect src, Rect dst, double alpha)
{
    if (src.isEmpty() || dst.isEmpty())
        return;
    // Drawn upright from a part of whole pixels: the part scaled once to the
    // size it covers in pixels, then copied (at most a fraction of a pixel
    // off its size, which a plain bilinear step absorbs).
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double dw = dst.width() * m.xx, dh = dst.height() * m.yy;
    const long iw = std::lround(dw), ih = std::lround(dh);
    const bool wholeSource = src.x() == std::floor(src.x()) && src.y() == std::floor(src.y()) && src.width() == std::floor(src.width())
        && src.height() == std::floor(src.height());
    if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0 && iw > 0 && ih > 0 && iw * ih <= 4096L * 4096L && wholeSource && (double(iw) != src.width() || double(ih) != src.height())) {
        if (cairo_surface_t* scaled = scaledPart(surface, src, int(iw), int(ih))) {
            cairo_save(cr);
            cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
            cairo_clip(cr);
            cairo_translate(cr, dst.x(), dst.y());
            cairo_scale(cr, dst.width() / double(iw), dst.height() / double(ih));
            cairo_set_source_surface(cr, scaled, 0, 0);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            paintSource(cr, scaled, alpha);
            cairo_restore(cr);
            return;
        }
    }
    cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, src.x(), src.y(), src.width(), src.height());
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    cairo_scale(cr, dst.width() / src.width(), dst.height() / src.height());
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    paintSource(cr, surface, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

}

bool stretchesNothing(cairo_t* cr, const Image& image, const Rect& rect, size_t frame)
{
    cairo_surface_t* s = surfaceOf(image, frame);
    if (!s)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0)
        return false;
    const double x = m.xx * rect.minX() + m.x0, y = m.yy * rect.minY() + m.y0;
    return m.xx * rect.width() == cairo_image_surface_get_width(s) && m.yy * rect.height() == cairo_image_surface_get_height(s)
        && x == std::floor(x) && y == std::floor(y);
}

void paintImage(cairo_t* cr, const Image& image, const Rect& rect, double alpha, size_t frame)
{
    cairo_surface_t* s = surfaceOf(image, frame);
    if (!s || rect.isEmpty())
        return;
    double pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
    EdgeInsets caps = image.capInsets();
    // At its own size on whole pixels, every part would be copied as it is
    // to where it already lies in the picture: one copy of the whole.
    if (caps.isZero() || stretchesNothing(cr, image, rect, frame)) {
        paintPart(cr, s, Rect(0, 0, pw, ph), rect, alpha);
        return;
    }
    // Nine parts: corners keep their size, edges stretch one way, the
    // middle both ways. Caps shrink when the target is smaller than them.
    double sc = image.scale();
    double l = caps.left, r = caps.right, t = caps.top, b = caps.bottom;
    double fx = (l + r) > rect.width() ? rect.width() / (l + r) : 1;
    double fy = (t + b) > rect.height() ? rect.height() / (t + b) : 1;
    double dl = l * fx, dr = r * fx, dt = t * fy, db = b * fy;
    double xs[4] = { 0, l * sc, pw - r * sc, pw };
    double ys[4] = { 0, t * sc, ph - b * sc, ph };
    double xd[4] = { rect.minX(), rect.minX() + dl, rect.maxX() - dr, rect.maxX() };
    double yd[4] = { rect.minY(), rect.minY() + dt, rect.maxY() - db, rect.maxY() };
    // Inner seams fall on whole device pixels: two parts meeting inside a
    // pixel each cover it partly and leave a light line between them.
    for (int i = 1; i <= 2; ++i) {
        double x = xd[i], y = rect.minY();
        cairo_user_to_device(cr, &x, &y);
        x = std::round(x);
        cairo_device_to_user(cr, &x, &y);
        xd[i] = std::clamp(x, rect.minX(), rect.maxX());
        x = rect.minX();
        y = yd[i];
        cairo_user_to_device(cr, &x, &y);
        y = std::round(y);
        cairo_device_to_user(cr, &x, &y);
        yd[i] = std::clamp(y, rect.minY(), rect.maxY());
    }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            paintPart(cr, s, Rect(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]), Rect(xd[i], yd[j], xd[i + 1] - xd[i], yd[j + 1] - yd[j]), alpha);
}

}
