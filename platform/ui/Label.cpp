// Label layout: measure with the text engine, centre vertically, draw.
#include "platform/ui/Label.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/TextEngine.h"

#include <cmath>

namespace murrex::platform::ui {

Label::Label()
{
    m_style.numberOfLines = 1;
    m_style.lineBreak = LineBreakMode::TruncateTail;
    setUserInteractionEnabled(false);
}

Label::Label(Rect frame)
    : Label()
{
    setFrame(frame);
}

Label::~Label() = default;

// What is worked out for one width: the fitted font, the layout, its size and the picture last
// drawn from it. They live and go together, so a picture cannot outlast the layout it shows.
struct Label::Laid {
    double width { -1 };
    Font fitted;
    // Shared with the measurements of the same text (sharedLayout).
    std::shared_ptr<const LayoutHandle> shared;
    const LayoutHandle& layout() const { return *shared; }
    Size size;

    // The text as last drawn, in the pixels of the surface it went to, and
    // everything that picture depends on besides the layout.
    struct Look {
        // The scale of the target and the fraction of a pixel at which its origin falls.
        double xx { 0 }, yy { 0 }, fx { 0 }, fy { 0 };
        Rect area, text;
        Color color, shadow;
        Size shadowOffset;
        bool operator==(const Look&) const = default;
    };
    // Owned here and released in the destructor, which is why copying is deleted: two owners would
    // destroy the surface twice.
    cairo_surface_t* picture { nullptr };
    Look look;

