// Pull-to-refresh on the manual clock: the states at the thresholds while
// dragging and on release, the inset animations, the delayed triggers, and
// the chat-history header.
#include "Classes/widgets/InsetAnimation.h"
#include "Classes/widgets/MSPullupAndDownViewController.h"
#include "Classes/widgets/MurrexRefreshTableHeaderView.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/support/TempDir.h"

#include "UiFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

class RankingList : public MSPullupAndDownViewController {
public:
    int firstPages { 0 };
    int nextPages { 0 };
    int rows { 0 };
    void triggerPullDownRefresh() override { ++firstPages; }
    void triggerPullUpRefresh() override { ++nextPages; }
    int numberOfRows(TableView&, int) override { return rows; }
    Ref<TableViewCell> cellForRow(TableView&, IndexPath) override { return make<TableViewCell>(); }
};

class RefreshTest : public murrex::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        m_list = make<RankingList>();
        m_list->view(); // loads: the table takes the view's frame
        m_list->contentTableView()->setFrame(Rect(0, 0, 320, 504));
    }
    TableView& table() { return *m_list->contentTableView(); }
    VRQPullToRefreshView& down() { return m_list->pullDownRefreshManager()->view(); }
    VRQBottomPullToRefreshView& up() { return m_list->pullUpRefreshManager()->view(); }
    // Drags the table so the pull-down offset (custom offset 64 applied) is `pull`.
    void dragDownTo(double pull)
    {
        table().setContentOffset({ 0, pull - 64 });
        m_list->scrollViewDidScroll(table());
    }
    void release() { m_list->scrollViewDidEndDragging(table(), false); }

    test::TempDir m_dir;
    Ref<RankingList> m_list;
};

}

TEST_F(RefreshTest, PullDownStatesFollowTheThresholdWhileDragging)
{
    EXPECT_EQ(down().frame(), Rect(0, -72, 320, 72));
    struct Case {
        double pull;
        int state;
        const char* text;
    } cases[] = {
        { 10, PullDownIdle, "" },
        { -1, PullDownPull, "下拉刷新" },
        { -72, PullDownPull, "下拉刷新" },
        { -73, PullDownRelease, "松手即可更新" },
        { -30, PullDownPull, "下拉刷新" }, // back above the threshold
    };
    for (const auto& c : cases) {
        dragDownTo(c.pull);
        EXPECT_EQ(down().state(), c.state) << c.pull;
        EXPECT_EQ(down().topLabel()->text(), c.text) << c.pull;
    }
    dragDownTo(-100);
    EXPECT_EQ(down().frame(), Rect(0, -100, 320, 100)); // stretched to the first row
}

TEST_F(RefreshTest, ReleaseExactlyAtTheThresholdDoesNotTrigger)
{
    dragDownTo(-72);
    release();
    EXPECT_NE(down().state(), PullDownLoading);
    advance(2);
    EXPECT_EQ(m_list->firstPages, 0);

    dragDownTo(-73);
    release();
    EXPECT_EQ(down().state(), PullDownLoading);
    EXPECT_TRUE(down().isLoading());
    advance(0.25);
    EXPECT_GT(table().contentInset().top, 0);
    EXPECT_LT(table().contentInset().top, 72 + 64);
    advance(0.3);
    EXPECT_DOUBLE_EQ(table().contentInset().top, 72 + 64);
    EXPECT_EQ(m_list->firstPages, 0); // the fetch waits 1.0 s
    advance(0.5);
    EXPECT_EQ(m_list->firstPages, 1);

    // A second pull while loading changes nothing.
    dragDownTo(-120);
    release();
    advance(2);
    EXPECT_EQ(m_list->firstPages, 1);
    EXPECT_EQ(down().state(), PullDownLoading);
}

TEST_F(RefreshTest, CompletionShowsRefreshedForOneSecondThenGivesTheInsetBack)
{
    dragDownTo(-80);
    release();
    advance(1.6);
    ASSERT_EQ(m_list->firstPages, 1);
    m_list->completePullDownRefresh();
    advance(0.01);
    EXPECT_EQ(down().state(), PullDownRefreshed);
    EXPECT_EQ(down().topLabel()->text(), "刷新成功");
    advance(0.95);
    EXPECT_EQ(down().topLabel()->text(), "刷新成功");
    EXPECT_DOUBLE_EQ(table().contentInset().top, 136);
    advance(0.3);
    EXPECT_LT(table().contentInset().top, 136);
    advance(0.3);
    EXPECT_DOUBLE_EQ(table().contentInset().top, 64);
    EXPECT_EQ(down().state(), PullDownIdle);
    EXPECT_FALSE(down().isLoading());
    EXPECT_TRUE(platform::UserDefaults::standard().date("RankingList"));
}

// Let go past the threshold, the table springs back only to the loading
// view's foot, so the view stays in sight, and goes up with the inset.
TEST_F(RefreshTest, ReleasedTableRestsOnTheLoadingViewUntilTheRefreshEnds)
{
    dragDownTo(-100);
    release();
    advance(0.6);
    EXPECT_DOUBLE_EQ(table().contentOffset().y, -(72 + 64));
    EXPECT_DOUBLE_EQ(down().frame().maxY(), 0);
    EXPECT_LE(down().frame().y(), -72);
    advance(1);
    m_list->completePullDownRefresh();
    advance(1.7);
    EXPECT_EQ(down().state(), PullDownIdle);
    EXPECT_DOUBLE_EQ(table().contentOffset().y, -64);
}

