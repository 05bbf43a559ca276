// The gift operations on a real store with the live chat screen: sending
// (the sender's copy, offline, the fly-in and the sound), the service's
// answer (accepted, refused for a low balance, failed), a failed gift sent
// again from its bubble, and a received gift; then the fly-in's steps, the
// sheet and the grid's tiles under the manual clock.
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/friends/FriendPageViews.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/games/gifts/GiftAnimation.h"
#include "Classes/games/gifts/GiftContentViewController.h"
#include "Classes/games/gifts/GiftScreens.h"
#include "Classes/games/gifts/PresentShowView.h"
#include "Classes/games/gifts/ScenePersonalsSetLIstGiftView.h"
#include "Classes/games/gifts/TalkViewGifts.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex::games {
namespace {

using namespace platform::ui;

// The signed-in account: SetUp puts it in g_settings, and stored() looks messages up under it.
// kPeer is the person the chat screen is opened on, so a gift to any other number has no bubble
// there.
constexpr const char* kOwn = "13800000001";
constexpr const char* kPeer = "13800000002";

// Stub router: calls succeed or do nothing, and topScreen() returns whatever a test puts in top.
// Its getMsgID() gives 0, so the ids from 5000 up that the tests expect come from the gift
// environment instead.
struct Router final : ScreenRouter {
    bool show(std::string_view name, const ScreenArgs&) override
    {
        shown.emplace_back(name);
        return true;
    }
    void hide(std::string_view) override { }
    Ref<ViewController> make(std::string_view, const ScreenArgs&) override { return nullptr; }
    void push(Ref<ViewController>, int, bool) override { }
    void pop(bool) override { }
    ViewController* topScreen() const override { return top; }
    void showMessage(const std::string&) override { }
    void showWaiting(const std::string&) override { }
    void hideWaiting() override { }
    uint64_t getMsgID() override { return 0; }
    bool getNetStatus() const override { return true; }
    std::vector<std::string> shown;
    ViewController* top { nullptr };
};

// A complete gift, with both an id and a name, which a resend insists on. The id 25 comes back in
// the checks as the posted giftID, the sheet's tag and the tile button's tag. The picture address
// is on the local machine, so no outside server is needed.
Gift rose()
{
    return Gift { ._giftID = 25, ._giftName = "玫瑰", ._giftImageName = "http://127.0.0.1:1/rose.png", ._giftPrice = 10 };
}

// Builds the service's answer to one send; msgId must be the id that send used, since the stored
// copy is found by it. toName is filled with a text that is not the receiver's number, so a report
// that simply copied the job's name would fail the outcome test.
TalkWebApiJob jobFor(uint64_t msgId, int32_t code, const std::string& message, const char* className = "")
{
    TalkWebApiJob job {};
    job.msgId = msgId;
    job.mediaType = 5;
    job.giftId = 25;
    job.resultCode = code;
    setFixedText(job.resultMsg, message);
    setFixedText(job.className, className);
    setFixedText(job.toName, "enciphered");
    return job;
}

// Each test gets a fresh folder, store and chat screen, while TalkViewGifts is shared by the whole
// process. Its environment therefore has to be installed in SetUp and replaced in TearDown,
// because the callbacks capture this fixture.
class GiftOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data root comes first so that the DB made below opens inside the temporary folder.
        // The account is also set before the store and the screen are made.
        platform::setDataRoot(m_dir.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kOwn);
        setFixedText(g_settings.password, "123456");
        m_db = std::make_unique<DB>();
        // The hooks are global; starting from empty ones keeps what an earlier test installed out
        // of this one.
        talkViewHooks() = TalkViewHooks {};
        m_context.store = m_db.get();
        m_context.router = &m_router;
        m_talk = make<TalkView>(m_context);
        (void)m_talk->view();
        FriendInfo peer {};
        setFixedText(peer.username, kPeer);
        setFixedText(peer.showName, "小红");
        // The chat has to know its peer before a gift is sent: a resend is given no receiver and
        // still has to post to kPeer.
        m_talk->InitUIByFriendInfo(peer);
        m_talk->SetBuddyInfo(peer);

