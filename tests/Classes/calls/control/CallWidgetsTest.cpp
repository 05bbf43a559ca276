// The call screens' widgets on their own: the button grid's cells by mode,
// the panel's deferred choice, the dial tips' click types, the video bar's
// slider and titles, the loudspeaker tap's half-second guard, the call
// screen's own controls and its header picture.
#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/calls/control/CallButtonsView.h"
#include "Classes/calls/control/DialTipsView.h"
#include "Classes/calls/control/VideoView.h"
#include "Classes/calls/dial/PhoneKeyboardView.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/widgets/WidgetHooks.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::calls;
using namespace murrex::platform::ui;

namespace {

// Gives each test its own data directory and a clock it moves by hand, so the half-second guards
// are crossed with time.advance instead of by waiting.
class CallWidgetsTest : public ::testing::Test {
protected:
    // gtest calls this before the test's body, so the data root is set before any widget is built
    // or any head is saved.
    void SetUp() override { platform::setDataRoot(data.path()); }
    murrex::test::TempDir data;
    im::test::ManualClockScope time;
};

// Writes one word per callback into a single list, so a test can check both which buttons reported
// and in what order.
struct Taps final : CallButtonsDelegate {
    std::vector<std::string> seen;
    void onVideoButtonClick(View&) override { seen.push_back("video"); }
    void onKeyboardButtonClick(View&) override { seen.push_back("keypad"); }
    void onSpeakerButtonClick(View&) override { seen.push_back("speaker"); }
    void onMuteButtonClick(View&) override { seen.push_back("mute"); }
    void onGiftButtonClick(View&) override { seen.push_back("gift"); }
    void onAddFriendButtonClick(View&) override { seen.push_back("addFriend"); }
};

}

TEST_F(CallWidgetsTest, GridCellsFollowTheMode)
{
    // The operator object is shared by the whole process, so the flag is put back to false rather
    // than taken as found. It has to happen before Show, since the badge is expected right after
    // it.
    MurrexNewIconOperate::sharedMurrexNewIconOperate().setDictValue(false, "speakViewVideo");
    auto grid = make<CallButtonsView>(Rect(0, 0, 320, 100));
    grid->Show();
    EXPECT_NE(grid->imageVideo()->viewWithTag(101), nullptr) << "the video feature's new badge";
    // One row per mode. The two lists together name all six images, so none can be left in the
    // wrong state unnoticed.
    struct Case {
        int mode;
        // The position in this list is the cell number: in CallModeP2POut the gift is cell 0 and
        // the video cell 1.
        std::vector<TouchedImageView*> cells;
        std::vector<TouchedImageView*> hidden;
    };
    const std::vector<Case> cases = {
        { CallModeDirect, { grid->imageVideo(), grid->imageKeypad(), grid->imageSpk(), grid->imageMic() }, { grid->imageGift(), grid->imageAddFriend() } },
        { CallModeP2POut, { grid->imageGift(), grid->imageVideo(), grid->imageSpk(), grid->imageMic() }, { grid->imageKeypad(), grid->imageAddFriend() } },
        { CallModeTrueHeart, { grid->imageAddFriend(), grid->imageVideo(), grid->imageGift(), grid->imageSpk() }, { grid->imageKeypad(), grid->imageMic() } },
        { CallModeAuto, { grid->imageVideo(), grid->imageKeypad(), grid->imageSpk(), grid->imageMic() }, { grid->imageGift(), grid->imageAddFriend() } },
    };
    // One grid goes through all the modes, so each change must also undo the one before: the
    // keypad is shown, hidden twice, then shown again.
    for (const Case& c : cases) {
        grid->setCallMode(c.mode);
        for (size_t i = 0; i < c.cells.size(); ++i) {
            EXPECT_FALSE(c.cells[i]->isHidden()) << c.mode << " cell " << i;
            // Being visible is not enough, as an image moves between modes: the video's is in cell
            // 0 for CallModeDirect and in cell 1 for CallModeP2POut.
            EXPECT_EQ(c.cells[i]->frame(), grid->cell(int(i))) << c.mode << " cell " << i;
        }
        for (auto* view : c.hidden)
            EXPECT_TRUE(view->isHidden()) << c.mode;
    }
    // A tap reaches the delegate; the video tap clears the new badge for
    // grids built later.
    Taps taps;
    // The loop ends in CallModeAuto, where the speaker and the video are both visible cells.
    grid->setDelegate(&taps);
    grid->onTouchedImageViewTouched(*grid->imageSpk());
    grid->onTouchedImageViewTouched(*grid->imageVideo());
    EXPECT_EQ(taps.seen, (std::vector<std::string> { "speaker", "video" }));
    EXPECT_TRUE(MurrexNewIconOperate::sharedMurrexNewIconOperate().getDictValueForKey("speakViewVideo"));
    // A new grid is needed because the flag decides the badge when a grid is shown; the same tag
    // 101 that was found above must now be missing.
    auto later = make<CallButtonsView>(Rect(0, 0, 320, 100));
    later->Show();
    EXPECT_EQ(later->imageVideo()->viewWithTag(101), nullptr);
}

