// Drawing calls mapped onto cairo.
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImagePixels.h"
#include "platform/ui/internal/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>

namespace murrex::platform::ui {

namespace {

// Stretchable pictures as a view last drew them, in the device pixels they
// covered: a chat's bubbles and its input bar are nine parts each, and
// cutting, scaling and clipping nine parts costs far more than copying one
// picture of them. A view keeps one picture per image it draws; another size,
// scale or place within a pixel draws it again in the entry's stead, and the
// view's pictures go with the view. The whole is held to a few megabytes, the
// least recently drawn going first.
class StretchedPictures {
public:
    static StretchedPictures& shared()
    {
        static auto* kept = new StretchedPictures;
        return *kept;
    }

    // Paints image into rect for view from its kept picture; false when the
    // transform is not an upright scale or the picture would be too large,
    // for the caller to paint the parts itself.
    bool paint(cairo_t* cr, const View& view, const Image& image, const Rect& rect, double alpha, size_t frame)
    {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0)
            return false;
        const double x0 = m.xx * rect.minX() + m.x0, y0 = m.yy * rect.minY() + m.y0;
        const double x1 = m.xx * rect.maxX() + m.x0, y1 = m.yy * rect.maxY() + m.y0;
        const double px = std::floor(x0), py = std::floor(y0);
        const double pw = std::ceil(x1) - px, ph = std::ceil(y1) - py;
        if (!(pw >= 1 && ph >= 1) || pw * ph > kPixelsMax)
            return false;
        Key key { &view, image.impl(), frame, rect.size, m.xx, m.yy, x0 - px, y0 - py };
        cairo_surface_t* picture = nullptr;
        {
            std::lock_guard lock(m_mutex);
            bool seen = false;
            picture = find(key, seen);
            if (!picture && !seen) {
                // First drawn so: the parts go straight to the target, as a
                // screen's first frame has enough to do. The picture is made
                // if the view draws it so again.
                keep(key, image, nullptr, 0);
                return false;
            }
        }
        if (!picture) {
            picture = newFrameSurface(int(pw), int(ph));
            cairo_t* pc = cairo_create(picture);
            // The same transform less the whole pixels: the parts fall on
            // the picture's pixels as they would on the target's.
            cairo_matrix_t shifted = m;
            shifted.x0 -= px;
            shifted.y0 -= py;
            cairo_set_matrix(pc, &shifted);
            paintImage(pc, image, rect, 1.0, frame);
            cairo_destroy(pc);
            cairo_surface_flush(picture);
            std::lock_guard lock(m_mutex);
            keep(key, image, cairo_surface_reference(picture), size_t(pw * ph) * 4);
        }
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, picture, px, py);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
        cairo_surface_destroy(picture);
        return true;
    }

    void forget(const View* view)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it->key.view == view ? drop(it) : std::next(it);
    }

    size_t count(const View* view)
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto& e : m_entries)
            n += !view || e.key.view == view;
        return n;
    }

    size_t bytes()
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

private:
    static constexpr double kPixelsMax = 1024.0 * 1024.0;
    static constexpr size_t kBytesMax = 6u << 20;
    static constexpr size_t kPerView = 2;

    struct Key {
        const View* view;
        const ImagePixels* image;
        size_t frame;
        Size size; // points
        double xx, yy;
        double phaseX, phaseY; // where the picture starts within a device pixel
    };
    struct Entry {
        Key key;
        // Held, so that the address in the key names this picture only.
        Image image;
        cairo_surface_t* surface; // null: drawn so once, from the parts
        size_t bytes;
    };

    // The kept picture (a new reference), moved to the front, or null with
    // seen set when the view drew the image so once before; an entry of the
    // view for the same image drawn otherwise is dropped.
    cairo_surface_t* find(const Key& key, bool& seen)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            const Key& k = it->key;
            if (k.view != key.view || k.image != key.image)
                continue;
            if (k.frame == key.frame && k.size == key.size && k.xx == key.xx && k.yy == key.yy && k.phaseX == key.phaseX && k.phaseY == key.phaseY) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                seen = true;
                return m_entries.front().surface ? cairo_surface_reference(m_entries.front().surface) : nullptr;
            }
            drop(it);
            return nullptr;
        }
        return nullptr;
    }

    void keep(const Key& key, const Image& image, cairo_surface_t* surface, size_t bytes)
    {
        // A view keeps the pictures of its last two images (a button's
        // normal and pressed backgrounds).
        size_t ofView = 0;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->key.view == key.view && (it->key.image == key.image || ++ofView >= kPerView))
                it = drop(it);
            else
                ++it;
        }
        m_entries.push_front({ key, image, surface, bytes });
        m_bytes += bytes;
        while (m_bytes > kBytesMax && m_entries.size() > 1)
            drop(std::prev(m_entries.end()));
    }

    std::list<Entry>::iterator drop(std::list<Entry>::iterator it)
    {
        if (it->surface)
            cairo_surface_destroy(it->surface);
        m_bytes -= it->bytes;
        return m_entries.erase(it);
    }

    std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently drawn first
    size_t m_bytes { 0 };
};

}