        TalkViewGifts::Environment env;
        // Post-increment: m_nextId holds the id that the next call will hand out, so a test can
        // read it just before a send and know which message to look up.
        env.getMsgID = [this] { return m_nextId++; };
        env.getNetStatus = [this] { return m_online; };
        env.showMessage = [this](const std::string& text) { m_messages.push_back(text); };
        env.showNewRechargeWay = [this] { ++m_recharges; };
        env.playSound = [this](bool sent) { m_sounds.push_back(sent); };
        env.imAsleep = [this] { return m_asleep; };
        // Runs the work inline, so the upload is already recorded when sendPresentWithGift returns
        // and no test has to wait for a thread.
        env.runInBackground = [](std::function<void()> work) { work(); };
        // Records the fields and posts nothing. The empty function it returns leaves no follow-up
        // to run, so a message stays in its first status until a test hands an answer to
        // onGiftJob.
        env.upload = [this](const TalkWebApiWrapper::Fields& fields) -> std::function<void()> {
            m_uploads.push_back(fields);
            return nullptr;
        };
        env.sendGiftFinished = [this](int64_t giftId, const std::string& userName) { m_reports.push_back({ giftId, userName }); };
        TalkViewGifts::shared().setEnvironment(std::move(env));
        m_observer.observe(kGiftSendSuccessNotification, [this](const platform::Notification&) { ++m_successes; });
    }
    // The order matters: the clock runs first while the views exist, then the observer and the
    // callbacks that capture this are dropped, and the screen goes before the store its context
    // points to.
    void TearDown() override
    {
        m_time.advance(5); // fly-ins end while their views live
        m_observer.stopObserving();
        TalkViewGifts::shared().setEnvironment({});
        m_talk.reset();
        m_db.reset();
    }
    // The receiver is part of the lookup, so a gift sent to a third person is found only when that
    // number is passed. The result is empty when there is no such message, and tests that
    // dereference it directly rely on the send having stored it.
    std::optional<TalkMsg> stored(uint64_t id, const char* to = kPeer) { return m_db->GetTalkMsgByMsgid(kOwn, to, id); }
    View& chat() { return *m_talk->view(); }

    // Members are destroyed in reverse order, so the temporary folder, declared first, outlives
    // the clock, the store and the screen.
    test::TempDir m_dir;
    im::test::ManualClockScope m_time;
    std::unique_ptr<DB> m_db;
    Router m_router;
    ScreenContext m_context;
    Ref<TalkView> m_talk;
    platform::ObserverScope m_observer;
    uint64_t m_nextId { 5000 };
    bool m_online { true };
    bool m_asleep { false };
    int m_recharges { 0 };
    int m_successes { 0 };
    std::vector<std::string> m_messages;
    std::vector<bool> m_sounds;
    std::vector<TalkWebApiWrapper::Fields> m_uploads;
    std::vector<std::pair<int64_t, std::string>> m_reports;
};

TEST_F(GiftOperationsTest, SendStoresTheCopyPostsOnceAndFliesIn)
{
    TalkViewGifts::shared().sendPresentWithGift(rose(), kPeer, &chat(), "GiftHostViewPagerController");

    ASSERT_EQ(m_uploads.size(), 1u);
    const auto& fields = m_uploads[0];
    EXPECT_EQ(fields.at("fromName"), kOwn);
    EXPECT_EQ(fields.at("toName"), kPeer);
    EXPECT_EQ(fields.at("type"), "2");
    EXPECT_EQ(fields.at("giftID"), "25");
    EXPECT_EQ(fields.at("msgID"), "5000");
    EXPECT_EQ(fields.at("className"), "GiftHostViewPagerController");
    // The password in the settings has 6 characters and the posted one 32, so the plain text is
    // not what goes out.
    EXPECT_EQ(fields.at("pwd").size(), 32u);

    auto copy = stored(5000);
    ASSERT_TRUE(copy);
    // No answer has been fed in, so the copy is still waiting.
    EXPECT_EQ(copy->status, ChatMessageStatusSending);
    const Gift sent = rose();
    // The stored body must be exactly what the generator writes, because a resend later rebuilds
    // the gift from that text.
    EXPECT_EQ(fixedText(copy->body), ChatBodyFormats::generateLocalSavedMessageForGift(&sent));
    EXPECT_TRUE(m_talk->bubbleById(5000));
    EXPECT_TRUE(TalkViewGifts::giftAnimationIsDoingFromView(chat()));
    EXPECT_EQ(m_sounds, std::vector<bool>({ true }));

    // A second gift while the first flies: the sound, no second fly-in, and
    // the network is not asked again.
    m_online = false;
    // Had the network been asked, being offline would have added a message and held back the
    // sound, as the offline test shows. An empty message list and a second sound prove it was not.
    TalkViewGifts::shared().sendPresentWithGift(rose(), kPeer, &chat(), "GiftHostViewPagerController");
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_sounds.size(), 2u);
    // Counts the chat view's direct children that carry the fly-in's tag; a second animation would
    // make it 2.
    int flying = 0;
    for (const auto& child : chat().subviews())
        flying += child->tag() == GiftAnimation::kTag;
    EXPECT_EQ(flying, 1);
}

