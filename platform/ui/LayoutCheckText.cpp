// The layout check's rules of text: a label's text that does not fit
// (lines dropped without an ellipsis, wider or higher than the label, a
// progress box's message cut short), Chinese lines that start with a
// closing mark or end with an opening one, text cut by the frame it stands
// in, by a bar over a list at rest or by its text view's edge, and text
// touching the screen's side edges, and an emoji code shown as text.
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/internal/LayoutChecker.h"
#include "platform/ui/internal/ImagePixels.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

#include <glib.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace murrex::platform::ui::layoutcheck {

namespace {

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

// The colour a cluster is drawn in: its run's own colour and alpha where
// an attributed text gives them, else the label's.
Color drawnColour(PangoLayoutIter* it, const Color& own)
{
    Color c = own;
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    if (!run)
        return c;
    for (GSList* l = run->item->analysis.extra_attrs; l; l = l->next) {
        auto* a = static_cast<PangoAttribute*>(l->data);
        if (a->klass->type == PANGO_ATTR_FOREGROUND) {
            const PangoColor& p = reinterpret_cast<PangoAttrColor*>(a)->color;
            c = { p.red / 65535.0, p.green / 65535.0, p.blue / 65535.0, c.a };
        } else if (a->klass->type == PANGO_ATTR_FOREGROUND_ALPHA) {
            c.a = reinterpret_cast<PangoAttrInt*>(a)->value / 65535.0;
        }
    }
    return c;
}

// A run of pictographs alone (an emoji drawn into a picture) shows in the
// glyphs' own colours: nothing in it is read in the run's colour.
bool onlyPictographs(std::string_view text)
{
    for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at)) {
        gunichar c = g_utf8_get_char(at);
        bool pictograph = c >= 0x1F000 || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x2190 && c <= 0x21FF)
            || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x25A0 && c <= 0x25FF) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D || c == 0x20E3
            || c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139 || c == 0x3030 || c == 0x303D
            || c == 0x3297 || c == 0x3299;
        if (!pictograph)
            return false;
    }
    return true;
}

std::string oneChar(const char* at) { return std::string(at, size_t(g_utf8_next_char(at) - at)); }

// An emoji code of the messages' markup ("[/微笑]", "[/撇嘴_GIF]") left in a
// text that shows it: a word or two after "[/", closed by "]".
std::string emojiCodeIn(std::string_view text)
{
    for (size_t at = text.find("[/"); at != std::string_view::npos; at = text.find("[/", at + 2)) {
        size_t close = text.find(']', at + 2);
        if (close == std::string_view::npos)
            break;
        std::string_view name = text.substr(at + 2, close - at - 2);
        if (!name.empty() && name.size() <= 24 && name.find_first_of(" \t\n[/") == std::string_view::npos)
            return std::string(text.substr(at, close + 1 - at));
    }
    return {};
}

}

