// The trigger is the top edge region itself: reaching the top by a flick
// also loads older messages. While loading, every scroll keeps the 60-point
// inset that holds the spinner in sight.
#include "Classes/widgets/MurrexRefreshTableHeaderView.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "Classes/widgets/InsetAnimation.h"


namespace murrex {

using namespace platform::ui;

// Shows a spinner at the top of a list and asks the delegate for data when the list is dragged to
// its top edge. The owner forwards scroll and drag-end events, which take the state from normal
// through pulling to loading, and reports the end of the load to return it to normal.
// m_endDragStartLoading remembers that a drag passed the edge, so letting go still triggers when
// the offset has moved back by then.
MurrexRefreshTableHeaderView::MurrexRefreshTableHeaderView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    auto spinner = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    spinner->setFrame(Rect(150, frame.height() - 38, 20, 20));
    addSubview(spinner);
    m_activityView = spinner.get();
    // Comes last because setState uses the spinner pointer.
    setState(RefreshHeaderNormal);
}

void MurrexRefreshTableHeaderView::setState(int state)
{
    switch (state) {
    case RefreshHeaderPulling:
    case RefreshHeaderLoading:
        m_activityView->startAnimating();
        break;
    case RefreshHeaderNormal:
        m_activityView->stopAnimating();
        // Clears a leftover mark, so that the next release does not start a load by itself.
        m_endDragStartLoading = false;
        break;
    default:
        break;
    }
    m_state = state;
}

bool MurrexRefreshTableHeaderView::delegateIsLoading()
{
    // Without a delegate this is false, so the header still changes state.
    return m_delegate && m_delegate->murrexRefreshTableHeaderDataSourceIsLoading(*this);
}

void MurrexRefreshTableHeaderView::murrexRefreshScrollViewDidScroll(ScrollView& scrollView)
{
    if (m_state == RefreshHeaderLoading) {
        scrollView.setContentInset(EdgeInsets { kLoadingInset, 0, 0, 0 });
        return;
    }
    // Movement without a finger on the list does not arm the trigger; a flick is judged by its
    // offset when the finger lifts.
    if (!scrollView.isDragging())
        return;
    const bool loading = delegateIsLoading();
    if (scrollView.contentOffset().y < kTopEdge && !loading) {
        setState(RefreshHeaderPulling);
        m_endDragStartLoading = true;
    }
}

void MurrexRefreshTableHeaderView::murrexRefreshScrollViewDidEndDragging(ScrollView& scrollView)
{
    const bool loading = delegateIsLoading();
    const double offset = scrollView.contentOffset().y;
    // Either an armed drag or an offset at the edge starts a load. An offset of exactly kTopEdge
    // does not arm above but does count on release.
    if (m_endDragStartLoading && !loading) {
        m_endDragStartLoading = false;
        delegateStartLoadDataSource(scrollView);
    } else if (offset <= kTopEdge && !loading) {
        delegateStartLoadDataSource(scrollView);
    }
}

void MurrexRefreshTableHeaderView::delegateStartLoadDataSource(ScrollView& scrollView)
{
    if (m_delegate)
        m_delegate->murrexRefreshTableHeaderDidTriggerRefresh(*this);
    // Entered after the delegate's callback returns, so the owner must report the end of the load
    // later than that callback, or this line would set loading again.
    setState(RefreshHeaderLoading);
    animateContentInset(scrollView, EdgeInsets { kLoadingInset, 0, 0, 0 }, 0.2);
}

void MurrexRefreshTableHeaderView::murrexRefreshScrollViewDataSourceDidFinishedLoading(ScrollView& scrollView)
{
    // A new glide ends the running one, so a load that finishes within the 0.2 seconds of the
    // opening glide also closes the inset.
    animateContentInset(scrollView, EdgeInsets {}, 0);
    setState(RefreshHeaderNormal);
}

}