void forgetStretchedPictures(const View* view) { StretchedPictures::shared().forget(view); }
size_t stretchedPicturesKept(const View* view) { return StretchedPictures::shared().count(view); }
size_t stretchedPictureBytes() { return StretchedPictures::shared().bytes(); }

void GraphicsContext::save() { cairo_save(m_cr); }
void GraphicsContext::restore() { cairo_restore(m_cr); }
void GraphicsContext::translate(double x, double y) { cairo_translate(m_cr, x, y); }
void GraphicsContext::scale(double sx, double sy) { cairo_scale(m_cr, sx, sy); }
void GraphicsContext::rotate(double radians) { cairo_rotate(m_cr, radians); }

void GraphicsContext::concat(const AffineTransform& t)
{
    cairo_matrix_t m { t.a, t.b, t.c, t.d, t.tx, t.ty };
    cairo_transform(m_cr, &m);
}

void GraphicsContext::applyColor(const Color& c) { cairo_set_source_rgba(m_cr, c.r, c.g, c.b, c.a * m_alpha); }

void GraphicsContext::fillRect(const Rect& r) { fillRect(r, m_fill); }

void GraphicsContext::fillRect(const Rect& r, const Color& c)
{
    applyColor(c);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_fill(m_cr);
}

void GraphicsContext::fillRoundedRect(const Rect& r, double radius, const Color& c)
{
    applyColor(c);
    roundedRectPath(m_cr, r, radius);
    cairo_fill(m_cr);
}

void GraphicsContext::fillEllipse(const Rect& r, const Color& c)
{
    if (r.isEmpty())
        return;
    applyColor(c);
    cairo_save(m_cr);
    cairo_translate(m_cr, r.midX(), r.midY());
    cairo_scale(m_cr, r.width() / 2, r.height() / 2);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(m_cr);
    cairo_fill(m_cr);
}

void GraphicsContext::strokeRect(const Rect& r)
{
    applyColor(m_stroke);
    cairo_set_line_width(m_cr, m_lineWidth);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_stroke(m_cr);
}

void GraphicsContext::strokeRoundedRect(const Rect& r, double radius, const Color& c, double width)
{
    applyColor(c);
    cairo_set_line_width(m_cr, width);
    roundedRectPath(m_cr, r, radius);
    cairo_stroke(m_cr);
}

void GraphicsContext::strokeEllipse(const Rect& r, const Color& c, double width)
{
    if (r.isEmpty())
        return;
    cairo_save(m_cr);
    cairo_translate(m_cr, r.midX(), r.midY());
    cairo_scale(m_cr, r.width() / 2, r.height() / 2);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(m_cr);
    applyColor(c);
    cairo_set_line_width(m_cr, width);
    cairo_stroke(m_cr);
}

void GraphicsContext::drawLine(Point from, Point to, const Color& c, double width)
{
    applyColor(c);
    cairo_set_line_width(m_cr, width);
    cairo_move_to(m_cr, from.x, from.y);
    cairo_line_to(m_cr, to.x, to.y);
    cairo_stroke(m_cr);
}

void GraphicsContext::beginPath() { cairo_new_path(m_cr); }
void GraphicsContext::moveTo(Point p) { cairo_move_to(m_cr, p.x, p.y); }
void GraphicsContext::lineTo(Point p) { cairo_line_to(m_cr, p.x, p.y); }
void GraphicsContext::curveTo(Point a, Point b, Point to) { cairo_curve_to(m_cr, a.x, a.y, b.x, b.y, to.x, to.y); }
void GraphicsContext::arc(Point c, double radius, double start, double end) { cairo_arc(m_cr, c.x, c.y, radius, start, end); }
void GraphicsContext::closePath() { cairo_close_path(m_cr); }
void GraphicsContext::addRect(const Rect& r) { cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height()); }
void GraphicsContext::addRoundedRect(const Rect& r, double radius) { roundedRectPath(m_cr, r, radius); }

void GraphicsContext::fillPath()
{
    applyColor(m_fill);
    cairo_fill(m_cr);
}