LabelText Checker::layoutOf(const Note& n, Label& label)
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
    // The same, also cut where the colour changes.
    std::optional<Rect> stretch;
    const Color ownColour = label.isHighlighted() ? label.highlightedTextColor() : label.textColor();
    Color stretchColour = ownColour;
    auto closeStretch = [&] {
        if (!stretch)
            return;
        Rect onScreen = toScreen(n, &label, *stretch).intersection(clipOnScreen).intersection(widened);
        if (meaningful(onScreen))
            t.colouredInk.push_back({ stretchColour, onScreen });
        stretch.reset();
    };
    auto close = [&] {
        closeStretch();
        if (!word)
            return;
        Rect own = toScreen(n, &label, *word).intersection(clipOnScreen);
        Rect onScreen = own.intersection(widened);
        if (meaningful(onScreen))
            t.lineInk.push_back(onScreen);
        if (showsMark(own))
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
            int top, bottom;
            pango_layout_iter_get_line_yrange(it, &top, &bottom);
            if (visibleHeight < 0 || top / double(PANGO_SCALE) < visibleHeight) {
                auto y = [&](double at) { return toScreen(n, &label, Rect(0, t.textRect.y() + at / PANGO_SCALE, 1, 1)).minY(); };
                t.lines.push_back({ y(top), y(bottom), y(pango_layout_iter_get_baseline(it)) });
            }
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
        Color colour = drawnColour(it, ownColour);
        if (stretch && colour != stretchColour)
            closeStretch();
        stretchColour = colour;
        stretch = stretch ? stretch->united(local) : local;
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

void Checker::checkLabel(const Note& n, Label& label)
{
    if (label.text().empty() || !meaningful(n.visible))
        return;
    LabelText t = layoutOf(n, label);
    m_labelInk[n.view] = t.lineInk;
    m_wordInk[n.view] = t.wordInk;
    m_colouredInk[n.view] = t.colouredInk;
    if (t.line)
        m_lines[n.view] = *t.line;
    m_textLines[n.view] = t.lines;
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

    checkDrawnAsWritten(n.view, layout, label.text());

    // Chinese line breaking: look at every soft line break that shows.
    const char* text = pango_layout_get_text(layout);
    if (std::string code = emojiCodeIn(text); !code.empty())
        add(LayoutRule::RawMarkup, n.view, quoted(label.text()) + ": the emoji code \"" + code + "\" shows as text");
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

void Checker::checkDrawnAsWritten(View* view, PangoLayout* layout, const std::string& shown)
{
    const char* text = pango_layout_get_text(layout);
    std::vector<std::string> drawn = drawnLines(layout);
    size_t i = 0;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l && i < drawn.size(); l = l->next, ++i) {
        const auto* line = static_cast<const PangoLayoutLine*>(l->data);
        std::string_view own(text + line->start_index, size_t(std::max(0, line->length)));
        if (drawn[i] == own)
            continue;
        std::string added = drawn[i].starts_with(own) ? drawn[i].substr(own.size()) : drawn[i];
        add(LayoutRule::AddedText, view,
            quoted(shown) + ": line " + std::to_string(i + 1) + " draws \"" + drawn[i] + "\", adding \"" + added + "\" that the text does not hold");
        return;
    }
}

// Each run laid out as drawText lays it out (alignment inside the wrap
// width by Pango, without one by the run's rect; lines past a line count
// dropped), each line's ink on screen, cut by the run's clip and what the
// view's clipping ancestors leave.
std::vector<Checker::DrawnRun> Checker::inkOfRuns(const Note& n, const std::vector<TextRun>& runs, const std::function<Rect(const Rect&)>& place)
{
    std::vector<DrawnRun> out;
    for (const TextRun& run : runs) {
        if (run.text.empty() || run.style.color.a < 0.02)
            continue;
        LayoutHandle h = makeLayout(run.text, run.style, run.rect.width());
        checkDrawnAsWritten(n.view, h.layout, run.text);
        double x = run.rect.x();
        if (pango_layout_get_width(h.layout) < 0) {
            Size size = layoutSize(h);
            PangoAlignment a = pango_layout_get_alignment(h.layout);
            if (a == PANGO_ALIGN_CENTER)
                x += (run.rect.width() - size.width) / 2;
            else if (a == PANGO_ALIGN_RIGHT)
                x += run.rect.width() - size.width;
        }
        Rect clip = n.visible;
        if (run.clip)
            clip = clip.intersection(toScreen(n, n.view, place(*run.clip)));
        Font font = run.style.font;
        if (Rect shown = place(run.rect); run.rect.height() > 0 && std::abs(shown.height() - run.rect.height()) > 0.01)
            font = font.withSize(font.size() * shown.height() / run.rect.height());
        DrawnRun drawn { run.text, run.style.color, font, {} };
        PangoLayoutIter* it = pango_layout_get_iter(h.layout);
        do {
            int y0, y1;
            pango_layout_iter_get_line_yrange(it, &y0, &y1);
            if (h.visibleHeight >= 0 && y0 / double(PANGO_SCALE) >= h.visibleHeight)
                break;
            PangoRectangle ink;
            pango_layout_iter_get_line_extents(it, &ink, nullptr);
            if (ink.width <= 0 || ink.height <= 0)
                continue;
            Rect local(x + ink.x / double(PANGO_SCALE), run.rect.y() + ink.y / double(PANGO_SCALE), ink.width / double(PANGO_SCALE),
                ink.height / double(PANGO_SCALE));
            if (Rect shown = toScreen(n, n.view, place(local)).intersection(clip); meaningful(shown))
                drawn.ink.push_back(shown);
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        if (!drawn.ink.empty())
            out.push_back(std::move(drawn));
    }
    return out;
}

void Checker::readDrawnText(const Note& n, const DrawsText& view)
{
    if (!meaningful(n.visible))
        return;
    std::vector<DrawnRun> runs = inkOfRuns(n, view.drawnText(), [](const Rect& r) { return r; });
    auto& kept = m_drawnText[n.view];
    kept.insert(kept.end(), runs.begin(), runs.end());
    if (kept.empty())
        m_drawnText.erase(n.view);
}

// The picture's runs where the picture shows: scaled to the rect it is
// drawn in, a stretchable one with its caps kept. An artwork placeholder's
// name is the placeholder rule's, and an emoji is no text to read.
void Checker::readPictureText(const Note& n, const Image& picture, const Rect& drawnAt, double alpha, std::optional<Rect> clip)
{
    const std::vector<TextRun>& own = drawnTextOf(picture);
    if (own.empty() || picture.isPlaceholder() || !meaningful(n.visible) || drawnAt.isEmpty())
        return;
    std::vector<TextRun> runs;
    for (TextRun run : own)
        if (!onlyPictographs(run.text)) {
            run.style.color.a *= alpha;
            runs.push_back(std::move(run));
        }
    std::vector<DrawnRun> read = inkOfRuns(n, runs, [&](const Rect& r) { return placedInPicture(picture, r, drawnAt); });
    if (clip) {
        const Rect cut = toScreen(n, n.view, *clip);
        for (DrawnRun& run : read) {
            std::vector<Rect> kept;
            for (const Rect& r : run.ink)
                if (Rect shown = r.intersection(cut); meaningful(shown))
                    kept.push_back(shown);
            run.ink = std::move(kept);
        }
        std::erase_if(read, [](const DrawnRun& run) { return run.ink.empty(); });
    }
    auto& kept = m_drawnText[n.view];
    kept.insert(kept.end(), read.begin(), read.end());
    if (kept.empty())
        m_drawnText.erase(n.view);
}

// Text cut through: a word of it shows in part, cut by a frame that
// stays put (a cell, a box, the window). A list's content passes its
// own edges and the bar over it as it scrolls; that is how a scrolled
// list looks, and text half under an opaque view outside a list is the
// covered rule's.
void Checker::checkCutText()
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
// top cuts its head and brings up less than a row below (kNearlyFits), so
// the page nearly fits and does not. A list of data (a chat at its newest
// message) rests anywhere.
std::string Checker::cutAtListTop(const Note& n, const std::vector<Rect>& words) const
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

// A text view draws its text between its insets and scrolls for the
// rest. One that shows a text to read (not typed into) and rests at its
// top cuts the text that runs past its bottom edge: a view that does not
// scroll (scrolling turned off, or touches not taken) shows no more of it,
// however far it runs. One that scrolls is a page to scroll, unless its
// text runs past by less than a couple of lines: then it was sized for its
// text and missed (the text measured without the insets, or narrower than
// it wraps), and its last lines are cut.
void Checker::checkTextView(const Note& n, TextView& view)
{
    if (view.text().empty() || view.isEditable() || !meaningful(n.visible) || view.isDragging() || view.isDecelerating())
        return;
    if (view.contentOffset().y > view.minimumOffset().y + 0.5)
        return;
    double textBottom = view.contentHeight() - view.textContainerInset().bottom;
    double past = textBottom - view.bounds().height();
    if (past <= 1.5)
        return;
    bool scrolls = view.isScrollEnabled() && view.isUserInteractionEnabled();
    if (scrolls && past >= 2 * view.lineHeight() + 1)
        return;
    add(LayoutRule::CutText, n.view,
        quoted(view.text()) + ": its text runs " + std::to_string(int(std::ceil(past))) + " points past the text view's bottom edge "
            + (scrolls ? "" : "(it does not scroll) ") + describe(n.rect));
}

void Checker::checkEdgeMargin()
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

}
