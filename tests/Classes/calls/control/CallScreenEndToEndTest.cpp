// The call screen end to end against the stand-in service: one client's
// calls run through the whole call screen, the other side is a bare
// session (one process has one current call screen). Calls are placed,
// answered, refused, left unanswered for 60 s on the manual clock, moved
// to the relay; the in-call controls act; gifts announced during a call fly
// in over the screen in front; the record of each call is written when the
// screen goes.
#include "tests/Classes/calls/control/CallScreenFixture.h"
#include "Classes/calls/control/AlertViewTipController.h"
#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/calls/control/CallHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/PushState.h"

using namespace murrex;
using namespace murrex::calls;
using namespace murrex::calls::test;
using namespace std::chrono_literals;

namespace {

// The gifts' side of a call screen: a gift's picture cached or downloaded,
// and the screens it flies over. Left empty again at the end.
struct ReceivedGifts {
    bool cached { true };
    bool downloaded { false };
    int downloads { 0 };
    std::vector<platform::ui::View*> flown;
    ReceivedGifts()
    {
        auto& hooks = callGameHooks();
        hooks.giftImageCached = [this](const Gift&) { return cached; };
        hooks.downloadGiftImage = [this](const Gift&, std::function<void(bool)> done) {
            ++downloads;
            done(downloaded);
        };
        hooks.flyInGift = [this](platform::ui::View& over, const Gift&) { flown.push_back(&over); };
    }
    ~ReceivedGifts()
    {
        auto& hooks = callGameHooks();
        hooks.giftImageCached = nullptr;
        hooks.downloadGiftImage = nullptr;
        hooks.flyInGift = nullptr;
    }
    void announce()
    {
        platform::NotificationCenter::defaultCenter().post(ImNotificationNames::ReceiveGift, Gift { ._giftID = 25, ._giftName = "玫瑰" });
        platform::RunLoop::main().drain();
    }
};

}

TEST_F(CallScreenTest, VoiceCallRingsIsAnsweredClocksMutesTypesAndIsRecorded)
{
    a = loggedInClient(kA);
    b = loggedInClient(kB);
    callScreenEnvironment().im = a.get();
    BareCallee callee;
    callee.beforeStart = [&] { nextInput = wav("b.wav", tone(1000, 16000, 6), 16000); };
    callee.listen(*b, kA);

    ASSERT_TRUE(AutoCallViewController::StartP2PCallOut(user(kB)));
    auto* screen = AutoCallViewController::sharedInstance();
    ASSERT_NE(screen, nullptr);
    std::weak_ptr<platform::ui::Responder> alive = screen->ref();
    EXPECT_FALSE(AutoCallViewController::StartDirectCall("02112345678")) << "one call screen at a time";
    EXPECT_FALSE(AutoCallViewController::StartP2PCallOut(user(kB)));
    EXPECT_EQ(screen->callMode(), CallModeP2POut);
    EXPECT_EQ(screen->statusButton()->title(), "正在呼叫...");
    EXPECT_EQ(screen->modeLabel()->text(), "免费电话");
    EXPECT_FALSE(screen->endButton()->isHidden());
    EXPECT_TRUE(screen->answerButton()->isHidden());
    // Video waits for the answer: its icon greys with its label.
    EXPECT_EQ(screen->callButtonsView()->iconVideo()->image().name(), "new_call_icon_video_disable.png");

    nextInput = wav("a.wav", tone(440, 16000, 6), 16000);
    ASSERT_TRUE(waitFor([&] { return screen->callStatus() == "00:00:00"; }));
    ASSERT_TRUE(waitFor([&] { return callee.call && callee.call->IsEstablished(); }));
    waitFor([] { return false; }, 50ms); // the peer's own status notices (one process) pass first
    tick(3);
    EXPECT_EQ(screen->statusButton()->title(), "00:00:03");
    EXPECT_EQ(screen->seconds(), 3);
    EXPECT_EQ(screen->callButtonsView()->iconVideo()->image().name(), "new_call_icon_video_normal.png");

    // Mute: the microphone goes off and the button shows it.
    screen->onMuteButtonClick(*screen->callButtonsView());
    EXPECT_FALSE(core::isMicrophoneOn());
    EXPECT_TRUE(screen->callButtonsView()->imageMic()->isHighlighted());
    // The keypad opens; its keys show in the name label.
    screen->onKeyboardButtonClick(*screen->callButtonsView());
    EXPECT_FALSE(screen->phoneKey()->isHidden());
    screen->phoneKey()->OnKeyDial(0);
    screen->phoneKey()->OnKeyDial(4);
    EXPECT_EQ(screen->typedKeys(), "15");
    EXPECT_EQ(screen->nameLabel()->text(), "15");
    screen->onKeyboardButtonClick(*screen->callButtonsView());
    EXPECT_TRUE(screen->phoneKey()->isHidden());

    // A gift announced during the call flies in over the call screen: at
    // once when its picture is cached, else once its download came; a
    // failed download shows nothing.
    {
        ReceivedGifts gifts;
        const std::pair<bool, bool> cachedAndDownloaded[] = { { false, false }, { false, true }, { true, false } };
        for (auto [cached, downloaded] : cachedAndDownloaded) {
            gifts.cached = cached;
            gifts.downloaded = downloaded;
            gifts.announce();
        }
        EXPECT_EQ(gifts.downloads, 2);
        EXPECT_EQ(gifts.flown, (std::vector<platform::ui::View*> { screen->view(), screen->view() }));
    }

    // Hang up: the peer clears, the screen keeps "通话结束" for 3 s.
    screen->endAction();
    ASSERT_TRUE(waitFor([&] { return callee.call->isCleared(); }));
    time.advance(0.01);
    ASSERT_TRUE(waitFor([&] { return screen->closeTimerRunning(); }));
    EXPECT_EQ(screen->callStatus(), "通话结束");
    EXPECT_FALSE(screen->callButtonsSelectView()->isHidden()) << "the panel replaces the grid";
    time.advance(2.9);
    EXPECT_EQ(AutoCallViewController::sharedInstance(), screen);
    time.advance(0.2);
    EXPECT_EQ(AutoCallViewController::sharedInstance(), nullptr);
    EXPECT_TRUE(core::isMicrophoneOn()) << "the next call starts with the microphone live";
    auto records = recordsAfterClose(alive);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(fixedText(records[0].calledInfo), kB);
    EXPECT_EQ(records[0].callType, CallRecTypeFree);
    EXPECT_EQ(records[0].dir, CallRecDirOutgoing);
    EXPECT_EQ(records[0].seconds, 3);
    EXPECT_EQ(recordRefreshes, 1);
}