    Laid() = default;
    Laid(const Laid&) = delete;
    Laid& operator=(const Laid&) = delete;
    ~Laid()
    {
        if (picture)
            cairo_surface_destroy(picture);
    }
};

// Any setter that alters the layout must come through here, because laid() compares nothing but
// the width. Colours and shadows only ask for a redraw, and draw() notices them through Look.
void Label::textChanged()
{
    m_laid.reset();
    setNeedsDisplay();
}

void Label::setText(std::string text)
{
    // The same string still goes on when attributed text is set, since setting plain text must
    // drop the attributes.
    if (!m_attributed && text == m_text)
        return;
    m_text = std::move(text);
    m_attributed.reset();
    textChanged();
}

void Label::setFont(const Font& font) { m_style.font = font; textChanged(); }
void Label::setTextColor(const Color& color)
{
    if (color == m_style.color)
        return;
    m_style.color = color;
    setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) { m_style.alignment = a; textChanged(); }
void Label::setNumberOfLines(int lines) { m_style.numberOfLines = std::max(0, lines); textChanged(); }
void Label::setLineBreakMode(LineBreakMode mode) { m_style.lineBreak = mode; textChanged(); }
void Label::setLineSpacing(double spacing) { m_style.lineSpacing = spacing; textChanged(); }

void Label::setAttributedText(AttributedString text)
{
    // The plain characters are copied before the move; draw(), shrinksToFit() and textForSearch()
    // read them for attributed text too.
    m_text = text.string();
    m_attributed = std::move(text);
    textChanged();
}

void Label::addTextAttributes(TextRange range, const TextAttributes& attributes)
{
    if (!m_attributed)
        return;
    m_attributed->addAttributes(range, attributes);
    textChanged();
}

// The reference holds until the text or style changes, or until a call at another width replaces
// the kept layout.
const Label::Laid& Label::laid() const
{
    const double width = bounds().width();
    if (m_laid && m_laid->width == width)
        return *m_laid;
    auto made = std::make_unique<Laid>();
    made->width = width;
    // No kept layout matches this width here, so fittedFont() does its search and does not call
    // back into laid().
    made->fitted = fittedFont();
    TextStyle s = m_style;
    s.font = made->fitted;
    made->shared = m_attributed ? sharedLayout(*m_attributed, s, width) : sharedLayout(m_text, s, width);
    made->size = layoutSize(made->layout());
    m_laid = std::move(made);
    return *m_laid;
}

Font Label::fittedFont() const
{
    if (!shrinksToFit())
        return m_style.font;
    double width = bounds().width();
    if (m_laid && m_laid->width == width)
        return m_laid->fitted;
    double size = m_style.font.size();
    // A floor in points wins over the scale factor and is capped at the font's own size, so it
    // never enlarges the text.
    double minimum = m_minimumFontSize > 0 ? std::min(size, m_minimumFontSize) : size * m_minimumScale;
    while (size > minimum && text::measure(m_text, m_style.font.withSize(size)).width > width)
        size -= 0.5;
    // The half-point steps can pass the floor: 15 points at a scale of 0.55 stops at 8.25, though
    // the loop goes from 8.5 to 8.
    return m_style.font.withSize(std::max(size, minimum));
}

TextStyle Label::style() const
{
    TextStyle s = m_style;
    s.font = shrinksToFit() ? laid().fitted : m_style.font;
    if (m_highlighted)
        s.color = highlightedTextColor();
    return s;
}

Size Label::sizeThatFits(Size size) const
{
    TextStyle s = m_style;
    // A single line is measured without regard to the offered width, and at the full font size,
    // not the fitted one. Rounding up keeps a frame of this size from being a fraction too small.
    double width = m_style.numberOfLines == 1 ? 0 : size.width;
    Size measured = m_attributed ? text::measure(*m_attributed, s, { width, 0 }) : text::measure(m_text, s, { width, 0 });
    return { std::ceil(measured.width), std::ceil(measured.height) };
}

Rect Label::textRect() const
{
    TextStyle s = style();
    Rect b = bounds();
    double h = laid().size.height;
    // One line stays centred even in a frame lower than its line box, as on
    // the phone: the glyphs fit where the leading does not. Of several lines,
    // those that do not fit are cut at the bottom.
    bool oneLine = s.numberOfLines == 1 || h <= s.font.lineHeight() + s.lineSpacing + 0.5;
    double y = b.y() + (oneLine ? (b.height() - h) / 2 : std::max(0.0, (b.height() - h) / 2));
    if (m_baselineAdjustment != BaselineAdjustment::AlignCenters && s.font.size() < m_style.font.size() && !m_attributed) {
        // Shrunk to fit: place it against where the full-size line would sit.
        TextStyle full = m_style;
        double fullHeight = text::measure(m_text, full, b.size).height;
        double fullTop = b.y() + std::max(0.0, (b.height() - fullHeight) / 2);
        // The difference of the ascenders puts both baselines level: with the full-size top at 10
        // and ascenders of 16 and 10, the small text starts at 16 and its baseline is at 26, as
        // the large one's would be.
        y = m_baselineAdjustment == BaselineAdjustment::None ? fullTop : fullTop + m_style.font.ascender() - s.font.ascender();
    }
    return { b.x(), y, b.width(), h };
}

double Label::firstBaseline() const
{
    const Laid& kept = laid();
    // Without a layout the baseline is estimated from the font; otherwise Pango's units are turned
    // into points.
    if (!kept.layout().layout)
        return textRect().y() + m_style.font.ascender();
    return textRect().y() + pango_layout_get_baseline(kept.layout().layout) / double(PANGO_SCALE);
}

int Label::lineCount() const
{
    const Laid& kept = laid();
    return kept.layout().layout ? pango_layout_get_line_count(kept.layout().layout) : 0;
}

double topOnBaselineOf(const Label& name, const Label& value)
{
    // Each baseline is taken as a distance from its label's top, so the present position of
    // `value` does not matter. A name at 10 with its baseline 15 down and a value with its own 12
    // down give 13.
    return name.frame().y() + (name.firstBaseline() - name.bounds().y()) - (value.firstBaseline() - value.bounds().y());
}

void Label::draw(GraphicsContext& g)
{
    if (m_text.empty())
        return;
    TextStyle s = style();
    s.color.a *= g.alpha();
    Rect r = textRect();
    // Two points more on each side, so glyphs that reach slightly past the bounds are not clipped.
    const Rect area = bounds().inset(-2, 0);
    const Laid& kept = laid();
    auto paint = [&](cairo_t* cr) {
        auto text = [&](const TextStyle& st, const Rect& at) {
            if (m_attributed) {
                drawAttributedLayout(cr, kept.layout(), *m_attributed, st, at);
            } else {
                cairo_set_source_rgba(cr, st.color.r, st.color.g, st.color.b, st.color.a);
                drawLayout(cr, kept.layout(), at);
            }
        };
        cairo_save(cr);
        cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
        cairo_clip(cr);
        if (!m_shadowColor.isClear()) {
            TextStyle shadow = s;
            shadow.color = m_shadowColor;
            shadow.color.a *= g.alpha();
            text(shadow, r.offset(m_shadowOffset.width, m_shadowOffset.height));
        }
        text(s, r);
        cairo_restore(cr);
    };

    // Upright text is drawn once into a picture of its own and copied from
    // there until anything it shows changes: shaping and rasterising glyphs
    // is the dearest part of a frame, and most labels stay as they are.
    cairo_t* cr = g.cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double x0 = m.xx * area.minX() + m.x0, y0 = m.yy * area.minY() + m.y0;
    const double x1 = m.xx * area.maxX() + m.x0, y1 = m.yy * area.maxY() + m.y0;
    // Rounded outwards to whole pixels: an extent from 10.3 to 50.6 becomes 10 to 51, 41 pixels
    // wide.
    const double px0 = std::floor(x0), py0 = std::floor(y0);
    const double pw = std::ceil(x1) - px0, ph = std::ceil(y1) - py0;
    // Rotated, skewed, flipped or empty areas, and those above 1024 * 1024 pixels, are painted
    // directly and keep no picture.
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0 || pw < 1 || ph < 1 || pw * ph > 1024.0 * 1024.0) {
        paint(cr);
        return;
    }
    // Only the fraction of the origin counts, so a label scrolled from 10.25 to 42.25 pixels
    // reuses its picture. The text is not compared, because changing it discards the picture with
    // the layout. Opacity is part of the colours, so a fade redraws at each step.
    Laid::Look look { m.xx, m.yy, m.x0 - std::floor(m.x0), m.y0 - std::floor(m.y0), area, r, s.color,
        m_shadowColor.isClear() ? Color::clear() : m_shadowColor.withAlpha(m_shadowColor.a * g.alpha()), m_shadowOffset };
    Laid& cache = *m_laid;
    if (!cache.picture || !(cache.look == look)) {
        if (cache.picture)
            cairo_surface_destroy(cache.picture);
        cache.picture = newFrameSurface(int(pw), int(ph));
        cairo_t* pc = cairo_create(cache.picture);
        cairo_matrix_t shifted = m;
        // Moves the area's corner to the picture's first pixel and keeps the fraction, so glyphs
        // land as they would on the target.
        shifted.x0 -= px0;
        shifted.y0 -= py0;
        cairo_set_matrix(pc, &shifted);
        paint(pc);
        cairo_destroy(pc);
        cairo_surface_flush(cache.picture);
        cache.look = look;
    }
    cairo_save(cr);
    // The picture is already in device pixels with opacity applied, so it is copied one to one at
    // a whole-pixel position; the label's transform would scale it twice.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, cache.picture, px0, py0);
    cairo_paint(cr);
    cairo_restore(cr);
}

std::string Label::textForSearch() const { return m_text.empty() ? View::textForSearch() : m_text; }

std::optional<std::string> Label::linkAt(Point p) const
{
    if (!m_attributed)
        return std::nullopt;
    Rect r = textRect();
    // The layout starts at the text's origin, not the label's, so the point is moved there first.
    return text::linkAt(*m_attributed, style(), r.width(), p - r.origin);
}

void Label::touchesEnded(const Touches& touches)
{
    if (onLinkTapped && !touches.empty()) {
        // A tap on a link ends here; any other touch, or one with no handler set, goes on to View.
        if (auto link = linkAt(touches.front()->locationIn(this))) {
            onLinkTapped(*link);
            return;
        }
    }
    View::touchesEnded(touches);
}

}
