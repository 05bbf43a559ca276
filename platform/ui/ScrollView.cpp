// Scrolling by the bounds origin; dragging, paging, gliding and zooming.
#include "platform/ui/ScrollView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace murrex::platform::ui {

namespace {
// Scrolling here means moving the bounds origin, and each offset change goes through
// setContentOffset(Point), which asks for layout, calls the subclass hook and then tells the
// delegate. The pan recognizer drives handlePan: it follows the finger from the offset where the
// drag began, and on release works out a resting place, lets the delegate change it and hands it
// to glideTo. The dragging and decelerating flags set along the way decide when the indicators
// show. Zooming is separate: it scales the view the delegate names and takes the content size from
// the result.
constexpr double kGlideSeconds = 0.35;
constexpr double kFlingFactor = 0.25; // seconds of travel at release velocity
}

ScrollView::ScrollView()
{
    setClipsToBounds(true);
    m_pan = make<PanGestureRecognizer>();
    m_pan->setCancelsTouchesInView(true);
    // The cast holds because this action is added to the pan recognizer alone.
    m_pan->addAction([this](GestureRecognizer& g) { handlePan(static_cast<PanGestureRecognizer&>(g)); });
    addGestureRecognizer(m_pan);
}

ScrollView::ScrollView(Rect frame)
    : ScrollView()
{
    setFrame(frame);
}

ScrollView::~ScrollView() = default;

// The offset is not moved here, even if the new size puts it out of range.
void ScrollView::setContentSize(Size size)
{
    m_contentSize = size;
    setNeedsLayout();
}

void ScrollView::setContentInset(EdgeInsets inset)
{
    m_contentInset = inset;
    setNeedsLayout();
}

// Insets widen the range: a top inset of 64 lets the content rest at y = -64.
Point ScrollView::minimumOffset() const { return { -m_contentInset.left, -m_contentInset.top }; }

// Content 1000 high with a bottom inset of 50 in a view 500 high gives 550. Content shorter than
// the view would give less than the minimum, so the minimum is used; std::clamp in clamped() needs
// that order.
Point ScrollView::maximumOffset() const
{
    Rect b = bounds();
    Point min = minimumOffset();
    return { std::max(min.x, m_contentSize.width + m_contentInset.right - b.width()), std::max(min.y, m_contentSize.height + m_contentInset.bottom - b.height()) };
}

Point ScrollView::clamped(Point p) const
{
    Point lo = minimumOffset(), hi = maximumOffset();
    return { std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y) };
}

// Does not clamp, since a bounce has to go past the ends. An unchanged offset returns early
// without telling the delegate, which also ends the loop when a delegate sets the same offset
// again from scrollViewDidScroll.
void ScrollView::setContentOffset(Point offset)
{
    Rect b = bounds();
    if (b.origin == offset)
        return;
    b.origin = offset;
    setBounds(b);
    setNeedsLayout();
    didChangeContentOffset();
    if (m_delegate)
        m_delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    if (!animated || !Animator::animationsEnabled()) {
        setContentOffset(offset);
        return;
    }
    // The view may be gone when the animation ends, so the completion holds it weakly. The end
    // callback belongs to the animated path only; the immediate one above does not send it.
    std::weak_ptr<Responder> weak = weak_from_this();
    Animator::animate(0.3, 0, AnimationCurve::EaseInOut, [&] { setContentOffset(offset); }, [weak](bool) {
        if (auto me = weak.lock()) {
            auto* sv = static_cast<ScrollView*>(me.get());
            if (sv->m_delegate)
                sv->m_delegate->scrollViewDidEndScrollingAnimation(*sv);
        }
    });
}

// Moves as little as needed to show the rectangle. The near edge is tested last and so wins when
// the rectangle is larger than the view: with 0 to 500 visible and a rectangle from 600 to 1200, y
// first becomes 700, then 600.
void ScrollView::scrollRectToVisible(const Rect& r, bool animated)
{
    Rect b = bounds();
    Point o = b.origin;
    if (r.maxY() > b.maxY())
        o.y = r.maxY() - b.height();
    if (r.minY() < o.y)
        o.y = r.minY();
    if (r.maxX() > b.maxX())
        o.x = r.maxX() - b.width();
    if (r.minX() < o.x)
        o.x = r.minX();
    setContentOffset(clamped(o), animated);
}