TEST_F(CallScreenTest, IncomingCallRingsIsAnsweredAndRecordedAsAnswered)
{
    a = loggedInClient(kA);
    b = loggedInClient(kB);
    callScreenEnvironment().im = b.get();
    // B's root: answer the request and hand it to the call screen.
    platform::ObserverScope root;
    answerRequestsFromA(root);
    RecordingDelegate caller;
    P2PCallView callA(imCallSignalling(*a));
    callA.setDelegate(&caller);
    callA.P2PCallStart(kB, "", P2PCallDirOutgoing, false);
    ASSERT_TRUE(waitFor([&] { return AutoCallViewController::sharedInstance() && AutoCallViewController::sharedInstance()->presented(); }));
    auto* screen = AutoCallViewController::sharedInstance();
    std::weak_ptr<platform::ui::Responder> alive = screen->ref();
    EXPECT_EQ(screen->callMode(), CallModeP2PIn);
    EXPECT_EQ(screen->statusButton()->title(), "正在呼叫您...");
    EXPECT_FALSE(screen->answerButton()->isHidden());
    EXPECT_FALSE(screen->refuseButton()->isHidden());
    EXPECT_TRUE(screen->endButton()->isHidden());

    nextInput = wav("a.wav", tone(440, 16000, 6), 16000);
    screen->anwserAction();
    screen->anwserAction(); // acts once
    ASSERT_TRUE(waitFor([&] { return screen->callStatus() == "00:00:00" && callA.IsEstablished(); }));
    EXPECT_FALSE(screen->endButton()->isHidden());
    EXPECT_TRUE(screen->answerButton()->isHidden());
    tick(2);
    callA.Hungup();
    ASSERT_TRUE(waitAdvancing([&] { return screen->closeTimerRunning(); }));
    time.advance(3);
    auto records = recordsAfterClose(alive);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(fixedText(records[0].calledInfo), kA);
    EXPECT_EQ(records[0].dir, CallRecDirAnswered);
    EXPECT_EQ(records[0].callType, CallRecTypeFree);
    EXPECT_EQ(records[0].seconds, 2);
}

