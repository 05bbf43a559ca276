// The layout check's rules of lines and spacing: a label out of line with
// the column it stands in, a value off its row label's baseline, and icons
// of one kind nearly touching.
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/internal/LayoutChecker.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace murrex::platform::ui::layoutcheck {

namespace {

std::string describeFoot(double belowBaseline)
{
    char text[48];
    if (std::abs(belowBaseline) < 0.5)
        return "on the baseline";
    std::snprintf(text, sizeof text, "%.1f points %s the baseline", std::abs(belowBaseline), belowBaseline < 0 ? "above" : "below");
    return text;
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

}

// One-line labels that a person reads together: on one layer, in sight,
// of one font size.
std::vector<std::pair<View*, LineBox>> Checker::shownLines()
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
int Checker::alignedEdge(const Label& l)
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

void Checker::checkColumns()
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
void Checker::checkBaselines()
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

std::optional<Rect> Checker::inkOf(const Image& image, const Rect& drawn)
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

void Checker::checkCrowdedIcons()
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

void Checker::checkInlinePictures()
{
    for (auto& n : m_notes) {
        auto* picture = dynamic_cast<ImageView*>(n.view);
        if (!picture || !picture->image() || !meaningful(n.visible) || hiddenUnder(n.view))
            continue;
        View* text = picture->superview();
        auto found = m_textLines.find(text);
        if (!dynamic_cast<Label*>(text) || found == m_textLines.end() || found->second.empty())
            continue;
        Rect shown = toScreen(n, picture, ImageView::contentRect(picture->contentMode(), picture->image().size(), picture->bounds()));
        Rect ink = inkOf(picture->image(), shown).value_or(shown);
        // The line it stands in: the one its middle falls in, or the
        // nearest.
        double middle = ink.midY();
        const LabelText::Line* line = nullptr;
        double nearest = 0;
        for (auto& l : found->second) {
            double apart = middle < l.top ? l.top - middle : middle > l.bottom ? middle - l.bottom : 0;
            if (!line || apart < nearest) {
                line = &l;
                nearest = apart;
            }
        }
        // The words of that line beside it (not the clear mark the picture
        // is set on).
        std::optional<Rect> words;
        for (const Rect& w : m_labelInk[text])
            if (w.maxY() > line->top && w.minY() < line->bottom && !meaningful(w.intersection(ink)))
                words = words ? words->united(w) : w;
        if (!words)
            continue;
        double off = middle - words->midY();
        if (std::abs(off) <= kInlinePictureSlack)
            continue;
        char by[32];
        std::snprintf(by, sizeof by, "%.1f points", std::abs(off));
        add(LayoutRule::EmojiBaseline, n.view,
            std::string(off < 0 ? "stands " : "sinks ") + by + (off < 0 ? " above" : " below") + " the middle of the text of its line in "
                + quoted(static_cast<Label*>(text)->text()) + " (its foot " + describeFoot(ink.maxY() - line->baseline) + ")");
    }
}

}