TEST_F(GiftOperationsTest, OfflineGiftFailsAtOnceButIsStillPosted)
{
    // Being offline marks the copy as failed and shows the message without waiting for an answer,
    // yet the post is still made. Neither the sound nor the fly-in may start.
    m_online = false;
    TalkViewGifts::shared().sendPresentWithGift(rose(), kPeer, &chat(), "TalkView");
    EXPECT_EQ(m_uploads.size(), 1u);
    EXPECT_EQ(stored(5000)->status, ChatMessageStatusFailed);
    EXPECT_EQ(m_messages, std::vector<std::string>({ "网络暂时不可用，请检查网络." }));
    EXPECT_TRUE(m_sounds.empty());
    EXPECT_FALSE(TalkViewGifts::giftAnimationIsDoingFromView(chat()));
}

TEST_F(GiftOperationsTest, AGiftToSomeoneElseIsStoredButShowsNoBubbleHere)
{
    // The null parent means there is no view to fly over; the copy must be stored all the same.
    TalkViewGifts::shared().sendPresentWithGift(rose(), "13800000003", nullptr, "FriendInfoView");
    auto copy = stored(5000, "13800000003");
    ASSERT_TRUE(copy);
    EXPECT_EQ(fixedText(copy->to), "13800000003");
    EXPECT_FALSE(m_talk->bubbleById(5000));
}

TEST_F(GiftOperationsTest, OutcomesSetTheStatusAndReportToTheFriendPageOnly)
{
    // One answer and what it must leave behind. The counters are cleared before each send, so
    // successes and reports hold for that row alone.
    struct Case {
        const char* className;
        int32_t code;
        int64_t status;
        int successes;
        size_t reports;
        bool alert;
    };
    // The rows separate the two inputs: a report needs both code 0 and the FriendInfoView class
    // name, and only 208 is checked for the alert. Code 1 fails the gift from the same page
    // without a report.
    const Case cases[] = {
        { "GiftHostViewPagerController", 0, ChatMessageStatusAccepted, 1, 0, false },
        { "FriendInfoView", 0, ChatMessageStatusAccepted, 1, 1, false },
        { "TalkView", 208, ChatMessageStatusFailed, 0, 0, true },
        { "FriendInfoView", 1, ChatMessageStatusFailed, 0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.code));
        m_successes = 0;
        m_reports.clear();
        // Read before the send, because the send itself moves m_nextId on.
        const uint64_t id = m_nextId;
        TalkViewGifts::shared().sendPresentWithGift(rose(), kPeer, nullptr, c.className);
        TalkWebApiJob job = jobFor(id, c.code, c.code == 208 ? "您的Zorbit余额不足" : "失败", c.className);
        TalkViewGifts::shared().onGiftJob(job, c.code == 0 ? "upload finished" : "upload failed");
        EXPECT_EQ(stored(id)->status, c.status);
        EXPECT_EQ(m_successes, c.successes);
        // Stops here on a mismatch, since the next check reads m_reports[0].
        ASSERT_EQ(m_reports.size(), c.reports);
        if (c.reports) { // the plain receiver, not the job's enciphered one
            EXPECT_EQ(m_reports[0], std::make_pair(int64_t(25), std::string(kPeer)));
        }
        AlertView* alert = TalkViewGifts::shared().notEnoughZorbitAlert();
        if (c.alert) {
            ASSERT_TRUE(alert && alert->isVisible());
            EXPECT_EQ(alert->tag(), kNotEnoughZorbitAlertTag);
            EXPECT_EQ(alert->message(), "您的Zorbit余额不足");
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "充Zorbit");
            // The first button must lead to the recharge callback. m_recharges is not cleared
            // between rows, but only the 208 row taps, so the total is 1.
            alert->tapButton(0);
            EXPECT_EQ(m_recharges, 1);
        }
    }
}

