// The TrueHeart side of the call screen against the stand-in service on
// 127.0.0.1: the start and its reply, the wait under the manual clock with
// its sounds and time-out offers, the refusals by reply code, and a whole
// match between two clients (this one's call screen and a bare second
// client that starts through the web API and takes the call): matched over
// IM, talking with tones compared at the far end, rated, and the partner
// asked for as a friend.
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/games/adventure/AdventureCallStage.h"
#include "Classes/games/adventure/AdventureScreens.h"
#include "Classes/games/gold/GoldTrueHeartController.h"
#include "Classes/games/trueheart/TrueHeartCallStage.h"
#include "Classes/games/trueheart/TrueHeartScreens.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "tests/Classes/calls/control/CallScreenFixture.h"
#include "tests/support/EndScreens.h"
#include "tests/support/WorkLeftCheck.h"

#include <set>
#include <thread>

using namespace murrex;
using namespace murrex::calls;
using namespace murrex::calls::test;
using namespace std::chrono_literals;
using platform::PlistValue;
using platform::UserDefaults;
using platform::ui::ActionSheet;
using platform::ui::AlertView;

namespace {

// The account of the side under test: SetUp writes it to g_settings.account, and signedAs puts it
// back after building a request for the other account.
constexpr const char* kSeeker = "13900000011";
constexpr const char* kPartner = "13900000012";

// Fixture for the tests below. The hooks set in SetUp write to quitRequests and pages instead of
// opening real pages, so a test can count quits and read which page was asked for and in what
// order.
class TrueHeartCallTest : public CallScreenTest {
protected:
    void SetUp() override
    {
        CallScreenTest::SetUp();
        registerTrueHeartArtwork(ArtworkTable::shared());
        const std::string web = "http://127.0.0.1:" + std::to_string(service.ports().http) + "/";
        setServiceConfigValue("host.application", web);
        service.addAccount(kSeeker, kPassword, "寻觅");
        service.addAccount(kPartner, kPassword, "有缘");
        setFixedText(g_settings.account, kSeeker);
        // The seeker is a man unless a test sets this to 0. The ownSexIsMale hook reads the
        // setting at the moment it is called, so such a change needs no new hook.
        g_settings.isMale = 1;
        auto& env = trueHeartEnvironment();
        // Emptied before it is filled, so a hook this fixture does not set cannot carry over from
        // earlier use of the shared environment.
        env = {};
        env.ownSexIsMale = [] { return g_settings.isMale != 0; };
        // The count goes up on the calling thread before the request's own thread starts, so a
        // test can compare quitRequests right after the tick or tap that caused it. It counts
        // quits asked for, not quits the service has answered.
        env.startTrueHeartQuitThread = [this] {
            ++quitRequests;
            std::thread([] { endTrueHeart(); }).detach();
        };
        env.showNewRechargeWay = [this] { pages.push_back("recharge"); };
        env.showEnableVipView = [this] { pages.push_back("vip"); };
        env.showPurchaseList = [this] { pages.push_back("purchase list"); };
    }
    void TearDown() override
    {
        // What a test's taps started (a request's worker) ends first.
        EXPECT_TRUE(murrex::test::awaitBackgroundWork());
        // Screens end while the environment is still filled, because a closing screen may still
        // call its hooks.
        murrex::test::endScreens();
        for (auto* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // The hooks hold this fixture's pointer; left in the shared environment they would point
        // to a destroyed object once the test is over.
        trueHeartEnvironment() = {};
        CallScreenTest::TearDown();
        callCompanionHooks() = {};
    }
    // The defaults are a plain start: pattern 0, the whole country, on Wi-Fi. The sex set here is
    // that of the partner looked for, not the player's own, and 0 gives the girl's pictures.
    static TrueHeartPlayerInfo info(int pattern = 0, const char* city = "全国", const char* net = "wifi")
    {
        TrueHeartPlayerInfo i;
        i.usercity = "广东-深圳";
        i.city = city;
        i.sex = 0;
        i.pattern = pattern;
        i.netString = net;
        return i;
    }
    // A start of this side's call screen, waiting once its reply came.
    TrueHeartCallStage* startWaiting(const TrueHeartPlayerInfo& i)
    {
        // The screen exists as soon as the start returns, while the service's reply is still on
        // its way. A test that needs the moment before the reply calls StartTrueHeart itself and
        // does not use this helper.
        EXPECT_TRUE(TrueHeartCallStage::StartTrueHeart(i));
        TrueHeartCallStage* stage = TrueHeartCallStage::current();
        EXPECT_TRUE(stage);
        // A refused or lost start never reaches the waiting state, so the helper then gives null;
        // callers assert on the result before using it.
        if (!stage || !waitFor([&] { return stage->waiting(); }))
            return nullptr;
        return stage;
    }
    // A request signed as another account.
    static std::string signedAs(const char* account, const std::function<std::string()>& build)
    {
        // Request builders sign with the account in g_settings, so the name is swapped just while
        // build runs. The own name is copied out first, since the buffer is overwritten, and is
        // put back before the URL is sent, so the open call screen goes on as the seeker.
        std::string own = fixedString(g_settings.account);
        setFixedText(g_settings.account, account);
        std::string url = build();
        setFixedText(g_settings.account, own);
        return url;
    }
    int waitingPlayers()
    {
        size_t count = 0;
        // The number is taken inside the callback and carried out by value, so nothing of the
        // endpoints is used after the callback has returned.
        service.withTrueHeart([&](murrex::testing::TrueHeartEndpoints& t) { count = t.waiting().size(); });
        return int(count);
    }
    // Writes the cost list straight into the account's defaults. Call it after the start has been
    // accepted, because an accepted reply stores its own list over this one.
    static void setCosts(std::vector<std::string> costs)
    {
        PlistValue::Array list;
        for (auto& c : costs)
            list.emplace_back(c);
        UserDefaults::account().set(TrueHeartDefaultsKeys::Cost, PlistValue(std::move(list)));
    }
    void closeScreen()
    {
        // A test may have left the screen already, as the nationwide tip does; there is then
        // nothing to close and just the clock and the loop run.
        if (auto* screen = AutoCallViewController::sharedInstance())
            screen->DimissCallingUI();
        // Closing finishes through timers and queued work. Moving the manual clock on by a second
        // and draining the loop lets it complete, so the next start in the same test does not meet
        // the old screen.
        time.advance(1);
        platform::RunLoop::main().drain();
    }

    // Runs on through a whole test, so a test with several rounds notes the value first and
    // compares the difference.
    int quitRequests = 0;
    std::vector<std::string> pages;
};

}

TEST_F(TrueHeartCallTest, StartWaitsWithCostsOwnBadgeAndTheSecondTickSounds)
{
    TrueHeartCallStage* stage = startWaiting(info());
    ASSERT_TRUE(stage);
    AutoCallViewController& screen = stage->screen();
    EXPECT_EQ(screen.callMode(), CallModeTrueHeart);
    EXPECT_EQ(waitingPlayers(), 1);
    EXPECT_EQ(trueHeartCostList().size(), 8u) << "the reply's costs are stored";
    ASSERT_TRUE(trueHeartOfferCosts());
    EXPECT_EQ(trueHeartOfferCosts()->at("mfriendZorbit"), "5");
    EXPECT_FALSE(stage->selfEvaluateView()->isHidden());
    EXPECT_EQ(stage->selfEvaluateView()->tipLabel()->text(), "我的好评率");
    EXPECT_EQ(stage->waitSeconds(), 120);

    // Single ticks show the exact edge: 120 goes to 119, still silent, then to 118, where the
    // sounds, the heartbeat and the tip begin together.
    tick(1);
    EXPECT_FALSE(stage->musicPlaying());
    tick(1);
    EXPECT_TRUE(stage->musicPlaying()) << "the waiting sounds start at 118";
    EXPECT_TRUE(stage->heartBeat()->isBeating());
    EXPECT_TRUE(screen.view()->viewWithTag(kTrueHeartMuteModeTipTag)) << "the hands-free tip";
    // The waiting voice plays at the volume the music setting gives, and
    // follows the hands-free tip.
    auto& sounds = SoundPlay::sharedInstance();
    EXPECT_EQ(sounds.background().file, "trueheart_voice_01.mp3");
    EXPECT_EQ(sounds.background().volume, stage->voiceVolume());
    auto* tip = dynamic_cast<TureHeatTipView*>(screen.view()->viewWithTag(kTrueHeartMuteModeTipTag));
    ASSERT_TRUE(tip);
    // Off comes first and on second, so the volume is seen to drop to 0 and to come back to 0.8,
    // and the round ends with the music on.
    for (bool music : { false, true }) {
        stage->tureHeatHandsFreeTipClick(*tip, music);
        EXPECT_EQ(stage->voiceVolume(), music ? 0.8f : 0.0f);
        // The volume is compared just while the waiting voice is still the background sound;
        // another file there need not follow voiceVolume.
        if (sounds.background().file == "trueheart_voice_01.mp3") {
            EXPECT_EQ(sounds.background().volume, stage->voiceVolume()) << music;
        }
    }
    // No tick has passed since the sounds began, so the title still shows 118.
    EXPECT_EQ(screen.statusButton()->title(), "正在寻找有缘人，稍后进入语音\r\n(118秒)");
}

// A start reply that is not an acceptance (no code at all, or a refusal)
// keeps the prices, the badge and the Adventure addresses of the last one.
TEST_F(TrueHeartCallTest, OnlyAnAcceptedStartReplacesTheStoredLists)
{
    TrueHeartCallStage* stage = startWaiting(info());
    ASSERT_TRUE(stage);
    // These values come from the accepted start and are the baseline: after each bad reply the
    // stored ones must equal them.
    std::vector<std::string> costs = trueHeartCostList();
    ASSERT_EQ(costs.size(), 8u);
    auto offers = trueHeartOfferCosts();
    ASSERT_TRUE(offers);
    auto level = UserDefaults::account().dictionary(TrueHeartDefaultsKeys::SelfLevelAndRate);
    ASSERT_TRUE(level);
    AdventureUrls adventure = storedAdventureUrls();

    std::string lists;
    // The value 999 in every tag and the decoy addresses differ from what the service sent, so a
    // list taken from a bad reply shows up as a changed value.
    for (const char* tag : { "timeVal", "zorbitVal", "yellowVal", "userZorbitVal", "SINCERE_TIPS_TEXT1", "SINCERE_TIPS_TEXT2",
             "SINCERE_TIPS_TEXT3", "SINCERE_TIPS_TEXT4", "mfriendTimeVal", "mfriendZorbitVal", "vedioZorbitVal", "sc_username", "lv_username" })
        lists += std::string("<") + tag + ">999</" + tag + ">";
    lists += "<sincere_adven_webpage>http://decoy.example/p</sincere_adven_webpage><sincere_adven_img>http://decoy.example/w.png"
             "</sincere_adven_img><sincere_adven_hand>http://decoy.example/h.png</sincere_adven_hand>";
    // The first body has no retVal at all, the second has 206 with a message. Both carry the same
    // lists, so the missing acceptance is what must keep them out.
    for (const std::string& body : { "<result>" + lists + "</result>", "<result><retVal>206</retVal><msg>no</msg>" + lists + "</result>" }) {
        SCOPED_TRACE(body.substr(0, 30));
        // The body goes straight to the reply handler without a request, so the stored values can
        // be compared on the next line with no wait.
        stage->processTrueHeartResponseString(body);
        EXPECT_EQ(trueHeartCostList(), costs);
        EXPECT_EQ(trueHeartOfferCosts(), offers);
        EXPECT_EQ(UserDefaults::account().dictionary(TrueHeartDefaultsKeys::SelfLevelAndRate), level);
        EXPECT_EQ(storedAdventureUrls().page, adventure.page);
        EXPECT_EQ(storedAdventureUrls().wheel, adventure.wheel);
        // A refusal can raise an alert; it is dismissed here so that it does not stay up into the
        // next round.
        for (auto* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(TrueHeartCallTest, NormalGameHeadAndAcceptButtonFollowThePeersSex)
{
    registerAdventureScreens();
    // Just 1 means a man. The third case, 2, is neither value and must fall to the girl's pictures
    // like 0, for the head and for the button alike.
    struct Case {
        int sex;
        const char* head;
        const char* accept;
    } cases[] = {
        { 1, "trueheart_boy.png", "trueHeart_adventureAccept_boy.png" },
        { 0, "trueheart_girl.png", "trueHeart_adventureAccept_girl.png" },
        { 2, "trueheart_girl.png", "trueHeart_adventureAccept_girl.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sex);
        TrueHeartPlayerInfo i = info();
        i.sex = c.sex;
        TrueHeartCallStage* stage = startWaiting(i);
        ASSERT_TRUE(stage);
        AutoCallViewController& screen = stage->screen();
        auto* adventure = dynamic_cast<AdventureCallStage*>(screen.adventure());
        ASSERT_TRUE(adventure);
        EXPECT_EQ(screen.contactImage()->backgroundImage().name(), c.head);
        EXPECT_EQ(adventure->acceptAdventureButton()->backgroundImage().name(), c.accept);
        // The highlighted name has "_HL" set in before the four characters of ".png":
        // trueHeart_adventureAccept_boy.png becomes trueHeart_adventureAccept_boy_HL.png.
        EXPECT_EQ(adventure->acceptAdventureButton()->backgroundImage(platform::ui::ControlState::Highlighted).name(),
            std::string(c.accept).insert(std::string(c.accept).size() - 4, "_HL"));
        closeScreen();
    }
}

TEST_F(TrueHeartCallTest, TimeOutOffersBySexPrivilegeAndChoices)
{
    // A man with pattern 0 and no privilege is offered the queue jump, even when he already
    // searches the whole country. With a higher pattern and a city chosen, the offer is to search
    // nationwide, with or without the privilege. Pattern 1 with the whole country leaves nothing
    // to offer, and a woman gets the title alone even with a city chosen.
    struct Case {
        bool male, yellow;
        int pattern;
        const char* city;
        int tipTag; // 0: the title only
    } cases[] = {
        { true, false, 0, "全国", kTrueHeartQueueJumpTipTag },
        { true, false, 1, "广东-深圳", kTrueHeartNationwideTipTag },
        { true, true, 2, "广东-深圳", kTrueHeartNationwideTipTag },
        { true, false, 1, "全国", 0 },
        { false, false, 0, "广东-深圳", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.male) + std::to_string(c.yellow) + std::to_string(c.pattern) + c.city);
        g_settings.isMale = c.male ? 1 : 0;
        TrueHeartCallStage* stage = startWaiting(info(c.pattern, c.city));
        ASSERT_TRUE(stage);
        // The third entry is the privilege flag, "1" for yellow. It is written after startWaiting,
        // whose reply has just stored the service's costs, and before the time-out, when the offer
        // is chosen.
        setCosts(c.yellow ? std::vector<std::string> { "60", "10", "1" } : std::vector<std::string> { "60", "10", "0" });
        const int quitsBefore = quitRequests;
        // 119 ticks leave one second on the countdown, so the wait must still be on; the single
        // tick after them brings it to 0.
        tick(119);
        EXPECT_TRUE(stage->waiting());
        tick(1);
        EXPECT_FALSE(stage->waiting()) << "the 120th tick times out";
        AutoCallViewController& screen = stage->screen();
        EXPECT_EQ(screen.answerButton()->title(), "重试");
        EXPECT_EQ(screen.refuseButton()->title(), "结束");
        EXPECT_FALSE(screen.view()->viewWithTag(kTrueHeartMuteModeTipTag));
        EXPECT_EQ(quitRequests, quitsBefore + 1) << "the quit goes once";
        if (c.tipTag) {
            EXPECT_TRUE(screen.view()->viewWithTag(c.tipTag));
        } else {
            EXPECT_EQ(screen.statusButton()->title(), "匹配失败，请重试");
        }
        closeScreen();
    }
}

TEST_F(TrueHeartCallTest, NationwideTipStoresTheChoiceAndLeaves)
{
    TrueHeartCallStage* stage = startWaiting(info(1, "广东-深圳"));
    ASSERT_TRUE(stage);
    std::weak_ptr<platform::ui::Responder> screen = stage->screen().ref();
    tick(120);
    auto* tip = dynamic_cast<TureHeatTipView*>(stage->screen().view()->viewWithTag(kTrueHeartNationwideTipTag));
    ASSERT_TRUE(tip);
    // The opposite value is stored first, so the "1" read below can come from the tap alone and
    // not from an earlier setting.
    UserDefaults::account().set(TrueHeartDefaultsKeys::SelectLoc, PlistValue(std::string("0")));
    tip->touchesEnded({});
    EXPECT_EQ(UserDefaults::account().string(TrueHeartDefaultsKeys::SelectLoc), "1");
    EXPECT_EQ(AutoCallViewController::sharedInstance(), nullptr) << "the tip leaves the screen";
}

TEST_F(TrueHeartCallTest, RetryStartsTheNextMatchOnTheSameScreen)
{
    TrueHeartCallStage* stage = startWaiting(info());
    ASSERT_TRUE(stage);
    tick(120);
    AutoCallViewController* screen = &stage->screen();
    // After the time-out the answer button reads "重试", and its action starts a new match. The
    // title changes at once, before the reply; the wait is back at 120 once the reply is in.
    screen->anwserAction();
    EXPECT_EQ(screen->statusButton()->title(), "正在发起真心话......");
    ASSERT_TRUE(waitFor([&] { return stage->waiting(); }));
    EXPECT_EQ(AutoCallViewController::sharedInstance(), screen);
    EXPECT_EQ(stage->waitSeconds(), 120);
}

TEST_F(TrueHeartCallTest, RefusalCodesRaiseTheirAlertsAndAnswers)
{
    // Off Wi-Fi with too little Zorbit: 202, whose "充值Zorbit" opens the
    // recharge list over the still-open screen.
    service.withTrueHeart([](murrex::testing::TrueHeartEndpoints& t) { t.setBalance(kSeeker, 3); });
    ASSERT_TRUE(TrueHeartCallStage::StartTrueHeart(info(0, "全国", "3g")));
    // The refusal arrives with the reply, after the start call has already returned true, so the
    // alert has to be waited for.
    ASSERT_TRUE(waitFor([] { return !AlertView::visibleAlerts().empty(); }));
    AlertView* alert = AlertView::visibleAlerts().back();
    EXPECT_EQ(alert->accessibilityLabel(), "3G状态下Zorbit不足");
    EXPECT_EQ(alert->title(), "Murrex提示您");
    // The button is found by its title, so the test does not depend on the order of the buttons.
    for (int i = 0; i < alert->numberOfButtons(); ++i)
        if (alert->buttonTitleAtIndex(i) == "充值Zorbit")
            alert->tapButton(i);
    EXPECT_EQ(pages, (std::vector<std::string> { "purchase list" }));
    ASSERT_TRUE(AutoCallViewController::sharedInstance());
    EXPECT_EQ(AutoCallViewController::sharedInstance()->statusButton()->title(), "");
    // A refused start must leave no entry in the service's queue, or another player could be
    // matched with someone who is not waiting.
    EXPECT_EQ(waitingPlayers(), 0);
    closeScreen();

    // A queue-jump mode without the fee: 203; "充值Zorbit" closes the
    // screen, and the recharge page opens once it has gone.
    pages.clear();
    // The start is on Wi-Fi this time, so the mobile-network check does not come first, and
    // pattern 1 asks for the fee.
    ASSERT_TRUE(TrueHeartCallStage::StartTrueHeart(info(1)));
    ASSERT_TRUE(waitFor([] { return !AlertView::visibleAlerts().empty(); }));
    alert = AlertView::visibleAlerts().back();
    EXPECT_EQ(alert->accessibilityLabel(), "203");
    for (int i = 0; i < alert->numberOfButtons(); ++i)
        if (alert->buttonTitleAtIndex(i) == "充值Zorbit")
            alert->tapButton(i);
    EXPECT_EQ(AutoCallViewController::sharedInstance(), nullptr);
    EXPECT_EQ(pages, (std::vector<std::string> { "recharge" }));
}

TEST_F(TrueHeartCallTest, AMatchOutsideAWaitPlacesNoCall)
{
    a = loggedInClient(kSeeker);
    // The call screen sends and receives through this client, so it is set before the start; a
    // match could otherwise fail for want of a client instead of for the reason tested.
    callScreenEnvironment().im = a.get();
    TrueHeartCallStage* stage = startWaiting(info());
    ASSERT_TRUE(stage);
    tick(120); // timed out: the wait is over
    // Posted directly, as if the service had just made a match. The second field is the partner's
    // number and the fourth the partner's network. Observers run inside post, so the result can be
    // checked on the next line.
    platform::NotificationCenter::defaultCenter().post(ImNotificationNames::TrueHeartMaster,
        std::vector<std::string> { "Sencere", kPartner, "77", "2" });
    EXPECT_EQ(stage->screen().p2pSession(), nullptr);
    EXPECT_EQ(stage->screen().callNumber(), "");
}

// The service's hang-up message ends a telephone call the service rang for
// the match (the partner's relayed call, the callback); during the user's
// own wait it ends nothing: the wait goes on to its time-out.
TEST_F(TrueHeartCallTest, TheServicesHangUpEndsOnlyACallItRang)
{
    a = loggedInClient(kSeeker);
    callScreenEnvironment().im = a.get();
    // The two networks together choose how the service rings: own 3g with partner "2" gives the
    // relayed call, own 2g with partner "3" the callback.
    struct Case {
        const char* ownNet;
        const char* partnerNet;
        int mode;
    } cases[] = {
        { "3g", "2", CallModeTrueHeartVoip },
        { "2g", "3", CallModeTrueHeartCallback },
    };
    const std::string hangUp = std::string("TrueHeartCallInfo:1:") + kPartner;
    for (const auto& c : cases) {
        TrueHeartCallStage* stage = startWaiting(info(0, "全国", c.ownNet));
        ASSERT_TRUE(stage) << c.ownNet;
        // Sent while the user is still waiting, with the very text that ends the call further
        // down, so the state of the screen alone makes the difference.
        platform::NotificationCenter::defaultCenter().post(ImNotificationNames::VoipAndCallBackHungUp, hangUp);
        EXPECT_TRUE(stage->waiting()) << c.ownNet;
        EXPECT_NE(stage->screen().statusButton()->title(), "通话结束") << c.ownNet;

        platform::NotificationCenter::defaultCenter().post(ImNotificationNames::TrueHeartMaster,
            std::vector<std::string> { "Sencere", kPartner, "77", c.partnerNet });
        // The hang-up checks below mean something only in a call the service rings, so a wrong
        // mode ends the test here.
        ASSERT_EQ(stage->screen().callMode(), c.mode) << c.ownNet;
        EXPECT_EQ(stage->screen().statusButton()->title(), "匹配成功，系统正在呼叫您的手机，请注意接听。") << c.ownNet;
        // A hang-up with 0 and another number must leave the call up; the one with 1 and the
        // partner's number then ends it.
        platform::NotificationCenter::defaultCenter().post(ImNotificationNames::VoipAndCallBackHungUp, std::string("TrueHeartCallInfo:0:x"));
        EXPECT_NE(stage->screen().statusButton()->title(), "通话结束") << c.ownNet;
        platform::NotificationCenter::defaultCenter().post(ImNotificationNames::VoipAndCallBackHungUp, hangUp);
        EXPECT_EQ(stage->screen().statusButton()->title(), "通话结束") << c.ownNet;
        closeScreen();
    }
}

TEST_F(TrueHeartCallTest, ACallRequestOutsideTheUsersWaitIsNotAnswered)
{
    a = loggedInClient(kSeeker);
    callScreenEnvironment().im = a.get();
    // The braces zero the whole structure, so the fields not set below hold empty text and zeros
    // and not leftover memory.
    NatRequest request {};
    setFixedText(request.buddyName, kPartner);
    setFixedText(request.uid, "77");
    // The game's screen after the user's wait timed out: a TrueHeart call
    // request is neither taken nor answered by itself.
    TrueHeartCallStage* stage = startWaiting(info());
    ASSERT_TRUE(stage);
    tick(120);
    ASSERT_FALSE(stage->waiting());
    TrueHeartCallStage::RecvTrueHeart(request);
    EXPECT_EQ(stage->screen().p2pSession(), nullptr);
    EXPECT_EQ(stage->screen().callNumber(), "");
}

// The service can match this side before its start reply has come back:
// the late reply then starts no countdown over the call, so no waiting
// tune at 118 s and no time-out at 0.
TEST_F(TrueHeartCallTest, AStartReplyAfterTheMatchChangesNothing)
{
    a = loggedInClient(kSeeker);
    callScreenEnvironment().im = a.get();
    // Started without startWaiting, which would wait for the reply and so pass the moment this
    // test needs.
    ASSERT_TRUE(TrueHeartCallStage::StartTrueHeart(info()));
    TrueHeartCallStage* stage = TrueHeartCallStage::current();
    ASSERT_TRUE(stage);
    // Had the reply already been handled, the match would not come first and the test would prove
    // nothing, so it stops here in that case.
    ASSERT_FALSE(stage->pendingRequests().empty()) << "the start request is on its way";
    platform::NotificationCenter::defaultCenter().post(ImNotificationNames::TrueHeartMaster,
        std::vector<std::string> { "Sencere", kPartner, "77", "2" });
    EXPECT_EQ(stage->screen().callNumber(), kPartner) << "matched while the request waits";
    // The Start key leaves the pending list once the request is over. Waiting for that makes the
    // checks below run after the late reply, not before it.
    ASSERT_TRUE(waitFor([&] {
        auto pending = stage->pendingRequests();
        return std::find(pending.begin(), pending.end(), TrueHeartRequestKey::Start) == pending.end();
    }));
    EXPECT_FALSE(stage->waiting()) << "the reply started no countdown";
    // Three ticks would take a countdown wrongly begun at 120 down to 117, past the 118 mark where
    // the music starts.
    tick(3);
    EXPECT_FALSE(stage->musicPlaying());
    EXPECT_EQ(quitRequests, 0);
    EXPECT_EQ(stage->screen().statusButton()->title().find("正在寻找有缘人"), std::string::npos);
}

TEST_F(TrueHeartCallTest, TwoPlayersAreMatchedTalkRateAndAskForFriendship)
{
    a = loggedInClient(kSeeker);
    b = loggedInClient(kPartner);
    callScreenEnvironment().im = a.get();
    // Both run the wide-band codec: 16 kHz audio.
    constexpr int kRate = 16000;
    const auto toneA = tone(440, kRate, 6), toneB = tone(1000, kRate, 6);

    // The first channel made plays 440 Hz, the second 1000 Hz, whichever
    // side makes it first.
    const auto first = wav("first.wav", toneA, kRate), second = wav("second.wav", toneB, kRate);
    // Remembers which tone each channel sends, since either side may make its channel first; the
    // listening check below looks the tones up here.
    std::map<core::SoundChannel*, double> played;
    CallHooks hooks = callHooks();
    // The original maker is copied out and captured by value, because the hooks are moved away
    // below and the wrapper must still be able to call it.
    auto make = hooks.makeSoundChannel;
    hooks.makeSoundChannel = [&, make] {
        // Set before make(), so the new channel is created with its own recording. An empty map
        // means this is the first channel.
        nextInput = played.empty() ? first : second;
        auto channel = make();
        // The right side of an assignment is evaluated first, so played.empty() is read before the
        // index adds the entry: the first channel gets 440, the next 1000.
        played[channel.get()] = played.empty() ? 440.0 : 1000.0;
        return channel;
    };
    setCallHooks(std::move(hooks));
    // This side waits first.
    const int timesBefore = getTrueHeartTimes();
    TrueHeartCallStage* stage = startWaiting(info());
    ASSERT_TRUE(stage);

    // The partner's phone: it takes the TrueHeart call request as the root
    // hands it over and accepts once it rings.
    struct Partner final : P2PCallDelegate {
        std::unique_ptr<P2PCallView> call;
        void onTrueHeartReply(P2PCallView& v) override { v.AcceptCall(); }
    } partner;
    platform::ObserverScope root;
    root.observe(ImNotificationNames::NatRequest, [&](const platform::Notification& n) {
        auto* request = n.objectAs<NatRequest>();
        // Both clients live in one process and share the notification centre. Requests from anyone
        // but the seeker are passed over, and so is a repeat once a call exists, which would
        // otherwise replace the running call.
        if (!request || fixedText(request->buddyName) != kSeeker || partner.call)
            return;
        EXPECT_EQ(request->special, 1) << "a TrueHeart call";
        // The order matters: the answer goes out, then the view gets its delegate, channel and
        // codec, then the call starts, and the connection to the server's address comes last. With
        // the delegate set before the start, no ring can be missed.
        b->SendAudioAnswer(*request);
        partner.call = std::make_unique<P2PCallView>(imCallSignalling(*b));
        partner.call->setDelegate(&partner);
        partner.call->SetChannel(fixedString(request->channel));
        partner.call->setPeerAudioCodec(fixedString(request->audioCodec));
        partner.call->P2PCallStart(kSeeker, fixedString(request->uid), P2PCallDirIncoming, true);
        partner.call->StartNat(fixedString(request->serverip), request->port, request->keyvalue, request->ipv6);
    });
    // The partner starts a game: the service matches the two.
    TrueHeartPlayerInfo partnerInfo = info();
    // Just the web request is the partner's here: it has no call screen, so its side of the call
    // is run by the observer above.
    const std::string partnerStart = signedAs(kPartner, [&] { return startTrueHeart(partnerInfo.requestFields()); });
    auto reply = httpGetSync(partnerStart);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("<retVal>0</retVal>"), std::string::npos);

    AutoCallViewController& screen = stage->screen();
    // Media can be compared only when both ends have a sound channel, so the wait covers both,
    // with a longer limit because matching, signalling and connecting all lie in between.
    ASSERT_TRUE(waitFor([&] { return screen.p2pSession() && screen.p2pSession()->soundChannel() && partner.call
                                    && partner.call->soundChannel(); },
        15s));
    EXPECT_EQ(screen.callNumber(), kPartner);
    EXPECT_EQ(screen.p2pSession()->audioCodec(), 1);
    EXPECT_TRUE(stage->established());
    EXPECT_FALSE(stage->waiting());
    EXPECT_EQ(getTrueHeartTimes(), timesBefore + 1) << "the match counts once";
    ASSERT_TRUE(stage->trueHeartButtonsView());
    EXPECT_FALSE(stage->trueHeartButtonsView()->isHidden());
    // A visible badge may still be empty, so the wait asks for its text as well before the labels
    // are read.
    ASSERT_TRUE(waitFor([&] { return !stage->buddyEvaluateView()->isHidden() && !stage->buddyEvaluateView()->haoPinLabe()->text().empty(); }));
    EXPECT_EQ(stage->buddyEvaluateView()->tipLabel()->text(), "TA的好评率");
    EXPECT_EQ(stage->buddyEvaluateView()->dengJiLabel()->text(), "等级:Lv1");

    // Both ends hear the other's tone.
    Side seeker = sideOf(screen.p2pSession()->soundChannel()), other = sideOf(partner.call->soundChannel());
    ASSERT_TRUE(seeker.device && other.device);
    exchange(seeker, other, 150);
    const double seekerTone = played[seeker.channel], partnerTone = played[other.channel];
    ASSERT_NE(seekerTone, partnerTone);
    // In each tuple "own" is the tone that end should hear, sent by the other side, and "foreign"
    // is the listener's own tone, which must not come back. The partner should hear the seeker's
    // tone and the seeker the partner's.
    for (auto [heard, own, foreign, who] : { std::tuple { other.device->playedSamples(), seekerTone, partnerTone, "partner" },
             std::tuple { seeker.device->playedSamples(), partnerTone, seekerTone, "seeker" } }) {
        SCOPED_TRACE(who);
        ASSERT_GT(heard.size(), size_t(kRate) * 2);
        // A sine with a peak of 8000 has an RMS of about 5657; a fifth of that, about 1131, is the
        // least level accepted, so loss in the codec passes but silence does not.
        EXPECT_GT(rms(heard, kRate), 8000 / std::sqrt(2.0) * 0.2) << "received level";
        // A factor of 100 in power is 20 dB between the expected tone and the other.
        EXPECT_GT(powerAt(heard, kRate, own, kRate), 100 * powerAt(heard, kRate, foreign, kRate));
    }

    // The partner asks for video: the panel's video button says so and
    // flashes green and white; a tap accepts, with no paid offer.
    auto* panel = stage->trueHeartButtonsView();
    EXPECT_EQ(panel->rightTopButton()->title(), "视频");
    partner.call->StartVideo();
    ASSERT_TRUE(waitFor([&] { return screen.p2pSession()->videoStatus() == VideoCallAskedByPeer; }));
    EXPECT_EQ(panel->rightTopButton()->title(), "接受视频");
    // Two equal steps of the manual clock show both colours of the flash: green after the first,
    // white after the second.
    time.advance(0.3);
    EXPECT_EQ(panel->rightTopButton()->titleColor(), platform::ui::Color::rgb(60, 200, 80));
    time.advance(0.3);
    EXPECT_EQ(panel->rightTopButton()->titleColor(), platform::ui::Color::whiteColor());
    panel->startVideo();
    EXPECT_TRUE(AlertView::visibleAlerts().empty()) << "no offer for an answer";
    EXPECT_NE(screen.p2pSession()->videoStatus(), VideoCallAskedByPeer);
    EXPECT_EQ(panel->rightTopButton()->title(), "视频");

    // Ten seconds in, this side hangs up: the partner's side clears, the
    // quit goes once and the rating sheet asks.
    tick(12);
    // Guards the premise of a call of at least ten seconds before the hang-up that leads to the
    // rating sheet.
    ASSERT_GE(screen.seconds(), 10);
    const int quitsBefore = quitRequests;
    screen.endAction();
    // The end of the call needs timers as well as messages, so this wait moves the manual clock on
    // while it looks; a plain wait would leave those timers standing.
    ASSERT_TRUE(waitAdvancing([&] { return partner.call->isCleared(); }));
    ASSERT_TRUE(waitAdvancing([&] { return screen.endButton()->title() == "返回"; }));
    EXPECT_EQ(quitRequests, quitsBefore + 1);
    ActionSheet* sheet = stage->ratingSheet();
    ASSERT_TRUE(sheet) << "the rating sheet";
    EXPECT_EQ(sheet->tag(), 187);
    EXPECT_EQ(sheet->textForSearch(), "请选择你和对方聊天的感受");
    // The argument is not the score sent: 1 here arrives at the service as 2, while the partner's
    // request below carries its score directly as "1".
    stage->ratePartner(1);
    // The partner rates this side too, through the same request.
    const std::string partnerRating = signedAs(kPartner, [] {
        return buildTrueHeartAppraiseUrl({ { "buddy", kSeeker }, { "score", "1" }, { "action", "set" } });
    });
    ASSERT_TRUE(httpGetSync(partnerRating));
    std::vector<murrex::testing::TrueHeartEndpoints::Rating> ratings;
    ASSERT_TRUE(waitFor([&] {
        service.withTrueHeart([&](murrex::testing::TrueHeartEndpoints& t) { ratings = t.ratings(); });
        return ratings.size() == 2;
    }));
    // The two ratings travel separately and may arrive in either order; a set of
    // "rater>rated:score" texts compares them without regard to it.
    std::set<std::string> given;
    for (const auto& r : ratings)
        given.insert(r.rater + ">" + r.rated + ":" + std::to_string(r.score));
    EXPECT_EQ(given, (std::set<std::string> { std::string(kSeeker) + ">" + kPartner + ":2", std::string(kPartner) + ">" + kSeeker + ":1" }));

    // The panel's "加为好友" makes the priced offer; confirmed, the friend
    // request goes to the partner marked as a TrueHeart request.
    stage->showAddFriendAlertViewTip();
    ASSERT_FALSE(AlertView::visibleAlerts().empty());
    AlertView* offer = AlertView::visibleAlerts().back();
    EXPECT_EQ(offer->accessibilityLabel(), "真心活添加好友");
    for (int i = 0; i < offer->numberOfButtons(); ++i)
        if (offer->buttonTitleAtIndex(i) == "加好友")
            offer->tapButton(i);
    ASSERT_TRUE(waitFor([&] { return service.hasFriendRequest(kSeeker, kPartner); }));
    EXPECT_EQ(service.friendRequestSource(kSeeker, kPartner), "truth");
}

TEST_F(TrueHeartCallTest, GoldStartWaitsTheRoomsTimeOutUnderTheCarouselUntilAnswered)
{
    // Stored before the start, because the gold wait takes its length from this setting; 60
    // differs from the usual 120, so the check below can tell the two apart.
    UserDefaults::account().set(TrueHeartDefaultsKeys::GoldHungUpTimeOut, PlistValue(int64_t(60)));
    TrueHeartPlayerInfo gold = info(1);
    gold.mode = "gold";
    gold.sceneID = "22";
    gold.times = 10;
    TrueHeartCallStage* stage = startWaiting(gold);
    ASSERT_TRUE(stage);
    EXPECT_TRUE(stage->gold());
    EXPECT_EQ(stage->waitSeconds(), 60) << "the room's time-out, not 120 s";
    bool goldWait = false;
    // The account and the gold mark must be on the same entry, so an ordinary wait of the seeker
    // would not pass.
    service.withTrueHeart([&](murrex::testing::TrueHeartEndpoints& t) {
        for (const auto& w : t.waiting())
            goldWait = goldWait || (w.account == kSeeker && w.gold);
    });
    EXPECT_TRUE(goldWait) << "the start went to the gold queue";

    GoldTrueHeartAnimation* carousel = stage->goldAnimation();
    ASSERT_TRUE(carousel);
    platform::ui::Button* head = stage->screen().contactImage();
    // The carousel covers the head picture exactly: with the same frame under the same parent, the
    // two share one coordinate system.
    EXPECT_EQ(carousel->frame(), head->frame());
    EXPECT_EQ(carousel->superview(), head->superview());
    EXPECT_EQ(carousel->imageArray()[0], "1_famale.png") << "a man is shown women";
    EXPECT_TRUE(carousel->sliding());
    // The answer is handed to the stage directly, so the slides are seen to stop with no real call
    // behind it.
    stage->onNatAnswer();
    EXPECT_FALSE(carousel->sliding()) << "the answer stops the slides";
}

TEST_F(TrueHeartCallTest, GoldWaitOfAWomanKeepsTheStatusReadableOnTheDarkHead)
{
    g_settings.isMale = 0;
    TrueHeartPlayerInfo gold = info(1);
    gold.mode = "gold";
    gold.sceneID = "22";
    TrueHeartCallStage* stage = startWaiting(gold);
    ASSERT_TRUE(stage);
    // The first tick writes the waiting text and its colour, which the lines below read.
    tick(1);
    platform::ui::Button* status = stage->screen().statusButton();
    // The title is UTF-8 and these ten characters take three bytes each, so 30 bytes hold exactly
    // this text; whatever follows it is not compared.
    EXPECT_EQ(status->title().substr(0, 30), "正在为您匹配，请稍侯");
    EXPECT_EQ(status->titleColor(), platform::ui::Color::whiteColor()) << "black would vanish on the call screen's dark head";
}

TEST_F(TrueHeartCallTest, GoldRoomShowsTheServiceQueueAndItsPictures)
{
    g_settings.isMale = 0;
    UserDefaults::account().set(TrueHeartDefaultsKeys::FamaleHasGetIn, PlistValue(true));
    auto room = platform::ui::make<GoldTrueHeartController>();
    // Both fetchers are set before room->view(), which loads the room and sets them to work.
    room->fetchGoldTrueHeartInit = [] { return fetchGoldTrueHeartInit(); };
    // As the payment resources' downloader fetches it (bytes, status 200).
    room->downLoadImagesElement = [](const std::string& url) -> std::optional<std::string> {
        // A failed status and an empty body both become "no picture", so an error page is not
        // taken for image data and its tile would miss its flip.
        auto reply = platform::HttpClient().get(url);
        return reply.status == 200 && !reply.body.empty() ? std::optional<std::string>(reply.body) : std::nullopt;
    };
    room->view();
    // Tiles and pictures arrive separately, so both counts must reach four; the message prints
    // them to show which one fell short.
    ASSERT_TRUE(waitFor([&] { return room->heads().size() == 4 && room->queuedFlips() == 4; }))
        << "four of the service's five hosts, each picture downloaded: " << room->heads().size() << " tiles, " << room->queuedFlips()
        << " pictures";
    EXPECT_EQ(room->heads()[0]->_FamaleName()->text(), "晴岚星");
    // The room's first reply also stores the time-out that a later gold start uses as its wait.
    EXPECT_EQ(UserDefaults::account().integer(TrueHeartDefaultsKeys::GoldHungUpTimeOut), 60);
    EXPECT_FALSE(room->famalIsHasRight());
    ASSERT_TRUE(room->applyButton()) << "a woman without the right may apply";
    EXPECT_EQ(room->applyButton()->title(), "申请资格");
}