TEST_F(CallWidgetsTest, PanelRunsTheLastChoiceAfterTheScreenHasGone)
{
    // The number given here is the one openConversation must receive later.
    auto panel = make<CallButtonsSelectView>(Rect(0, 50, 320, 47), "13800000002");
    int closes = 0, recharges = 0;
    std::vector<std::string> conversations;
    panel->fireCloseTimer = [&] { ++closes; };
    panel->openRecharge = [&] { ++recharges; };
    panel->openConversation = [&](const std::string& number) { conversations.push_back(number); };
    // Two taps before the screen goes: the second choice replaces the first. Both ask for the
    // close, so closes reaches 2, but only the conversation opens and recharges stays 0.
    panel->btnZorbet()->sendActions(ControlEvent::TouchUpInside);
    panel->btnSMS()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(closes, 2) << "each tap asks the call screen to close now";
    EXPECT_TRUE(conversations.empty()) << "nothing opens before the screen has gone";
    // Plays the call screen's part: this call, not the tap, runs the stored choice.
    panel->autoCallViewControllerDismissed();
    EXPECT_EQ(recharges, 0);
    EXPECT_EQ(conversations, (std::vector<std::string> { "13800000002" }));

    // Without a tap nothing opens; the TrueHeart variant acts at once.
    auto quiet = make<CallButtonsSelectView>(Rect(0, 50, 320, 47), "13800000002");
    quiet->openConversation = [&](const std::string& number) { conversations.push_back(number); };
    quiet->autoCallViewControllerDismissed();
    // Still the one entry left by the first panel, as this one had no choice stored.
    EXPECT_EQ(conversations.size(), 1u);
    int reports = 0;
    // The same button now reports through onJuBao during the tap itself, without waiting for the
    // dismissal.
    quiet->setTrueHeart(true);
    quiet->onJuBao = [&] { ++reports; };
    quiet->fireCloseTimer = [&] { ++closes; };
    quiet->btnZorbet()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(reports, 1);
    // The quiet panel's close hook adds to the same counter, so an unchanged 2 proves that the
    // report did not ask the screen to close.
    EXPECT_EQ(closes, 2);
}

// The two panel buttons meet at the middle; in each the icon and its
// title sit centred, whole, whatever the title.
TEST_F(CallWidgetsTest, PanelButtonsMeetAndCentreTheirIconAndTitle)
{
    auto panel = make<CallButtonsSelectView>(Rect(0, 50, 320, 47), "13800000002");
    // The two buttons fill the 320 points evenly: 19 + 141 = 160, where the second begins, and 160
    // + 141 = 301 leaves 19 on the right as well.
    EXPECT_EQ(panel->btnZorbet()->frame(), Rect(19, 0, 141, 47));
    EXPECT_EQ(panel->btnSMS()->frame(), Rect(160, 0, 141, 47));
    // Works from the icon's and label's frames inside the button, so the same check serves either
    // button and any title.
    auto expectCentred = [](CallButton& button, const std::string& title) {
        SCOPED_TRACE(title);
        EXPECT_EQ(button.iconTitle()->text(), title);
        Rect icon = button.iconImageView()->frame();
        Rect label = button.iconTitle()->frame();
        // A width of 1000 is far more than these titles need, so the result is the text's own
        // width and not one limited by the label.
        double textWidth = button.iconTitle()->sizeThatFits(Size(1000, label.height())).width;
        EXPECT_GE(label.width(), textWidth) << "the title is not cut";
        EXPECT_GT(label.x(), icon.maxX());
        // The space left of the icon is compared with the space right of the label; one point of
        // difference is allowed for rounding.
        EXPECT_NEAR(icon.x(), button.bounds().width() - label.maxX(), 1.0) << "as much room left as right";
    };
    expectCentred(*panel->btnZorbet(), "充Zorbit");
    expectCentred(*panel->btnSMS(), "发消息");
    // The icons keep the sizes and heights they are drawn at.
    EXPECT_EQ(panel->btnZorbet()->iconImageView()->frame().size, Size(18, 18));
    // Only size and height are fixed numbers. The icon's x depends on how wide the title is, and
    // expectCentred covers that.
    EXPECT_EQ(panel->btnZorbet()->iconImageView()->frame().y(), 17);
    EXPECT_EQ(panel->btnSMS()->iconImageView()->frame().size, Size(26, 21));

    panel->btnZorbet()->iconTitle()->setText("举报对方");
    // The label's text was changed directly, so the content is laid out again for the new width
    // before it is measured.
    panel->btnZorbet()->centreContent();
    expectCentred(*panel->btnZorbet(), "举报对方");
}