// A gift's answer that comes after another account signed in is the first
// account's business: no "not enough Zorbit" alert for the next account, no
// status written for it, no report to a friend page.
TEST_F(GiftOperationsTest, AnAnswerAfterAnAccountChangeIsDropped)
{
    // Each code would leave a different trace if the answer were taken: 208 the alert and a failed
    // status, 0 an accepted status, a success notification and a report. FriendInfoView is used
    // because it is the class name that gets reports.
    for (const int32_t code : { 208, 0 }) {
        SCOPED_TRACE(code);
        const uint64_t id = m_nextId;
        TalkViewGifts::shared().sendPresentWithGift(rose(), kPeer, nullptr, "FriendInfoView");
        // The account changes after the send and before the answer. The second switch comes after
        // the answer, so that the checks and the next round's send are no longer under the other
        // account.
        ASSERT_TRUE(platform::switchUserFolder("13900000003"));
        TalkWebApiJob job = jobFor(id, code, code ? "您的Zorbit余额不足" : "", "FriendInfoView");
        TalkViewGifts::shared().onGiftJob(job, code == 0 ? "upload finished" : "upload failed");
        ASSERT_TRUE(platform::switchUserFolder(""));
        AlertView* alert = TalkViewGifts::shared().notEnoughZorbitAlert();
        EXPECT_FALSE(alert && alert->isVisible());
        EXPECT_EQ(stored(id)->status, ChatMessageStatusSending);
        EXPECT_EQ(m_successes, 0);
        EXPECT_TRUE(m_reports.empty());
    }
}

// The post runs on a worker, later than the send: it goes through the
// wrapper of the chat screen the gift was sent from, taken on the main
// thread, never through whichever chat screen exists when the worker runs
// (an account change replaces it meanwhile).
TEST_F(GiftOperationsTest, TheWorkerPostsThroughTheWrapperTakenAtTheSend)
{
    setServiceConfigValue("host.application", "http://127.0.0.1:1");
    installGiftHooks();
    std::vector<std::function<void()>> posts;
    // Holds the work back instead of running it, which lets the test replace the chat screen
    // between the send and the post.
    TalkViewGifts::shared().environment().runInBackground = [&](std::function<void()> work) { posts.push_back(std::move(work)); };
    TalkViewGifts::shared().sendPresentWithGift(rose(), kPeer, nullptr, "FriendInfoView");
    ASSERT_EQ(posts.size(), 1u);
    // A weak pointer watches the wrapper without keeping it alive, so a successful lock after the
    // screen is gone can only be due to another owner.
    std::weak_ptr<TalkWebApiWrapper> sentThrough = m_talk->media().sharedWrapper();

    m_talk.reset();
    ASSERT_TRUE(sentThrough.lock()) << "the queued post keeps its wrapper";
    Ref<TalkView> next = make<TalkView>(m_context);
    (void)next->view();
    // Runs the late post, then destroys its closure. The new screen's wrapper must have no job,
    // which shows the post did not pick up the current screen.
    posts.front()();
    posts.clear();
    EXPECT_EQ(next->media().wrapper().jobCount(), 0u);
    // The last reference is released by work queued to the main loop, so the wrapper is gone only
    // after this drain.
    platform::RunLoop::main().drain();
    EXPECT_FALSE(sentThrough.lock()) << "the main thread lets the wrapper go";
    next.reset();
    // The service configuration is global, so the host set above must not reach later tests.
    resetServiceConfig();
}

