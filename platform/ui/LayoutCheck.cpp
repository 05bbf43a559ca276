// The layout check: one walk over the drawn trees that notes, for every
// visible view, where it lands on screen, how much of it its clipping
// ancestors leave and in which order it is painted; the rules then read
// those notes. Text is laid out by the same Pango path that draws it, so
// "does not fit" means exactly what the screenshot shows.
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Control.h"
#include "platform/ui/DrawingScope.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Button.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/VideoPicture.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/TextEngine.h"

#include <cxxabi.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <typeinfo>

namespace murrex::platform::ui {

namespace {

ScreenStackProbe& stackProbe()
{
    static ScreenStackProbe probe;
    return probe;
}

std::set<std::string>& overlayClasses()
{
    static std::set<std::string> classes;
    return classes;
}

std::set<std::string>& overlayTexts()
{
    static std::set<std::string> texts;
    return texts;
}

std::set<std::string>& pageClasses()
{
    static std::set<std::string> classes;
    return classes;
}

std::set<std::string>& wayBackTexts()
{
    static std::set<std::string> texts { "Back", "Close" };
    return texts;
}

std::string demangled(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    if (auto colon = out.rfind("::"); colon != std::string::npos && out.find('<') == std::string::npos)
        out = out.substr(colon + 2);
    return out;
}

std::string segmentName(const View* v)
{
    if (ViewController* c = v->viewController())
        return demangled(typeid(*c));
    return demangled(typeid(*v));
}

// The class of the nearest controller whose view holds `v`.
std::string controllerClass(const View* v)
{
    for (; v; v = v->superview())
        if (ViewController* c = v->viewController())
            return demangled(typeid(*c));
    return {};
}

// Marks that may not open a line (closing brackets, stops, commas) and
// marks that may not end one (opening brackets and quotes).
bool isClosingMark(gunichar c)
{
    static const std::u32string marks = U"。，、．：；！？）」』】》〉〕］｝〗〙〛”’…‥·・ー～,.:;!?)]}％";
    return marks.find(char32_t(c)) != std::u32string::npos;
}

bool isOpeningMark(gunichar c)
{
    static const std::u32string marks = U"（「『【《〈〔［｛〖〘〚“‘([{";
    return marks.find(char32_t(c)) != std::u32string::npos;
}

struct Note {
    View* view { nullptr };
    Rect rect;       // on screen, unclipped
    Rect visible;    // what the clipping ancestors and the window leave
    Rect unwindowed; // what the clipping ancestors leave, the window aside
    Rect window;     // the window it belongs to, on screen
    Rect cover;      // what it hides of the views under it, on screen
    double alpha { 1 };
    int layer { 0 };  // views of one layer are looked at together
    bool backdrop { false }; // dims what lies under it and starts a layer
    Point origin;     // where its window's coordinates start on screen
    int order { 0 };
    // What the clipping frames that stay put leave of it: the window and the
    // clipping ancestors up to the nearest scrolling view (whose own edges
    // and whatever lies beyond them cut its content as it scrolls).
    Rect fixedClip;
    View* scroller { nullptr }; // the nearest scrolling ancestor
};

// The first line of a one-line label, on screen: where its text starts and
// ends (spaces aside, by the characters' advances) and its baseline.
struct LineBox {
    double left { 0 }, right { 0 }, top { 0 }, bottom { 0 }, baseline { 0 };
    double size { 0 }; // the font's size
    double centre() const { return (left + right) / 2; }
};

// A label's text as drawn: the layout, where it sits in the label, and the
// ink of each line on screen.
struct LabelText {
    LayoutHandle layout;
    Rect textRect;               // in the label's bounds
    std::vector<Rect> lineInk;   // on screen, clipped as drawn
    std::vector<Rect> wordInk;   // on screen, clipped by the label alone
    std::optional<LineBox> line; // one line of text, not cut by a line count
};

std::string oneChar(const char* at) { return std::string(at, size_t(g_utf8_next_char(at) - at)); }

bool meaningful(const Rect& r) { return r.width() > 1 && r.height() > 1; }

bool covers(const Rect& outer, const Rect& inner, double slack = 0.5)
{
    return inner.minX() >= outer.minX() - slack && inner.maxX() <= outer.maxX() + slack && inner.minY() >= outer.minY() - slack
        && inner.maxY() <= outer.maxY() + slack;
}

std::string describe(const Rect& r)
{
    auto n = [](double v) { return std::to_string(int(std::lround(v))); };
    return "(" + n(r.x()) + "," + n(r.y()) + " " + n(r.width()) + "x" + n(r.height()) + ")";
}

std::string quoted(const std::string& text)
{
    // At most 20 characters, cut between characters.
    std::string s = text;
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr) && g_utf8_strlen(text.data(), gssize(text.size())) > 20)
        s = std::string(text.data(), size_t(g_utf8_offset_to_pointer(text.data(), 20) - text.data())) + "…";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return "\"" + s + "\"";
}

class Checker {
public:
    explicit Checker(const LayoutCheckInput& input)
        : m_input(input)
    {
    }

    std::vector<LayoutFinding> run()
    {
        Window* keyboard = Keyboard::shared().panelWindow();
        for (View* w : m_input.windows) {
            if (!w || w->isHidden())
                continue;
            // Each window over the application's is a modal layer of its own
            // (alerts, sheets), except the keyboard, which is part of the
            // screen the application shows.
            if (!m_notes.empty() && w != keyboard) {
                ++m_layer;
                m_windowStarts.insert(m_notes.size());
            }
            w->layoutIfNeeded();
            // Views convert to their window; the window stands on the screen.
            Rect wr = w->frame();
            Rect local = w->convertRect(w->bounds(), nullptr);
            m_origin = { wr.x() - local.x(), wr.y() - local.y() };
            walk(w, wr, wr, std::nullopt, 1.0, { wr, nullptr });
        }
        for (auto& n : m_notes) {
            if (auto* label = dynamic_cast<Label*>(n.view))
                checkLabel(n, *label);
            if (auto* image = dynamic_cast<ImageView*>(n.view))
                checkImage(n, *image);
            if (dynamic_cast<Control*>(n.view))
                checkControl(n);
            if (auto* text = dynamic_cast<TextView*>(n.view))
                checkTextView(n, *text);
        }
        checkOverlaps();
        checkCovered();
        checkStack();
        checkDrawing();
        checkContrast();
        checkOverlays();
        checkCutText();
        checkEdgeMargin();
        checkColumns();
        checkBaselines();
        checkCrowdedIcons();
        checkLeftoverPaint();
        checkEmptyIndex();
        checkTilesOverVideo();
        return std::move(m_findings);
    }

private:
    struct Fixed {
        Rect clip;
        View* scroller;
    };

