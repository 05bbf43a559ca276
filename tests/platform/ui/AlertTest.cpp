/*
 * Drives alerts, action sheets, progress boxes and the copy menu as a user would, then checks
 * which callbacks come, in what order, and what is still showing. Input reaches the widgets as
 * touches through the shared event dispatcher, as text sent to the first responder, or directly
 * through tapButton(). Delegate calls become strings in one log, so a single comparison covers
 * both their order and their arguments. Time moves only where a test calls advance(), while
 * blocking alerts turn the main run loop themselves and need their answers queued beforehand.
 */
#include "UiFixture.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

using namespace murrex::platform;
using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

// Both delegate interfaces write to the same log, so calls that are missing, extra or out of order
// all show in one comparison. The alerts and sheets get a plain pointer to the recorder, so each
// test declares it first and it is destroyed after them.
struct AlertRecorder : AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::string> log;
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override { log.push_back("click " + std::to_string(a.tag()) + ":" + std::to_string(i)); }
    void alertViewWillDismiss(AlertView&, int i) override { log.push_back("will " + std::to_string(i)); }
    void alertViewDidDismiss(AlertView&, int i) override { log.push_back("did " + std::to_string(i)); }
    void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override { log.push_back("sheet " + std::to_string(i)); }
};

void tap(View* v)
{
    // Converting to a null view gives the coordinates the dispatcher takes, so the tap has to find
    // the button by its place on screen, as a finger would.
    Point p = v->convertPoint(v->bounds().center(), nullptr);
    EventDispatcher::shared().touchDown(p);
    EventDispatcher::shared().touchUp(p);
}

}

TEST_F(UiTest, AlertButtonTapCallsClickThenDismiss)
{
    AlertRecorder r;
    auto alert = make<AlertView>("提示", "确定要删除吗？", &r, "取消", std::vector<std::string> { "删除" });
    // The tag comes back in the click entry, "click 7:1", which shows that the delegate was handed
    // this very alert.
    alert->setTag(7);
    alert->show();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    ASSERT_EQ(alert->numberOfButtons(), 2);
    tap(alert->buttonAtIndex(1));
    EXPECT_EQ(r.log, (std::vector<std::string> { "click 7:1", "will 1", "did 1" }));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(UiTest, ProgrammaticDismissSkipsTheClickAndWaitingAlertHasNoButtons)
{
    AlertRecorder r;
    auto waiting = make<AlertView>("请稍候", "", &r);
    EXPECT_EQ(waiting->numberOfButtons(), 0);
    waiting->show();
    EXPECT_TRUE(waiting->isVisible());
    // The alert has no button 0, yet the index passed here is reported as given to both dismiss
    // callbacks. No click entry appears, because nobody pressed anything.
    waiting->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(r.log, (std::vector<std::string> { "will 0", "did 0" }));
}

TEST_F(UiTest, TextInputAlertHandsBackTheField)
{
    auto alert = make<AlertView>("输入密码", "", nullptr, "取消", std::vector<std::string> { "确定" });
    alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    std::string typed;
    // The handler reads the field while the click is being reported, so the field and its text
    // must still exist at that moment. The alert is captured by reference, since a Ref stored in
    // its own handler would keep it alive for ever.
    alert->onClick = [&](int i) {
        if (i == 1)
            typed = alert->textFieldAtIndex(0)->text();
    };
    alert->show();
    ASSERT_NE(alert->textFieldAtIndex(0), nullptr);
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isSecureTextEntry());
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isFirstResponder());
    // The text goes to whichever responder has focus and not to the field by name, so this also
    // proves that showing the alert routed typing to it.
    Responder::firstResponder()->insertText("1234");
    alert->tapButton(1);
    EXPECT_EQ(typed, "1234");
}

