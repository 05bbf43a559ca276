/*
 * Tests the two controls for switching chat modes. The placeholder gets real touches through the
 * shared dispatcher, so it needs a key window, while the panel's handlers are called directly. In
 * both, a delegate records what was reported, which lets the tests tell a control that reports a
 * choice from one that acts on it.
 */
#include "Classes/chat/messages/TextViewPlaceholder.h"
#include "Classes/chat/messages/WuhenModeChangeView.h"

#include "tests/Classes/im/ImTestSupport.h"

#include "platform/ui/EventDispatcher.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Imitates a text input that gains focus on the first tap. The click handler returns whether it
// was focused before, so the first tap answers false and later ones true.
struct Input : TextViewPlaceholderDelegate {
    std::vector<std::string> calls;
    bool focused { false };
    void LeftSlidingTextViewPlaceholder(TextViewPlaceholder&) override { calls.push_back("left"); }
    void RightSlidingTextViewPlaceholder(TextViewPlaceholder&) override { calls.push_back("right"); }
    bool clickSlidingTextViewPlaceholder(TextViewPlaceholder&) override
    {
        calls.push_back("click");
        bool had = focused;
        focused = true;
        return had;
    }
};

struct ChatScreenReports : WuhenModeChangeViewDelegate {
    std::vector<std::string> calls;
    void WuhenSelectViewNormalModeClick(WuhenModeChangeView&) override { calls.push_back("normal"); }
    void WuhenSelectViewWuhenModeClick(WuhenModeChangeView&) override { calls.push_back("wuhen"); }
    void WuhenSelectViewTouched(WuhenModeChangeView&) override { calls.push_back("touched"); }
};

// Sends one down, one move and one up through the shared dispatcher, so whatever the window shows
// at those points receives them.
void drag(Point from, Point to)
{
    auto& events = EventDispatcher::shared();
    events.touchDown(from);
    events.touchMove(to);
    events.touchUp(to);
}

}

TEST(TextViewPlaceholder, SwipesReportModesAndTapsFocusThenOfferPaste)
{
    im::test::ManualClockScope time;
    MenuController::shared().setMenuVisible(false); // an edit menu left open would take the touches
    auto window = make<Window>(Rect { 0, 0, 320, 568 });
    window->makeKeyAndVisible();
    auto placeholder = make<TextViewPlaceholder>(Rect { 0, 500, 250, 30 });
    window->addSubview(placeholder);
    Input input;
    placeholder->setDelegate(&input);
    EXPECT_EQ(placeholder->placeHolderLabel()->text(), "无痕模式(滑动切换模式)");

    // Sideways travel decides: +20 is a right swipe, -20 a left one, and 10 is still a tap. The 5
    // and 10 points of vertical travel do not matter.
    drag({ 100, 515 }, { 120, 520 });
    drag({ 100, 515 }, { 80, 505 });
    drag({ 100, 515 }, { 110, 515 }); // exactly 10 points: a tap
    EXPECT_EQ(input.calls, (std::vector<std::string> { "right", "left", "click" }));
    // The tap before this answered false, so no menu came up; the next one finds the input focused
    // and opens it.
    EXPECT_FALSE(placeholder->menuShown());
    drag({ 100, 515 }, { 100, 515 });
    EXPECT_TRUE(placeholder->menuShown());
    EXPECT_EQ(TextViewPlaceholder::swipeDirection(-10), 0);
    // The menu controller is shared, so an open menu would reach into later tests.
    MenuController::shared().setMenuVisible(false);
    window->close();
}

TEST(WuhenModeChangeView, ReportsChoicesAndLeavesTheSelectionToTheScreen)
{
    WuhenModeChangeView panel({ 0, 0, 320, 400 });
    // Half of the panel's 320 points: the box is centred sideways.
    EXPECT_EQ(panel.wuhenView()->center().x, 160);
    panel.setCurrentMode(true);
    panel.normalModeClick(); // no delegate: nothing changes
    EXPECT_TRUE(panel.wuhenModeButton()->isSelected());
    EXPECT_TRUE(panel.wuhenIconImageView()->isHighlighted());

    ChatScreenReports screen;
    panel.setDelegate(&screen);
    panel.setCurrentMode(false);
    panel.wuhenModeClick();
    // The click was reported but the selection stays where setCurrentMode(false) put it; the
    // screen has to call setCurrentMode itself to change it.
    EXPECT_FALSE(panel.wuhenModeButton()->isSelected());
    panel.setCurrentMode(true);
    panel.normalModeClick();
    EXPECT_TRUE(panel.normalModeButton()->isSelected());
    panel.touchesBegan({});
    EXPECT_EQ(screen.calls, (std::vector<std::string> { "wuhen", "normal", "touched" }));
}