    void walk(View* v, const Rect& window, const Rect& clip, std::optional<Rect> ownClip, double alpha, Fixed fixed)
    {
        if (v->isHidden())
            return;
        alpha *= v->alpha();
        if (alpha <= 0.01)
            return;
        Note n;
        n.view = v;
        n.origin = m_origin;
        n.rect = toScreen(n, v, v->bounds());
        n.visible = n.rect.intersection(clip);
        n.unwindowed = ownClip ? n.rect.intersection(*ownClip) : n.rect;
        n.window = window;
        n.alpha = alpha;
        n.fixedClip = fixed.clip;
        n.scroller = fixed.scroller;
        // A dimming backdrop across the window (over all of it, or the page
        // under a search bar) starts a modal layer: what lies under it is
        // out of play.
        Color bg = v->backgroundColor();
        bool across = n.rect.minX() <= window.minX() + 1 && n.rect.maxX() >= window.maxX() - 1 && n.rect.height() >= window.height() * 0.4;
        double dim = bg.a * alpha;
        if (dim >= 0.2 && dim < 0.99 && across && !m_notes.empty()) {
            ++m_layer;
            n.backdrop = true;
        }
        n.layer = m_layer;
        n.order = int(m_notes.size());
        n.cover = coverOf(n, v, n.visible, alpha);
        m_index[v] = m_notes.size();
        m_notes.push_back(n);
        Rect nextClip = clip;
        std::optional<Rect> nextOwn = ownClip;
        if (v->clipsToBounds()) {
            nextClip = clip.intersection(n.rect);
            nextOwn = ownClip ? ownClip->intersection(n.rect) : n.rect;
        }
        Fixed nextFixed = fixed;
        if (auto* list = dynamic_cast<ScrollView*>(v)) {
            // Content passes a list's ends as it scrolls; a list that
            // scrolls only up and down keeps its sides (its own, when it
            // clips, and those around it).
            Rect open(-1e6, -1e6, 2e6, 2e6);
            if (list->contentSize().width <= list->bounds().width() + 1) {
                Rect sides = v->clipsToBounds() ? fixed.clip.intersection(n.rect) : fixed.clip;
                open = Rect(sides.x(), -1e6, sides.width(), 2e6);
            }
            nextFixed = { open, v };
        }
        else if (v->clipsToBounds())
            nextFixed.clip = fixed.clip.intersection(n.rect);
        for (auto& sub : v->subviews())
            walk(sub.get(), window, nextClip, nextOwn, alpha, nextFixed);
    }

    // An opaque background hides its whole rect; an opaque picture (judged
    // by a few points of it) the rect it is drawn in.
    static Rect toScreen(const Note& n, const View* v, const Rect& r) { return v->convertRect(r, nullptr).offset(n.origin.x, n.origin.y); }

    static Rect coverOf(const Note& n, View* v, const Rect& visible, double alpha)
    {
        if (alpha < 0.99)
            return {};
        if (v->backgroundColor().a >= 0.99)
            return visible;
        // A navigation bar paints its own colour over its bounds.
        if (auto* bar = dynamic_cast<NavigationBar*>(v); bar && bar->barTintColor().a >= 0.99)
            return visible;
        auto* iv = dynamic_cast<ImageView*>(v);
        if (!iv || !iv->image() || !looksOpaque(iv->image()))
            return {};
        const Image& image = iv->image();
        Rect drawn = toScreen(n, v, ImageView::contentRect(v->contentMode(), image.size(), v->bounds()));
        return drawn.intersection(visible);
    }

    // A picture judged by a few points of it: opaque across its middle.
    static bool looksOpaque(const Image& image)
    {
        for (double fx : { 0.25, 0.5, 0.75 })
            for (double fy : { 0.25, 0.5, 0.75 })
                if (image.colorAt(int(image.pixelWidth() * fx), int(image.pixelHeight() * fy)).a < 0.9)
                    return false;
        return true;
    }

    void add(const char* rule, const View* v, std::string detail)
    {
        m_findings.push_back({ rule, viewPath(v), std::move(detail) });
    }