TEST_F(UiTest, BlockingAlertRunsTheLoopUntilAnswered)
{
    std::vector<std::string> order;
    // runModal() returns only when the alert is answered, so whatever answers it must be posted
    // before the call and run from the loop that the call turns.
    auto alert = make<AlertView>("网络不可用", "是否重试？", nullptr, "取消", std::vector<std::string> { "重试" });
    // What a person does while the alert waits: a timer fires, then a tap.
    RunLoop::main().post([&] {
        order.push_back("inside");
        // Nested: another blocking alert answered from inside the first.
        auto inner = make<AlertView>("再次确认", "", nullptr, "好");
        // Posted before the inner runModal(), which would otherwise wait for a tap that nothing
        // could deliver.
        RunLoop::main().post([inner] { inner->tapButton(0); });
        order.push_back("inner " + std::to_string(inner->runModal()));
        // Posted only once the inner alert has returned, so the outer one is still waiting all
        // through the nested loop. Its index, 1, becomes the result of the outer runModal().
        RunLoop::main().post([alert] { alert->tapButton(1); });
    });
    int answer = alert->runModal();
    order.push_back("answer " + std::to_string(answer));
    EXPECT_EQ(order, (std::vector<std::string> { "inside", "inner 0", "answer 1" }));
}

TEST_F(UiTest, ActionSheetButtonsCanChangeWhileOpen)
{
    AlertRecorder r;
    auto sheet = make<ActionSheet>("", &r, "取消", "", std::vector<std::string> { "拍照", "从相册选择" });
    sheet->show();
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    // The cancel button comes after the other titles: those take indexes 0 and 1, so cancel is 2.
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    sheet->buttonAtIndex(0)->setTitle("相机不可用");
    sheet->buttonAtIndex(0)->setEnabled(false);
    // A disabled button ignores even a direct tapButton(): nothing is logged, and the sheet stays
    // open for the tap on its neighbour.
    sheet->tapButton(0);
    EXPECT_TRUE(r.log.empty());
    tap(sheet->buttonAtIndex(1));
    EXPECT_EQ(r.log, (std::vector<std::string> { "sheet 1" }));
    EXPECT_FALSE(sheet->isVisible());
}

// Content under a title of blank lines fills the room the lines make
// instead of standing below an empty band; under a real title it follows.
TEST_F(UiTest, ActionSheetContentFillsTheRoomOfABlankTitle)
{
    struct Case {
        const char* title;
        double contentHeight;
        bool inTitleRoom;
    };
    const Case cases[] = {
        { "\n\n\n\n\n\n\n\n", 192, true },
        { "\n\n\n\n\n\n\n\n\n\n\n", 300, true },
        { "\n\n\n\n\n\n\n\n\n\n", 200, true }, // more lines than the content needs
        { "选择礼物", 84, false },
    };
    for (const Case& c : cases) {
        auto sheet = make<ActionSheet>(c.title, nullptr, "取消", "", std::vector<std::string> { "确定" });
        // A wheel made as wide as the screen.
        sheet->setContentView(make<View>(Rect(0, 0, 320, c.contentHeight)));
        sheet->show();
        const Rect content = sheet->contentView()->frame();
        EXPECT_GE(content.minX(), 0) << c.title << ": the content stays within the sheet's sides";
        EXPECT_LE(content.maxX(), sheet->bounds().width()) << c.title;
        const Rect ok = sheet->buttonAtIndex(0)->frame();
        EXPECT_GE(ok.minY(), content.maxY()) << c.title << ": the buttons stay under the content";
        if (c.inTitleRoom) {
            EXPECT_EQ(content.minY(), 0) << "the content starts at the top of the sheet";
            // With the check above that the buttons are not over the content, this holds the gap
            // between 0 and 8.5 points.
            EXPECT_LE(ok.minY() - content.maxY(), 8.5) << "no empty band between the content and the buttons";
        } else {
            EXPECT_GT(content.minY(), 20) << "the title keeps its line above the content";
        }
        // A layout that started from the content's already moved frame would shift it again on
        // every pass.
        sheet->layoutSubviews();
        EXPECT_EQ(sheet->contentView()->frame(), content) << "laying out again keeps the place";
        // With one other title, index 1 is the cancel button. It closes this sheet before the next
        // case opens its own.
        sheet->tapButton(1);
    }
}