TEST_F(CallScreenTest, RefusedCallClosesAfterThreeSecondsWithARecordOfNoTime)
{
    BareCallee callee;
    auto* screen = callFromAToB(callee, BareCallee::Then::Refuse);
    ASSERT_TRUE(screen);
    std::weak_ptr<platform::ui::Responder> alive = screen->ref();
    ASSERT_TRUE(waitAdvancing([&] { return screen->closeTimerRunning(); }));
    EXPECT_EQ(screen->callStatus(), "对方拒绝");
    time.advance(3);
    auto records = recordsAfterClose(alive);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].dir, CallRecDirOutgoing);
    EXPECT_EQ(records[0].seconds, 0);
}

TEST_F(CallScreenTest, UnansweredCallEndsAfterSixtySeconds)
{
    BareCallee callee;
    auto* screen = callFromAToB(callee, BareCallee::Then::Ring);
    ASSERT_TRUE(screen);
    std::weak_ptr<platform::ui::Responder> alive = screen->ref();
    ASSERT_TRUE(waitFor([&] { return screen->callStatus() == "正在振铃..."; }));
    // Nobody answers: the call clears at 60 s and the screen closes 3 s later.
    int seconds = 0;
    while (AutoCallViewController::sharedInstance() == screen && seconds < 70) {
        tick(1);
        ++seconds;
    }
    EXPECT_GE(seconds, 60);
    EXPECT_LE(seconds, 64);
    auto records = recordsAfterClose(alive);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CallRecTypeFree);
    EXPECT_EQ(records[0].dir, CallRecDirOutgoing);
    EXPECT_EQ(records[0].seconds, 0);
    EXPECT_TRUE(waitAdvancing([&] { return callee.call->isCleared(); }));
}

TEST_F(CallScreenTest, UnansweredCallToAnAddressBookNumberMovesToTheRelay)
{
    callHooks().inAddressBook = [](const std::string& number) { return number == kB; };
    BareCallee callee;
    auto* screen = callFromAToB(callee, BareCallee::Then::Silent); // the peer's phone never rings back
    ASSERT_TRUE(screen);
    std::weak_ptr<platform::ui::Responder> alive = screen->ref();
    for (int i = 0; i < 70 && screen->callMode() != CallModeDirect; ++i)
        tick(1);
    ASSERT_TRUE(waitFor([&] { return screen->callMode() == CallModeDirect; })) << screen->callStatus() << " "
                                                                              << (screen->p2pSession() ? screen->p2pSession()->clearReason() : -1);
    EXPECT_NE(screen->voipSession(), nullptr);
    EXPECT_EQ(screen->modeLabel()->text(), "Murrex直拨(需Zorbit     )");
    const int64_t fallBack = screen->callRecord().tick;
    nextInput = wav("relay.wav", tone(440, 8000, 6), 8000);
    ASSERT_TRUE(waitFor([&] { return screen->callStatus() == "00:00:00"; }));
    tick(2);
    screen->endAction();
    auto records = recordsAfterClose(alive);
    ASSERT_EQ(records.size(), 1u) << "one record, of the direct call";
    EXPECT_EQ(records[0].callType, CallRecTypeDirect);
    EXPECT_EQ(records[0].dir, CallRecDirOutgoing);
    EXPECT_EQ(records[0].tick, fallBack);
    EXPECT_EQ(records[0].seconds, 2);
}

// Only the user answers: coming to the front answers nothing, nor does a
// call push that silenced the ring; opening the application through this
// call's own notification does.
TEST_F(CallScreenTest, WakingAnswersOnlyThroughTheCallsOwnNotification)
{
    a = loggedInClient(kA);
    b = loggedInClient(kB);
    callScreenEnvironment().im = b.get();
    platform::ObserverScope root;
    answerRequestsFromA(root);
    setInAppRingSuppressed(true); // a call push rang a moment ago
    RecordingDelegate caller;
    P2PCallView callA(imCallSignalling(*a));
    callA.setDelegate(&caller);
    callA.P2PCallStart(kB, "", P2PCallDirOutgoing, false);
    ASSERT_TRUE(waitFor([&] { return AutoCallViewController::sharedInstance() && AutoCallViewController::sharedInstance()->presented(); }));
    auto* screen = AutoCallViewController::sharedInstance();
    auto woke = [&](const std::string& openedThrough) {
        setOpenedCallNotificationPeer(openedThrough);
        platform::NotificationCenter::defaultCenter().post("xjdj745");
        tick(1);
    };
    tick(1);
    woke("");
    woke("13900000009"); // another caller's notification
    EXPECT_NE(screen->callStatus(), "00:00:00");
    EXPECT_FALSE(callA.IsEstablished());
    EXPECT_FALSE(screen->answerButton()->isHidden()) << "still ringing";

    nextInput = wav("a.wav", tone(440, 16000, 6), 16000);
    woke(kA);
    ASSERT_TRUE(waitFor([&] { return screen->callStatus() == "00:00:00" && callA.IsEstablished(); }));
    EXPECT_EQ(openedCallNotificationPeer(), "") << "taken once";
    setInAppRingSuppressed(false);
    screen->endAction();
    platform::RunLoop::main().drain();
}