    LabelText layoutOf(const Note& n, Label& label)
    {
        LabelText t;
        TextStyle s = label.style();
        Rect b = label.bounds();
        if (label.attributedText())
            t.layout = makeLayout(*label.attributedText(), s, b.width());
        else
            t.layout = makeLayout(label.text(), s, b.width());
        t.textRect = label.textRect();
        // The label draws clipped to its bounds widened by two points, inside
        // what its clipping ancestors leave (widened alike).
        Rect clipOnScreen = toScreen(n, &label, b.inset(-2, 0));
        Rect ancestors = n.visible;
        double visibleHeight = t.layout.visibleHeight;
        double xShift = 0;
        if (pango_layout_get_width(t.layout.layout) < 0) {
            Size size = layoutSize(t.layout);
            PangoAlignment a = pango_layout_get_alignment(t.layout.layout);
            if (a == PANGO_ALIGN_CENTER)
                xShift = (t.textRect.width() - size.width) / 2;
            else if (a == PANGO_ALIGN_RIGHT)
                xShift = t.textRect.width() - size.width;
        }
        // The ink of each word: clusters joined up to a space or a line's
        // end (a picture set into a gap of spaces hides no text).
        const char* chars = pango_layout_get_text(t.layout.layout);
        Rect widened(ancestors.x() - 2, ancestors.y(), ancestors.width() + 4, ancestors.height());
        std::optional<Rect> word;
        auto close = [&] {
            if (!word)
                return;
            Rect own = toScreen(n, &label, *word).intersection(clipOnScreen);
            Rect onScreen = own.intersection(widened);
            if (meaningful(onScreen))
                t.lineInk.push_back(onScreen);
            if (meaningful(own))
                t.wordInk.push_back(own);
            word.reset();
        };
        // The first line's text by the characters' advances.
        std::optional<Rect> advances;
        double baseline = 0;
        int lineIndex = -1;
        PangoLayoutIter* it = pango_layout_get_iter(t.layout.layout);
        PangoLayoutLine* line = nullptr;
        do {
            PangoLayoutLine* now = pango_layout_iter_get_line_readonly(it);
            if (now != line) {
                close();
                line = now;
                ++lineIndex;
                if (lineIndex == 0)
                    baseline = pango_layout_iter_get_baseline(it) / double(PANGO_SCALE);
            }
            int y0, y1;
            pango_layout_iter_get_line_yrange(it, &y0, &y1);
            if (visibleHeight >= 0 && y0 / double(PANGO_SCALE) >= visibleHeight)
                break;
            gunichar c = g_utf8_get_char(chars + pango_layout_iter_get_index(it));
            PangoRectangle ink, logical;
            pango_layout_iter_get_cluster_extents(it, &ink, &logical);
            if (lineIndex == 0 && !g_unichar_isspace(c) && logical.width > 0) {
                Rect l(t.textRect.x() + xShift + logical.x / double(PANGO_SCALE), t.textRect.y() + logical.y / double(PANGO_SCALE),
                    logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE));
                advances = advances ? advances->united(l) : l;
            }
            if (g_unichar_isspace(c) || ink.width <= 0 || ink.height <= 0) {
                close();
                continue;
            }
            Rect local(t.textRect.x() + xShift + ink.x / double(PANGO_SCALE), t.textRect.y() + ink.y / double(PANGO_SCALE),
                ink.width / double(PANGO_SCALE), ink.height / double(PANGO_SCALE));
            word = word ? word->united(local) : local;
        } while (pango_layout_iter_next_cluster(it));
        close();
        pango_layout_iter_free(it);
        if (advances && pango_layout_get_line_count(t.layout.layout) == 1 && visibleHeight < 0) {
            Rect a = toScreen(n, &label, *advances);
            Rect b = toScreen(n, &label, Rect(0, t.textRect.y() + baseline, 1, 1));
            t.line = LineBox { a.minX(), a.maxX(), a.minY(), a.maxY(), b.minY(), label.font().size() };
        }
        return t;
    }

    void checkLabel(const Note& n, Label& label)
    {
        if (label.text().empty() || !meaningful(n.visible))
            return;
        LabelText t = layoutOf(n, label);
        m_labelInk[n.view] = t.lineInk;
        m_wordInk[n.view] = t.wordInk;
        if (t.line)
            m_lines[n.view] = *t.line;
        PangoLayout* layout = t.layout.layout;
        Rect b = label.bounds();
        bool clipMode = label.lineBreakMode() == LineBreakMode::Clip;

        // Does the text fit? Lines cut by the line count without an
        // ellipsis, lines wider than the label, ink above or below it.
        if (!clipMode) {
            std::string why;
            if (t.layout.visibleHeight >= 0)
                why = "lines beyond " + std::to_string(label.numberOfLines()) + " dropped without an ellipsis";
            PangoRectangle ink, logical;
            pango_layout_get_extents(layout, &ink, &logical);
            double width = 0;
            for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
                PangoRectangle li, ll;
                pango_layout_line_get_extents(static_cast<PangoLayoutLine*>(l->data), &li, &ll);
                width = std::max(width, ll.width / double(PANGO_SCALE));
            }
            if (why.empty() && width > b.width() + 2.5)
                why = "text " + std::to_string(int(std::ceil(width))) + " points wide in " + std::to_string(int(b.width()));
            double shown = t.layout.visibleHeight >= 0 ? t.layout.visibleHeight : logical.height / double(PANGO_SCALE);
            double inkTop = t.textRect.y() + ink.y / double(PANGO_SCALE);
            double inkBottom = t.textRect.y() + std::min(shown, (ink.y + ink.height) / double(PANGO_SCALE));
            if (why.empty() && (inkBottom > b.maxY() + 1.5 || inkTop < b.minY() - 1.5))
                why = "text " + std::to_string(int(std::ceil(shown))) + " points high in " + std::to_string(int(b.height()));
            // A progress box's text is its whole message: cut short with
            // an ellipsis it says something else ("正在处理，请…").
            if (why.empty() && pango_layout_is_ellipsized(layout) && insideProgressBox(label))
                why = "a progress box's message cut short";
            if (!why.empty())
                add(LayoutRule::ClippedLabel, n.view, quoted(label.text()) + ": " + why);
        }

        // Chinese line breaking: look at every soft line break that shows.
        const char* text = pango_layout_get_text(layout);
        int lines = pango_layout_get_line_count(layout);
        double shownHeight = std::min(b.height() - t.textRect.y() + b.y(), t.layout.visibleHeight >= 0 ? t.layout.visibleHeight : 1e9);
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        for (int i = 0; i < lines; ++i, pango_layout_iter_next_line(it)) {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
            int y0, y1;
            pango_layout_iter_get_line_yrange(it, &y0, &y1);
            if (y1 / double(PANGO_SCALE) > shownHeight + 1)
                break;
            if (line->length <= 0)
                continue;
            const char* start = text + line->start_index;
            const char* end = start + line->length;
            if (i > 0 && !line->is_paragraph_start && isClosingMark(g_utf8_get_char(start))) {
                add(LayoutRule::LineBreak, n.view, quoted(label.text()) + ": line " + std::to_string(i + 1) + " starts with \"" + oneChar(start) + "\"");
                break;
            }
            const char* last = g_utf8_find_prev_char(start, end);
            while (last && last > start && g_unichar_isspace(g_utf8_get_char(last)))
                last = g_utf8_find_prev_char(start, last);
            bool softEnd = i + 1 < lines;
            if (softEnd) {
                PangoLayoutLine* next = pango_layout_get_line_readonly(layout, i + 1);
                softEnd = next && !next->is_paragraph_start;
            }
            if (softEnd && last && isOpeningMark(g_utf8_get_char(last))) {
                add(LayoutRule::LineBreak, n.view, quoted(label.text()) + ": line " + std::to_string(i + 1) + " ends with \"" + oneChar(last) + "\"");
                break;
            }
        }
        pango_layout_iter_free(it);
    }

    void checkImage(const Note& n, ImageView& view)
    {
        if (!meaningful(n.visible))
            return;
        const Image& image = view.isHighlighted() && view.highlightedImage() ? view.highlightedImage() : view.image();
        if (!image)
            return;
        if (image.isPlaceholder()) {
            add(LayoutRule::Placeholder, n.view, "draws the placeholder of \"" + image.name() + "\"");
            return;
        }
        if (image.isStretchable() || image.pixelWidth() <= 2 || image.pixelHeight() <= 2 || looksUniform(image))
            return;
        Rect drawn = toScreen(n, &view, ImageView::contentRect(view.contentMode(), image.size(), view.bounds()));
        if (drawn.isEmpty())
            return;
        double density = std::min(image.pixelWidth() / drawn.width(), image.pixelHeight() / drawn.height());
        // Some softness is no fault (a photo a little larger than it was
        // taken); below three quarters of the screen's scale it is a blur.
        if (density < m_input.scale * 0.75 - 0.02)
            add(LayoutRule::LowScale, n.view, "\"" + image.name() + "\" " + std::to_string(image.pixelWidth()) + "x" + std::to_string(image.pixelHeight())
                    + " pixels drawn over " + describe(drawn) + " points at scale " + std::to_string(int(m_input.scale)));
    }

    // A flat colour stretched over a view cannot blur.
    static bool looksUniform(const Image& image)
    {
        uint32_t first = image.pixel(0, 0);
        for (double fx : { 0.0, 0.5, 0.99 })
            for (double fy : { 0.0, 0.5, 0.99 })
                if (image.pixel(int(image.pixelWidth() * fx), int(image.pixelHeight() * fy)) != first)
                    return false;
        return true;
    }

    void checkControl(const Note& n)
    {
        if (!meaningful(n.unwindowed))
            return;
        // Wholly outside is out of sight (a panel slid away); partly is cut.
        if (meaningful(n.unwindowed.intersection(n.window)) && !covers(n.window, n.unwindowed))
            add(LayoutRule::OutsideWindow, n.view, describe(n.unwindowed) + " reaches out of the window " + describe(n.window));
    }

    bool related(const View* a, const View* b) const { return a == b || a->isDescendantOf(b) || b->isDescendantOf(a); }

    void checkOverlaps()
    {
        std::vector<std::pair<View*, std::vector<Rect>>> labels(m_labelInk.begin(), m_labelInk.end());
        std::sort(labels.begin(), labels.end(), [&](auto& a, auto& b) { return m_index[a.first] < m_index[b.first]; });
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j) {
                if (related(labels[i].first, labels[j].first) || hiddenUnder(labels[i].first) || hiddenUnder(labels[j].first))
                    continue;
                // A text of a layer above (a sheet's title) shows over the
                // page's text through the dimming unless it stands on a
                // background of its own.
                bool across = m_notes[m_index[labels[i].first]].layer != m_notes[m_index[labels[j].first]].layer;
                bool hit = false;
                for (auto& a : labels[i].second)
                    for (auto& b : labels[j].second)
                        if (Rect both = a.intersection(b); meaningful(both)
                            && !(across ? backedBetween(labels[i].first, labels[j].first, both) : onOwnPanel(labels[j].first, labels[i].first, both)))
                            hit = true;
                if (hit)
                    add(LayoutRule::OverlappingLabels, labels[j].first,
                        quoted(static_cast<Label*>(labels[j].first)->text()) + " is drawn over " + quoted(static_cast<Label*>(labels[i].first)->text()) + " of "
                            + viewPath(labels[i].first));
            }
    }

    // The later text stands on a panel of its own that dims what lies
    // under it (a progress box over a page): not drawn over the earlier one.
    bool onOwnPanel(View* later, View* earlier, const Rect& where)
    {
        for (View* p = later->superview(); p && !earlier->isDescendantOf(p); p = p->superview()) {
            auto it = m_index.find(p);
            // A progress box draws its dark panel itself.
            bool panel = p->backgroundColor().a >= 0.5 || dynamic_cast<ProgressHUD*>(p);
            if (it != m_index.end() && panel && covers(m_notes[it->second].visible, where))
                return true;
        }
        return false;
    }

    // What is drawn after the earlier text and before the later one, in a
    // layer above the earlier's, hides the earlier text where they meet: an
    // opaque view, grounds that together let less than a fifth of it show
    // through (a nearly solid page over another), or a panel the later text
    // stands on (a progress box, a half-dark toast) that is not the dimming
    // backdrop itself.
    bool backedBetween(View* earlier, View* later, const Rect& where)
    {
        const Note& e = m_notes[m_index[earlier]];
        const Note& l = m_notes[m_index[later]];
        double through = 1;
        for (int k = e.order + 1; k < l.order; ++k) {
            const Note& o = m_notes[size_t(k)];
            if (isOpaque(o) && covers(o.cover, where))
                return true;
            if (covers(o.visible, where))
                through *= 1 - std::clamp(o.view->backgroundColor().a * o.alpha, 0.0, 1.0);
            if (through < 0.2)
                return true;
            bool panel = !o.backdrop && (o.view->backgroundColor().a * o.alpha >= 0.5 || dynamic_cast<ProgressHUD*>(o.view));
            if (panel && later->isDescendantOf(o.view) && covers(o.visible, where))
                return true;
        }
        return false;
    }

    bool isOpaque(const Note& n) const { return meaningful(n.cover); }

    // The rect a person should see of a label (its text) or a control.
    std::vector<Rect> shownParts(const Note& n) const
    {
        if (auto it = m_labelInk.find(n.view); it != m_labelInk.end())
            return it->second;
        if (!dynamic_cast<Control*>(n.view) || !meaningful(n.visible))
            return {};
        // A button without a face shows only its picture (its title is a
        // label of its own); one with a face shows all of it.
        if (auto* b = dynamic_cast<Button*>(n.view); b && b->backgroundColor().a < 0.05 && !b->backgroundImage(b->state())) {
            ImageView* iv = b->imageView();
            if (!iv || iv->isHidden() || !iv->image())
                return {};
            Rect drawn = toScreen(n, iv, ImageView::contentRect(iv->contentMode(), iv->image().size(), iv->bounds())).intersection(n.visible);
            return meaningful(drawn) ? std::vector<Rect> { drawn } : std::vector<Rect> {};
        }
        return { n.visible };
    }

    // Wholly covered by one opaque view above it: out of sight on purpose
    // (a screen pushed over another, a sheet over a page).
    bool hiddenUnder(View* v)
    {
        if (auto known = m_hidden.find(v); known != m_hidden.end())
            return known->second;
        bool hidden = hiddenUnderUncached(v);
        m_hidden[v] = hidden;
        return hidden;
    }

    bool hiddenUnderUncached(View* v)
    {
        auto& n = m_notes[m_index[v]];
        auto parts = shownParts(n);
        if (parts.empty())
            return false;
        Rect all = parts.front();
        for (auto& p : parts)
            all = all.united(p);
        for (size_t k = size_t(n.order) + 1; k < m_notes.size(); ++k) {
            auto& o = m_notes[k];
            if (o.layer == n.layer && isOpaque(o) && !o.view->isDescendantOf(v) && covers(o.cover, all))
                return true;
        }
        return false;
    }

    // The rect lies under an opaque view drawn after `after` (a bar over
    // a scrolled page): what happens beneath it is out of sight.
    bool hiddenAfter(const Note& after, View* own, const Rect& r) const
    {
        for (size_t k = size_t(after.order) + 1; k < m_notes.size(); ++k) {
            auto& q = m_notes[k];
            if (q.layer == after.layer && isOpaque(q) && !q.view->isDescendantOf(own) && !q.view->isDescendantOf(after.view) && covers(q.cover, r))
                return true;
        }
        return false;
    }

    void checkCovered()
    {
        for (auto& n : m_notes) {
            auto parts = shownParts(n);
            if (parts.empty() || hiddenUnder(n.view))
                continue;
            // Content of a scrolling list passes under the fixed parts of
            // its screen (a bar, the keyboard) as it scrolls.
            View* scroller = nullptr;
            for (View* a = n.view->superview(); a && !scroller; a = a->superview())
                if (dynamic_cast<ScrollView*>(a))
                    scroller = a;
            for (size_t k = size_t(n.order) + 1; k < m_notes.size(); ++k) {
                auto& o = m_notes[k];
                if (o.layer != n.layer || !isOpaque(o) || o.view->isDescendantOf(n.view))
                    continue;
                if (scroller && !o.view->isDescendantOf(scroller))
                    continue;
                bool hit = false;
                for (auto& p : parts)
                    if (Rect r = p.intersection(o.cover); meaningful(r) && !hiddenAfter(o, n.view, r))
                        hit = true;
                // Content set on a control (a picture in a bubble) lies within
                // it; a cover that reaches over its edge cuts it.
                if (hit && !m_labelInk.count(n.view) && covers(n.visible, o.cover))
                    hit = false;
                if (hit) {
                    std::string what = dynamic_cast<Label*>(n.view) ? quoted(static_cast<Label*>(n.view)->text()) : n.view->textForSearch().empty() ? std::string("control") : quoted(n.view->textForSearch());
                    add(LayoutRule::Covered, n.view, what + " is partly covered by " + viewPath(o.view) + " " + describe(o.cover));
                    break;
                }
            }
        }
    }

    bool coveredWhole(const Note& n) const
    {
        for (size_t k = size_t(n.order) + 1; k < m_notes.size(); ++k) {
            auto& o = m_notes[k];
            if (isOpaque(o) && !o.view->isDescendantOf(n.view) && covers(o.cover, n.visible))
                return true;
        }
        return false;
    }

    bool onScreenWhole(const Note& n) const { return meaningful(n.visible) && covers(n.window, n.rect, 1); }

    void checkStack()
    {
        if (!m_input.stack || !m_input.stack->top)
            return;
        const ScreenStackState& s = *m_input.stack;
        auto noted = [&](View* v) -> const Note* {
            auto it = m_index.find(v);
            return it == m_index.end() ? nullptr : &m_notes[it->second];
        };
        const Note* top = noted(s.top);
        // A screen of the stack that something else covers (the signed-out
        // screens over the root) is not what a person sees.
        if (!top || !meaningful(top->visible) || coveredWhole(*top))
            return;
        if (s.tabRoot) {
            const Note* bar = s.tabBar ? noted(s.tabBar) : nullptr;
            if (!bar || !onScreenWhole(*bar) || hiddenUnder(s.tabBar))
                add(LayoutRule::TabBar, s.tabBar ? s.tabBar : s.top,
                    bar ? "the tab bar " + describe(bar->rect) + " is not wholly on screen " + describe(bar->window) : std::string("the tab screen shows no tab bar"));
            return;
        }
        if (s.root)
            return;
        for (size_t k = size_t(top->order); k < m_notes.size(); ++k) {
            auto& n = m_notes[k];
            if (n.view != s.top && !n.view->isDescendantOf(s.top))
                continue;
            if (auto* bar = dynamic_cast<NavigationBar*>(n.view)) {
                if (!bar->backButton()->isHidden())
                    return;
                continue;
            }
            auto* control = dynamic_cast<Control*>(n.view);
            if (control && control->isEnabled() && onScreenWhole(n) && wayBackTexts().count(n.view->textForSearch()))
                return;
        }
        add(LayoutRule::NoWayBack, s.top, "a pushed screen with no back item and no close control");
    }

    // A change made while drawing came after the frame's layout and damage
    // were settled: what it adds or moves is missing from that frame or
    // painted where the renderer never looks again.
    void checkDrawing()
    {
        for (const auto& change : changesWhileDrawing()) {
            auto drawer = std::dynamic_pointer_cast<View>(change.drawer.lock());
            if (drawer && m_index.count(drawer.get()))
                add(LayoutRule::ChangesWhileDrawing, drawer.get(), change.what + " while drawing");
        }
    }

    // Text a person cannot read for its colour: the text's colour (as
    // faded by its view) hardly stands out from the ground a point and a
    // half around its ink, read from the drawn screen (a tinted ground or a
    // picture behind counts as it shows). Text under a dimming layer, a
    // sheet or an alert is out of play.
    void checkContrast()
    {
        if (!m_input.drawn)
            return;
        m_pixels = m_input.drawn.pixels();
        m_pixelWidth = m_input.drawn.pixelWidth();
        m_pixelHeight = m_input.drawn.pixelHeight();
        m_pixelScale = m_input.drawn.scale();
        int top = 0;
        for (auto& n : m_notes)
            top = std::max(top, n.layer);
        for (auto& [view, ink] : m_labelInk) {
            const Note& n = m_notes[m_index[view]];
            if (n.layer < top || hiddenUnder(view))
                continue;
            auto* label = static_cast<Label*>(view);
            Color c = label->textColor();
            if (auto why = unreadable(ink, c, c.a * n.alpha))
                add(LayoutRule::LowContrast, view, quoted(label->text()) + ": " + *why);
        }
        StatusBar& bar = StatusBar::shared();
        if (m_input.statusBar && !bar.isHidden()) {
            // The clock, centred in the bar.
            Rect f = bar.frame();
            Rect clock(f.midX() - 20, f.y() + 5, 40, 10);
            Color ink = bar.style() == StatusBarStyle::LightContent ? Color::whiteColor() : Color::black();
            if (auto why = unreadable({ clock }, ink, 1, kReadableClock))
                m_findings.push_back({ LayoutRule::LowContrast, "StatusBar", "the clock: " + *why });
        }
    }

    static double channelLuminance(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

    struct Rgb {
        double r, g, b;
        double luminance() const { return 0.2126 * channelLuminance(r) + 0.7152 * channelLuminance(g) + 0.0722 * channelLuminance(b); }
    };

    std::optional<Rgb> pixelAt(double x, double y) const
    {
        int px = int(std::floor(x * m_pixelScale)), py = int(std::floor(y * m_pixelScale));
        if (px < 0 || py < 0 || px >= m_pixelWidth || py >= m_pixelHeight)
            return std::nullopt;
        uint32_t argb = m_pixels[size_t(py) * size_t(m_pixelWidth) + size_t(px)];
        return Rgb { ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0 };
    }

    // The ground is the middle (by brightness) of what lies a point and a
    // half around the ink.
    std::optional<std::string> unreadable(const std::vector<Rect>& ink, const Color& text, double alpha, double least = kReadableContrast) const
    {
        if (alpha < 0.02)
            return std::nullopt;
        std::vector<std::pair<double, Rgb>> ground;
        auto take = [&](double x, double y) {
            if (auto p = pixelAt(x, y))
                ground.push_back({ p->luminance(), *p });
        };
        for (const Rect& r : ink) {
            const double out = 1.5;
            for (double x = r.minX(); x <= r.maxX(); x += 1) {
                take(x, r.minY() - out);
                take(x, r.maxY() + out);
            }
            for (double y = r.minY(); y <= r.maxY(); y += 1) {
                take(r.minX() - out, y);
                take(r.maxX() + out, y);
            }
        }
        if (ground.size() < 8)
            return std::nullopt;
        std::nth_element(ground.begin(), ground.begin() + long(ground.size() / 2), ground.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        const Rgb g = ground[ground.size() / 2].second;
        const double a = std::clamp(alpha, 0.0, 1.0);
        const Rgb shown { text.r * a + g.r * (1 - a), text.g * a + g.g * (1 - a), text.b * a + g.b * (1 - a) };
        const double lt = shown.luminance(), lg = g.luminance();
        const double ratio = (std::max(lt, lg) + 0.05) / (std::min(lt, lg) + 0.05);
        if (ratio >= least)
            return std::nullopt;
        char detail[96];
        std::snprintf(detail, sizeof detail, "it stands out %.2f:1 from the ground it is drawn on (%.1f:1 at least)", ratio, least);
        return std::string(detail);
    }

    // Grey text on white (2.3:1) still reads, and so do a disabled button's
    // dimmed title (1.6:1) and a chat's faint time (1.37:1); white on a
    // light grey (1.2:1) does not.
    static constexpr double kReadableContrast = 1.3;
    // The clock is no screen's faint look: white reads on the bars' blue
    // (2.8:1), not on a grey lighter than mid (under 2:1).
    static constexpr double kReadableClock = 2;

    // One overlay at a time: a progress box, a toast, a sheet or alert (a
    // window over the application's), a dimmed layer, a text that is a
    // notice of its own. A second one shown
    // before the first went covers it or is covered by it.
    void checkOverlays()
    {
        std::vector<const Note*> overlays;
        int top = 0;
        for (auto& n : m_notes)
            top = std::max(top, n.layer);
        for (auto& n : m_notes) {
            // A notice text under a sheet's dimming is the page the sheet
            // was opened over.
            auto* label = dynamic_cast<Label*>(n.view);
            bool notice = label && n.layer == top && overlayTexts().count(label->text()) && !m_labelInk[n.view].empty() && !hiddenUnder(n.view);
            bool overlay = n.backdrop || m_windowStarts.count(size_t(n.order)) || dynamic_cast<ProgressHUD*>(n.view)
                || overlayClasses().count(n.view->className()) || notice;
            if (!overlay || !meaningful(n.visible))
                continue;
            // A sheet's own dimming, a box inside an alert: one overlay.
            bool inside = false;
            for (const Note* o : overlays)
                inside = inside || n.view->isDescendantOf(o->view);
            if (!inside)
                overlays.push_back(&n);
        }
        // A window over the application's that shows nothing of its own
        // (the keyboard's, a menu gone) is no overlay.
        std::erase_if(overlays, [&](const Note* o) { return !showsSomething(*o); });
        for (size_t i = 1; i < overlays.size(); ++i)
            add(LayoutRule::TwoOverlays, overlays[i]->view, "shows while " + viewPath(overlays[i - 1]->view) + " still shows");
    }

    bool showsSomething(const Note& root) const
    {
        for (size_t k = size_t(root.order); k < m_notes.size(); ++k) {
            const Note& n = m_notes[k];
            if (!n.view->isDescendantOf(root.view))
                break;
            if (meaningful(n.visible) && (n.view->backgroundColor().a * n.alpha >= 0.05 || m_labelInk.count(n.view) || dynamic_cast<ImageView*>(n.view)
                                             || dynamic_cast<ProgressHUD*>(n.view)))
                return true;
        }
        return false;
    }

    // Text cut through: a word of it shows in part, cut by a frame that
    // stays put (a cell, a box, the window). A list's content passes its
    // own edges and the bar over it as it scrolls; that is how a scrolled
    // list looks, and text half under an opaque view outside a list is the
    // covered rule's.
    void checkCutText()
    {
        for (auto& [view, words] : m_wordInk) {
            const Note& n = m_notes[m_index[view]];
            if (m_labelInk[view].empty() || hiddenUnder(view))
                continue;
            auto* label = static_cast<Label*>(view);
            // The label draws two points wider than its bounds; its frames alike.
            Rect fixed(n.fixedClip.x() - 2, n.fixedClip.y(), n.fixedClip.width() + 4, n.fixedClip.height());
            std::string why;
            for (const Rect& w : words) {
                Rect kept = w.intersection(fixed);
                if (w.width() - kept.width() > 1.5 || w.height() - kept.height() > 1.5) {
                    why = "cut by the frame it stands in " + describe(n.fixedClip);
                    break;
                }
            }
            if (why.empty())
                why = cutAtListTop(n, words);
            if (!why.empty())
                add(LayoutRule::CutText, view, quoted(label->text()) + ": " + why);
        }
    }

    // A list resting at its top shows its first texts whole: a word there
    // partly under a bar drawn over the list means the list starts under
    // the bar. Scrolled on, a row half under the bar is how a list looks,
    // except on a page of fixed rows (a profile, a form: its screen's class
    // is registered) only a little longer than its list: any rest past its
    // top cuts its head and brings up less than a row below, so the page
    // nearly fits and does not. A list of data (a chat at its newest
    // message) rests anywhere.
    static constexpr double kNearlyFits = 44; // less than one row

    std::string cutAtListTop(const Note& n, const std::vector<Rect>& words) const
    {
        auto* list = dynamic_cast<ScrollView*>(n.scroller);
        if (!list || list->isDragging() || list->isDecelerating())
            return {};
        double y = list->contentOffset().y, top = list->minimumOffset().y, end = list->maximumOffset().y;
        std::string rest;
        if (y <= top + 0.5)
            rest = "while its list rests at its top";
        else if (end - top < kNearlyFits && pageClasses().count(controllerClass(list))) {
            char longer[32];
            std::snprintf(longer, sizeof longer, "%.0f", end - top);
            rest = std::string("while its page, ") + longer + " points longer than its list, rests scrolled";
        } else
            return {};
        // Cut from above: long content passes under a bar or the keyboard at
        // the bottom whatever the offset.
        auto cutFromAbove = [&](const Rect& edge) {
            for (const Rect& w : words)
                if (Rect r = w.intersection(edge); meaningful(r) && edge.minY() <= w.minY() + 0.5 && edge.maxY() < w.maxY() - 0.5)
                    return true;
            return false;
        };
        for (size_t k = size_t(n.order) + 1; k < m_notes.size(); ++k) {
            const Note& q = m_notes[k];
            if (q.layer != n.layer || !isOpaque(q) || q.view->isDescendantOf(list) || q.view->isDescendantOf(n.view))
                continue;
            if (cutFromAbove(q.cover))
                return "partly under " + viewPath(q.view) + " " + describe(q.cover) + " " + rest;
        }
        // Scrolled on, the list's own top edge cuts its first texts.
        if (auto at = m_index.find(list); y > top + 0.5 && list->clipsToBounds() && at != m_index.end()) {
            const Rect& frame = m_notes[at->second].rect;
            if (cutFromAbove(Rect(frame.x(), frame.y() - 10000, frame.width(), 10000)))
                return "cut by its list's top edge " + rest;
        }
        return {};
    }

    static bool insideProgressBox(const View& v)
    {
        for (const View* up = v.superview(); up; up = up->superview())
            if (dynamic_cast<const ProgressHUD*>(up))
                return true;
        return false;
    }

    // A text view draws its text between its insets and scrolls for the
    // rest. One that shows a text to read (not typed into) and rests at its
    // top, whose text runs past its bottom edge by less than a couple of
    // lines, was sized for its text and missed (the text measured without
    // the insets, or narrower than it wraps): its last lines are cut. A
    // longer text is a page to scroll.
    void checkTextView(const Note& n, TextView& view)
    {
        if (view.text().empty() || view.isEditable() || !meaningful(n.visible) || view.isDragging() || view.isDecelerating())
            return;
        if (view.contentOffset().y > view.minimumOffset().y + 0.5)
            return;
        double textBottom = view.contentHeight() - view.textContainerInset().bottom;
        double past = textBottom - view.bounds().height();
        if (past > 1.5 && past < 2 * view.lineHeight() + 1)
            add(LayoutRule::CutText, n.view,
                quoted(view.text()) + ": its text runs " + std::to_string(int(std::ceil(past))) + " points past the text view's bottom edge "
                    + describe(n.rect));
    }

    // Text needs a few points between it and the screen's side edges.
    static constexpr double kEdgeMargin = 4;

    void checkEdgeMargin()
    {
        for (auto& [view, words] : m_wordInk) {
            const Note& n = m_notes[m_index[view]];
            if (words.empty() || m_labelInk[view].empty() || hiddenUnder(view))
                continue;
            // Content that scrolls sideways passes the edges.
            if (auto* sv = dynamic_cast<ScrollView*>(n.scroller); sv && sv->contentSize().width > sv->bounds().width() + 1)
                continue;
            Rect all = words.front();
            for (const Rect& w : words)
                all = all.united(w);
            // Text reaching past the window is cut, not crowded.
            if (!covers(n.window, all, 0.5))
                continue;
            double left = all.minX() - n.window.minX(), right = n.window.maxX() - all.maxX();
            if (std::min(left, right) < kEdgeMargin) {
                char gap[48];
                std::snprintf(gap, sizeof gap, "%.1f", std::min(left, right));
                add(LayoutRule::EdgeMargin, view,
                    quoted(static_cast<Label*>(view)->text()) + " is " + gap + " points from the screen's " + (left < right ? "left" : "right") + " edge");
            }
        }
    }

    // One-line labels that a person reads together: on one layer, in sight,
    // of one font size.
    std::vector<std::pair<View*, LineBox>> shownLines()
    {
        std::vector<std::pair<View*, LineBox>> out;
        for (auto& [view, box] : m_lines)
            if (!m_labelInk[view].empty() && !hiddenUnder(view))
                out.push_back({ view, box });
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second.top < b.second.top; });
        return out;
    }

    // Labels stacked in a column line up by the edge they are aligned on
    // (their start, their end, their middle). Two neighbours above (or
    // below) aligned alike that share that edge set the line; a label of
    // that alignment a few points off it is out of line.
    static int alignedEdge(const Label& l)
    {
        switch (l.textAlignment()) {
        case TextAlignment::Right:
            return 1;
        case TextAlignment::Center:
            return 2;
        default:
            return 0;
        }
    }

    void checkColumns()
    {
        auto lines = shownLines();
        auto edgeOf = [&](size_t i) {
            const LineBox& b = lines[i].second;
            int e = alignedEdge(*static_cast<Label*>(lines[i].first));
            return e == 0 ? b.left : e == 1 ? b.right : b.centre();
        };
        auto sameColumn = [&](size_t a, size_t b) {
            const LineBox& x = lines[a].second;
            const LineBox& y = lines[b].second;
            return m_notes[m_index[lines[a].first]].layer == m_notes[m_index[lines[b].first]].layer && std::abs(x.size - y.size) < 0.5
                && std::min(x.right, y.right) - std::max(x.left, y.left) > 0 && !related(lines[a].first, lines[b].first)
                && alignedEdge(*static_cast<Label*>(lines[a].first)) == alignedEdge(*static_cast<Label*>(lines[b].first));
        };
        // The nearest label of the column above (step -1) or below (+1).
        auto next = [&](size_t i, int step) -> std::optional<size_t> {
            const LineBox& from = lines[i].second;
            for (long k = long(i) + step; k >= 0 && k < long(lines.size()); k += step) {
                const LineBox& to = lines[size_t(k)].second;
                double apart = step < 0 ? from.top - to.bottom : to.top - from.bottom;
                if (apart < -1 || !sameColumn(i, size_t(k)))
                    continue;
                if (apart > 40)
                    return std::nullopt;
                return size_t(k);
            }
            return std::nullopt;
        };
        for (size_t i = 0; i < lines.size(); ++i) {
            // Two neighbours: both above, both below, or one on each side.
            auto up = next(i, -1), down = next(i, 1);
            std::vector<std::pair<size_t, size_t>> pairs;
            if (up)
                if (auto up2 = next(*up, -1))
                    pairs.push_back({ *up, *up2 });
            if (down)
                if (auto down2 = next(*down, 1))
                    pairs.push_back({ *down, *down2 });
            if (up && down)
                pairs.push_back({ *up, *down });
            for (auto [a, b] : pairs) {
                double d = std::abs(edgeOf(i) - edgeOf(a));
                if (std::abs(edgeOf(a) - edgeOf(b)) <= 0.75 && d > 1.5 && d <= 12) {
                    char off[32];
                    std::snprintf(off, sizeof off, "%.1f points", d);
                    add(LayoutRule::OutOfLine, lines[i].first,
                        quoted(static_cast<Label*>(lines[i].first)->text()) + " stands " + off + " out of line with its column's "
                            + quoted(static_cast<Label*>(lines[a].first)->text()) + " and " + quoted(static_cast<Label*>(lines[b].first)->text()));
                    break;
                }
            }
        }
    }

    // A row's label and the value beside it read as one line: they share a
    // baseline.
    void checkBaselines()
    {
        auto lines = shownLines();
        for (auto& [name, n] : lines)
            for (auto& [value, v] : lines) {
                // One row: near in the tree, neither on a floating box nor
                // a button's title (a button stands on its own), of
                // sizes that are set on one line (a small note beside a
                // large title is centred on it).
                if (related(name, value) || m_notes[m_index[name]].layer != m_notes[m_index[value]].layer || !near(name, value, 3)
                    || onProgressBox(name) || onProgressBox(value) || inControl(name) || inControl(value) || std::abs(n.size - v.size) > 3)
                    continue;
                double gap = v.left - n.right;
                double overlap = std::min(n.bottom, v.bottom) - std::max(n.top, v.top);
                if (gap < 0 || gap > 40 || overlap < 0.5 * std::min(n.bottom - n.top, v.bottom - v.top))
                    continue;
                if (std::abs(v.baseline - n.baseline) > 2) {
                    char off[64];
                    std::snprintf(off, sizeof off, "%.1f points %s", std::abs(v.baseline - n.baseline), v.baseline > n.baseline ? "lower" : "higher");
                    add(LayoutRule::Baseline, value,
                        quoted(static_cast<Label*>(value)->text()) + " sits " + off + " than its row's " + quoted(static_cast<Label*>(name)->text()));
                }
            }
    }

    // b lies within `levels` levels above a.
    static bool near(View* a, View* b, int levels)
    {
        const View* pa = a->superview();
        for (int i = 0; i < levels && pa; ++i, pa = pa->superview())
            if (b->isDescendantOf(pa))
                return true;
        return false;
    }

    static bool inControl(View* v)
    {
        for (View* a = v->superview(); a; a = a->superview())
            if (dynamic_cast<Control*>(a))
                return true;
        return false;
    }

    static bool onProgressBox(View* v)
    {
        for (View* a = v->superview(); a; a = a->superview())
            if (dynamic_cast<ProgressHUD*>(a))
                return true;
        return false;
    }

    // Icons of one kind side by side (a grid of scene badges, a row of
    // buttons) need air between them: a tenth of their size, two points at
    // least. Photos and square tiles are set edge to edge in grids on
    // purpose and are not icons here.
    struct Icon {
        View* view;
        Rect ink; // the picture's drawn part, on screen
        int layer;
    };

    static std::optional<Rect> inkOf(const Image& image, const Rect& drawn)
    {
        if (!image || image.isPlaceholder() || image.pixelWidth() <= 2 || image.pixelHeight() <= 2)
            return std::nullopt;
        int w = image.pixelWidth(), h = image.pixelHeight();
        int step = std::max(1, std::max(w, h) / 96);
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; y += step)
            for (int x = 0; x < w; x += step)
                if ((image.pixel(x, y) >> 24) > 25) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        if (x1 < 0)
            return std::nullopt;
        // A picture of a shape leaves its corners clear; a photo or a tile
        // fills its rect and sits in a grid edge to edge.
        int clearCorners = 0;
        for (auto [cx, cy] : { std::pair { x0, y0 }, { x1, y0 }, { x0, y1 }, { x1, y1 } })
            clearCorners += (image.pixel(cx, cy) >> 24) <= 25;
        if (clearCorners < 2)
            return std::nullopt;
        double sx = drawn.width() / w, sy = drawn.height() / h;
        return Rect(drawn.x() + x0 * sx, drawn.y() + y0 * sy, (x1 - x0 + 1) * sx, (y1 - y0 + 1) * sy);
    }

    void checkCrowdedIcons()
    {
        std::vector<Icon> icons;
        for (auto& n : m_notes) {
            if (!meaningful(n.visible) || coveredWhole(n))
                continue;
            std::optional<Rect> ink;
            if (auto* iv = dynamic_cast<ImageView*>(n.view); iv && iv->image() && !iv->image().isStretchable())
                ink = inkOf(iv->image(), toScreen(n, iv, ImageView::contentRect(iv->contentMode(), iv->image().size(), iv->bounds())));
            else if (auto* b = dynamic_cast<Button*>(n.view); b && b->backgroundImage(b->state()) && !b->backgroundImage(b->state()).isStretchable())
                ink = inkOf(b->backgroundImage(b->state()), n.rect);
            if (!ink || !covers(n.visible, *ink, 1) || ink->width() < 8 || ink->height() < 8 || ink->width() > 140 || ink->height() > 140)
                continue;
            icons.push_back({ n.view, *ink, n.layer });
        }
        // Of one kind: near in the tree and of one size.
        auto kin = [](View* a, View* b) { return near(a, b, 3) && near(b, a, 3); };
        for (size_t i = 0; i < icons.size(); ++i)
            for (size_t j = i + 1; j < icons.size(); ++j) {
                const Icon& a = icons[i];
                const Icon& b = icons[j];
                if (a.layer != b.layer || related(a.view, b.view) || !kin(a.view, b.view))
                    continue;
                double size = std::min({ a.ink.width(), a.ink.height(), b.ink.width(), b.ink.height() });
                double big = std::max({ a.ink.width(), a.ink.height(), b.ink.width(), b.ink.height() });
                if (big > size * 1.3)
                    continue;
                double across = std::min(a.ink.maxY(), b.ink.maxY()) - std::max(a.ink.minY(), b.ink.minY());
                double along = std::min(a.ink.maxX(), b.ink.maxX()) - std::max(a.ink.minX(), b.ink.minX());
                double gap;
                if (across > size / 2)
                    gap = -along;
                else if (along > size / 2)
                    gap = -across;
                else
                    continue;
                if (gap >= -0.5 && gap < std::max(2.0, size / 10)) {
                    char detail[32];
                    std::snprintf(detail, sizeof detail, "%.1f", gap);
                    add(LayoutRule::CrowdedIcons, b.view, std::string("its picture is ") + detail + " points from that of " + viewPath(a.view));
                }
            }
    }

    // The screen as the renderer keeps it, redrawn area by area, must be
    // the screen drawn afresh: where they differ, a view changed how it
    // draws without asking to be drawn again, and a person sees what it
    // drew before (a box's old edges) or misses what it draws now.
    void checkLeftoverPaint()
    {
        const Image& kept = m_input.drawn;
        const Image& whole = m_input.wholeDrawn;
        if (!kept || !whole || kept.pixelWidth() != whole.pixelWidth() || kept.pixelHeight() != whole.pixelHeight())
            return;
        const std::vector<uint32_t> a = kept.pixels(), b = whole.pixels();
        const int w = kept.pixelWidth(), h = kept.pixelHeight();
        const double s = kept.scale();
        // A view in the middle of an animation (a spinner turning) moved on
        // between the two drawings; what it covers, turned, is not compared.
        std::vector<Rect> moving;
        for (auto& n : m_notes)
            if (meaningful(n.visible) && Animator::hasAnimations(*n.view)) {
                double reach = std::max(n.visible.width(), n.visible.height()) * 0.25 + 2;
                moving.push_back(Rect(n.visible.x() - reach, n.visible.y() - reach, n.visible.width() + 2 * reach, n.visible.height() + 2 * reach));
            }
        // The status bar's clock reads the time as each drawing is made: a
        // minute may turn between the two.
        StatusBar& bar = StatusBar::shared();
        if (m_input.statusBar && !bar.isHidden())
            moving.push_back(bar.frame());
        auto isMoving = [&](int x, int y) {
            Point p { (x + 0.5) / s, (y + 0.5) / s };
            return std::any_of(moving.begin(), moving.end(), [&](const Rect& r) { return r.contains(p); });
        };
        int x0 = w, y0 = h, x1 = -1, y1 = -1, count = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = a[size_t(y) * size_t(w) + size_t(x)], q = b[size_t(y) * size_t(w) + size_t(x)];
                if (p == q)
                    continue;
                int most = 0;
                for (int shift : { 0, 8, 16 })
                    most = std::max(most, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
                if (most <= kPaintSlack || isMoving(x, y))
                    continue;
                ++count;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        if (count < kLeftoverPixels)
            return;
        Rect area(x0 / s, y0 / s, (x1 - x0 + 1) / s, (y1 - y0 + 1) / s);
        // Named after the smallest view that holds all of it.
        const Note* at = nullptr;
        for (auto& n : m_notes)
            if (covers(n.visible, area, 1) && (!at || n.visible.width() * n.visible.height() <= at->visible.width() * at->visible.height()))
                at = &n;
        std::string detail = std::to_string(count) + " pixels in " + describe(area) + " differ from the screen drawn afresh";
        if (at)
            add(LayoutRule::LeftoverPaint, at->view, detail);
        else
            m_findings.push_back({ LayoutRule::LeftoverPaint, "Screen", detail });
    }

    // Colour steps a redraw may differ by (none are known), and how many
    // pixels that differ more make a fault a person sees.
    static constexpr int kPaintSlack = 8;
    static constexpr int kLeftoverPixels = 8;

    // A list's index strip (the letters to jump by) has nothing to jump to
    // beside a list with no rows: it only stands over the empty page.
    void checkEmptyIndex()
    {
        for (auto& n : m_notes) {
            if (std::string(n.view->className()) != "SectionIndex" || !meaningful(n.visible) || coveredWhole(n))
                continue;
            auto* table = dynamic_cast<TableView*>(n.view->superview());
            if (!table)
                continue;
            int rows = 0;
            for (int section = 0; section < table->numberOfSections(); ++section)
                rows += table->numberOfRows(section);
            if (rows == 0)
                add(LayoutRule::EmptyIndex, n.view, "an index strip " + describe(n.visible) + " beside a list with no rows");
        }
    }

    // A small control over video (a call's camera switch) is drawn light
    // over the moving picture: its face standing on an opaque tile hides
    // a piece of the video and reads as a hole in it.
    void checkTilesOverVideo()
    {
        for (auto& video : m_notes) {
            if (!dynamic_cast<ImageView*>(video.view) || !showsVideo(*video.view) || !meaningful(video.visible) || coveredWhole(video))
                continue;
            const double videoArea = video.visible.width() * video.visible.height();
            for (size_t k = size_t(video.order) + 1; k < m_notes.size(); ++k) {
                const Note& n = m_notes[k];
                auto* other = dynamic_cast<ImageView*>(n.view);
                bool touchable = dynamic_cast<Control*>(n.view) || (other && n.view->isUserInteractionEnabled());
                if (n.layer != video.layer || !touchable || (other && showsVideo(*other)) || !meaningful(n.visible)
                    || !covers(video.visible, n.visible) || n.visible.width() * n.visible.height() > videoArea / 8 || coveredWhole(n))
                    continue;
                std::optional<Rect> tile = opaqueFace(n);
                if (!tile || standsOnCover(video, n) || onBar(video, n))
                    continue;
                add(LayoutRule::TileOverVideo, n.view, "an opaque face " + describe(*tile) + " over the video of " + viewPath(video.view));
            }
        }
    }

    // What of a control's face hides what lies under it: its background,
    // its pictures (a button's background picture, the image views in it).
    std::optional<Rect> opaqueFace(const Note& n) const
    {
        if (isOpaque(n))
            return n.cover;
        if (auto* b = dynamic_cast<Button*>(n.view); b && b->backgroundImage(b->state()) && looksOpaque(b->backgroundImage(b->state())))
            return n.visible;
        for (size_t k = size_t(n.order) + 1; k < m_notes.size() && m_notes[k].view->isDescendantOf(n.view); ++k)
            if (dynamic_cast<ImageView*>(m_notes[k].view) && isOpaque(m_notes[k]))
                return m_notes[k].cover;
        return std::nullopt;
    }

    // The control sits in a bar across the video (a call's bottom bar with
    // its hang-up button): it stands on the bar, a face of its own is the
    // bar's business.
    bool onBar(const Note& video, const Note& n) const
    {
        for (View* a = n.view->superview(); a && !video.view->isDescendantOf(a); a = a->superview()) {
            auto it = m_index.find(a);
            if (it == m_index.end())
                continue;
            const Rect& r = m_notes[it->second].visible;
            if (r.width() >= video.visible.width() * 0.9 && r.height() <= video.visible.height() / 4)
                return true;
        }
        return false;
    }

    // An opaque view drawn between the video and the control (a bar, a
    // page slid over the video) that the control stands on.
    bool standsOnCover(const Note& video, const Note& n) const
    {
        for (int k = video.order + 1; k < n.order; ++k) {
            const Note& q = m_notes[size_t(k)];
            if (q.layer == n.layer && isOpaque(q) && covers(q.cover, n.visible))
                return true;
        }
        return false;
    }

    const LayoutCheckInput& m_input;
    std::set<size_t> m_windowStarts;
    std::vector<uint32_t> m_pixels;
    int m_pixelWidth { 0 }, m_pixelHeight { 0 };
    double m_pixelScale { 1 };
    int m_layer { 0 };
    Point m_origin;
    std::vector<Note> m_notes;
    std::map<View*, size_t> m_index;
    std::map<View*, std::vector<Rect>> m_labelInk;
    std::map<View*, std::vector<Rect>> m_wordInk;
    std::map<View*, LineBox> m_lines;
    std::map<View*, bool> m_hidden;
    std::vector<LayoutFinding> m_findings;
};

}