TEST_F(CallWidgetsTest, DialTipsReportTheirClickTypes)
{
    platform::ObserverScope scope;
    int broughtToFront = 0;
    // The count is read straight after each tap with no run loop drain, so the notification has to
    // be delivered during the tap.
    scope.observe("bringTabToFront", [&](const platform::Notification&) { ++broughtToFront; });
    auto tips = make<DialTipsView>(Rect(10, 0, 300, 148));
    // onClick is still empty here, so the tap must cope with having nobody to call.
    tips->friendButton()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(broughtToFront, 1) << "posted even without a delegate";
    std::vector<std::string> clicks;
    tips->onClick = [&](const std::string& type) { clicks.push_back(type); };
    tips->friendButton()->sendActions(ControlEvent::TouchUpInside);
    // A touch ending on the tips themselves, outside the button, reports "hideKeyBoard".
    tips->touchesEnded({});
    tips->dialPurchaseZorbit();
    EXPECT_EQ(clicks, (std::vector<std::string> { "myFriend", "hideKeyBoard", "purchaseZorbit" }));
    // Three clicks were reported since the first count but only one more notification came, so
    // only the friend button posts it.
    EXPECT_EQ(broughtToFront, 2);
}

TEST_F(CallWidgetsTest, VideoBarSliderClosesBelowHalfAndTitlesByMode)
{
    // Counts closing the video and hanging up apart, because the same image does one or the other
    // depending on the mode.
    struct Bar final : VideoBottomBarDelegate {
        int closes = 0, hangups = 0;
        void onBottomBarCloseVideo(VideoBottomBar&) override { ++closes; }
        void onBottomBarHungup(VideoBottomBar&) override { ++hangups; }
    } delegate;
    auto bar = make<VideoBottomBar>();
    bar->setDelegate(&delegate);
    bar->setCallMode(CallModeP2POut);
    EXPECT_EQ(bar->labelModeTitle()->text(), "结束");
    // The touch-down arms the slider and a release uses that up, so each release that should count
    // needs its own touch-down first.
    bar->slider()->sendActions(ControlEvent::TouchDown);
    // 0.7 is above half, so the video stays open and the slider returns to 1.0.
    bar->sliderReleased(0.7);
    EXPECT_EQ(bar->slider()->value(), 1.0) << "springs back";
    EXPECT_EQ(delegate.closes, 0);
    bar->slider()->sendActions(ControlEvent::TouchDown);
    // 0.3 is below half, so this release closes the video.
    bar->sliderReleased(0.3);
    EXPECT_EQ(delegate.closes, 1);
    // 0.1 would close too, but the previous release has already used up the touch-down.
    bar->sliderReleased(0.1);
    EXPECT_EQ(delegate.closes, 1) << "a release without a touch-down does nothing";
    bar->onTouchedImageViewTouched(*bar->imageHungup());
    // The image's tap is reported through the main run loop, so the queue is drained before the
    // count is read.
    platform::RunLoop::main().drain();
    EXPECT_EQ(delegate.hangups, 1);
    bar->setCallMode(CallModeTrueHeart);
    EXPECT_EQ(bar->labelModeTitle()->text(), "关闭视频");
    // The same image as before, but closes goes from 1 to 2 this time: one from the slider and one
    // from here.
    bar->onTouchedImageViewTouched(*bar->imageHungup());
    platform::RunLoop::main().drain();
    EXPECT_EQ(delegate.closes, 2) << "in TrueHeart the image closes the video only";
}

TEST_F(CallWidgetsTest, LoudspeakerTapsWithinHalfASecondCountOnce)
{
    auto screen = make<AutoCallViewController>();
    // Asking for the view loads the screen, and the guard's first half second runs from that
    // moment.
    screen->view();
    // The loudspeaker state is global and may be left over from another test, so it is set before
    // the first tap toggles it.
    core::setSpeakerOn(false);
    time.advance(0.6); // taps in the first half second after loading are ignored
    screen->onSpeakerButtonClick(*screen->callButtonsView());
    EXPECT_TRUE(core::isSpeakerOn());
    time.advance(0.3);
    screen->onSpeakerButtonClick(*screen->callButtonsView());
    EXPECT_TRUE(core::isSpeakerOn()) << "0.3 s later: ignored";
    // Measured from loading, the taps fall at 0.6, 0.9 and 1.4 s. The last comes 0.8 s after the
    // one that counted, so it switches the loudspeaker off.
    time.advance(0.5);
    screen->onSpeakerButtonClick(*screen->callButtonsView());
    EXPECT_FALSE(core::isSpeakerOn());
    // The grid's image has to follow the sound state, not just the number of taps.
    EXPECT_FALSE(screen->callButtonsView()->imageSpk()->isHighlighted());
}