void ScrollView::setScrollEnabled(bool on)
{
    m_scrollEnabled = on;
    // Only dragging is switched off; offsets set in code still apply.
    m_pan->setEnabled(on);
}

void ScrollView::glideTo(Point target, double seconds, bool decelerating)
{
    // Set before the delegate is told, so isDecelerating() already answers true inside that call.
    m_decelerating = decelerating;
    if (decelerating && m_delegate)
        m_delegate->scrollViewWillBeginDecelerating(*this);
    std::weak_ptr<Responder> weak = weak_from_this();
    Animator::animate(seconds, 0, AnimationCurve::EaseOut, [&] { setContentOffset(target); }, [weak, decelerating](bool) {
        auto me = weak.lock();
        if (!me)
            return;
        auto* sv = static_cast<ScrollView*>(me.get());
        // Cleared whatever the completion's argument says, otherwise the indicators would stay on.
        sv->m_decelerating = false;
        if (decelerating && sv->m_delegate)
            sv->m_delegate->scrollViewDidEndDecelerating(*sv);
    });
}

void ScrollView::handlePan(PanGestureRecognizer& pan)
{
    // A delegate callback may drop the last outside reference to this view; this one keeps it
    // alive until the method returns.
    auto keep = ref();
    // An axis moves only if the content is larger than the view there or it is set to bounce
    // always.
    bool vertical = m_contentSize.height > bounds().height() || m_alwaysBounceVertical;
    bool horizontal = m_contentSize.width > bounds().width() || m_alwaysBounceHorizontal;
    switch (pan.state()) {
    case GestureState::Began:
        m_dragging = true;
        m_dragStartOffset = contentOffset();
        if (m_delegate)
            m_delegate->scrollViewWillBeginDragging(*this);
        [[fallthrough]];
    case GestureState::Changed: {
        Point t = pan.translationIn(nullptr);
        // The translation counts from the start of the drag, so it is taken from the start offset
        // and not from the current one. A finger 30 points up from offset 100 gives 130.
        Point o { horizontal ? m_dragStartOffset.x - t.x : contentOffset().x, vertical ? m_dragStartOffset.y - t.y : contentOffset().y };
        // With a maximum of 500, a drag to 560 shows 530 when bouncing and 500 when not.
        Point c = clamped(o);
        // Past the ends the content follows at half speed, or not at all.
        o.x = c.x + (m_bounces ? (o.x - c.x) / 2 : 0);
        o.y = c.y + (m_bounces ? (o.y - c.y) / 2 : 0);
        setContentOffset(o);
        break;
    }
    case GestureState::Ended:
    // A cancelled drag is finished like an ended one, so content pulled past an end still returns.
    case GestureState::Cancelled: {
        m_dragging = false;
        Point v = pan.velocityIn(nullptr);
        if (!horizontal)
            v.x = 0;
        if (!vertical)
            v.y = 0;
        // Content moves against the finger: at offset 100 a release at -800 points a second aims
        // for 300. Clamping also brings a bounce back into range.
        Point target = clamped({ contentOffset().x - v.x * kFlingFactor, contentOffset().y - v.y * kFlingFactor });
        if (m_pagingEnabled) {
            Rect b = bounds();
            // Moves at most one page from the page where the drag began, after 0.3 of a page or a
            // flick faster than 300. With size 320, start 320 and offset 430, moved is 0.34, so
            // page 1 becomes 2 and the target 640.
            auto page = [](double offset, double velocity, double size, double start) {
                if (size <= 0)
                    return offset;
                double current = std::round(start / size);
                double moved = (offset - start) / size;
                if (moved > 0.3 || velocity < -300)
                    current += 1;
                else if (moved < -0.3 || velocity > 300)
                    current -= 1;
                return current * size;
            };
            target = clamped({ page(contentOffset().x, v.x, b.width(), m_dragStartOffset.x), page(contentOffset().y, v.y, b.height(), m_dragStartOffset.y) });
        }
        // The target goes by reference and is not clamped again, so the delegate's choice is
        // final; moves is worked out only afterwards.
        if (m_delegate)
            m_delegate->scrollViewWillEndDragging(*this, v, target);
        bool moves = target != contentOffset();
        if (m_delegate)
            m_delegate->scrollViewDidEndDragging(*this, moves);
        if (moves)
            glideTo(target, kGlideSeconds, true);
        break;
    }
    default:
        break;
    }
}