// A direct call the relay ends closes its screen (nothing refreshes the
// balance here).
TEST_F(CallScreenTest, ADirectCallTheRelayEndsClosesItsScreen)
{
    a = loggedInClient(kA);
    callScreenEnvironment().im = a.get();
    callScreenEnvironment().refreshBalance = {};
    nextInput = wav("relay.wav", tone(440, 8000, 6), 8000);
    ASSERT_TRUE(AutoCallViewController::StartDirectCall("02112345678"));
    auto* screen = AutoCallViewController::sharedInstance();
    std::weak_ptr<platform::ui::Responder> alive = screen->ref();
    ASSERT_TRUE(waitFor([&] { return screen->callStatus() == "00:00:00"; }));
    tick(1);
    EXPECT_EQ(service.clearRelayCalls("对方已挂机"), 1);
    ASSERT_TRUE(waitFor([&] { return AutoCallViewController::sharedInstance() == nullptr; })) << "left on 通话结束";
    auto records = recordsAfterClose(alive);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CallRecTypeDirect);
}

TEST_F(CallScreenTest, DirectCallKeypadSendsDtmfThroughTheRelay)
{
    a = loggedInClient(kA);
    callScreenEnvironment().im = a.get();
    nextInput = wav("relay.wav", tone(440, 8000, 6), 8000);
    ASSERT_TRUE(AutoCallViewController::StartDirectCall("02112345678"));
    auto* screen = AutoCallViewController::sharedInstance();
    std::weak_ptr<platform::ui::Responder> alive = screen->ref();
    EXPECT_EQ(screen->callMode(), CallModeDirect);
    ASSERT_TRUE(waitFor([&] { return screen->callStatus() == "00:00:00"; }));
    screen->onKeyboardButtonClick(*screen->callButtonsView());
    screen->phoneKey()->OnKeyDial(7); // 8
    screen->phoneKey()->OnKeyDial(11); // #
    ASSERT_TRUE(waitFor([&] { return service.relayDtmf() == "8#"; }));
    tick(1);
    screen->endAction();
    EXPECT_EQ(AutoCallViewController::sharedInstance(), nullptr) << "a direct call closes at once";
    auto records = recordsAfterClose(alive);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CallRecTypeDirect);
    EXPECT_EQ(fixedText(records[0].calledInfo), "02112345678");
    EXPECT_EQ(records[0].seconds, 1);
}

TEST_F(CallScreenTest, CallbackCountsDownAndClosesWithoutARecordOfItsOwn)
{
    a = loggedInClient(kA);
    callScreenEnvironment().im = a.get();
    ASSERT_TRUE(AutoCallViewController::StartCallBack("02112345678", false));
    auto* screen = AutoCallViewController::sharedInstance();
    std::weak_ptr<platform::ui::Responder> alive = screen->ref();
    EXPECT_EQ(screen->statusButton()->title(), "正在提交回拨呼叫,请稍候...");
    EXPECT_FALSE(screen->returnButton()->isHidden());
    ASSERT_TRUE(waitFor([&] { return !screen->callStatus().empty(); }));
    const std::string confirmation = AutoCallViewController::callBackOK();
    EXPECT_EQ(screen->callStatus(), confirmation);
    EXPECT_FALSE(screen->returnButton()->isHidden()) << "the callback under way keeps its end button";
    time.advance(1);
    EXPECT_EQ(screen->statusButton()->title(), callbackCountdownText(confirmation, 10));
    tick(10);
    EXPECT_EQ(screen->statusButton()->title(), callbackCountdownText(confirmation, 0));
    EXPECT_EQ(AutoCallViewController::sharedInstance(), screen);
    time.advance(1);
    EXPECT_EQ(AutoCallViewController::sharedInstance(), nullptr);
    ASSERT_TRUE(waitFor([&] { return alive.expired(); }));
    EXPECT_EQ(recordRefreshes, 1) << "only the callback's own record";
}