TEST_F(CallWidgetsTest, ScreenControlsKeepTheirStateInTheirTags)
{
    auto screen = make<AutoCallViewController>();
    screen->view();
    core::setMicrophoneOn(true);
    core::setSpeakerOn(false);
    Button& mute = *screen->muteButton();
    Button& keypad = *screen->keyboardButton();
    // The tags carry the state: 102 is microphone on and 103 muted, 100 is keypad closed and 101
    // open. The steps below start from 102 and 100, so the test stops here if they differ.
    ASSERT_EQ(mute.tag(), 102);
    ASSERT_EQ(keypad.tag(), 100);
    // The three stand over the button grid, shown while it shows.
    for (Button* control : { &mute, &keypad, screen->handsfreeButton() }) {
        EXPECT_FALSE(control->isHidden());
        EXPECT_EQ(control->superview(), screen->callButtonsView());
    }
    // An opacity of 0.6 is the resting label and 1.0 the lit one; the checks below use the same
    // pair for all three controls.
    EXPECT_DOUBLE_EQ(screen->muteLabel()->textColor().a, 0.6);

    // Muted means the microphone is off, so tag 103 goes together with isMicrophoneOn being false.
    mute.sendActions(unsigned(ControlEvent::TouchUpInside));
    EXPECT_FALSE(core::isMicrophoneOn());
    EXPECT_EQ(mute.tag(), 103);
    EXPECT_EQ(mute.image().name(), "autoCallMuteLight.png");
    EXPECT_DOUBLE_EQ(screen->muteLabel()->textColor().a, 1.0);
    mute.sendActions(unsigned(ControlEvent::TouchUpInside));
    EXPECT_TRUE(core::isMicrophoneOn());
    EXPECT_EQ(mute.tag(), 102);
    EXPECT_DOUBLE_EQ(screen->muteLabel()->textColor().a, 0.6);

    // The button's tag and the keypad's visibility must change in the same tap, as either alone
    // would leave the next tap going the wrong way.
    keypad.sendActions(unsigned(ControlEvent::TouchUpInside));
    EXPECT_EQ(keypad.tag(), 101);
    EXPECT_FALSE(screen->phoneKey()->isHidden());
    keypad.sendActions(unsigned(ControlEvent::TouchUpInside));
    EXPECT_EQ(keypad.tag(), 100);
    EXPECT_TRUE(screen->phoneKey()->isHidden());

    // Hands-free: the first half second after loading and a second tap
    // within half a second are both ignored; the touch-down lights the label.
    Button& handsfree = *screen->handsfreeButton();
    // The clock has not moved since the view was loaded, so this press falls inside the first half
    // second. The label still lights on touch-down, but the ignored tap must bring it back to 0.6
    // because the loudspeaker stayed off.
    handsfree.sendActions(unsigned(ControlEvent::TouchDown));
    EXPECT_DOUBLE_EQ(screen->handsfreeLabel()->textColor().a, 1.0);
    handsfree.sendActions(unsigned(ControlEvent::TouchUpInside));
    EXPECT_FALSE(core::isSpeakerOn());
    EXPECT_DOUBLE_EQ(screen->handsfreeLabel()->textColor().a, 0.6);
    // Past the loading guard: the tap at 0.6 s counts, the one at 0.9 s is ignored, and the one at
    // 1.4 s switches the loudspeaker off again.
    time.advance(0.6);
    handsfree.sendActions(unsigned(ControlEvent::TouchUpInside));
    EXPECT_TRUE(core::isSpeakerOn());
    EXPECT_EQ(handsfree.image().name(), "autoCallHandsfreeLight.png");
    time.advance(0.3);
    handsfree.sendActions(unsigned(ControlEvent::TouchUpInside));
    EXPECT_TRUE(core::isSpeakerOn());
    time.advance(0.5);
    handsfree.sendActions(unsigned(ControlEvent::TouchUpInside));
    EXPECT_FALSE(core::isSpeakerOn());
    // The microphone state outlives the screen, so it is left on for the tests that follow; the
    // loudspeaker is already off.
    core::setMicrophoneOn(true);
}