// The limits must be in order for std::clamp. With no delegate, or no view from it, the scale is
// only remembered and scrollViewDidZoom is not sent.
void ScrollView::setZoomScale(double scale, bool animated)
{
    scale = std::clamp(scale, m_minZoom, m_maxZoom);
    View* target = m_delegate ? m_delegate->viewForZooming(*this) : nullptr;
    m_zoomScale = scale;
    if (!target)
        return;
    auto apply = [&] {
        target->setTransform(AffineTransform::makeScale(scale, scale));
        Rect f = target->frame();
        // Shifts the scaled view so its frame starts at the origin: a frame at (-50, -50) moves
        // the centre by 50 each way. The content size can then be the frame's size.
        target->setCenter({ target->center().x - f.x(), target->center().y - f.y() });
        setContentSize(target->frame().size);
    };
    if (animated && Animator::animationsEnabled())
        Animator::animate(0.3, apply);
    else
        apply();
    if (m_delegate)
        m_delegate->scrollViewDidZoom(*this);
}

namespace {

// Built on first use, so a rule can be set at any time, even during static initialisation.
ScrollView::IndicatorRule& indicatorRule()
{
    static ScrollView::IndicatorRule rule;
    return rule;
}

}

void ScrollView::setIndicatorKeepVisibleRule(IndicatorRule rule) { indicatorRule() = std::move(rule); }

// The show flag comes first, so the rule cannot bring back an indicator that is switched off. With
// no rule set, nothing shows at rest.
bool ScrollView::isIndicatorVisible(bool vertical) const
{
    if (!(vertical ? m_showsVertical : m_showsHorizontal))
        return false;
    if (m_dragging || m_decelerating)
        return true;
    return indicatorRule() && indicatorRule()(*this, vertical);
}

void ScrollView::draw(GraphicsContext& g)
{
    // The vertical indicator while dragging or gliding; the horizontal one
    // only where the rule keeps it.
    Rect b = bounds();
    if (isIndicatorVisible(true)) {
        double total = m_contentSize.height + m_contentInset.top + m_contentInset.bottom;
        // Content that fits needs no indicator, and the test keeps the divisor for t above zero.
        if (total > b.height()) {
            // A view 500 high over 2000 of content gets a bar of 125; the floor of 20 keeps it
            // visible on very long content.
            double h = std::max(20.0, b.height() * b.height() / total);
            double t = (contentOffset().y + m_contentInset.top) / (total - b.height());
            // Drawing is in bounds coordinates, which move with the content, so b.y() is added to
            // hold the bar still on screen. t is clamped because a bounce can take it outside 0 to
            // 1.
            double y = b.y() + std::clamp(t, 0.0, 1.0) * (b.height() - h);
            g.fillRoundedRect(Rect(b.maxX() - 5, y, 3, h), 1.5, Color::white(0, 0.35));
        }
    }
    if (!m_dragging && !m_decelerating && isIndicatorVisible(false)) {
        double total = m_contentSize.width + m_contentInset.left + m_contentInset.right;
        if (total > b.width()) {
            double w = std::max(20.0, b.width() * b.width() / total);
            double t = (contentOffset().x + m_contentInset.left) / (total - b.width());
            double x = b.x() + std::clamp(t, 0.0, 1.0) * (b.width() - w);
            g.fillRoundedRect(Rect(x, b.maxY() - 5, w, 3), 1.5, Color::white(0, 0.35));
        }
    }
}

}