bool isLayoutRule(const std::string& name)
{
    for (const char* r : { LayoutRule::ClippedLabel, LayoutRule::LineBreak, LayoutRule::OverlappingLabels, LayoutRule::Covered,
             LayoutRule::OutsideWindow, LayoutRule::TabBar, LayoutRule::NoWayBack, LayoutRule::Placeholder, LayoutRule::LowScale,
             LayoutRule::ChangesWhileDrawing, LayoutRule::LowContrast, LayoutRule::TwoOverlays, LayoutRule::CutText, LayoutRule::EdgeMargin,
             LayoutRule::OutOfLine, LayoutRule::Baseline, LayoutRule::CrowdedIcons, LayoutRule::LeftoverPaint, LayoutRule::EmptyIndex,
             LayoutRule::TileOverVideo })
        if (name == r)
            return true;
    return false;
}

void setScreenStackProbe(ScreenStackProbe probe) { stackProbe() = std::move(probe); }

std::optional<ScreenStackState> currentScreenStack()
{
    if (!stackProbe())
        return std::nullopt;
    return stackProbe()();
}

void addWayBackText(std::string text) { wayBackTexts().insert(std::move(text)); }

void addOverlayClass(std::string className) { overlayClasses().insert(std::move(className)); }

void addOverlayText(std::string text) { overlayTexts().insert(std::move(text)); }