TEST_F(GiftOperationsTest, ResendTakesOnlyACompleteGiftAndANewId)
{
    Gift incomplete = rose();
    incomplete._giftID = 0;
    TalkViewGifts::shared().transferPresentWithGift(incomplete);
    // Starts again from a complete gift so that the empty name is the only thing wrong; each
    // missing part has to block the resend by itself.
    incomplete = rose();
    incomplete._giftName = "";
    TalkViewGifts::shared().transferPresentWithGift(incomplete);
    EXPECT_TRUE(m_uploads.empty());

    // The failed gift's bubble reads back the gift its body carries.
    const Gift failed = rose();
    auto fromBody = ChatBodyFormats::getGiftByTalkMsgMessage(ChatBodyFormats::generateLocalSavedMessageForGift(&failed));
    ASSERT_TRUE(fromBody);
    TalkViewGifts::shared().transferPresentWithGift(*fromBody);
    // Exactly one upload in total: the two incomplete gifts left none. The class name and receiver
    // were not passed in, so they come from the chat screen side.
    ASSERT_EQ(m_uploads.size(), 1u);
    EXPECT_EQ(m_uploads[0].at("className"), "TalkView");
    EXPECT_EQ(m_uploads[0].at("toName"), kPeer);
    EXPECT_EQ(m_uploads[0].at("giftID"), "25");
}

TEST_F(GiftOperationsTest, ReceivedGiftFliesFromTheTopAndSoundsOnlyWhenAwake)
{
    // A received gift is handed over without a parent view; the chat is made the top screen so
    // that there is one to fly over.
    m_router.top = m_talk.get();
    m_asleep = true;
    TalkViewGifts::shared().acceptGiftWithGift(rose());
    EXPECT_TRUE(TalkViewGifts::giftAnimationIsDoingFromView(chat()));
    EXPECT_TRUE(m_sounds.empty());
    // A fly-in lasts about four seconds, so 4.5 is past its end and the next gift is free to fly.
    m_time.advance(4.5);
    EXPECT_FALSE(TalkViewGifts::giftAnimationIsDoingFromView(chat()));
    m_asleep = false;
    TalkViewGifts::shared().acceptGiftWithGift(rose());
    // A second gift within four seconds: no fly-in, no sound.
    TalkViewGifts::shared().acceptGiftWithGift(rose());
    // False stands for a received gift, where a send records true. Three gifts leave one entry:
    // the first came while asleep and the third during the second's flight.
    EXPECT_EQ(m_sounds, std::vector<bool>({ false }));
}