TEST_F(CallScreenTest, RedialCallsBackTheRememberedNumber)
{
    a = loggedInClient(kA);
    callScreenEnvironment().im = a.get();
    const std::string number = "02112345678";
    ASSERT_TRUE(AutoCallViewController::StartCallBack(number, false));
    ASSERT_TRUE(waitFor([&] { return callbacksTo(number) == 1; }));
    AutoCallViewController::sharedInstance()->returnAction();
    ASSERT_EQ(AutoCallViewController::sharedInstance(), nullptr);

    // The redial takes no number of its own: it places the last callback again.
    ASSERT_TRUE(AutoCallViewController::StartCallBack("", true));
    auto* screen = AutoCallViewController::sharedInstance();
    EXPECT_EQ(screen->callMode(), CallModeCallback);
    EXPECT_EQ(screen->callNumber(), number);
    ASSERT_TRUE(waitFor([&] { return callbacksTo(number) == 2; }));
    screen->returnAction();

    // A number of 255 characters or more is remembered cut to 254.
    // Each waits for the service's answer, so no request outlives the test.
    const std::string cut(254, '8');
    auto answered = [] { return !AutoCallViewController::sharedInstance()->callStatus().empty(); };
    ASSERT_TRUE(AutoCallViewController::StartCallBack(std::string(300, '8'), false));
    EXPECT_EQ(AutoCallViewController::sharedInstance()->callNumber(), cut);
    ASSERT_TRUE(waitFor(answered));
    AutoCallViewController::sharedInstance()->returnAction();
    ASSERT_TRUE(AutoCallViewController::StartCallBack("", true));
    EXPECT_EQ(AutoCallViewController::sharedInstance()->callNumber(), cut);
    ASSERT_TRUE(waitFor(answered));
    AutoCallViewController::sharedInstance()->returnAction();
    platform::RunLoop::main().drain();
}

// The redial offer: "取消" places nothing, "确定" calls the last callback
// number back.
TEST_F(CallScreenTest, RedialOfferCallsBackOnlyWhenConfirmed)
{
    a = loggedInClient(kA);
    callScreenEnvironment().im = a.get();
    const std::string number = "02187654321";
    ASSERT_TRUE(AutoCallViewController::StartCallBack(number, false));
    ASSERT_TRUE(waitFor([&] { return callbacksTo(number) == 1; }));
    AutoCallViewController::sharedInstance()->returnAction();

    auto& offer = AlertViewTipController::sharedInstance();
    for (int pass = 0; pass < 2; ++pass) {
        offer.showTipView();
        auto alerts = platform::ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], offer._alertView());
        EXPECT_EQ(alerts[0]->title(), "Murrex提示您");
        EXPECT_EQ(alerts[0]->message(), "网络不佳,是否使用回拨再呼叫一次?");
        ASSERT_EQ(alerts[0]->numberOfButtons(), 2);
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->cancelButtonIndex()), "取消");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->firstOtherButtonIndex()), "确定");
        if (pass == 0) {
            alerts[0]->tapButton(alerts[0]->cancelButtonIndex());
            EXPECT_EQ(AutoCallViewController::sharedInstance(), nullptr);
            continue;
        }
        alerts[0]->tapButton(alerts[0]->firstOtherButtonIndex());
    }
    auto* screen = AutoCallViewController::sharedInstance();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->callMode(), CallModeCallback);
    EXPECT_EQ(screen->callNumber(), number);
    ASSERT_TRUE(waitFor([&] { return callbacksTo(number) == 2; }));
    screen->returnAction();
    platform::RunLoop::main().drain();
}

