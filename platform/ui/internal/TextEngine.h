// The one text path: every measurement and every drawing of text goes
// through makeLayout, so what is measured is exactly what is drawn.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextStyle.h"

#include <cairo.h>
#include <memory>
#include <pango/pangocairo.h>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform::ui {

struct LayoutHandle {
    PangoLayout* layout { nullptr };
    // Height of the lines kept when numberOfLines cuts without an ellipsis.
    double visibleHeight { -1 };
    LayoutHandle() = default;
    LayoutHandle(const LayoutHandle&) = delete;
    LayoutHandle(LayoutHandle&& o) noexcept : layout(o.layout), visibleHeight(o.visibleHeight) { o.layout = nullptr; }
    LayoutHandle& operator=(LayoutHandle&& o) noexcept
    {
        if (this != &o) {
            if (layout)
                g_object_unref(layout);
            layout = o.layout;
            visibleHeight = o.visibleHeight;
            o.layout = nullptr;
        }
        return *this;
    }
    ~LayoutHandle() { if (layout) g_object_unref(layout); }
};

// width <= 0: no wrapping.
LayoutHandle makeLayout(std::string_view text, const TextStyle& style, double width);
LayoutHandle makeLayout(const AttributedString& text, const TextStyle& base, double width);
Size layoutSize(const LayoutHandle& handle);
// Each line of a layout with the characters it draws: its part of the text
// and whatever the line breaking would add to it (a hyphen where a word is
// broken). Our layouts add nothing; the layout check asks.
std::vector<std::string> drawnLines(PangoLayout* layout);
// A fault planted for the layout check's own test: while set, layouts made
// from now on let Pango add its hyphens where a word breaks, as they did
// before breaks were made to add nothing. Never set by the application.
void plantHyphensAtBreaks(bool planted);

// The layout of a plain text, shared from a small per-thread cache of the
// most recently used ones (the colour is not part of a layout: drawing sets
// it). Laying text out is most of what drawing it costs.
std::shared_ptr<const LayoutHandle> sharedLayout(std::string_view text, const TextStyle& style, double width);
// The same for an attributed text (a smaller cache): measuring a label,
// placing its inline pictures and drawing it lay it out once.
std::shared_ptr<const LayoutHandle> sharedLayout(const AttributedString& text, const TextStyle& base, double width);

// The layout at `width`, kept also as the layout at `fitted`, the width of
// its widest line rounded up to whole points, when its lines are left
// aligned and left to right: every line fits the narrower width, so wrapped
// there it breaks where it broke (a break came where the next character did
// not fit the wider width), and a label fitted to its text is measured,
// placed and drawn from this one layout. A text it cannot say that of
// (aligned otherwise, cut to a number of lines, right to left) is laid out
// anew at `fitted` when asked.
// `atFitted`, when given, receives the layout at `fitted`.
std::shared_ptr<const LayoutHandle> sharedFittedLayout(const AttributedString& text, const TextStyle& base, double width, double& fitted,
    std::shared_ptr<const LayoutHandle>* atFitted = nullptr);
// Draws at the top of rect, aligned inside its width.
void drawLayout(cairo_t* cr, const LayoutHandle& handle, const Rect& rect);
void drawText(cairo_t* cr, std::string_view text, const TextStyle& style, const Rect& rect);
void drawAttributedText(cairo_t* cr, const AttributedString& text, const TextStyle& base, const Rect& rect);
// The same with the layout made already (by makeLayout with base and
// rect's width): the glyphs in base's colour, then strokes and inline images.
void drawAttributedLayout(cairo_t* cr, const LayoutHandle& handle, const AttributedString& text, const TextStyle& base, const Rect& rect);

PangoFontDescription* newFontDescription(const Font& font);
// The context every layout of this thread is made in (web pages measure
// and draw their words in it too).
PangoContext* sharedPangoContext();
// Opens the pinned family's regular and bold faces in this thread's
// context and keeps them open for the run. The font files are opened and
// parsed once for the whole process, so a layout on another thread finds
// them ready.
void openPinnedFaces();

}