// A row control's label lights while a finger presses the control, and
// only then: a finger that slides off lets it go back to what the switch
// shows, sliding back on lights it again, and a press that ends off the
// control or is cancelled leaves the label as the switch shows, the switch
// untouched.
TEST_F(CallWidgetsTest, RowLabelLightsOnlyWhileItsControlIsPressed)
{
    auto screen = make<AutoCallViewController>();
    // These touches go through the dispatcher, which needs the screen to stand in a visible window
    // to find the control under a point. Calling sendActions would skip the finger's path that is
    // tested here.
    auto window = make<Window>();
    window->addSubview(screen->view()->ref());
    window->makeKeyAndVisible();
    core::setMicrophoneOn(true);
    core::setSpeakerOn(false);
    time.advance(0.6); // past the hands-free guard of the screen's first half second
    auto& touches = EventDispatcher::shared();
    // A point clear of all three controls, used both for sliding off and for lifting the finger.
    const Point away(screen->view()->bounds().midX(), 120);
    struct Control {
        const char* name;
        Button* button;
        Label* label;
    };
    const Control controls[] = { { "mute", screen->muteButton(), screen->muteLabel() },
        { "hands-free", screen->handsfreeButton(), screen->handsfreeLabel() },
        { "keypad", screen->keyboardButton(), screen->keyboardLabel() } };
    // The two ways a press can end without being a tap; each is tried on every control, which
    // makes six rounds.
    struct Ending {
        const char* name;
        std::function<void()> finish;
    };
    const Ending endings[] = {
        { "lifted off the control", [&] { touches.touchUp(away); } },
        { "cancelled", [&] { touches.touchCancel(); } },
    };
    for (const Control& c : controls) {
        ASSERT_FALSE(c.button->isHidden()) << c.name;
        // The button's frame is in its superview's coordinates, while the dispatcher takes window
        // points; a null target converts to the window.
        const Point on = c.button->superview()->convertPoint(c.button->frame().center(), nullptr);
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(c.name) + ", " + ending.name);
            // Each round starts from a resting label, so a label left lit by the round before
            // stops the test here.
            ASSERT_DOUBLE_EQ(c.label->textColor().a, 0.6);
            // touchDown returns the view that was hit. This must be the button itself, or a view
            // lying over it would be taking the touches.
            ASSERT_EQ(touches.touchDown(on), c.button);
            EXPECT_DOUBLE_EQ(c.label->textColor().a, 1.0) << "pressed";
            touches.touchMove(away);
            EXPECT_DOUBLE_EQ(c.label->textColor().a, 0.6) << "the finger slid off";
            touches.touchMove(on);
            EXPECT_DOUBLE_EQ(c.label->textColor().a, 1.0) << "and back on";
            // The finger is off the control again before either ending, so neither can count as a
            // tap.
            touches.touchMove(away);
            ending.finish();
            EXPECT_DOUBLE_EQ(c.label->textColor().a, 0.6);
            // All three switches are checked whichever control was pressed, so a press that
            // reaches a neighbour is noticed too.
            EXPECT_TRUE(core::isMicrophoneOn());
            EXPECT_FALSE(core::isSpeakerOn());
            EXPECT_TRUE(screen->phoneKey()->isHidden());
        }
    }
    // The window was made key above, so it is closed to keep it from taking part in later tests.
    window->close();
}