TEST_F(CallScreenTest, AutomaticRouteFollowsTheProbe)
{
    a = loggedInClient(kA);
    callScreenEnvironment().im = a.get();
    g_settings.isChinaIp = 0; // the probe runs
    // A poor network: the callback.
    callScreenEnvironment().probe = [](std::stop_token) { return false; };
    ASSERT_TRUE(AutoCallViewController::StartAutoCall("02112345678"));
    auto* screen = AutoCallViewController::sharedInstance();
    EXPECT_EQ(screen->callMode(), CallModeAuto);
    EXPECT_EQ(screen->modeLabel()->text(), "");
    ASSERT_TRUE(waitFor([&] { return screen->callMode() == CallModeCallback; }));
    screen->returnAction();
    EXPECT_EQ(AutoCallViewController::sharedInstance(), nullptr);
    ASSERT_TRUE(waitFor([&] { return recordRefreshes == 1; })) << "the callback's own record";

    // Ended while the probe runs: the screen closes when it reports and
    // writes nothing.
    std::atomic<bool> release { false };
    callScreenEnvironment().probe = [&release](std::stop_token) {
        while (!release)
            std::this_thread::sleep_for(1ms);
        return true;
    };
    ASSERT_TRUE(AutoCallViewController::StartAutoCall("02112345678"));
    screen = AutoCallViewController::sharedInstance();
    std::weak_ptr<platform::ui::Responder> alive = screen->ref();
    screen->endAction();
    EXPECT_NE(AutoCallViewController::sharedInstance(), nullptr);
    release = true;
    ASSERT_TRUE(waitFor([&] { return alive.expired(); }));
    EXPECT_EQ(service.relayCalls(), 0u);
    EXPECT_EQ(recordRefreshes, 1) << "no record of the abandoned call";

    // "ischinaip" 1: good without probing, so a poor probe cannot choose the
    // paid callback; a number outside the roster is called directly.
    g_settings.isChinaIp = 1;
    std::atomic<int> probes { 0 };
    callScreenEnvironment().probe = [&probes](std::stop_token) {
        ++probes;
        return false;
    };
    ASSERT_TRUE(AutoCallViewController::StartAutoCall("02112345678"));
    screen = AutoCallViewController::sharedInstance();
    ASSERT_TRUE(waitFor([&] { return screen->callMode() != CallModeAuto; }));
    EXPECT_EQ(screen->callMode(), CallModeDirect);
    EXPECT_EQ(probes, 0);
    screen->returnAction();
    platform::RunLoop::main().drain();
    g_settings.isChinaIp = 0;
}

// A screen that goes while its probe runs stops the probe and waits for it:
// nothing of the probe outlives the screen, and its result reaches nobody.
TEST_F(CallScreenTest, AScreenGoneMidProbeEndsTheProbeAndHearsNoResult)
{
    a = loggedInClient(kA);
    callScreenEnvironment().im = a.get();
    // A slow probe: it answers when the test lets it, or gives up when stopped.
    std::mutex lock;
    std::condition_variable_any latch;
    bool release = false;
    std::atomic<bool> entered { false }, returned { false }, stopped { false };
    callScreenEnvironment().probe = [&](std::stop_token stop) {
        entered = true;
        std::unique_lock held(lock);
        latch.wait(held, stop, [&] { return release; });
        stopped = stop.stop_requested();
        returned = true;
        return true;
    };
    ASSERT_TRUE(AutoCallViewController::StartAutoCall("02112345678"));
    std::weak_ptr<platform::ui::Responder> alive = AutoCallViewController::sharedInstance()->ref();
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    AutoCallViewController::sharedInstance()->DimissCallingUI();
    ASSERT_TRUE(waitFor([&] { return alive.expired(); }));
    EXPECT_TRUE(returned) << "the probe still runs after its screen went";
    EXPECT_TRUE(stopped);
    {
        std::lock_guard held(lock);
        release = true;
    }
    latch.notify_all();
    platform::RunLoop::main().drain();
    EXPECT_EQ(service.relayCalls(), 0u) << "no route taken for a screen that is gone";
    EXPECT_TRUE(service.callbackSessions().empty());
    EXPECT_EQ(recordRefreshes, 0);
}

// The real probe pings the relay through the IM client; a screen that goes
// mid-ping ends it, so the client is free for the next check and can go.
TEST_F(CallScreenTest, TheRelayPingEndsWithItsScreen)
{
    a = loggedInClient(kA);
    callScreenEnvironment().im = a.get();
    ASSERT_TRUE(AutoCallViewController::StartAutoCall("02112345678"));
    std::weak_ptr<platform::ui::Responder> alive = AutoCallViewController::sharedInstance()->ref();
    ASSERT_TRUE(waitFor([&] { return service.relayPingEchoes() > 0; })) << "the probe pings the relay";
    AutoCallViewController::sharedInstance()->DimissCallingUI();
    ASSERT_TRUE(waitFor([&] { return alive.expired(); }));
    // A ping still running would answer "busy" at once, with no echoes.
    int32_t answers = 0;
    a->CallPing(&answers);
    EXPECT_GT(answers, 0) << "the screen's ping still runs";
    a.reset();
    platform::RunLoop::main().drain();
    EXPECT_EQ(service.relayCalls(), 0u);
}