void addPageClass(std::string className) { pageClasses().insert(std::move(className)); }

std::vector<LayoutFinding> checkLayout(const LayoutCheckInput& input) { return Checker(input).run(); }

std::vector<LayoutFinding> checkScreenLayout()
{
    LayoutCheckInput input;
    for (Window* w : Screen::main().windows())
        input.windows.push_back(w);
    input.stack = currentScreenStack();
    input.scale = Screen::main().scale();
    input.drawn = Renderer::renderScreen(input.scale);
    input.wholeDrawn = Renderer::renderWholeScreen(input.scale);
    input.statusBar = true;
    return checkLayout(input);
}

std::string viewPath(const View* view)
{
    std::vector<std::string> segments;
    for (const View* v = view; v; v = v->superview()) {
        std::string name = segmentName(v);
        if (View* parent = v->superview()) {
            int index = 0, count = 0;
            for (auto& sibling : parent->subviews()) {
                if (segmentName(sibling.get()) != name)
                    continue;
                if (sibling.get() == v)
                    index = count;
                ++count;
            }
            if (count > 1)
                name += "[" + std::to_string(index) + "]";
        }
        segments.push_back(name);
        if (v->viewController() && v != view)
            break;
    }
    std::string out;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        out += (out.empty() ? "" : "/") + *it;
    return out;
}

}
