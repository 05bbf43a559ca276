// Drawing calls mapped onto cairo.
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImagePixels.h"
#include "platform/ui/internal/TextEngine.h"

namespace murrex::platform::ui {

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

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double alpha, size_t frame)
{
    if (m_drawing && image.impl() && image.impl()->waitsForPixels()) {
        redrawWhenDecoded(*m_drawing, image);
        // A stand-in still to be decoded itself (a contact photo standing
        // in for a head file) shows its own stand-in meanwhile.
        if (image.impl()->standIn)
            drawImage(Image(image.impl()->standIn), rect, alpha);
        return;
    }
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
}

void GraphicsContext::drawText(const AttributedString& s, const Rect& rect, const TextStyle& base)
{
    TextStyle st = base;
    st.color.a *= m_alpha;
    drawAttributedText(m_cr, s, st, rect);
}

}
