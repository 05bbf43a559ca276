// The layout check's rules of views over each other: texts drawn over
// texts, what a person should see partly covered by an opaque view, a
// control floating over a list's bubble, and two overlays (a progress box,
// a toast, a sheet, an alert) at once.
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/internal/LayoutChecker.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace murrex::platform::ui::layoutcheck {

void Checker::checkOverlaps()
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
    checkTextOverPictures(labels);
}

// A text and the picture of a button that has no face of its own (an
// icon over its word) drawn over each other: one of them is out of place,
// whichever is on top.
void Checker::checkTextOverPictures(const std::vector<std::pair<View*, std::vector<Rect>>>& labels)
{
    for (auto& n : m_notes) {
        auto* button = dynamic_cast<Button*>(n.view);
        if (!button || button->backgroundColor().a >= 0.05 || button->backgroundImage(button->state()) || hiddenUnder(n.view))
            continue;
        auto picture = shownParts(n);
        if (picture.empty())
            continue;
        for (auto& [view, ink] : labels) {
            const Note& text = m_notes[m_index[view]];
            if (text.layer != n.layer || related(view, n.view) || view->backgroundColor().a >= 0.5 || hiddenUnder(view))
                continue;
            bool hit = false;
            for (auto& a : ink)
                if (Rect both = a.intersection(picture.front()); meaningful(both) && !(text.order > n.order && onOwnPanel(view, n.view, both)))
                    hit = true;
            if (hit)
                add(LayoutRule::OverlappingLabels, view,
                    quoted(static_cast<Label*>(view)->text()) + " and the picture of " + viewPath(n.view) + " " + describe(picture.front()) + " are drawn over each other");
        }
    }
}

// The later text stands on a panel of its own that dims what lies
// under it (a progress box over a page): not drawn over the earlier one.
bool Checker::onOwnPanel(View* later, View* earlier, const Rect& where)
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
bool Checker::backedBetween(View* earlier, View* later, const Rect& where)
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

void Checker::checkCovered()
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
            if (o.layer != n.layer || o.view->isDescendantOf(n.view))
                continue;
            // A control hides what lies under its face too (a button drawn
            // on a solid picture of its own).
            std::optional<Rect> cover = dynamic_cast<Control*>(o.view) ? opaqueFace(o) : std::nullopt;
            if (!cover && isOpaque(o))
                cover = o.cover;
            if (!cover || !meaningful(*cover))
                continue;
            if (scroller && !o.view->isDescendantOf(scroller))
                continue;
            bool hit = false;
            for (auto& p : parts)
                if (Rect r = p.intersection(*cover); meaningful(r) && !hiddenAfter(o, n.view, r))
                    hit = true;
            // Content set on a control (a picture in a bubble) lies within
            // it; a cover that reaches over its edge cuts it.
            if (hit && !m_labelInk.count(n.view) && covers(n.visible, *cover))
                hit = false;
            if (hit) {
                std::string what = dynamic_cast<Label*>(n.view) ? quoted(static_cast<Label*>(n.view)->text()) : n.view->textForSearch().empty() ? std::string("control") : quoted(n.view->textForSearch());
                add(LayoutRule::Covered, n.view, what + " is partly covered by " + viewPath(o.view) + " " + describe(*cover));
                break;
            }
        }
    }
}

// What a control floating over a list draws: its whole face when it has
// one (a ground, a background picture, or a picture of its frame drawn
// just under it by its holder), else its picture and its title's ink.
namespace {
bool sameFrame(const Rect& a, const Rect& b)
{
    return std::abs(a.minX() - b.minX()) <= 1 && std::abs(a.minY() - b.minY()) <= 1 && std::abs(a.maxX() - b.maxX()) <= 1
        && std::abs(a.maxY() - b.maxY()) <= 1;
}
}