void GraphicsContext::strokePath()
{
    applyColor(m_stroke);
    cairo_set_line_width(m_cr, m_lineWidth);
    cairo_stroke(m_cr);
}

void GraphicsContext::clipToPath() { cairo_clip(m_cr); }

void GraphicsContext::clip(const Rect& r)
{
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(m_cr);
}

void GraphicsContext::clipRounded(const Rect& r, double radius)
{
    roundedRectPath(m_cr, r, radius);
    cairo_clip(m_cr);
}

namespace {

// Painting a picture in code (Image::drawn), the run as it lands in the
// picture: its rect (and the clip in force, cut by `within`) through the
// current transform, a turned one by its bounds, and its font scaled as
// the transform scales it.
void keepText(cairo_t* cr, std::string_view text, const Rect& rect, const TextStyle& style, std::optional<Rect> within = std::nullopt)
{
    const KeptText* kept = keptTextOn(cr);
    if (!kept || text.empty())
        return;
    auto toPicture = [&](const Rect& r) {
        double xs[4] = { r.minX(), r.maxX(), r.minX(), r.maxX() }, ys[4] = { r.minY(), r.minY(), r.maxY(), r.maxY() };
        double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
        for (int i = 0; i < 4; ++i) {
            cairo_user_to_device(cr, &xs[i], &ys[i]);
            x0 = std::min(x0, xs[i]);
            x1 = std::max(x1, xs[i]);
            y0 = std::min(y0, ys[i]);
            y1 = std::max(y1, ys[i]);
        }
        return Rect(x0 / kept->scale, y0 / kept->scale, (x1 - x0) / kept->scale, (y1 - y0) / kept->scale);
    };
    TextRun run { std::string(text), style, toPicture(rect), std::nullopt };
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double up = std::hypot(m.xy, m.yy) / kept->scale;
    if (std::abs(up - 1) > 1e-6)
        run.style.font = run.style.font.withSize(run.style.font.size() * up);
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    Rect clip = toPicture(Rect(cx0, cy0, cx1 - cx0, cy1 - cy0));
    if (within)
        clip = clip.intersection(toPicture(*within));
    run.clip = clip;
    kept->runs->push_back(std::move(run));
}

}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double alpha, size_t frame)
{
    // A picture drawn into a picture brings its text along. Only while a
    // picture is drawn in code: asking a kept drawing for its text draws it
    // again, which a screen's own frames must not pay for.
    for (const TextRun& run : keptTextOn(m_cr) ? drawnTextOf(image) : std::vector<TextRun> {}) {
        TextStyle st = run.style;
        st.color.a *= alpha * m_alpha;
        const Rect placed = placedInPicture(image, run.rect, rect);
        if (run.rect.height() > 0)
            st.font = st.font.withSize(st.font.size() * placed.height() / run.rect.height());
        Rect clip = run.clip ? placedInPicture(image, *run.clip, rect) : rect;
        keepText(m_cr, run.text, placed, st, clip.intersection(rect));
    }
    if (m_drawing && image.impl() && image.impl()->waitsForPixels()) {
        redrawWhenDecoded(*m_drawing, image);
        // A stand-in still to be decoded itself (a contact photo standing
        // in for a head file) shows its own stand-in meanwhile.
        if (image.impl()->standIn)
            drawImage(Image(image.impl()->standIn), rect, alpha);
        return;
    }
    // A stretchable picture drawn at its own size is its own kept picture: a
    // copy (a chat's background is a whole screen of it) would only cost.
    if (m_drawing && image.isStretchable() && !stretchesNothing(m_cr, image, rect, frame)
        && StretchedPictures::shared().paint(m_cr, *m_drawing, image, rect, alpha * m_alpha, frame))
        return;
    paintImage(m_cr, image, rect, alpha * m_alpha, frame);
}

void GraphicsContext::fillVerticalGradient(const Rect& r, const Color& top, const Color& bottom)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, r.minY(), 0, r.maxY());
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a * m_alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a * m_alpha);
    cairo_set_source(m_cr, p);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_fill(m_cr);
    cairo_pattern_destroy(p);
}

void GraphicsContext::drawText(std::string_view s, const Rect& rect, const TextStyle& style)
{
    TextStyle st = style;
    st.color.a *= m_alpha;
    ui::drawText(m_cr, s, st, rect);
    keepText(m_cr, s, rect, st);
}

void GraphicsContext::drawText(const AttributedString& s, const Rect& rect, const TextStyle& base)
{
    TextStyle st = base;
    st.color.a *= m_alpha;
    drawAttributedText(m_cr, s, st, rect);
    keepText(m_cr, s.string(), rect, st);
}


}