// Before its first placement the load-more view is already below the rows,
// and rows that come before that placement do not scroll over it.
TEST_F(RefreshTest, LoadMoreViewStaysBelowTheRowsFromTheStart)
{
    EXPECT_DOUBLE_EQ(up().frame().y(), m_list->view()->frame().height());
    m_list->rows = 20;
    table().reloadData();
    table().layoutIfNeeded();
    ASSERT_GT(table().contentSize().height, 504);
    table().setContentOffset({ 0, 100 });
    m_list->scrollViewDidScroll(table());
    EXPECT_DOUBLE_EQ(up().frame().y(), table().contentSize().height);
}

TEST_F(RefreshTest, LoadMoreOnAShortListSitsAtTheBottomEdge)
{
    advance(1.6); // placed 1.5 s after the first load
    EXPECT_DOUBLE_EQ(up().frame().y(), 504);
    EXPECT_EQ(up().messageLabel()->text(), "上拉加载更多");
    table().setContentOffset({ 0, 61 });
    m_list->scrollViewDidScroll(table());
    EXPECT_EQ(up().state(), PullUpRelease);
    table().setContentOffset({ 0, 60 });
    m_list->scrollViewDidScroll(table());
    EXPECT_EQ(up().state(), PullUpPull);
    EXPECT_EQ(up().messageLabel()->text(), "上拉加载");

    table().setContentOffset({ 0, 70 });
    release();
    EXPECT_EQ(up().state(), PullUpLoading);
    EXPECT_EQ(up().messageLabel()->text(), "正在加载");
    advance(0.15);
    EXPECT_EQ(m_list->nextPages, 1);
    advance(0.1);
    EXPECT_DOUBLE_EQ(table().contentInset().top, -60);

    m_list->completePullUpRefresh();
    advance(0.01);
    EXPECT_EQ(up().state(), PullUpIdle);
    EXPECT_DOUBLE_EQ(table().contentInset().top, 64);
}

TEST_F(RefreshTest, HiddenLoadMoreViewStopsTriggers)
{
    m_list->setPullUpRefreshViewHidden(true);
    advance(0.01);
    table().setContentOffset({ 0, 100 });
    release();
    advance(1);
    EXPECT_EQ(m_list->nextPages, 0);
    m_list->setPullUpRefreshViewHidden(false);
    advance(0.01);
    release();
    advance(1);
    EXPECT_EQ(m_list->nextPages, 1);
}

TEST_F(RefreshTest, DirectTriggerFetchesWithoutShowingTheView)
{
    m_list->triggerPullDownRefresh();
    EXPECT_EQ(m_list->firstPages, 1);
    EXPECT_EQ(down().state(), PullDownIdle);
}

namespace {

struct History : MurrexRefreshTableHeaderDelegate {
    int loads { 0 };
    bool busy { false };
    int stateSeen { -1 };
    void murrexRefreshTableHeaderDidTriggerRefresh(MurrexRefreshTableHeaderView& header) override
    {
        ++loads;
        stateSeen = header.state();
    }
    bool murrexRefreshTableHeaderDataSourceIsLoading(MurrexRefreshTableHeaderView&) override { return busy; }
};

}

TEST_F(RefreshTest, HistoryHeaderLoadsWithinFifteenPointsOfTheTop)
{
    auto chat = make<TableView>(Rect(0, 0, 320, 400));
    auto header = make<MurrexRefreshTableHeaderView>(Rect(0, -400, 320, 400));
    History history;
    header->set_delegate(&history);
    EXPECT_EQ(header->activityView()->frame(), Rect(150, 362, 20, 20));

    chat->setContentOffset({ 0, 15.5 });
    header->murrexRefreshScrollViewDidEndDragging(*chat);
    EXPECT_EQ(history.loads, 0);

    chat->setContentOffset({ 0, 15 });
    header->murrexRefreshScrollViewDidEndDragging(*chat);
    EXPECT_EQ(history.loads, 1);
    EXPECT_EQ(history.stateSeen, RefreshHeaderNormal); // told before the state changes
    EXPECT_EQ(header->state(), RefreshHeaderLoading);
    advance(0.25);
    EXPECT_DOUBLE_EQ(chat->contentInset().top, 60);
    chat->setContentInset({});
    header->murrexRefreshScrollViewDidScroll(*chat); // loading: the inset comes back
    EXPECT_DOUBLE_EQ(chat->contentInset().top, 60);

    header->murrexRefreshScrollViewDataSourceDidFinishedLoading(*chat);
    EXPECT_DOUBLE_EQ(chat->contentInset().top, 0); // at once
    EXPECT_EQ(header->state(), RefreshHeaderNormal);
    EXPECT_FALSE(header->activityView()->isAnimating());

    history.busy = true;
    chat->setContentOffset({ 0, 0 });
    header->murrexRefreshScrollViewDidEndDragging(*chat);
    EXPECT_EQ(history.loads, 1);
}

// The list's rows draw their separators 6 points in from the left, whatever
// inset a cell was made with.
TEST_F(RefreshTest, RowsTakeTheListSeparatorInset)
{
    m_list->rows = 3;
    ASSERT_TRUE(table().separatorInset().has_value());
    EXPECT_EQ(*table().separatorInset(), (EdgeInsets { 0, 6, 0, 0 }));
    table().reloadData();
    table().layoutIfNeeded();
    ASSERT_EQ(table().visibleCells().size(), 3u);
    for (auto* cell : table().visibleCells())
        EXPECT_EQ(cell->separatorInset(), (EdgeInsets { 0, 6, 0, 0 }));
}

// A scroll view gone while its inset glides (a list left as it settles)
// ends the glide's timer at its next step.
TEST_F(RefreshTest, AScrollViewGoneMidGlideLeavesNoTimer)
{
    auto scroll = make<ScrollView>(Rect(0, 0, 320, 504));
    animateContentInset(*scroll, { 60, 0, 0, 0 }, 0.3);
    scroll.reset();
    advance(0.1);
}
