// The spinner above a conversation that loads older messages once a drag
// ends within 15 points of the top.
#pragma once

#include "platform/ui/ScrollView.h"

namespace murrex {

class MurrexRefreshTableHeaderView;

// Both calls have default bodies, so a delegate overrides just the ones it needs; one that leaves
// the loading query alone always answers false, as if nothing were loading.
class MurrexRefreshTableHeaderDelegate {
public:
    virtual ~MurrexRefreshTableHeaderDelegate() = default;
    virtual void murrexRefreshTableHeaderDidTriggerRefresh(MurrexRefreshTableHeaderView&) { }
    // True while older entries load.
    virtual bool murrexRefreshTableHeaderDataSourceIsLoading(MurrexRefreshTableHeaderView&) { return false; }
};

// Zero means pulling, not rest, so a state that is merely zeroed would be wrong: m_state has to
// start at RefreshHeaderNormal by name. The state is passed as a plain int in state() and
// setState().
enum RefreshHeaderState : int { RefreshHeaderPulling = 0, RefreshHeaderNormal = 1, RefreshHeaderLoading = 2 };

class MurrexRefreshTableHeaderView : public platform::ui::View {
public:
    explicit MurrexRefreshTableHeaderView(platform::ui::Rect frame);
    const char* className() const override { return "MurrexRefreshTableHeaderView"; }

    int state() const { return m_state; }
    void setState(int state);
    MurrexRefreshTableHeaderDelegate* _delegate() const { return m_delegate; }
    void set_delegate(MurrexRefreshTableHeaderDelegate* d) { m_delegate = d; }
    bool endDragStartLoading() const { return m_endDragStartLoading; }
    platform::ui::ActivityIndicatorView* activityView() const { return m_activityView; }

    void murrexRefreshScrollViewDidScroll(platform::ui::ScrollView& scrollView);
    void murrexRefreshScrollViewDidEndDragging(platform::ui::ScrollView& scrollView);
    void delegateStartLoadDataSource(platform::ui::ScrollView& scrollView);
    void murrexRefreshScrollViewDataSourceDidFinishedLoading(platform::ui::ScrollView& scrollView);

    static constexpr double kTopEdge = 15;
    static constexpr double kLoadingInset = 60;

private:
    bool delegateIsLoading();

    int m_state { RefreshHeaderNormal };
    platform::ui::ActivityIndicatorView* m_activityView { nullptr };
    bool m_endDragStartLoading { false };
    // Not owned: set_delegate() only overwrites this pointer, which is null until then. A delegate
    // that goes away before the view has to be taken off with set_delegate(nullptr) first, or the
    // pointer dangles.
    MurrexRefreshTableHeaderDelegate* m_delegate { nullptr };
};

}