TEST(GiftAnimation, StepsUnderTheManualClock)
{
    im::test::ManualClockScope time;
    // Taken from the screen rather than written as a number, so the expected rectangles hold for
    // whatever size the screen has.
    const double height = Screen::main().bounds().height();
    struct Case {
        int dir;
        Rect start;
        Rect end;
    };
    const Case cases[] = {
        { GiftAnimation::kFromBottom, { 150, height, 20, 20 }, { 150, 0, 20, 20 } },
        { GiftAnimation::kFromTop, { 150, 0, 20, 20 }, { 150, height, 20, 20 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        auto parent = make<View>(Screen::main().bounds());
        auto fly = make<GiftAnimation>();
        fly->showGiftWithParent(*parent, rose(), c.dir);
        EXPECT_EQ(fly->tag(), GiftAnimation::kTag);
        // The presentation is what is displayed at this instant, so it still shows the start
        // before the clock has moved.
        EXPECT_EQ(Animator::presentation(*fly).center, c.start.center());
        // The three advances add up to 1.01, 3.01 and 4.02 seconds, each just past the end of a
        // step: arriving in the middle, staying there, and leaving.
        time.advance(1.01);
        EXPECT_EQ(fly->frame(), GiftAnimation::middleFrame());
        // The move has ended, and only the size animation is running while the gift stays in the
        // middle.
        EXPECT_EQ(Animator::animationKeys(*fly), std::vector<std::string>({ "bounds" }));
        time.advance(2.0);
        // The frame already holds the final place when the last step begins, so it cannot tell
        // whether the gift has left; the superview does that.
        EXPECT_EQ(fly->frame(), c.end);
        EXPECT_TRUE(fly->superview()) << "still leaving";
        time.advance(1.01);
        EXPECT_FALSE(fly->superview());
    }
}

TEST(PresentShowView, PriceSentencesButtonsAndLayout)
{
    struct Case {
        const char* name;
        int64_t price;
        const char* sentence;
    };
    // The number in the sentence is the price, not the amount in the name: "500Zorbit" costs 50
    // and gives 500. A name outside the special kinds gets the short sentence with no mention of
    // what the receiver gains.
    const Case cases[] = {
        { "黄钻", 300, "送出黄钻将会从你账户上扣除300Zorbit，对方将获得7天黄钻特权资格。" },
        { "红钻", 30, "送出红钻将会从你账户上扣除30Zorbit，对方将获得一个月红钻特权资格。" },
        { "500Zorbit", 50, "送出500Zorbit将会从你账户上扣除50Zorbit，对方将会获得500Zorbit。" },
        { "玫瑰", 10, "送出玫瑰将从你的帐户扣除10Zorbit" },
    };
    for (const Case& c : cases) {
        Gift gift { ._giftID = 7, ._giftName = c.name, ._giftPrice = c.price };
        EXPECT_EQ(PresentShowView::priceSentence(gift), c.sentence);
    }

    Gift longName = rose();
    longName._giftName = "一束非常非常非常非常非常非常长的玫瑰花";
    auto sheet = make<PresentShowView>(&longName, nullptr, std::vector<std::string> { "确定" });
    EXPECT_EQ(sheet->tag(), 25);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "确定");
    // The cancel button is added after the titles passed in, so with one title it has index 1.
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "取消");
    EXPECT_EQ(sheet->cancelButtonIndex(), 1);
    Rect price = sheet->priceLabel()->frame();
    // Clear of the picture, and inside the sheet's content.
    EXPECT_GE(price.minX(), sheet->picture()->frame().maxX() + 8);
    EXPECT_LE(price.maxX(), sheet->content()->bounds().width());
    EXPECT_LE(price.width(), 170) << "a long name wraps instead of widening";
    // The label is centred on a band that starts at 47 and is 97 high, so its middle is 47 + 48.5
    // = 95.5 however many lines the text wraps to.
    EXPECT_DOUBLE_EQ(price.midY(), 47 + 97 / 2.0);
    EXPECT_EQ(Animator::animationKeys(*sheet->picture()), std::vector<std::string>({ PresentShowView::kPulseKey }));

    // With no gift the sheet can still be made, but it has no content view, so callers must check
    // content() before using it.
    auto none = make<PresentShowView>(nullptr, nullptr, std::vector<std::string> { "确定" });
    EXPECT_FALSE(none->content());
}

TEST(GiftContentViewCell, PriceRowStaysCentredAndTouchDownReports)
{
    // Declared outside the loop because the cells are given its address and must not outlive it.
    struct Recorder : GiftClickDelegate {
        void giftContentViewCell(GiftContentViewCell&, const Gift& gift) override { tapped.push_back(gift._giftID); }
        std::vector<int64_t> tapped;
    } recorder;
    // A one-digit and a five-digit price give a narrow and a wide label; the icon has to shift for
    // the row to stay centred.
    for (int64_t price : { int64_t(5), int64_t(99999) }) {
        auto cell = make<GiftContentViewCell>();
        Gift gift = rose();
        gift._giftPrice = price;
        cell->setGift(gift);
        cell->setCellDelegate(&recorder);
        // The frames below are read at once, so the layout has to be forced first.
        cell->layoutIfNeeded();
        const Rect icon = cell->priceIconImageView()->frame();
        const Rect label = cell->giftPriceLabel()->frame();
        EXPECT_EQ(icon.minY(), 95);
        EXPECT_DOUBLE_EQ(label.minX(), icon.maxX() + 3);
        // The gap left of the icon must equal the gap right of the label, 74 minus the label's
        // right edge.
        EXPECT_NEAR(icon.minX() - 0, 74 - label.maxX(), 0.001) << "row centred in the 74-point tile";
        EXPECT_EQ(cell->giftButton()->tag(), 25);
        // The tile reports on touch down, without waiting for the finger to lift.
        cell->giftButton()->sendActions(ControlEvent::TouchDown);
    }
    EXPECT_EQ(recorder.tapped, std::vector<int64_t>({ 25, 25 }));
}