TEST_F(CallScreenTest, CallingTheOwnAccountIsRefused)
{
    a = loggedInClient(kA);
    callScreenEnvironment().im = a.get();
    std::string said;
    callHooks().showMessage = [&](const std::string& text) { said = text; };
    EXPECT_FALSE(AutoCallViewController::StartP2PCallOut(user(kA)));
    EXPECT_EQ(said, "抱歉,无法呼叫自己");
    EXPECT_FALSE(AutoCallViewController::StartVideoCallOut(user(kA)));
    EXPECT_EQ(AutoCallViewController::sharedInstance(), nullptr);
}

TEST_F(CallScreenTest, VideoCallShowsThePeersPicturesAndHangsUpFromTheVideoScreen)
{
    a = loggedInClient(kA);
    b = loggedInClient(kB);
    callScreenEnvironment().im = a.get();
    platform::CameraDevice::setDevices({ std::make_shared<platform::CameraDevice>("Front", platform::CameraPosition::Front, platform::FramePattern::Bars) });
    core::iOSVideCaptrueAndRender::setCameraPacing(platform::CameraSession::Pacing::Manual);
    core::registerVideoMediaHooks();
    BareCallee callee;
    callee.video = true;
    callee.listen(*b, kA);
    ASSERT_TRUE(AutoCallViewController::StartVideoCallOut(user(kB)));
    auto* screen = AutoCallViewController::sharedInstance();
    std::weak_ptr<platform::ui::Responder> alive = screen->ref();
    EXPECT_EQ(screen->modeLabel()->text(), "视频电话");
    ASSERT_TRUE(waitFor([&] { return screen->videoScreen() != nullptr; }));
    VideoView* video = screen->videoScreen();
    EXPECT_TRUE(video->lblConnect()->isHidden()) << "the peer took the video call";
    EXPECT_EQ(video->bottomBar()->labelModeTitle()->text(), "结束");
    ASSERT_TRUE(waitFor([&] { return callee.call->soundChannel() != nullptr; }));
    // The audio runs first (the media relay learns both ends from it).
    exchange(sideOf(screen->p2pSession()->soundChannel()), sideOf(callee.call->soundChannel()), 5);
    // Camera pictures cross the relay and land in the video screen.
    size_t frames = 0;
    for (; frames < 15 && video->remotePictures().imagesShown() < 3; ++frames) {
        core::ios_stream* stream = core::iOSVideCaptrueAndRender::currentStream();
        ASSERT_TRUE(stream);
        time.clock().advance(std::chrono::milliseconds(core::iOSVideCaptrueAndRender::captureIntervalMs()));
        stream->session->captureFrame();
        const uint64_t before = video->remotePictures().imagesShown();
        stream->queue->sync([] { });
        waitFor([&] { return video->remotePictures().imagesShown() > before; }, 2s);
    }
    EXPECT_GE(video->remotePictures().imagesShown(), 3u) << "after " << frames << " frames";
    // A gift announced now flies in over the video screen.
    {
        ReceivedGifts gifts;
        gifts.announce();
        EXPECT_EQ(gifts.flown, (std::vector<platform::ui::View*> { video->view() }));
    }
    // The bar's hang-up ends the call once the video screen has gone.
    video->onBottomBarHungup(*video->bottomBar());
    EXPECT_EQ(screen->videoScreen(), nullptr);
    EXPECT_FALSE(core::isVideoChannelRunning());
    ASSERT_TRUE(waitAdvancing([&] { return callee.call->isCleared(); }));
    ASSERT_TRUE(waitAdvancing([&] { return screen->closeTimerRunning(); }));
    time.advance(3);
    auto records = recordsAfterClose(alive);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CallRecTypeVideo);
    platform::CameraDevice::resetDevices();
    core::setVideoEncryptFlag(0);
    core::matchPeerVideoCodec(nullptr);
}
