// The layout check's rules of the screen's frame: a control hanging off the
// window, a sheet's part reaching out of its sheet's sides, a tab screen without its whole tab bar, a pushed screen with no
// way back, a view that changed the tree while it drew, an index strip
// beside an empty list, and a control on an opaque tile over video.
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/internal/LayoutChecker.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/DrawingScope.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/VideoPicture.h"



namespace murrex::platform::ui::layoutcheck {

void Checker::checkControl(const Note& n)
{
    if (!meaningful(n.unwindowed))
        return;
    // Wholly outside is out of sight (a panel slid away); partly is cut.
    if (meaningful(n.unwindowed.intersection(n.window)) && !covers(n.window, n.unwindowed))
        add(LayoutRule::OutsideWindow, n.view, describe(n.unwindowed) + " reaches out of the window " + describe(n.window));
}

// A sheet or an alert is a panel inset from the screen's sides: what it
// holds (a wheel made as wide as the screen) stays within them.
void Checker::checkInSheet(const Note& n)
{
    View* sheet = n.view->superview();
    if (!sheet || !(dynamic_cast<ActionSheet*>(sheet) || dynamic_cast<AlertView*>(sheet)) || !meaningful(n.visible))
        return;
    auto it = m_index.find(sheet);
    if (it == m_index.end())
        return;
    const Rect& panel = m_notes[it->second].rect;
    if (n.rect.minX() < panel.minX() - 0.5 || n.rect.maxX() > panel.maxX() + 0.5)
        add(LayoutRule::OutsideWindow, n.view, describe(n.rect) + " reaches out of the sides of its sheet " + describe(panel));
}

void Checker::checkStack()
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
void Checker::checkDrawing()
{
    for (const auto& change : changesWhileDrawing()) {
        auto drawer = std::dynamic_pointer_cast<View>(change.drawer.lock());
        if (drawer && m_index.count(drawer.get()))
            add(LayoutRule::ChangesWhileDrawing, drawer.get(), change.what + " while drawing");
    }
}

// A list's index strip (the letters to jump by) has nothing to jump to
// beside a list with no rows: it only stands over the empty page.
void Checker::checkEmptyIndex()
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
void Checker::checkTilesOverVideo()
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
std::optional<Rect> Checker::opaqueFace(const Note& n) const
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
bool Checker::onBar(const Note& video, const Note& n) const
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
bool Checker::standsOnCover(const Note& video, const Note& n) const
{
    for (int k = video.order + 1; k < n.order; ++k) {
        const Note& q = m_notes[size_t(k)];
        if (q.layer == n.layer && isOpaque(q) && covers(q.cover, n.visible))
            return true;
    }
    return false;
}

}
