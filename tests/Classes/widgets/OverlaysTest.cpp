// The progress overlay's placement and timed hides, the blocking alerts,
// the toast, the hint strip, and a rendered picture of a styled bar, the
// overlay and an alert.
#include "Classes/widgets/AlertPanel.h"
#include "Classes/widgets/ModalAlert.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/WidgetHooks.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include "UiFixture.h"

#include <cstdlib>
#include <filesystem>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Shows overlays, alerts and hints, moves time on with advance, and checks what is visible just
// before and just after each deadline. The progress overlay is one shared instance, so the tests
// that show it also leave it hidden, or the next test would begin with it on screen. A blocking
// alert does not return until a button is tapped, so its tap has to be queued with tapLater before
// the call. The last test draws several of these together into one picture.
class OverlaysTest : public murrex::test::UiTest {
protected:
    // Taps a button of the newest alert once the nested run is spinning.
    static void tapLater(int index, std::string typed = {})
    {
        // The lambda runs after tapLater has returned, so it copies the index and the text instead
        // of referring to them.
        platform::runOnMain([index, typed] {
            auto alerts = AlertView::visibleAlerts();
            // Guards the call to back() below, which is undefined on an empty list.
            ASSERT_FALSE(alerts.empty());
            AlertView* alert = alerts.back();
            // The text goes in before the tap, because the tap ends the query. With nothing typed
            // the field is left as it is.
            if (!typed.empty()) {
                if (auto* own = alert->textFieldAtIndex(0))
                    own->setText(typed);
            }
            alert->tapButton(index);
        });
    }
};

}

TEST_F(OverlaysTest, HudIsOneSharedOverlayPlacedInTheView)
{
    auto& hud = QHProgressHUD::shareInstance();
    EXPECT_EQ(&hud, &QHProgressHUD::shareInstance());
    // No second overlay can be had this way; the shared one is the only one the tests use.
    EXPECT_FALSE(QHProgressHUD::allocate());
    // The box is 200 wide, so x 60 centres it on a screen of 320.
    EXPECT_EQ(hud.frame(), Rect(60, 0, 200, 100));

    auto screen = make<View>(Rect(0, 0, 320, 480));
    hud.showWating(*screen, "正在加载...");
    EXPECT_EQ(hud.superview(), screen.get());
    // The box is 100 high, and (480 - 100) / 2 puts its top at 190.
    EXPECT_DOUBLE_EQ(hud.frame().y(), 190);
    EXPECT_EQ(hud.mode(), HUDMode::Indeterminate);
    hud.showCenterWating(*screen, "正在加载...");
    // This variant places the box 10 points higher than the exact middle.
    EXPECT_DOUBLE_EQ(hud.frame().y(), 180);

    auto other = make<View>(Rect(0, 0, 320, 568));
    hud.showWating(*other, "保存中");
    EXPECT_EQ(hud.superview(), other.get());
    // Being one object, the overlay leaves its old view when it is shown in another.
    EXPECT_TRUE(screen->subviews().empty());
    hud.hide(false);
    advance(1);
}

TEST_F(OverlaysTest, ANoticeLongerThanTheBoxIsShownWholeAndCentred)
{
    auto& hud = QHProgressHUD::shareInstance();
    auto screen = make<View>(Rect(0, 0, 320, 568));
    // The first message is too long for the normal box and makes it grow; the second is short and
    // checks that the box is back in place and not left off centre.
    for (const std::string message : { "数据加载失败，请检查网络", "保存中" }) {
        hud.showAlertFailWithView(*screen, message);
        hud.layoutIfNeeded();
        const Label* shown = nullptr;
        // The label is found by its text among the direct subviews, so the test does not depend on
        // their order.
        for (const auto& sub : hud.subviews())
            if (auto* label = dynamic_cast<const Label*>(sub.get()); label && label->text() == message)
                shown = label;
        ASSERT_TRUE(shown) << message;
        // The frame has to reach the label's natural width; the half point allows for rounding.
        EXPECT_GE(shown->frame().width() + 0.5, shown->sizeThatFits({}).width) << message << ": cut short";
        EXPECT_GE(hud.frame().width(), QHProgressHUD::kWidth);
        EXPECT_LE(hud.frame().width(), 320);
        EXPECT_DOUBLE_EQ(hud.frame().midX(), 160) << message;
        hud.hide(false);
        // A placed notice hides itself after 2 s, so 3 s lets that time run out before the next
        // message uses the same overlay.
        advance(3);
    }
}