TEST(ScenePersonalsSetLIstGiftView, SortsByPriceAndLaysFourToARow)
{
    // Takes pairs of id and price and returns the ids in sorted order, dearest first: prices 1, 5,
    // 3 for ids 1, 2, 3 give 2, 3, 1.
    auto idsAfterSort = [](std::vector<std::pair<int64_t, int64_t>> idPrice) {
        std::vector<Gift> gifts;
        for (auto [id, price] : idPrice)
            gifts.push_back(Gift { ._giftID = id, ._giftPrice = price });
        ScenePersonalsSetLIstGiftView::orderByGiftPirce(gifts);
        std::vector<int64_t> ids;
        for (const Gift& g : gifts)
            ids.push_back(g._giftID);
        return ids;
    };
    EXPECT_EQ(idsAfterSort({ { 1, 1 }, { 2, 5 }, { 3, 3 } }), std::vector<int64_t>({ 2, 3, 1 }));
    // Three equal prices keep their order here, but that is no general rule: in the next case C
    // comes out ahead of B.
    EXPECT_EQ(idsAfterSort({ { 1, 5 }, { 2, 5 }, { 3, 5 } }), std::vector<int64_t>({ 1, 2, 3 }));
    // A 1, B 2, C 2, D 3: equal prices come out as the exchanges leave them.
    EXPECT_EQ(idsAfterSort({ { 'A', 1 }, { 'B', 2 }, { 'C', 2 }, { 'D', 3 } }), std::vector<int64_t>({ 'D', 'C', 'B', 'A' }));

    auto& builder = ScenePersonalsSetLIstGiftView::sharedInstance();
    std::vector<int64_t> tapped;
    builder.setDelegate([&tapped](Button&, const Gift& gift) { tapped.push_back(gift._giftID); });
    auto row = make<View>(Rect { 0, 0, 320, 200 });
    std::vector<Gift> gifts;
    // Counts run from 0 to 4 and prices fall from 9 to 5, so the list is already in price order
    // and the tiles can be checked by position.
    for (int64_t i = 1; i <= 5; ++i)
        gifts.push_back(Gift { ._giftID = i, ._giftCount = i - 1, ._giftName = "g", ._giftPrice = 10 - i });
    builder.setListView(*row, gifts, 5);
    ASSERT_EQ(row->subviews().size(), 5u);
    // Four tiles share the 320 width, 80 each, so the fourth starts at 3 * 80 = 240.
    EXPECT_EQ(row->subviews()[3]->frame(), Rect(240, 0, 80, 100));
    EXPECT_EQ(row->subviews()[4]->frame(), Rect(0, 100, 80, 100)) << "the fifth opens a second row at the left";
    // The count label is expected as the tile's last subview and the button as its first. The
    // fifth gift has a count of 4, hence "x4".
    auto* lastCount = dynamic_cast<Label*>(row->subviews()[4]->subviews().back().get());
    ASSERT_TRUE(lastCount);
    EXPECT_EQ(lastCount->text(), "x4");
    auto* firstButton = dynamic_cast<Button*>(row->subviews()[0]->subviews().front().get());
    ASSERT_TRUE(firstButton);
    // The 48-point button is centred across the 80-point tile: (80 - 48) / 2 = 16.
    EXPECT_EQ(firstButton->frame(), Rect(16, 8, 48, 48));
    firstButton->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(tapped, std::vector<int64_t>({ 1 }));

    // Filling the same view again leaves only the second list's tiles.
    std::vector<Gift> one { Gift { ._giftID = 9, ._giftCount = 0 } };
    builder.setListView(*row, one, 1);
    ASSERT_EQ(row->subviews().size(), 1u);
    // The builder is shared and its delegate refers to the local tapped, so it has to be cleared
    // before this test returns.
    builder.setDelegate({});
}

