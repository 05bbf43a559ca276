/*
 * Takes the shared status bar through one full cycle on a hand-driven clock: show, retarget to
 * another cluster, tap, slide away, show again. The bar is one shared instance and its openers are
 * static, so state set here outlives the test body. The closing steps therefore hide the bar, let
 * the slide finish and empty the openers.
 */
#include "Classes/chat/messages/CustomStatueBar.h"

#include "tests/Classes/im/ImTestSupport.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::platform::ui;

TEST(CustomStatueBar, ShowRetargetHideAndShowAgain)
{
    im::test::ManualClockScope time;
    auto& bar = CustomStatueBar::sharedInstance();
    EXPECT_EQ(bar.windowLevel(), WindowLevel::StatusBar + 1);
    bar.showClusterMessage("张三 (2)", "13800000002", 55);
    time.advance(0.6);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.frame(), CustomStatueBar::kStatusFrame);
    EXPECT_EQ(bar.defaultLabel()->text(), "张三 (2)");
    EXPECT_EQ(bar._messageType(), 4);

    bar.showClusterMessage("李四 (3)", "13800000003", 56);
    time.advance(0.6);
    EXPECT_EQ(bar.defaultLabel()->text(), "李四 (3)");
    EXPECT_EQ(bar._clusterId(), 56u);
    bar.showStatusMessage("王五 (1)", "13800000004"); // one-to-one: not announced
    EXPECT_EQ(bar._peerName(), "13800000003");

    std::vector<uint32_t> opened;
    // The lambda holds `opened` by reference, so the openers have to be reset before this local
    // goes out of scope.
    CustomStatueBar::openers().showClusterTalkView = [&](uint32_t id) { opened.push_back(id); return true; };
    bar.touchesEnded({});
    EXPECT_EQ(opened, (std::vector<uint32_t> { 56 }));
    // The hide slides up 20 points over 0.3 s, then hides.
    time.advance(0.25);
    EXPECT_FALSE(bar.isHidden());
    // 0.25 + 0.1 = 0.35 s since the tap, past the 0.3 s slide.
    time.advance(0.1);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(bar.frame().y(), -20);
    EXPECT_EQ(bar.defaultLabel()->text(), "");

    bar.showClusterMessage("张三 (1)", "13800000002", 55);
    EXPECT_EQ(bar.frame(), CustomStatueBar::kStatusFrame);
    EXPECT_FALSE(bar.isHidden());
    bar.hide();
    time.advance(0.5);
    CustomStatueBar::openers() = {};
}