TEST_F(OverlaysTest, NoticesHideAfterTheirTimes)
{
    auto& hud = QHProgressHUD::shareInstance();
    auto screen = make<View>(Rect(0, 0, 320, 480));
    // A success notice stays 0.5 s and a failure notice 1.8 s, counted from the call that changes
    // the message.
    struct Case {
        bool success;
        double stays;
    } cases[] = { { true, 0.5 }, { false, 1.8 } };
    for (auto c : cases) {
        hud.showWating(*screen, "提交中");
        advance(0.6); // past the minimum show time
        if (c.success)
            hud.showSucceedWithMessage("成功");
        else
            hud.showFailWithMessage("失败");
        EXPECT_EQ(hud.mode(), HUDMode::CustomView);
        EXPECT_EQ(hud.labelText(), c.success ? "成功" : "失败");
        // Looks 0.05 s before the deadline and then 0.05 s after it. For a failure that is 1.75 s
        // and 1.85 s.
        advance(c.stays - 0.05);
        EXPECT_TRUE(hud.isShowing()) << c.stays;
        advance(0.1);
        EXPECT_FALSE(hud.isShowing()) << c.stays;
        advance(0.5); // the hide animation
        // The overlay has also left its view by now, so nothing invisible stays on top of the
        // screen.
        EXPECT_EQ(hud.superview(), nullptr);
    }

    // A notice while nothing waits changes the overlay but shows nothing.
    hud.showFailWithMessage("失败");
    EXPECT_FALSE(hud.isShowing());
    EXPECT_EQ(hud.superview(), nullptr);

    // A placed notice shows itself and goes 2 s later.
    hud.showAlertFailWithView(*screen, "网络连接失败");
    EXPECT_TRUE(hud.isShowing());
    EXPECT_DOUBLE_EQ(hud.frame().y(), 190);
    // The same check around 2 s: still there at 1.95 s, gone at 2.05 s.
    advance(1.95);
    EXPECT_TRUE(hud.isShowing());
    advance(0.1);
    EXPECT_FALSE(hud.isShowing());
    advance(0.5);
}

TEST_F(OverlaysTest, MinimumShowTimeHoldsAQuickHide)
{
    auto& hud = QHProgressHUD::shareInstance();
    auto screen = make<View>(Rect(0, 0, 320, 480));
    hud.showWating(*screen, "稍候");
    hud.showSucceedWithMessage("好了");
    // Shown at 0 and due at 0.1, the overlay is still up at 0.2 and gone at 0.55. The minimum
    // delays the hide but does not cancel it.
    hud.hideProgressWithInterVal(0.1); // asked to go after 0.1 s
    advance(0.2);
    EXPECT_TRUE(hud.isShowing()); // but it stays its 0.5 s
    advance(0.35);
    EXPECT_FALSE(hud.isShowing());
    advance(0.5);
}

TEST_F(OverlaysTest, BlockingAlertsReturnTheTappedButton)
{
    tapLater(1);
    EXPECT_EQ(ModalAlert::ask("选择", std::string("取消"), { "甲", "乙" }), 1u);
    tapLater(0);
    // For this yes-or-no question button 0 means true and button 1 means false.
    EXPECT_TRUE(ModalAlert::ask("继续吗?"));
    tapLater(1);
    EXPECT_FALSE(ModalAlert::ask("继续吗?"));
    tapLater(1);
    // Here the meaning is the other way round: button 1 is true and button 0 is false. Exchanging
    // ask and confirm would turn the answer over.
    EXPECT_TRUE(ModalAlert::confirm("删除?"));
    tapLater(0);
    EXPECT_FALSE(ModalAlert::confirm("删除?"));
    tapLater(0);
    ModalAlert::say("完成");
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(OverlaysTest, TextQueryAnswersOnlyWithTheSecondButton)
{
    tapLater(0, "13800138000");
    // Text typed before the first button is tapped is thrown away, and the caller gets no value.
    EXPECT_EQ(ModalAlert::askWithTextPrompt("推荐", "手机号"), std::nullopt);
    tapLater(1, "13800138000");
    EXPECT_EQ(ModalAlert::askWithTextPrompt("推荐", "手机号"), std::optional<std::string>("13800138000"));
    tapLater(1);
    // An empty field confirmed with the second button gives an empty string, which a caller has to
    // tell apart from the missing value of a cancelled query.
    EXPECT_EQ(ModalAlert::textQueryWith("推荐", "手机号", "取消", "好"), std::optional<std::string>(""));
}

TEST_F(OverlaysTest, TimersKeepRunningInsideTheNestedLoop)
{
    int fired = 0;
    // Due at once, but it can only fire while a run loop is turning. The test never calls advance,
    // so a count of 1 means that the loop inside say ran it.
    auto timer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(0), [&] { ++fired; });
    tapLater(0);
    ModalAlert::say("稍等");
    EXPECT_EQ(fired, 1);
}

