/*
 * Drags a paging scroll view with made-up touches and checks its offset and delegate calls, then
 * checks how a text view's height follows its lines. Moves are spaced with advance, which gives
 * the drag a speed.
 */
#include "UiFixture.h"

#include "platform/ui/EventDispatcher.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {
// Scroll calls are counted rather than logged, so the log can be compared exactly whatever their
// number.
struct Events : ScrollViewDelegate {
    std::vector<std::string> log;
    int scrolls = 0;
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { log.push_back("begin"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override { log.push_back(decelerate ? "end+glide" : "end"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { log.push_back("stopped"); }
};
}

TEST_F(UiTest, PagingDragSettlesOnTheNextPageWithDelegateCalls)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    auto scroll = make<ScrollView>(Rect(0, 0, 320, 200));
    scroll->setContentSize({ 320 * 3, 200 });
    scroll->setPagingEnabled(true);
    Events events;
    scroll->setDelegate(&events);
    window->addSubview(scroll);

    auto& d = EventDispatcher::shared();
    d.touchDown({ 300, 100 });
    for (int i = 1; i <= 10; ++i) {
        advance(0.03);
        d.touchMove({ 300.0 - i * 15, 100 });
    }
    d.touchUp({ 150, 100 });
    // The finger travelled 150 points, less than half of the 320-point page, but at 15 points per
    // 0.03 seconds; the view still goes on to the next page.
    EXPECT_EQ(scroll->contentOffset().x, 320); // the model is at the page at once
    EXPECT_GT(events.scrolls, 5);
    EXPECT_EQ(events.log, (std::vector<std::string> { "begin", "end+glide" }));
    advance(1);
    EXPECT_EQ(events.log.back(), "stopped");

    // Without bouncing the content never passes its ends.
    scroll->setBounces(false);
    scroll->setContentOffset({ 0, 0 });
    d.touchDown({ 100, 100 });
    for (int i = 1; i <= 5; ++i) {
        advance(0.05);
        d.touchMove({ 100.0 + i * 20, 100 });
    }
    // Dragging right from offset 0 would pull the content 100 points past its start; it has to
    // stay put.
    EXPECT_EQ(scroll->contentOffset().x, 0);
    d.touchUp({ 200, 100 });
    advance(1);
    // The delegate is a local declared after the scroll view and so destroyed before it; the view
    // must not keep its address.
    scroll->setDelegate(nullptr);
}

TEST_F(UiTest, TextViewGrowsByWholeLines)
{
    auto tv = make<TextView>(Rect(0, 0, 200, 40));
    double one = tv->contentHeight();
    double line = tv->lineHeight();
    EXPECT_GT(line, 10);
    tv->setText("第一行\n第二行\n第三行");
    // The empty view already has the height of one line, so three lines add two.
    EXPECT_NEAR(tv->contentHeight() - one, 2 * line, 1.5);
    EXPECT_EQ(tv->contentSize().height, tv->contentHeight());
    EXPECT_EQ(tv->sizeThatFits({ 200, 0 }).height, tv->contentHeight());
}
