// A view whose content is larger than itself: the bounds origin is the
// content offset. Dragging scrolls (with paging and bouncing), an animated
// offset change glides, and one subview can be zoomed.
#pragma once

#include "platform/ui/View.h"

#include <functional>

namespace murrex::platform::ui {

// A scroll view keeps its position in its bounds origin and reports drags, glides and zooms to an
// optional delegate, whose hooks all have defaults, so one overrides just what it needs. A drag is
// reported as begin, scrolls, will end and did end, followed by the decelerating pair if the
// content still has to travel. Offset changes made in code report scrolls, plus an end callback
// when animated. Subclasses learn of a new offset through didChangeContentOffset, before the
// delegate does.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // targetOffset may be changed to stop elsewhere.
    virtual void scrollViewWillEndDragging(ScrollView&, Point velocity, Point& targetOffset) { (void)velocity; (void)targetOffset; }
    // willDecelerate is true when the target differs from the offset at release; only then do the
    // two decelerating calls follow.
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    // Sent after an animated setContentOffset, not after the glide that ends a drag.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
    // Asked on each setZoomScale; null means nothing is scaled.
    virtual View* viewForZooming(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) { }
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
};

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(Rect frame);
    ~ScrollView() override;
    const char* className() const override { return "ScrollView"; }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    // Can lie outside the minimum and maximum while a drag bounces.
    Point contentOffset() const { return bounds().origin; }
    // Takes the offset as given; callers that need it in range clamp it themselves.
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets inset);
    EdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(EdgeInsets inset) { m_indicatorInsets = inset; }
    // The offsets the content may rest at.
    Point minimumOffset() const;
    Point maximumOffset() const;
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool on);
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool on) { m_pagingEnabled = on; }
    bool bounces() const { return m_bounces; }
    // When off, a drag stops dead at the ends.
    void setBounces(bool on) { m_bounces = on; }
    // Also lets the axis be dragged when the content fits the view.
    void setAlwaysBounceVertical(bool on) { m_alwaysBounceVertical = on; }
    void setAlwaysBounceHorizontal(bool on) { m_alwaysBounceHorizontal = on; }
    void setShowsVerticalScrollIndicator(bool on) { m_showsVertical = on; }
    void setShowsHorizontalScrollIndicator(bool on) { m_showsHorizontal = on; }
    void setScrollsToTop(bool on) { m_scrollsToTop = on; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    // Indicators show while the content moves; a process-wide rule may keep
    // one showing at rest (it is asked with the view and true for vertical).
    using IndicatorRule = std::function<bool(const ScrollView&, bool vertical)>;
    // Replaces the rule for all scroll views at once; an empty function removes it.
    static void setIndicatorKeepVisibleRule(IndicatorRule rule);
    bool isIndicatorVisible(bool vertical) const;
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    double zoomScale() const { return m_zoomScale; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return m_minZoom; }
    // Changing a limit does not touch the current scale; it applies from the next setZoomScale.
    void setMinimumZoomScale(double s) { m_minZoom = s; }
    double maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(double s) { m_maxZoom = s; }

    ScrollViewDelegate* delegate() const { return m_delegate; }
    // The pointer is not owned: clear it before the delegate is destroyed.
    void setDelegate(ScrollViewDelegate* d) { m_delegate = d; }
    PanGestureRecognizer* panGestureRecognizer() const { return m_pan.get(); }

    void draw(GraphicsContext& context) override;

protected:
    // Subclasses (tables, collections) lay out what became visible.
    virtual void didChangeContentOffset() { }

private:
    void handlePan(PanGestureRecognizer& pan);
    Point clamped(Point p) const;
    // seconds is the length of the animation; decelerating decides whether the delegate hears of
    // its start and end.
    void glideTo(Point target, double seconds, bool decelerating);

    Size m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_indicatorInsets;
    bool m_scrollEnabled { true };
    bool m_pagingEnabled { false };
    bool m_bounces { true };
    bool m_alwaysBounceVertical { false };
    bool m_alwaysBounceHorizontal { false };
    bool m_showsVertical { true };
    bool m_showsHorizontal { true };
    bool m_scrollsToTop { true };
    bool m_dragging { false };
    // True from the start of a glide until its completion runs.
    bool m_decelerating { false };
    double m_zoomScale { 1 };
    // Both limits start at 1, so zooming has no effect until one is changed.
    double m_minZoom { 1 };
    double m_maxZoom { 1 };
    // Offset when the drag began; the base for the finger's translation and for counting pages.
    Point m_dragStartOffset;
    ScrollViewDelegate* m_delegate { nullptr };
    // Made in the constructor, and setScrollEnabled uses it without a null test.
    Ref<PanGestureRecognizer> m_pan;
};

}