TEST_F(OverlaysTest, ToastSitsAtItsFixedFrameAndGoesTwoSecondsAfterCreation)
{
    auto toast = make<AlertPanel>(Rect(0, 0, 10, 10));
    toast->SetAlertText("充值成功");
    // The frame passed to the constructor is not used. The fixed one leaves 30 points on either
    // side of a screen 320 wide.
    EXPECT_EQ(toast->frame(), Rect(30, 180, 260, 80));
    advance(1.5);
    auto screen = make<View>(Rect(0, 0, 320, 480));
    screen->addSubview(toast); // added later: still 2 s from creation
    // Now 1.9 s after creation, and only 0.4 s after the toast was added to the view. The next
    // step reaches 2.1 s and finds it gone.
    advance(0.4);
    EXPECT_EQ(toast->superview(), screen.get());
    advance(0.2);
    EXPECT_EQ(toast->superview(), nullptr);
}

TEST_F(OverlaysTest, HintStripFromTheFriendsListOpensTheNameCard)
{
    int opened = 0;
    widgetHooks().showNameCardView = [&] { ++opened; };
    auto screen = make<View>(Rect(0, 0, 320, 480));
    // Touching the strip removes it for both places, but the name card opens for the friends list
    // alone, hence one opening from two touches.
    for (const char* place : { HintPanel::kFriendsView, HintPanel::kCreateMsgView }) {
        auto hint = make<HintPanel>(Rect(0, 0, 320, 50));
        hint->SetHintText("上传头像让好友认出你", place);
        screen->addSubview(hint);
        hint->touchesEnded({});
        EXPECT_EQ(hint->superview(), nullptr);
    }
    EXPECT_EQ(opened, 1);
    // Releases the hook, which refers to the local counter.
    widgetHooks() = WidgetHooks {};
}

TEST_F(OverlaysTest, RendersAStyledBarTheOverlayAndAnAlert)
{
    TWAppUtils::installGlobalStyling();
    auto root = make<ViewController>();
    root->setTitle("设置");
    auto nav = make<NavigationController>(root);
    NavigationActionGenerate::setBackButtonForNavagationItem(root->navigationItem(), [] { });
    NavigationActionGenerate::setRightButtonForNavagationItem(root->navigationItem(), "保存", [] { });
    // The bar's background image is a resource; a plain blue stands in here.
    nav->navigationBar()->setBackgroundImage(Image::filled({ 320, 64 }, Color::rgb(0, 132, 207)));
    auto window = make<Window>(Rect(0, 0, 320, 568));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    TWAppUtils::setViewBackgroundColor(*root->view());

    QHProgressHUD::shareInstance().showWating(*root->view(), "正在保存...");
    auto alert = make<AlertView>("Murrex提示您", "网络连接失败", nullptr, "确定");
    alert->show();
    // Gives the overlay and the alert time to finish appearing, so the picture does not catch them
    // part way.
    advance(1);

    Image shot = Renderer::renderScreen();
    // The screen of 320 by 568 points is drawn at two pixels to the point, which gives 640 by
    // 1136.
    EXPECT_EQ(shot.pixelWidth(), 640);
    EXPECT_EQ(shot.pixelHeight(), 1136);
    // The environment variable chooses where the picture is written; without it the file goes to
    // the temporary directory.
    const char* out = std::getenv("MURREX_WIDGETS_SCREENSHOT");
    const std::filesystem::path file = out ? out : (std::filesystem::temp_directory_path() / "widgets-overlays.png");
    EXPECT_TRUE(shot.writePNG(file));

    // The alert and the shared overlay would otherwise remain for later tests, which read the list
    // of visible alerts and the overlay's state.
    alert->dismissWithClickedButtonIndex(0, false);
    QHProgressHUD::shareInstance().hide(false);
    advance(1);
}