TEST_F(UiTest, HudKeepsItsMinimumShowTimeAndHidesAfterDelay)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    auto hud = ProgressHUD::showAddedTo(window.get(), false);
    hud->setLabelText("正在登录");
    hud->setMinShowTime(1.0);
    bool hidden = false;
    hud->onHidden = [&] { hidden = true; };
    // The request comes before any time has passed, so the box must stay findable until its full
    // minimum second is over.
    hud->hide(false);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(ProgressHUD::hudFor(window.get()), hud.get());
    advance(1.0);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(ProgressHUD::hudFor(window.get()), nullptr);

    auto toast = ProgressHUD::showAddedTo(window.get(), false);
    toast->setMode(HUDMode::Text);
    // The second argument is a delay. The checks fall 0.1 seconds on either side of it: still
    // showing at 1.9, gone at 2.1.
    toast->hide(false, 2.0);
    advance(1.9);
    EXPECT_TRUE(toast->isShowing());
    advance(0.2);
    EXPECT_FALSE(toast->isShowing());
}

// One overlay at a time: an alert or a sheet coming up takes the place of a
// progress box that was asked to go and only waits out its minimum time; a
// box nobody asked to go (a timed notice) stays.
TEST_F(UiTest, AnAlertOrSheetTakesThePlaceOfAHudThatWasAskedToGo)
{
    struct Case {
        const char* name;
        bool askedToGo;
        bool sheet;
    } cases[] = { { "alert over a box asked to go", true, false }, { "sheet over a box asked to go", true, true },
        { "alert over a box still working", false, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = make<Window>();
        window->makeKeyAndVisible();
        auto hud = ProgressHUD::showAddedTo(window.get(), false);
        hud->setMinShowTime(1.0);
        if (c.askedToGo)
            hud->hide(false);
        ASSERT_TRUE(hud->isShowing());
        // Declared outside the branches so that whichever one is opened stays alive for the checks
        // and can be closed below.
        Ref<AlertView> alert;
        Ref<ActionSheet> sheet;
        if (c.sheet) {
            sheet = make<ActionSheet>("分享", nullptr, "取消", "", std::vector<std::string> { "微信" });
            sheet->showInView(window.get());
        } else {
            alert = make<AlertView>("Murrex提示", "感谢您的反馈", nullptr, "确认");
            alert->show();
        }
        // No time has been advanced since the box appeared, so a box that is gone here did not
        // wait out its minimum second.
        EXPECT_EQ(hud->isShowing(), !c.askedToGo);
        EXPECT_EQ(ProgressHUD::hudFor(window.get()) != nullptr, !c.askedToGo);
        if (alert)
            alert->tapButton(0);
        if (sheet)
            sheet->tapButton(0);
        // In the last case the box was never asked to go. Asking now and letting the minimum pass
        // clears it before the next window is made.
        hud->hide(false);
        advance(1.0);
    }
}

TEST_F(UiTest, CopyMenuCopiesTheFieldToThePasteboard)
{
    auto window = make<Window>();
    window->makeKeyAndVisible();
    auto field = make<TextField>(Rect(10, 100, 200, 30));
    window->addSubview(field);
    field->setText("13800138000");
    ASSERT_TRUE(field->becomeFirstResponder());
    auto& menu = MenuController::shared();
    // The rectangle is in the field's own coordinates, so the field is passed along with it.
    menu.setTargetRect(field->bounds(), field.get());
    menu.setMenuVisible(true);
    ASSERT_TRUE(menu.isMenuVisible());
    std::vector<std::string> actions;
    for (auto& i : menu.visibleItems())
        actions.push_back(i.action);
    EXPECT_EQ(actions, (std::vector<std::string> { "cut", "copy", "selectAll" }));
    // The test selects nothing, yet copy takes the whole text.
    menu.perform("copy");
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(Pasteboard::general().string(), "13800138000");
    // Emptied first, so the number can only come back from the pasteboard.
    field->setText("");
    field->performAction("paste");
    EXPECT_EQ(field->text(), "13800138000");
}