// Two hosts each lay a row (the friend page, then the own name card): a
// tap on the first row still reaches the first host, whatever host filled
// a row since or whether the builder has a delegate now.
TEST(ScenePersonalsSetLIstGiftView, ATileAnswersToTheHostThatLaidIt)
{
    auto& builder = ScenePersonalsSetLIstGiftView::sharedInstance();
    std::vector<std::string> taps;
    // Each call replaces the shared builder's delegate before laying its row. The host name is
    // captured by value because the closure outlives the call.
    auto layRow = [&](const std::string& host) {
        builder.setDelegate([&taps, host](Button&, const Gift& gift) { taps.push_back(host + ":" + std::to_string(gift._giftID)); });
        auto row = make<View>(Rect { 0, 0, 320, 100 });
        std::vector<Gift> gifts { Gift { ._giftID = 7, ._giftName = "g", ._giftPrice = 1 } };
        builder.setListView(*row, gifts, 1);
        return row;
    };
    auto tap = [](View& row) {
        auto* button = dynamic_cast<Button*>(row.subviews().at(0)->subviews().front().get());
        ASSERT_TRUE(button);
        button->sendActions(ControlEvent::TouchUpInside);
    };
    auto friendRow = layRow("friend");
    auto cardRow = layRow("card");
    tap(*friendRow);
    tap(*cardRow);
    // With the delegate cleared, the last tap can reach the first host only through what its tile
    // kept when it was laid.
    builder.setDelegate({});
    tap(*friendRow);
    EXPECT_EQ(taps, std::vector<std::string>({ "friend:7", "card:7", "friend:7" }));
}

// The friend page's row and the own name card's, each laid once by the
// gifts' builder (the friend page keeps its tiles while the list stands):
// after the name card laid its row, the friend page's tiles still answer
// to the friend page, and a gone host's row answers to nobody.
TEST(ScenePersonalsSetLIstGiftView, ProfileRowsKeepTheirOwnHosts)
{
    // The hook is global, so the old one is kept and put back at the end of the test.
    auto saved = friendsHooks().fillGiftRow;
    friendsHooks().fillGiftRow = fillReceivedGiftRow;
    const std::vector<Gift> gifts { Gift { ._giftID = 3, ._giftCount = 1, ._giftName = "玫瑰", ._giftPrice = 10 } };
    std::vector<std::string> taps;
    auto row = [&](const std::string& host) {
        auto cell = make<FriendGiftListCell>();
        // Set before the list is laid, so the tiles have a host from the start.
        cell->onTapGift = [&taps, host](const Gift& gift) { taps.push_back(host + ":" + std::to_string(gift._giftID)); };
        cell->setListView(gifts, 1);
        return cell;
    };
    auto tileOf = [](FriendGiftListCell& cell) {
        View& tile = *cell._uiScrollView()->subviews().at(0);
        return dynamic_cast<Button*>(tile.subviews().front().get());
    };
    auto friendPage = row("friend");
    auto nameCard = row("card");
    // Back on the friend page: the same list, so the same tiles.
    Button* friendTile = tileOf(*friendPage);
    friendPage->setListView(gifts, 1);
    // Comparing addresses shows that the same list did not rebuild the tiles. It also has to hold
    // before the tap, since friendTile is a raw pointer that a rebuild could leave dangling.
    ASSERT_EQ(tileOf(*friendPage), friendTile);
    friendTile->sendActions(ControlEvent::TouchUpInside);
    tileOf(*nameCard)->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, std::vector<std::string>({ "friend:3", "card:3" }));

    // Keeps the button itself alive after its cell is destroyed, so the tap below tests the
    // missing host and not a dead button.
    Ref<View> orphan = tileOf(*nameCard)->ref();
    nameCard.reset();
    dynamic_cast<Control&>(*orphan).sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(taps.size(), 2u) << "a gone host's tile does nothing";
    friendsHooks().fillGiftRow = saved;
}

}
}