// The row over the grid and the grid itself switch one microphone, one
// loudspeaker and one keypad: whichever was tapped, both show the state
// the call is in, and the loudspeaker the sound's start sets up is the one
// last chosen.
TEST_F(CallWidgetsTest, RowAndGridShowOneMicrophoneLoudspeakerAndKeypad)
{
    auto screen = make<AutoCallViewController>();
    screen->view();
    core::setMicrophoneOn(true);
    core::setSpeakerOn(false);
    CallButtonsView& grid = *screen->callButtonsView();
    Button& rowMute = *screen->muteButton();
    Button& rowSpeaker = *screen->handsfreeButton();
    Button& rowKeypad = *screen->keyboardButton();
    // Returns the tap as a function to be run later by the step loop. It sends the touch-down
    // first, as a finger would, so the label lit by the press must also settle on the switch's
    // state.
    const auto tapRow = [](Button& b) {
        return [&b] {
            b.sendActions(unsigned(ControlEvent::TouchDown));
            b.sendActions(unsigned(ControlEvent::TouchUpInside));
        };
    };
    // The image pointer is copied into the function, since the parameter is gone by the time the
    // step runs.
    const auto tapGrid = [&grid](TouchedImageView* cell) { return [&grid, cell] { grid.onTouchedImageViewTouched(*cell); }; };
    // The three flags are the full state expected after the step, so a step on one switch also
    // proves that the other two did not move.
    struct Step {
        const char* name;
        double after; // seconds since the step before
        std::function<void()> act;
        bool muted, loud, open;
    };
    // The steps build on each other and cannot be reordered. The loudspeaker taps fall at 0.6,
    // 1.2, 1.5, 1.8 and 2.0 s: those at 1.5 and 2.0 are ignored. The row and the grid share one
    // guard, as the row's tap at 1.5 is refused because of the grid's at 1.2.
    const Step steps[] = {
        { "row mute", 0, tapRow(rowMute), true, false, false },
        { "grid mute", 0, tapGrid(grid.imageMic()), false, false, false },
        { "grid mute again", 0, tapGrid(grid.imageMic()), true, false, false },
        { "row mute again", 0, tapRow(rowMute), false, false, false },
        { "row hands-free", 0.6, tapRow(rowSpeaker), false, true, false },
        { "the sound starts", 0, [] {
             // The loudspeaker was switched on just before, and the sound's start must not turn it
             // off. Draining the run loop lets any work queued by the notification finish before
             // the checks.
             platform::NotificationCenter::defaultCenter().post("nfSoundStart");
             platform::RunLoop::main().drain();
         }, false, true, false },
        { "grid speaker", 0.6, tapGrid(grid.imageSpk()), false, false, false },
        { "row hands-free within half a second", 0.3, tapRow(rowSpeaker), false, false, false },
        { "row hands-free after it", 0.3, tapRow(rowSpeaker), false, true, false },
        { "grid speaker within half a second", 0.2, tapGrid(grid.imageSpk()), false, true, false },
        { "the sound starts again", 0, [] {
             // The grid's tap just before was ignored, so it does not count as a choice and the
             // loudspeaker stays on.
             platform::NotificationCenter::defaultCenter().post("nfSoundStart");
             platform::RunLoop::main().drain();
         }, false, true, false },
        { "grid keypad", 0, tapGrid(grid.imageKeypad()), false, true, true },
        { "row keypad", 0, tapRow(rowKeypad), false, true, false },
        { "row keypad again", 0, tapRow(rowKeypad), false, true, true },
        { "grid keypad again", 0, tapGrid(grid.imageKeypad()), false, true, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The clock moves before the tap, so the guard sees the time given in this row.
        time.advance(step.after);
        step.act();
        EXPECT_EQ(!core::isMicrophoneOn(), step.muted);
        EXPECT_EQ(rowMute.tag(), step.muted ? 103 : 102);
        EXPECT_EQ(rowMute.image().name(), step.muted ? "autoCallMuteLight.png" : "autoCallMuteNormal.png");
        EXPECT_DOUBLE_EQ(screen->muteLabel()->textColor().a, step.muted ? 1.0 : 0.6);
        EXPECT_EQ(grid.imageMic()->isHighlighted(), step.muted);

        EXPECT_EQ(core::isSpeakerOn(), step.loud);
        // The screen keeps its own idea of the loudspeaker next to the core's, and the two must
        // not drift apart.
        EXPECT_EQ(screen->speakerOn(), step.loud);
        EXPECT_EQ(rowSpeaker.image().name(), step.loud ? "autoCallHandsfreeLight.png" : "autoCallHandsfreeNormal.png");
        EXPECT_DOUBLE_EQ(screen->handsfreeLabel()->textColor().a, step.loud ? 1.0 : 0.6);
        EXPECT_EQ(grid.imageSpk()->isHighlighted(), step.loud);

        // Open, the keypad stands where the picture and the mode were.
        EXPECT_EQ(!screen->phoneKey()->isHidden(), step.open);
        // The row's button and the grid's image each carry the keypad's state in their tag. Both
        // are checked, because a tap on one has to update the other for its next tap to go the
        // right way.
        EXPECT_EQ(rowKeypad.tag(), step.open ? 101 : 100);
        EXPECT_EQ(grid.imageKeypad()->tag(), step.open ? 101 : 100);
        EXPECT_EQ(rowKeypad.image().name(), step.open ? "autoCallKeyboardLight.png" : "autoCallKeyboardNormal.png");
        EXPECT_DOUBLE_EQ(screen->keyboardLabel()->textColor().a, step.open ? 1.0 : 0.6);
        EXPECT_EQ(grid.imageKeypad()->isHighlighted(), step.open);
        EXPECT_EQ(screen->contactImage()->isHidden(), step.open);
        EXPECT_EQ(screen->modeLabel()->isHidden(), step.open);
    }
    // Both states are global, so they are put back for the tests that follow.
    core::setMicrophoneOn(true);
    core::setSpeakerOn(false);
}

// With the keypad open the call's status line stands clear of the keypad,
// the typed keys, the signal and the row of controls, on the screen; closed,
// it is back under the mode.
TEST_F(CallWidgetsTest, OpenKeypadLeavesTheStatusLineClearOfEverything)
{
    auto screen = make<AutoCallViewController>();
    View& root = *screen->view();
    // The views compared have different parents, so each frame is converted to the root's
    // coordinates; raw frames would not be comparable.
    auto onScreen = [&](View& v) { return v.superview()->convertRect(v.frame(), &root); };
    // Taken before the keypad is first opened, as the place the status line must return to.
    const Rect closed = onScreen(*screen->statusButton());
    // The keypad is opened once from the grid and once from the row but closed from the row each
    // time, so the first round also mixes the two.
    for (bool fromGrid : { true, false }) {
        SCOPED_TRACE(fromGrid ? "opened from the grid" : "opened from the row");
        if (fromGrid)
            screen->callButtonsView()->onTouchedImageViewTouched(*screen->callButtonsView()->imageKeypad());
        else
            screen->keyboardButton()->sendActions(unsigned(ControlEvent::TouchUpInside));
        ASSERT_FALSE(screen->phoneKey()->isHidden());
        const Rect status = onScreen(*screen->statusButton());
        // The top 20 points belong to the status bar, so the line may start at 20 at the earliest
        // and must end within the root's height.
        EXPECT_TRUE(status.minY() >= 20 && status.maxY() <= root.bounds().height()) << "under the status bar: " << status.y();
        for (View* other : std::initializer_list<View*> { screen->phoneKey(), screen->nameLabel(), screen->statusImage(), screen->muteButton(),
                 screen->handsfreeButton(), screen->keyboardButton() })
            EXPECT_FALSE(status.intersects(onScreen(*other))) << other->className() << " at y " << onScreen(*other).y() << ", status at y " << status.y();
        screen->keyboardButton()->sendActions(unsigned(ControlEvent::TouchUpInside));
        // The match is exact, so a layout that shifted a little with every opening would fail here
        // or in the second round.
        EXPECT_EQ(onScreen(*screen->statusButton()), closed);
    }
}

// A free call's grid has no keypad (its keys would send no tones): the row
// offers none either, and its two controls stand in the outer thirds,
// leaving the middle to what the call's games put there. In every mode the
// row reads as the grid under it does: hands-free on the side of the grid's
// speaker, mute on the side of its microphone.
TEST_F(CallWidgetsTest, RowReadsAsTheGridAndFreeCallsLeaveTheMiddleFree)
{
    // The environment is shared by all call screens; it is emptied so that a hook set elsewhere
    // cannot affect this one.
    callScreenEnvironment() = {};
    auto screen = make<AutoCallViewController>();
    screen->view();
    CallButtonsView& grid = *screen->callButtonsView();
    // The row's controls are children of the grid, so their frames can be measured directly
    // against its width.
    const double w = grid.bounds().width();
    struct Case {
        int mode;
        bool keypad;
    };
    // One screen goes through all four modes, with and without keypad in turn, so each layout has
    // to undo the previous one completely.
    for (const Case c : { Case { CallModeP2POut, false }, Case { CallModeDirect, true }, Case { CallModeP2PIn, false }, Case { CallModeAuto, true } }) {
        SCOPED_TRACE(c.mode);
        screen->setCallMode(c.mode);
        // The new mode is applied to the controls by this call, so it comes before any frame is
        // read.
        screen->UpdateModeUI();
        EXPECT_EQ(grid.imageKeypad()->isHidden(), !c.keypad);
        EXPECT_EQ(screen->keyboardButton()->isHidden(), !c.keypad);
        const Rect mute = screen->muteButton()->frame(), speaker = screen->handsfreeButton()->frame();
        // Compares only which of the two is further left, once in the row and once in the grid, as
        // their exact positions need not match.
        EXPECT_EQ(speaker.midX() < mute.midX(), grid.imageSpk()->frame().midX() < grid.imageMic()->frame().midX());
        for (const Rect& control : { mute, speaker })
            EXPECT_TRUE(control.minX() >= 0 && control.maxX() <= w) << control.x();
        if (c.keypad) {
            // Three controls stand at the centres of three equal thirds: for a width of 320 that
            // is about 53, 160 and 267.
            EXPECT_NEAR(speaker.midX(), w / 6, 1);
            EXPECT_NEAR(mute.midX(), w / 2, 1);
            EXPECT_NEAR(screen->keyboardButton()->frame().midX(), w * 5 / 6, 1);
        } else {
            // Taking the smaller and the larger edge leaves open which control is on the left. For
            // a width of 320, one must end by about 107 and the other begin no earlier than about
            // 213.
            EXPECT_LE(std::min(mute.maxX(), speaker.maxX()), w / 3);
            EXPECT_GE(std::max(mute.minX(), speaker.minX()), w * 2 / 3);
        }
    }
}

// One tap on the header picture opens one view: a picture shown (the
// friend's own head, an address-book photo) goes to the Adventure
// companion's in-place enlargement; the default head ("BtnNoImage", also a
// friend whose head is not on the device yet) opens the head viewer, which
// fetches the head; a TrueHeart call opens neither.
TEST_F(CallWidgetsTest, HeaderShowsTheFriendsHeadOrTheContactPhotoAndOpensOneView)
{
    // Four kinds of number: a friend whose head is saved, a friend without a saved head, a
    // stranger with an address-book photo, and one known to neither.
    const std::string friendNumber = "13800000002", bareFriend = "13800000003", contactNumber = "13912345678", unknown = "13700000000";
    // Both friends get a head address, so what tells them apart is only the file saved below.
    auto record = [](const std::string& number) {
        FriendInfo info {};
        setFixedText(info.username, number);
        setFixedText(info.faceUrl, "http://127.0.0.1/head/s/" + number + ".png");
        return info;
    };
    const FriendInfo withHead = record(friendNumber), withoutHead = record(bareFriend);
    auto& env = callScreenEnvironment();
    env = {};
    // The lookup refers to this test's local variables while the environment outlives them, which
    // is why it is emptied at the end.
    env.findFriend = [&](const std::string& number) -> std::optional<FriendInfo> {
        if (number == friendNumber)
            return withHead;
        if (number == bareFriend)
            return withoutHead;
        return std::nullopt;
    };
    // Makes a plain 8 by 8 picture as PNG bytes; if encoding fails the result is an empty string.
    auto png = [](Color color) {
        return Image::drawn({ 8, 8 }, [&](GraphicsContext& g) { g.fillRect(Rect(0, 0, 8, 8), color); }).pngData().value_or("");
    };
    const std::string head = png(Color::rgb(20, 120, 200)), photo = png(Color::rgb(200, 20, 20));
    // Only the first friend's head is written, and before any screen is built, so the screens find
    // it when they choose a picture.
    saveHeadImageFile(withHead, head.data(), int32_t(head.size()), false, platform::UserHandle::current());
    setContactPhotoLookup([&](std::string_view number) -> std::optional<std::string> {
        return number == contactNumber ? std::optional<std::string>(photo) : std::nullopt;
    });
    // Like the real viewer, it opens only for a number the roster holds.
    std::vector<std::string> bigHeads;
    // Notes the number before deciding whether to build a view. A refused request therefore still
    // shows up in bigHeads, which is how the unknown number can have a viewer asked for but none
    // opened.
    friendsHooks().makeBigHeadView = [&](Rect frame, Rect from, const std::string& userName, std::function<void()>) -> Ref<View> {
        bigHeads.push_back(userName);
        EXPECT_EQ(frame.width(), Screen::main().bounds().width());
        EXPECT_GT(from.minY(), 0) << "grows out of the header picture";
        if (userName != friendNumber && userName != bareFriend)
            return nullptr;
        auto big = make<View>(frame);
        // The tag is how the checks below find the open viewer in the screen.
        big->setTag(AutoCallViewController::kBigHeadViewTag);
        return big;
    };
    struct Companion : CallScreenGame {
        // Points to a counter in the test, because every screen gets a companion of its own and
        // the count has to be read from outside it.
        int* taps;
        explicit Companion(int* t) : taps(t) { }
        void onHeadTapped() override { ++*taps; }
    };
    int companionTaps = 0;
    callCompanionHooks().makeAdventure = [&](AutoCallViewController&) { return std::make_shared<Companion>(&companionTaps); };
    struct Case {
        int mode;
        std::string number;
        bool picture;        // a head or photo shown (else the default head, "BtnNoImage")
        std::string viewer;  // the number the head viewer is asked for, if any
        bool opened;         // the head viewer stands over the screen
        bool companion;      // the tap went to the in-place enlargement
    };
    // The first two show a picture and go to the companion. The next two show the default head and
    // ask the viewer, which refuses the unknown number. The TrueHeart rows, one with a picture and
    // one without, reach neither.
    const Case cases[] = {
        { CallModeP2POut, friendNumber, true, "", false, true },
        { CallModeDirect, contactNumber, true, "", false, true },
        { CallModeP2POut, bareFriend, false, bareFriend, true, false },
        { CallModeDirect, unknown, false, unknown, false, false },
        { CallModeTrueHeartVoip, friendNumber, true, "", false, false },
        { CallModeTrueHeartCallback, unknown, false, "", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.number);
        // A new screen for each row, so a viewer opened in one cannot be found in the next. Mode
        // and number are set before the view is loaded.
        auto screen = make<AutoCallViewController>();
        screen->setCallMode(c.mode);
        screen->setCallNumber(c.number);
        screen->view();
        screen->UpdateModeUI();
        Button& button = *screen->contactImage();
        EXPECT_EQ(button.accessibilityLabel(), c.picture ? "" : "BtnNoImage");
        // Checked for every row, since the default head is a real image too and the button must
        // not be left empty.
        EXPECT_TRUE(button.backgroundImage());
        // Cleared after the screen is built and just before the tap, so only what the tap causes
        // is counted.
        bigHeads.clear();
        companionTaps = 0;
        button.sendActions(unsigned(ControlEvent::TouchUpInside));
        EXPECT_EQ(bigHeads, c.viewer.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.viewer });
        EXPECT_EQ(screen->view()->viewWithTag(AutoCallViewController::kBigHeadViewTag) != nullptr, c.opened);
        EXPECT_EQ(companionTaps, c.companion ? 1 : 0);
        // A second tap while the viewer stands opens no second one.
        if (c.opened) {
            // bigHeads still holds the first request, so a size of 1 means that the second tap did
            // not even ask for a viewer.
            button.sendActions(unsigned(ControlEvent::TouchUpInside));
            EXPECT_EQ(bigHeads.size(), 1u);
        }
    }
    // These hooks are global and refer to this test's local variables, so each must be emptied
    // before the test returns.
    callCompanionHooks().makeAdventure = {};
    setContactPhotoLookup({});
    friendsHooks().makeBigHeadView = {};
    env = {};
}

TEST_F(CallWidgetsTest, VideoScreenHidesBothStatusBarsWhileItShows)
{
    // Stands for the app's own bar, a view separate from the system's StatusBar; the video screen
    // has to hide and restore both.
    auto appBar = make<View>(Rect(0, 0, 320, 20));
    widgetHooks().statusBarView = [&] { return appBar.get(); };
    // The host is an empty weak pointer, so showing and hiding must work without one.
    auto video = make<VideoView>(std::weak_ptr<VideoHost> {});
    video->viewWillAppear(false);
    EXPECT_TRUE(StatusBar::shared().isHidden());
    EXPECT_TRUE(appBar->isHidden());
    // Hiding the screen must undo both changes, or the bars would stay missing on whatever is
    // shown next.
    video->viewWillDisappear(false);
    EXPECT_FALSE(StatusBar::shared().isHidden());
    EXPECT_FALSE(appBar->isHidden());
    // The hook refers to the local appBar, so it is emptied before that view goes away.
    widgetHooks().statusBarView = {};
}