void Checker::checkFloatingOverText()
{
    for (auto& c : m_notes) {
        auto* control = dynamic_cast<Control*>(c.view);
        if (!control || c.scroller || !meaningful(c.visible) || hiddenUnder(c.view))
            continue;
        std::vector<Rect> drawn;
        auto* button = dynamic_cast<Button*>(c.view);
        bool face = c.view->backgroundColor().a * c.alpha >= 0.05 || (button && button->backgroundImage(button->state()));
        for (auto& o : m_notes)
            if (&o != &c && o.view->superview() == c.view->superview() && o.order < c.order && dynamic_cast<ImageView*>(o.view)
                && static_cast<ImageView*>(o.view)->image() && sameFrame(o.visible, c.visible))
                face = true;
        if (face) {
            drawn.push_back(c.visible);
        } else {
            drawn = shownParts(c);
            if (button && button->titleLabel())
                if (auto it = m_labelInk.find(button->titleLabel()); it != m_labelInk.end())
                    drawn.insert(drawn.end(), it->second.begin(), it->second.end());
        }
        if (drawn.empty())
            continue;
        bool found = false;
        for (auto& list : m_notes) {
            if (found || list.order >= c.order || list.layer != c.layer || !dynamic_cast<ScrollView*>(list.view) || !meaningful(list.visible)
                || !covers(list.visible, c.visible, 1) || c.view->isDescendantOf(list.view))
                continue;
            // A control on a bar of its own (an opaque panel under it that
            // is not the list's): the list passes under the bar.
            bool onBar = false;
            for (View* a = c.view->superview(); a && !onBar && !list.view->isDescendantOf(a); a = a->superview())
                if (auto it = m_index.find(a); it != m_index.end() && isOpaque(m_notes[it->second]) && covers(m_notes[it->second].cover, c.visible, 1))
                    onBar = true;
            if (onBar)
                continue;
            for (auto& [view, ink] : m_labelInk) {
                if (ink.empty() || view == c.view || !view->isDescendantOf(list.view) || m_notes[m_index[view]].scroller != list.view || hiddenUnder(view))
                    continue;
                auto bubble = bubbleOf(view, list);
                if (!bubble)
                    continue;
                auto* scroll = static_cast<ScrollView*>(list.view);
                double y = scroll->contentOffset().y;
                double up = scroll->minimumOffset().y - y, down = scroll->maximumOffset().y - y;
                for (auto& part : drawn) {
                    Rect hit = part.intersection(*bubble).intersection(list.visible);
                    if (!meaningful(hit))
                        continue;
                    // Scrolled by d the bubble moves up by d: a list that
                    // can bring it out from under the control leaves it to
                    // be read there.
                    if (down >= bubble->maxY() - part.minY() || up <= bubble->minY() - part.maxY())
                        continue;
                    std::string what = c.view->textForSearch().empty() ? std::string("control") : quoted(c.view->textForSearch());
                    add(LayoutRule::FloatingOverText, c.view,
                        what + " floats over the bubble of " + quoted(static_cast<Label*>(view)->text()) + " in " + viewPath(list.view) + " "
                            + describe(hit));
                    found = true;
                    break;
                }
                if (found)
                    break;
            }
        }
    }
}

// The bubble a list's text stands in: the picture or ground behind it, up
// to its row, that holds all its ink and is narrower than the list (a
// message's or a tip's bubble; a row's own ground is none).
std::optional<Rect> Checker::bubbleOf(View* label, const Note& list) const
{
    const auto& ink = m_labelInk.at(label);
    Rect text = ink.front();
    for (auto& r : ink)
        text = text.united(r);
    std::optional<Rect> best;
    auto consider = [&](View* v) {
        auto it = m_index.find(v);
        if (it == m_index.end())
            return;
        const Note& b = m_notes[it->second];
        bool draws = v->backgroundColor().a * b.alpha >= 0.05 || (dynamic_cast<ImageView*>(v) && static_cast<ImageView*>(v)->image())
            || (dynamic_cast<Button*>(v) && static_cast<Button*>(v)->backgroundImage(static_cast<Button*>(v)->state()));
        if (!draws || !meaningful(b.visible) || !covers(b.rect, text, 2) || b.rect.width() >= list.rect.width() * 0.9)
            return;
        if (!best || b.rect.width() * b.rect.height() < best->width() * best->height())
            best = b.rect;
    };
    for (View* a = label; a && a != list.view; a = a->superview()) {
        consider(a);
        if (View* parent = a->superview(); parent && parent != list.view)
            for (auto& sibling : parent->subviews())
                if (sibling.get() != a)
                    consider(sibling.get());
    }
    return best;
}

// One overlay at a time: a progress box, a toast, a sheet or alert (a
// window over the application's), a dimmed layer, a text that is a
// notice of its own. A second one shown
// before the first went covers it or is covered by it.
void Checker::checkOverlays()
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

bool Checker::showsSomething(const Note& root) const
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

}
