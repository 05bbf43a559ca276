// The chat screen on a real store in a temporary folder, with the IM client
// replaced by a recorder and the root by a small router, on the manual
// clock in a fixed zone.
#include "Classes/chat/screens/ChatScreens.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/chat/screens/TalkViewRules.h"
#include "Classes/chat/input/EmojiContentView.h"
#include "Classes/chat/input/MultiMediaContentView.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/chat/messages/TraceLessObject.h"
#include "Classes/chat/messages/TracelessMessages.h"
#include "Classes/chat/messages/TraceLessView.h"
#include "platform/ui/AlertView.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Keyboard.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// The own account and the peer of the open chat. SetUp writes kOwn into the settings, so a record
// from kOwn counts as sent by this device and one from kPeer as received. Tests that need an
// outsider use other numbers, mostly 13800000003.
constexpr const char* kOwn = "13800000001";
constexpr const char* kPeer = "13800000002";

// Stands in for the root. It records which screens are shown or hidden and which messages come up,
// and hands out message ids. Calls it does not record (push, pop, the waiting display) do nothing,
// and make() returns no screen, so a test can look at shown, hidden, messages and args but not at
// a screen opened through it.
struct Router final : ScreenRouter {
    bool show(std::string_view name, const ScreenArgs& with) override
    {
        // The name and its arguments are appended together, so shown and args keep the same length
        // and the same index in both belongs to one call.
        // BackgroundItemOpensThisChatsBackgroundSettings relies on this when it pairs shown.back()
        // with args.back().
        shown.emplace_back(name);
        args.push_back(with);
        return true;
    }
    void hide(std::string_view name) override { hidden.emplace_back(name); }
    Ref<ViewController> make(std::string_view, const ScreenArgs&) override { return nullptr; }
    void push(Ref<ViewController>, int, bool) override { }
    void pop(bool) override { }
    ViewController* topScreen() const override { return top; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showWaiting(const std::string&) override { }
    void hideWaiting() override { }
    // Returns the value before the increment, so nextId is the id the next own message will get:
    // the first one sent is 1000, the one after it 1001. Tests read nextId beforehand to store a
    // peer record under the very same id.
    uint64_t getMsgID() override { return nextId++; }
    bool getNetStatus() const override { return online; }

    std::vector<std::string> shown, hidden, messages;
    std::vector<ScreenArgs> args;
    // Not owned. SetUp points it at the TalkView that the fixture holds.
    ViewController* top { nullptr };
    uint64_t nextId { 1000 };
    bool online { true };
};

// One message as it left for the IM client. The recorder in SetUp fills it by position, so a
// change in the order of these fields must be made in every lambda that pushes { to, body, id, t,
// s }.
struct Sent {
    std::string to;
    std::string body;
    uint64_t msgId;
    int32_t traceless;
    int32_t seconds;
};

// Builds a plain one-to-one message. The record starts value-initialised, so what is not set here,
// such as totalTime, sceneId and clusterId, stays at its default. Tests that need a traceless,
// scene or group message set those fields on the returned copy.
TalkMsg record(const std::string& from, const std::string& to, uint64_t id, int64_t tick, const std::string& body, int64_t status)
{
    TalkMsg m {};
    setFixedText(m.from, from);
    setFixedText(m.to, to);
    m.msgId = id;
    m.tick = tick;
    m.type = TalkMsgTypeTalk;
    m.status = status;
    setFixedText(m.body, body);
    return m;
}

// 2023-11-15 06:13:20 in Shanghai; tests count from there.
constexpr int64_t kStart = 1'700'000'000;

// Gives each test its own folder, store, router and chat screen on a manual clock, so slides,
// countdowns and time-outs move just when time.advance is called. The context holds plain pointers
// to the store and the router; both must therefore live as long as the screen built from it.
class TalkViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data root and the time zone are set before the store and the screen exist, so the DB
        // built below opens in this test's folder and times are formatted for Shanghai. Moving the
        // DB construction above this line would put the store elsewhere.
        platform::setDataRoot(dir.path());
        platform::setLocalTimeZone("Asia/Shanghai");
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kOwn);
        db = std::make_unique<DB>();
        // The hooks are shared by the whole process. They are put back to their defaults before
        // the screen is made, so no callback from an earlier test can answer for this one.
        talkViewHooks() = TalkViewHooks {};
        context.store = db.get();
        context.router = &router;
        talk = make<TalkView>(context);
        // Takes the place of the IM client: what the screen would send is recorded in the order of
        // sending. Three of the eight arguments are dropped because no test looks at them; the
        // kept ones are the receiver, the body, the message id, the traceless flag and the
        // seconds.
        talk->imSendTalkMsg = [this](const std::string& to, int64_t, const std::string& body, uint64_t id, int64_t, int32_t, int32_t t, int32_t s) {
            sent.push_back({ to, body, id, t, s });
        };
        talk->imSendClientTransfer = [this](const std::string&, const std::string& command) { transfers.push_back(command); };
        (void)talk->view();
        router.top = talk.get();
        setFixedText(peer.username, kPeer);
        setFixedText(peer.showName, "小红");
    }
    void TearDown() override
    {
        // The clock runs on two seconds before the screen goes, so slides and fades finish while
        // the views they move still exist. The screen is then released before the store, because
        // it was built from a context with a plain pointer to it. Hooks and catalogue are cleared
        // last so that lambdas holding a test's locals do not stay behind.
        time.advance(2); // animations end while their views live
        talk.reset();
        db.reset();
        talkViewHooks() = TalkViewHooks {};
        ChatBodyFormats::setGiftCatalogue({});
    }
    // The gift catalogue the chat reads gifts from.
    void useCatalogue(std::vector<Gift> gifts)
    {
        // The gifts are copied into the lambda, so the lookup stays valid after the caller's
        // vector is gone; TearDown removes it again. An id that matches no gift gives nullopt,
        // which is how a test makes a gift the catalogue does not know.
        ChatBodyFormats::setGiftCatalogue([gifts](int64_t id) -> std::optional<Gift> {
            for (const Gift& g : gifts)
                if (g._giftID == id)
                    return g;
            return std::nullopt;
        });
    }
    // Opens the one-to-one chat with peer in two steps, first the UI and then the buddy. Tests
    // change peer (destroy, states, stranger) before calling this, because the values are passed
    // on here.
    void open()
    {
        talk->InitUIByFriendInfo(peer);
        talk->SetBuddyInfo(peer);
    }
    // Fills the conversation with alternating messages, the even ones own. store(3) gives id 100
    // (own, accepted), 101 (peer, received) and 102 (own, accepted), 60 seconds apart. The peer's
    // are stored as received and not read, so opening the chat afterwards also sends read receipts
    // for those it shows.
    void store(int count, int64_t step = 60)
    {
        for (int i = 0; i < count; ++i) {
            bool own = i % 2 == 0;
            TalkMsg m = record(own ? kOwn : kPeer, own ? kPeer : kOwn, uint64_t(100 + i), kStart + i * step, "m" + std::to_string(i),
                own ? ChatMessageStatusAccepted : ChatMessageStatusReceived);
            db->AddTalkMsg(&m);
        }
    }
    size_t bubbles() const { return talk->chatArray().size(); }

    // Declared first and so destroyed last: the folder is still there while the store and the
    // screen below are torn down.
    murrex::test::TempDir dir;
    im::test::ManualClockScope time;
    std::unique_ptr<DB> db;
    Router router;
    ScreenContext context;
    Ref<TalkView> talk;
    FriendInfo peer {};
    std::vector<Sent> sent;
    std::vector<std::string> transfers;
};

}

TEST(TalkViewRules, SendChecksCountUtf16Units)
{
    // 100 emoji make 100 code points, 200 UTF-16 units and 400 UTF-8 bytes. Accepting this text
    // rules out a byte count, and refusing it with one more letter (201 units, 101 code points)
    // rules out a count of code points.
    std::string emoji200;
    for (int i = 0; i < 100; ++i)
        emoji200 += "😀"; // two units each
    struct Case { std::string text; bool accepted; const char* message; };
    // Two kinds of refusal are kept apart: an empty text is refused silently, while one made of
    // spaces is refused with a message. Line breaks alone are accepted, so blank here means spaces
    // and not white space in general.
    const Case cases[] = {
        { "", false, "" },
        { std::string(200, 'a'), true, "" },
        { std::string(201, 'a'), false, "抱歉，发送文字长度不能超过200." },
        { emoji200, true, "" },
        { emoji200 + "a", false, "抱歉，发送文字长度不能超过200." },
        { "   ", false, "抱歉，发送文字内容不能为空" },
        { "\n\n", true, "" },
        { " x ", true, "" },
    };
    for (const Case& c : cases) {
        SendCheck check = checkCanSendMessage(c.text);
        EXPECT_EQ(check.accepted, c.accepted) << c.text.size();
        EXPECT_EQ(check.message, c.message) << c.text.size();
    }
}

namespace {

// Records with ids 0.. in stored order; `late` (id 1000) put in at `at`.
std::vector<TalkMsg> numbered(int count, int at = -1)
{
    std::vector<TalkMsg> records;
    for (int i = 0; i < count; ++i)
        records.push_back(record(kPeer, kOwn, uint64_t(i), kStart + i, "m" + std::to_string(i), ChatMessageStatusRead));
    // The late record goes in front of the one now at index `at`; -1 leaves it out. Its tick is
    // kStart wherever it lands, so the place in the list is what a test varies. numbered(0, 0)
    // gives a list with nothing but the late record.
    if (at >= 0)
        records.insert(records.begin() + at, record(kPeer, kOwn, 1000, kStart, "late", ChatMessageStatusRead));
    return records;
}

std::vector<uint64_t> ids(const std::vector<TalkMsg>& records)
{
    std::vector<uint64_t> out;
    for (auto& m : records)
        out.push_back(m.msgId);
    return out;
}

}

// Pages run from the newest records back to the oldest, but inside a page the order is oldest
// first, as the screen draws them. Of 31 records the opening page holds ids 16 to 30, the next 1
// to 15 and the last just 0.
TEST(TalkViewRules, PagesOfFifteenNewestFirst)
{
    struct Case { int count; std::vector<int> pages; };
    // The exact multiple is the edge case: with 15 records hasMore() must already be false after
    // the opening, or the loop would add an empty page. With no records the opening still yields
    // one page, of size 0.
    const Case cases[] = { { 0, { 0 } }, { 15, { 15 } }, { 16, { 15, 1 } }, { 31, { 15, 15, 1 } }, { 40, { 15, 15, 10 } } };
    for (const Case& c : cases) {
        TalkRecordsSource source(numbered(c.count));
        TalkPager pager;
        std::vector<int> pages { int(pager.open(source, {}).records.size()) };
        while (pager.hasMore())
            pages.push_back(int(pager.more(source, {}).records.size()));
        EXPECT_EQ(pages, c.pages) << c.count;
        // Asking past the end is harmless and gives an empty page, so a caller that pulls once too
        // often gets no record twice.
        EXPECT_TRUE(pager.more(source, {}).records.empty()) << c.count;
    }
    TalkRecordsSource source(numbered(31));
    TalkPager pager;
    auto first = pager.open(source, {}).records;
    ASSERT_EQ(first.size(), 15u);
    EXPECT_EQ(first.front().msgId, 16u); // oldest first
    EXPECT_EQ(first.back().msgId, 30u);
    EXPECT_EQ(pager.more(source, {}).records.front().msgId, 1u);
    EXPECT_EQ(ids(pager.more(source, {}).records), (std::vector<uint64_t> { 0 }));
}

// Records the screen does not show count in no page and come back as
// dropped; an earlier page exists only while a shown record remains.
TEST(TalkViewRules, PagesLeaveOutRecordsTheScreenDoesNotShow)
{
    // Expected results for a set of hidden ids. The pages count shown records, and dropped is the
    // least number of records that must come back as not shown over the whole run.
    struct Case { int count; std::vector<uint64_t> hidden; std::vector<int> pages; size_t dropped; };
    // In the first case ids 19 and 3 are hidden: the opening page reaches from 18 down to 4 to
    // find its 15, and the next page has 2, 1 and 0. In the third, 2 to 16 fill the opening page,
    // 1 is skipped and 0 is left for a page of its own.
    const Case cases[] = {
        { 20, { 19, 3 }, { 15, 3 }, 2 },  // the newest hidden: the page reaches further back
        { 16, { 0 }, { 15 }, 1 },         // the only record past the page is hidden: no earlier page
        { 17, { 1 }, { 15, 1 }, 1 },
        { 5, { 0, 1, 2, 3, 4 }, { 0 }, 5 },
    };
    for (const Case& c : cases) {
        TalkRecordsSource source(numbered(c.count));
        auto shows = [&](const TalkMsg& m) { return std::find(c.hidden.begin(), c.hidden.end(), m.msgId) == c.hidden.end(); };
        TalkPager pager;
        auto page = pager.open(source, shows);
        std::vector<int> pages { int(page.records.size()) };
        std::vector<uint64_t> shown = ids(page.records);
        size_t dropped = page.dropped.size();
        while (pager.hasMore()) {
            page = pager.more(source, shows);
            pages.push_back(int(page.records.size()));
            // Each further page is older than what was collected so far, so it goes in front;
            // shown ends up in the order of the conversation.
            const std::vector<uint64_t> earlier = ids(page.records);
            shown.insert(shown.begin(), earlier.begin(), earlier.end());
            dropped += page.dropped.size();
        }
        EXPECT_EQ(pages, c.pages) << c.count;
        EXPECT_GE(dropped, c.dropped) << c.count; // a hidden lookahead may be read twice
        for (uint64_t id : c.hidden)
            EXPECT_EQ(std::count(shown.begin(), shown.end(), id), 0) << c.count;
        // Shown and hidden records together make up the conversation, so a page boundary that
        // skipped a record or handed one out twice would throw the sum off.
        EXPECT_EQ(shown.size() + c.hidden.size(), size_t(c.count)) << c.count;
    }
}

// A late record the store put in after the opening: among the shown pages
// (or right before their oldest) it joins them; further down it waits for
// the page that reaches it.
TEST(TalkViewRules, PagesMakeRoomForALateRecord)
{
    struct Case { int count; int pulls; int at; bool shown; std::vector<uint64_t> firstsAfter; };
    // With 40 records the opening shows 25 to 39. A record put in at 24 sits below them, so the
    // next page is 24, late, 23 down to 11 and starts at 11 where it would have started at 10.
    // After one pull 10 to 39 are shown, and the last page holds 0 to 9 and the late one.
    const Case cases[] = {
        { 40, 0, 39, true, { 10, 0 } },  // among the newest page
        { 40, 0, 25, true, { 10, 0 } },  // right before the first shown record
        { 40, 0, 24, false, { 11, 0 } }, // further down: the next page takes it in
        { 40, 1, 3, false, { 0 } },      // into the last page still to come
        { 10, 0, 0, true, {} },          // everything shown already
    };
    for (const Case& c : cases) {
        TalkRecordsSource before(numbered(c.count));
        TalkPager pager;
        pager.open(before, {});
        for (int i = 0; i < c.pulls; ++i)
            pager.more(before, {});
        // The store's list with the late record in it, as a fresh source. The pager still counts
        // on the old list, so inserted() has to be called before the next more(); without it the
        // page boundary would be one record off.
        TalkRecordsSource after(numbered(c.count, c.at));
        const TalkMsg late = numbered(0, 0).front();
        EXPECT_EQ(pager.inserted(after, late), c.shown) << c.count << " " << c.at;
        std::vector<uint64_t> firsts;
        std::vector<uint64_t> pulled;
        while (pager.hasMore()) {
            const std::vector<uint64_t> page = ids(pager.more(after, {}).records);
            firsts.push_back(page.front());
            pulled.insert(pulled.end(), page.begin(), page.end());
        }
        EXPECT_EQ(firsts, c.firstsAfter) << c.count << " " << c.at;
        // A record that joined the shown pages must not come up again in a later one, and a record
        // that did not join must come up exactly once.
        EXPECT_EQ(std::count(pulled.begin(), pulled.end(), 1000u), c.shown ? 0 : 1) << c.count << " " << c.at;
    }
}

TEST(TalkViewRules, DaySectionsSplitAtLocalMidnight)
{
    // No fixture runs here, so the zone is set in the test itself. It has to come before the dates
    // are built, because `at` reads its parts as local time.
    platform::setLocalTimeZone("Asia/Shanghai");
    auto at = [](int y, int mo, int d, int h, int mi) {
        platform::DateComponents p;
        p.year = y, p.month = mo, p.day = d, p.hour = h, p.minute = mi;
        return int64_t(std::chrono::duration_cast<std::chrono::seconds>(platform::dateFromComponents(p)->time_since_epoch()).count());
    };
    // The first two moments are two minutes apart but on either side of midnight, so they must
    // split. The last has the same month and day as the one before it, a year later, which catches
    // a comparison that leaves the year out. The sections hold indexes into this list, not the
    // times.
    std::vector<int64_t> dates { at(2024, 3, 1, 23, 59), at(2024, 3, 2, 0, 1), at(2024, 3, 2, 12, 0), at(2025, 3, 2, 12, 0) };
    auto sections = daySections(dates);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0], (std::vector<size_t> { 0 }));
    EXPECT_EQ(sections[1], (std::vector<size_t> { 1, 2 }));
    EXPECT_EQ(sections[2], (std::vector<size_t> { 3 }));
    // The same moments in UTC fall on other days: the zone decides.
    EXPECT_FALSE(isSameDay(at(2024, 3, 1, 23, 59), at(2024, 3, 2, 0, 1)));
    // In UTC these two moments are 16:01 on 1 March and 15:59 on 2 March, so a comparison in UTC
    // would put them on different days.
    EXPECT_TRUE(isSameDay(at(2024, 3, 2, 0, 1), at(2024, 3, 2, 23, 59)));
}

TEST(TalkViewRules, KeepPlaceAfterAPage)
{
    // The row aimed at is j + 2. From row 3 of 10 that is row 5; from row 8 it would be row 10,
    // one past the end, so the first row of the next section is taken if that section has rows and
    // the last row 9 if not. From row 9 the target is further out still and stays at row 9.
    EXPECT_EQ(keepPlaceTarget(3, 0, 10, 4), (TableRow { 0, 5 }));  // j + 2 < L
    EXPECT_EQ(keepPlaceTarget(8, 0, 10, 4), (TableRow { 1, 0 }));  // j + 2 = L, next section
    EXPECT_EQ(keepPlaceTarget(8, 0, 10, 0), (TableRow { 0, 9 }));  // j + 2 = L, none after
    EXPECT_EQ(keepPlaceTarget(9, 0, 10, 4), (TableRow { 0, 9 }));  // j + 2 > L
}

TEST(TalkViewRules, StatusMovesOnlyForward)
{
    // (status, ack effect, time-out fails, read applies)
    struct Case { int64_t status; AckEffect ack; bool timeout; bool read; };
    // A time-out takes hold in status 1 alone, so a message the service has accepted cannot fall
    // back to failed. An acknowledgement is accepted in 1 and 5, and a read report applies
    // everywhere except in 4.
    const Case cases[] = {
        { 1, AckEffect::Accept, true, true },
        { 2, AckEffect::Stop, false, true },
        { 3, AckEffect::Skip, false, true },
        { 4, AckEffect::Skip, false, false },
        { 5, AckEffect::Accept, false, true }, // a late acknowledgement
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ackEffect(c.status), c.ack) << c.status;
        EXPECT_EQ(timeoutFails(c.status), c.timeout) << c.status;
        EXPECT_EQ(readApplies(c.status), c.read) << c.status;
    }
}

TEST(TalkViewRules, GroupTitleAndSheetItems)
{
    // An empty name falls back to the general title. A name is cut after six characters, with dots
    // added only when there is a seventh; the count is in characters, since six of these already
    // take 18 bytes in UTF-8.
    EXPECT_EQ(groupChatTitle("", 3), "群聊(3人)");
    EXPECT_EQ(groupChatTitle("一二三四五六", 4), "一二三四五六(4人)");
    EXPECT_EQ(groupChatTitle("一二三四五六七", 4), "一二三四五六...(4人)");
    using V = std::vector<std::string>;
    // The unblock item takes the place of the block item, so the positions of the others do not
    // shift. Which status brings it depends on the list: 4 when the first argument is true, 2 when
    // it is false.
    EXPECT_EQ(sceneOptionItems(true, 3), (V { "和TA玩大冒险", "添加好友", "查看资料", "设置当前聊天背景", "拉黑对方", "举报对方" }));
    EXPECT_EQ(sceneOptionItems(true, 0), (V { "和TA玩大冒险", "添加好友", "查看资料", "设置当前聊天背景", "拉黑对方", "举报对方" }));
    EXPECT_EQ(sceneOptionItems(true, 4), (V { "和TA玩大冒险", "添加好友", "查看资料", "设置当前聊天背景", "解除拉黑", "举报对方" }));
    EXPECT_EQ(sceneOptionItems(false, 0), (V { "查看资料", "多人聊天", "设置当前聊天背景", "拉黑对方", "举报对方" }));
    EXPECT_EQ(sceneOptionItems(false, 2), (V { "查看资料", "多人聊天", "设置当前聊天背景", "解除拉黑", "举报对方" }));
}

TEST(TalkViewRules, TypingNoticesAreThrottled)
{
    // The time of the last notice is shared by the process, not kept per announcer. Without this
    // reset a notice from an earlier test could hold back the first one here.
    lastTypingAnnouncement() = 0;
    using N = TypingAnnouncer::Notice;
    TypingAnnouncer t;
    t.beginEditing();
    // A Start at 100 keeps further ones back up to and including 110; at 111 it is repeated.
    // Emptying the text sends one Stop, and after that a Start is allowed at once, at 113,
    // although the last one was two seconds before.
    EXPECT_EQ(t.textChanged(true, 100), (std::vector<N> { N::Start }));
    EXPECT_TRUE(t.textChanged(true, 105).empty());
    EXPECT_TRUE(t.textChanged(true, 110).empty());
    EXPECT_EQ(t.textChanged(true, 111), (std::vector<N> { N::Start }));
    EXPECT_EQ(t.textChanged(false, 112), (std::vector<N> { N::Stop }));
    EXPECT_TRUE(t.textChanged(false, 112).empty());
    EXPECT_EQ(t.textChanged(true, 113), (std::vector<N> { N::Start }));
    // The number in the text is not the argument itself: 1 gives 1 and 3 gives 2. For 2 there is
    // no text at all, and the caller gets an empty string.
    EXPECT_EQ(peerInputText(1, true), "MsgInput:1:Start");
    EXPECT_EQ(peerInputText(3, false), "MsgInput:2:Stop");
    EXPECT_EQ(peerInputText(2, true), "");
}

TEST_F(TalkViewTest, OpeningShowsTheNewestFifteenAndPagesBackward)
{
    // Sixteen records are one more than a page, and one second apart they stay within one local
    // day, so there is a single section with a single date header. The oldest, id 100, is the one
    // left for the pull.
    store(16, 1);
    open();
    EXPECT_EQ(talk->GetTalkMode(), ChatScreenModeSingle);
    EXPECT_EQ(talk->msgList().size(), 15u); // only what the screen shows is read
    EXPECT_EQ(bubbles(), 15u);
    EXPECT_EQ(talk->chatArray().front()->_msgID, 101u);
    EXPECT_EQ(talk->chatArray().back()->_msgID, 115u);
    EXPECT_EQ(talk->bubbleSection().size(), 1u);
    EXPECT_EQ(talk->_tableView()->numberOfRows(0), 16); // the date header and 15 bubbles
    EXPECT_TRUE(talk->pager().hasMore());
    talk->ThreadMore();
    EXPECT_EQ(bubbles(), 16u);
    EXPECT_EQ(talk->chatArray().front()->_msgID, 100u);
    EXPECT_FALSE(talk->pager().hasMore());
    // A pull with nothing further back leaves the bubbles as they are; it neither repeats the last
    // page nor drops any.
    talk->ThreadMore();
    EXPECT_EQ(bubbles(), 16u);
}

// A long chat is read a page at a time, newest first, as the user pulls:
// each pull shows the next 15 of the records the whole conversation would
// show, own unreadable gift copies left out (and gone from the store once
// their page was read), another chat's messages never among them.
TEST_F(TalkViewTest, ALongChatIsReadPageByPageAsTheUserPulls)
{
    constexpr int kCount = 400;
    std::vector<std::string> shownBodies;
    for (int i = 0; i < kCount; ++i) {
        bool own = i % 2 == 0;
        // Every 37th record, from 0 to 370, is an own gift copy without its details: 11 of the
        // 400. They are made own regardless of the alternation because opening drops unreadable
        // gift copies just from the own side.
        bool brokenGift = i % 37 == 0;
        std::string body = brokenGift ? "Media:3:12" : "m" + std::to_string(i);
        TalkMsg m = record(own || brokenGift ? kOwn : kPeer, own || brokenGift ? kPeer : kOwn, uint64_t(1000 + i), kStart + i * 60, body,
            ChatMessageStatusRead);
        db->AddTalkMsg(&m);
        if (!brokenGift)
            shownBodies.push_back(body);
        if (i % 50 == 0) {
            // The other chat's records carry the same ids as records of this one, so a lookup or a
            // deletion that went by id alone would mix the two conversations. There are eight of
            // them, counted again at the end.
            TalkMsg other = record("13800000003", kOwn, uint64_t(1000 + i), kStart + i * 60, "elsewhere", ChatMessageStatusRead);
            db->AddTalkMsg(&other);
        }
    }
    open();
    auto texts = [&] {
        std::vector<std::string> out;
        for (auto& b : talk->chatArray())
            out.push_back(b->_message);
        return out;
    };
    size_t expected = 15;
    int pulls = 0;
    for (;;) {
        // What is on screen must equal the tail of the expected texts, in order. The message list
        // is checked for the same length, because bubbles and records have to grow in step.
        ASSERT_EQ(texts(), std::vector<std::string>(shownBodies.end() - ptrdiff_t(expected), shownBodies.end())) << pulls;
        ASSERT_EQ(talk->msgList().size(), expected) << pulls;
        if (expected == shownBodies.size())
            break;
        ASSERT_TRUE(talk->pager().hasMore()) << pulls;
        talk->ThreadMore();
        ++pulls;
        expected = std::min(shownBodies.size(), expected + 15);
    }
    EXPECT_FALSE(talk->pager().hasMore());
    // 389 texts are shown: 400 less the 11 broken copies. At 15 a page that makes 26 pages, the
    // first of which came with the opening, so 25 pulls remain.
    EXPECT_EQ(pulls, int((shownBodies.size() + 14) / 15) - 1);
    // Every broken copy was on some page: none is left in the store.
    for (auto& m : db->GetTalkMsg(kPeer, TalkMsgTypeTalk))
        EXPECT_NE(fixedString(m.body), "Media:3:12");
    EXPECT_EQ(db->GetTalkMsg("13800000003", TalkMsgTypeTalk).size(), size_t(kCount / 50));
}

TEST_F(TalkViewTest, OpeningReadsOnlyThePeersUnreadOrdinaryMessages)
{
    TalkMsg unread = record(kPeer, kOwn, 1, kStart, "hi", ChatMessageStatusReceived);
    TalkMsg read = record(kPeer, kOwn, 2, kStart + 1, "again", ChatMessageStatusRead);
    TalkMsg secret = record(kPeer, kOwn, 3, kStart + 2, "secret", ChatMessageStatusReceived);
    // A total time above zero makes the message traceless. It must stay unread at opening, since
    // it is reported when the user has looked at it and not when the chat opens.
    secret.totalTime = 15;
    TalkMsg own = record(kOwn, kPeer, 4, kStart + 3, "mine", ChatMessageStatusAccepted);
    TalkMsg later = record(kPeer, kOwn, 5, kStart + 4, "still there?", ChatMessageStatusReceived);
    for (auto* m : { &unread, &read, &secret, &own, &later })
        db->AddTalkMsg(m);
    // Each receipt goes out only once every message read is stored read.
    std::vector<int32_t> storedWhenSent;
    // Replaces the recorder of SetUp with one that also looks into the store at the moment of
    // sending. Two receipts with two lookups each give the four values expected below. Were the
    // messages marked and reported one by one, the first receipt would still find message 1 stored
    // as received.
    talk->imSendTalkMsg = [this, &storedWhenSent](const std::string& to, int64_t, const std::string& body, uint64_t id, int64_t, int32_t, int32_t t, int32_t s) {
        sent.push_back({ to, body, id, t, s });
        for (uint64_t msgId : { 1, 5 })
            storedWhenSent.push_back(db->GetTalkMsgByMsgid(kPeer, kOwn, msgId)->status);
    };
    open();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].to, kPeer);
    EXPECT_EQ(sent[0].body, "CMD[[Read:5]]"); // newest first, as the bubbles are made
    EXPECT_EQ(sent[1].body, "CMD[[Read:1]]");
    EXPECT_EQ(storedWhenSent, std::vector<int32_t>(4, ChatMessageStatusRead));
    EXPECT_EQ(db->GetTalkMsgByMsgid(kPeer, kOwn, 1)->status, ChatMessageStatusRead);
    EXPECT_EQ(db->GetTalkMsgByMsgid(kPeer, kOwn, 3)->status, ChatMessageStatusReceived);
    // Opening again finds nothing left to read.
    sent.clear();
    // Goes back and opens the chat again over the same store, so the statuses the first opening
    // saved are what the second one reads. Leaving is also what puts HideTalkView into the
    // router's list.
    talk->onGoBack();
    open();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(router.hidden, (std::vector<std::string> { "HideTalkView" }));
}

TEST_F(TalkViewTest, SentTextFollowsAckReadAndTimeOut)
{
    int sentSounds = 0;
    talkViewHooks().playSendMessageSound = [&] { ++sentSounds; };
    open();
    talk->sendMsg("你好", false);
    ASSERT_EQ(sent.size(), 1u);
    uint64_t id = sent[0].msgId;
    EXPECT_EQ(sent[0].body, "你好");
    EXPECT_EQ(talk->bubbleById(id)->_status, ChatMessageStatusSending);
    EXPECT_EQ(db->GetTalkMsgByMsgid(kOwn, kPeer, id)->status, ChatMessageStatusSending);

    // Reports an acknowledgement as the service does, with the id as text and the server's time as
    // text. The time becomes the bubble's tick, and an empty one means the report is ignored.
    auto ack = [&](const char* time) { talk->onReceiveAckOffline(std::to_string(id), time); };
    ack("");
    EXPECT_EQ(talk->bubbleById(id)->_status, ChatMessageStatusSending); // no server time: nothing
    EXPECT_EQ(sentSounds, 0);
    ack("1700000100");
    EXPECT_EQ(talk->bubbleById(id)->_status, ChatMessageStatusAccepted);
    EXPECT_EQ(talk->bubbleById(id)->_tick, "1700000100");
    EXPECT_EQ(sentSounds, 1) << "the service took it: the message-sent sound";
    ack("1700000200");
    EXPECT_EQ(talk->bubbleById(id)->_tick, "1700000100"); // a repeat changes nothing
    EXPECT_EQ(sentSounds, 1) << "nor sounds again";
    // The time-out may still fire after the acknowledgement came. An accepted message must not
    // turn into a failed one then.
    talk->setMsgFailedStatusByMsgID(id);
    EXPECT_EQ(talk->bubbleById(id)->_status, ChatMessageStatusAccepted);
    // The rows are laid out first so that the message has a cell to fetch. The cell is kept across
    // setMsgRead so that the check is on the row already on screen and not on a newly made one.
    talk->_tableView()->layoutIfNeeded();
    auto* cell = dynamic_cast<KXBubbleTableViewCell*>(talk->GetTableViewCellByMsgID(id));
    ASSERT_TRUE(cell);
    talk->setMsgRead(id);
    EXPECT_EQ(talk->bubbleById(id)->_status, ChatMessageStatusRead);
    // Six bytes are the two characters of the word for read, three bytes each in UTF-8. Comparing
    // just the start leaves room for whatever the label shows after it.
    EXPECT_EQ(cell->_statusLabel()->text().substr(0, 6), "已读"); // the row on screen redraws at once
    ack("1700000300");
    EXPECT_EQ(talk->bubbleById(id)->_status, ChatMessageStatusRead);
    EXPECT_EQ(sentSounds, 1);

    // A time-out while sending fails it; a late acknowledgement still
    // reports it accepted, as the store does.
    talk->sendMsg("再见", false);
    uint64_t second = sent.back().msgId;
    talk->setMsgFailedStatusByMsgID(second);
    EXPECT_EQ(talk->bubbleById(second)->_status, ChatMessageStatusFailed);
    talk->onReceiveAckOffline(std::to_string(second), "1700000400");
    EXPECT_EQ(talk->bubbleById(second)->_status, ChatMessageStatusAccepted);
    EXPECT_EQ(sentSounds, 2);
}

// A peer's message that arrives after later ones of the same peer (sent
// again after a reconnect, or held by the service) is shown where its
// sender sent it, as the store keeps it, also when it belongs to a page
// not pulled yet.
TEST_F(TalkViewTest, ALateMessageTakesItsSendersPlaceOnScreenAndInThePages)
{
    auto body = [](const TalkMsg& m) { return fixedString(m.body); };
    // Ids run 10, 20 up to 400, so there is room to put a late id between two neighbours. The
    // peer's messages are the odd ones: m35 has id 360, m37 has id 380, and the own m36 between
    // them has 370.
    for (int i = 0; i < 40; ++i) {
        bool own = i % 2 == 0;
        TalkMsg m = record(own ? kOwn : kPeer, own ? kPeer : kOwn, uint64_t(10 * (i + 1)), kStart + i * 10, "m" + std::to_string(i),
            own ? ChatMessageStatusAccepted : ChatMessageStatusRead);
        db->AddTalkMsg(&m);
    }
    open();
    ASSERT_EQ(bubbles(), 15u);
    auto arrive = [&](uint64_t id, int64_t tick, const char* text) {
        TalkMsg m = record(kPeer, kOwn, id, tick, text, ChatMessageStatusReceived);
        db->AddTalkMsgInSendOrder(&m); // as the root stores it
        talk->onClientMsg(m);
    };
    // Sent after m35 (id 360), before m37 (id 380); stamped late.
    arrive(375, kStart + 900, "late");
    std::vector<std::string> shown;
    for (auto& b : talk->chatArray())
        shown.push_back(b->_message);
    EXPECT_EQ(std::vector<std::string>(shown.end() - 5, shown.end()), (std::vector<std::string> { "m36", "late", "m37", "m38", "m39" }));
    // Sent after m0, held by the service: it belongs to a page not pulled.
    arrive(15, kStart + 30, "early");
    // Still 16, the opening 15 and the one that joined them. The early message was stored but not
    // shown, because the page it belongs to is not on screen.
    EXPECT_EQ(bubbles(), 16u);
    // Of the 42 records 16 are shown, so 26 remain: the two pulls bring 15 and then 11, the early
    // one among the last.
    talk->ThreadMore();
    talk->ThreadMore();
    std::vector<std::string> stored, all, listed;
    for (auto& m : db->GetTalkMsg(kPeer, TalkMsgTypeTalk))
        stored.push_back(body(m));
    for (auto& b : talk->chatArray())
        all.push_back(b->_message);
    for (auto& m : talk->msgList())
        listed.push_back(body(m));
    ASSERT_EQ(stored.size(), 42u);
    EXPECT_EQ(stored[1], "early");
    EXPECT_EQ(all, stored);
    EXPECT_EQ(listed, stored);
}

// The server's reports concern own messages: a peer's message that happens
// to carry the same id (its numbering is its own) keeps its status.
TEST_F(TalkViewTest, ReportsMoveOnlyOwnMessagesOfAnId)
{
    open();
    // Looks for the peer's bubble by id and side, since an own bubble here has the same id. The
    // result -1 stands for no such bubble.
    auto peerStatus = [&](uint64_t id) {
        for (auto& b : talk->chatArray())
            if (b->_msgID == id && b->_type == BubbleSidePeer)
                return b->_status;
        return int64_t(-1);
    };
    talk->sendMsg("mine", false);
    uint64_t id = sent.back().msgId;
    talk->onClientMsg(record(kPeer, kOwn, id, kStart, "theirs", ChatMessageStatusReceived));
    talk->onReceiveAckOffline(std::to_string(id), "1700000100");
    EXPECT_EQ(talk->bubbleById(id)->_status, ChatMessageStatusAccepted);
    EXPECT_EQ(peerStatus(id), ChatMessageStatusReceived);
    talk->setMsgRead(id);
    EXPECT_EQ(talk->bubbleById(id)->_status, ChatMessageStatusRead);
    EXPECT_EQ(peerStatus(id), ChatMessageStatusReceived);

    // A second pair is needed for the time-out, because the first own message has already been
    // read. This one is still being sent, the state in which a time-out takes effect.
    talk->sendMsg("mine too", false);
    uint64_t second = sent.back().msgId;
    TalkMsg theirs = record(kPeer, kOwn, second, kStart + 1, "theirs too", ChatMessageStatusReceived);
    theirs.totalTime = 15;
    talk->onClientMsg(theirs);
    talk->setMsgFailedStatusByMsgID(second);
    EXPECT_EQ(peerStatus(second), ChatMessageStatusReceived);
    // The message list keeps a status of its own next to the bubbles, so it is checked as well: a
    // report that moved the peer's record there would not show in the bubbles.
    for (auto& m : talk->msgList()) {
        if (fixedText(m.from) == kPeer) {
            EXPECT_EQ(m.status, ChatMessageStatusReceived) << fixedText(m.body);
        }
    }
}

TEST_F(TalkViewTest, OfflineSendIsStoredFailedAndNotSent)
{
    open();
    // The network goes down after the chat opened, so it is the send itself that has to notice.
    // The message is kept as a failed bubble and the input is emptied, because the bubble now
    // holds the text.
    router.online = false;
    talk->_containView()->textView()->setText("离线");
    talk->sendButtobAction(nullptr);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(router.messages, (std::vector<std::string> { kNetworkDownMessage }));
    ASSERT_EQ(bubbles(), 1u);
    EXPECT_EQ(talk->chatArray()[0]->_status, ChatMessageStatusFailed);
    EXPECT_EQ(talk->_containView()->textView()->text(), "");
    // The bubble's resend makes a new message at the end.
    router.online = true;
    uint64_t old = talk->chatArray()[0]->_msgID;
    // Row 1 is the first bubble, as row 0 of a section is its date header. The resend takes the
    // failed bubble and its record away and sends the text as a new message under a new id, which
    // leaves one bubble and not two.
    talk->transferMessageBySection(0, 1, old, "离线", true);
    ASSERT_EQ(bubbles(), 1u);
    EXPECT_NE(talk->chatArray()[0]->_msgID, old);
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kOwn, kPeer, old));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(TalkViewTest, RefusedTextsStayInTheInput)
{
    open();
    talk->_containView()->textView()->setText("   ");
    talk->sendButtobAction(nullptr);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(router.messages, (std::vector<std::string> { "抱歉，发送文字内容不能为空" }));
    EXPECT_EQ(talk->_containView()->textView()->text(), "   ");
}

TEST_F(TalkViewTest, AQuickReplyPickedOverTheChatGoesIntoIt)
{
    ScreenRegistry registry;
    registerChatScreens(registry);
    // The hook comes from registerChatScreens. It is checked first, since calling an empty
    // std::function would throw and hide the real cause.
    ASSERT_TRUE(smsScreensHooks().sendMessageFromOtherController);
    open();
    smsScreensHooks().sendMessageFromOtherController("马上到");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "马上到");
    EXPECT_EQ(talk->bubbleById(sent[0].msgId)->_status, ChatMessageStatusSending);
    // A refused text sends nothing.
    smsScreensHooks().sendMessageFromOtherController("   ");
    EXPECT_EQ(sent.size(), 1u);
    // Cleared by hand: TearDown resets the chat's own hooks and the gift catalogue, but not these.
    smsScreensHooks().sendMessageFromOtherController = {};
}

TEST_F(TalkViewTest, TracelessFriendsGetFifteenSecondsAndDeletedOnRead)
{
    // The flag on the friend decides how texts are sent, so it is set before opening. A read
    // report then removes the message from the store and the screen, where an ordinary one would
    // merely change its status.
    peer.destroy = true;
    open();
    talk->sendMsg("悄悄话", false);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].traceless, 1);
    EXPECT_EQ(sent[0].seconds, 15);
    uint64_t id = sent[0].msgId;
    talk->setMsgRead(id);
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kOwn, kPeer, id));
    EXPECT_EQ(bubbles(), 0u);
}

// The newest bubble, an own traceless message, goes once the peer read it;
// an older peer message of the same id (its numbering is its own) is not
// taken for it, and the conversation row moves on to that one.
TEST_F(TalkViewTest, ReadTracelessOwnMessageLeavesTheConversationRowToTheNextNewest)
{
    // Both messages must carry one id for the case to arise. The id is read before sending, while
    // nextId still names the one to come, and the peer's record is stored under it.
    const uint64_t id = router.nextId; // the id the next own message gets
    TalkMsg theirs = record(kPeer, kOwn, id, kStart, "theirs", ChatMessageStatusRead);
    db->AddTalkMsg(&theirs);
    peer.destroy = true;
    open();
    talk->sendMsg("悄悄话", false);
    ASSERT_EQ(sent.back().msgId, id);
    ASSERT_EQ(bubbles(), 2u);
    talk->setMsgRead(id);
    ASSERT_EQ(bubbles(), 1u);
    EXPECT_EQ(talk->chatArray()[0]->_message, "theirs");
    // The conversation list holds the text of the newest message, so deleting the bubble alone
    // would leave the destroyed text readable there. One row must remain, now with the older
    // message.
    auto lines = db->GetRecentTalks();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fixedText(lines[0].content), "theirs") << "the read traceless text is gone from the list too";
}

// Deleting or resending an own bubble takes that bubble and its record, not
// a peer message that carries the same id.
TEST_F(TalkViewTest, DeletingOrResendingAnOwnBubbleLeavesThePeersOfTheSameId)
{
    // Finds the section and table row of a text. The row is one higher than the bubble's place in
    // its section because the date header takes row 0. The pair comes back by value, so it can
    // still be used after the sections have changed.
    auto lastRowOf = [&](std::string_view text) -> std::pair<uint64_t, uint64_t> {
        const auto& sections = talk->bubbleSection();
        for (size_t s = 0; s < sections.size(); ++s)
            for (size_t j = 0; j < sections[s].size(); ++j)
                if (sections[s][j]->_message == text)
                    return { s, j + 1 };
        ADD_FAILURE() << "no bubble " << text;
        return { 0, 0 };
    };
    auto texts = [&] {
        std::vector<std::string> shown, listed;
        for (auto& b : talk->chatArray())
            shown.push_back(b->_message);
        for (auto& m : talk->msgList())
            listed.push_back(fixedString(m.body));
        return std::pair { shown, listed };
    };
    for (bool resend : { false, true }) {
        SCOPED_TRACE(resend ? "resend" : "delete");
        const uint64_t id = router.nextId; // the id the next own message gets
        TalkMsg theirs = record(kPeer, kOwn, id, kStart, "theirs", ChatMessageStatusRead);
        db->AddTalkMsg(&theirs);
        open();
        // Sent while offline, the message stays here as failed. The network is back before the
        // next step, so that the resend has a connection to go out on.
        router.online = false;
        talk->sendMsg("mine", false);
        router.online = true;
        ASSERT_EQ(talk->chatArray().back()->_msgID, id);
        auto [section, row] = lastRowOf("mine");
        if (resend)
            talk->transferMessageBySection(section, row, id, "mine", true);
        else
            talk->deleteCellBySection(section, row, id);
        auto [shown, listed] = texts();
        // After a resend both lists end with the new message, while the peer's record of the same
        // id stays in front, untouched. The bubbles and the message list are compared separately
        // because both have to lose just the own entry.
        auto expected = resend ? std::vector<std::string> { "theirs", "mine" } : std::vector<std::string> { "theirs" };
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(listed, expected);
        ASSERT_TRUE(db->GetTalkMsgByMsgid(kPeer, kOwn, id));
        EXPECT_EQ(fixedString(db->GetTalkMsgByMsgid(kPeer, kOwn, id)->body), "theirs");
        EXPECT_FALSE(db->GetTalkMsgByMsgid(kOwn, kPeer, id));
        // Empties the conversation, so the second round starts from the same state as the first
        // and its lists can be compared whole.
        db->DelOneUserTalkMsg(kPeer, TalkMsgTypeTalk);
    }
}

TEST_F(TalkViewTest, ReceivedMessagesOfOtherChatsAddNoBubble)
{
    open();
    TalkMsg other = record("13800000003", kOwn, 7, kStart, "别人", ChatMessageStatusReceived);
    talk->onClientMsg(other);
    EXPECT_EQ(bubbles(), 0u);
    // Same sender and receiver as the open chat; only the type tells that it belongs to a group.
    // Comparing names alone would let it in.
    TalkMsg group = record(kPeer, kOwn, 8, kStart, "群", ChatMessageStatusReceived);
    group.type = TalkMsgTypeCluster;
    talk->onClientMsg(group);
    EXPECT_EQ(bubbles(), 0u);
    TalkMsg mine = record(kPeer, kOwn, 9, kStart, "你好", ChatMessageStatusReceived);
    // The third message comes by the notification that the root posts, with the record itself as
    // its object. It must end up on screen just like one passed straight to onClientMsg.
    platform::NotificationCenter::defaultCenter().post("nfClientMsgfrommain23", mine);
    EXPECT_EQ(bubbles(), 1u);
    EXPECT_EQ(talk->msgList().size(), 1u);
}

TEST_F(TalkViewTest, DeletingTheNewestBubbleMovesTheConversationRow)
{
    store(3);
    open();
    ASSERT_EQ(bubbles(), 3u);
    uint64_t newest = talk->chatArray().back()->_msgID;
    // The third bubble is at row 3, after the header. It has to take its record along, and since
    // the test does not care which side wrote it, both directions are looked up afterwards.
    talk->deleteCellBySection(0, 3, newest);
    EXPECT_EQ(bubbles(), 2u);
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kPeer, kOwn, newest) || db->GetTalkMsgByMsgid(kOwn, kPeer, newest));
    // Id 101 exists, but row 9 does not. The position is checked as well as the id, so a stale row
    // number deletes nothing.
    talk->deleteCellBySection(0, 9, 101); // out of range: nothing
    EXPECT_EQ(bubbles(), 2u);
}

TEST_F(TalkViewTest, OwnTypingAndThePeersIndicator)
{
    lastTypingAnnouncement() = 0;
    open();
    auto* text = talk->_containView()->textView();
    // The field takes the focus before its text changes, since typing notices start with the
    // beginning of editing. The shared notice time was reset above for the same reason as in the
    // throttling test.
    text->becomeFirstResponder();
    text->setText("h");
    EXPECT_EQ(transfers, (std::vector<std::string> { "MsgInput:1:Start" }));
    text->setText("");
    EXPECT_EQ(transfers.back(), "MsgInput:1:Stop");

    EntryAnimation* title = talk->_entryAnimation();
    talk->onPeerInput("13800000003", "Start", "Text"); // another peer
    time.advance(1);
    EXPECT_FALSE(title->_isEntrying());
    talk->onPeerInput(kPeer, "Start", "Text");
    time.advance(1);
    EXPECT_TRUE(title->_isEntrying());
    EXPECT_FALSE(title->_entry()->isHidden());
    // The 10 s tick stops it even when the peer keeps announcing.
    time.advance(4);
    // Five seconds after the first announcement the peer announces again. At 10.5 seconds the
    // indicator is nevertheless gone: the repeat does not extend the ten seconds. The label needs
    // a further moment to fade before it counts as hidden.
    talk->onPeerInput(kPeer, "Start", "Text");
    time.advance(5.5);
    EXPECT_FALSE(title->_isEntrying());
    time.advance(1);
    EXPECT_TRUE(title->_entry()->isHidden());
}

TEST_F(TalkViewTest, PanelsReplaceEachOther)
{
    open();
    auto* bar = talk->_containView();
    double V = talk->view()->bounds().height();
    // The flag is up while the panel slides and goes down when the slide ends, at 0.3 seconds
    // here. Taps on the other button are dropped meanwhile, which keeps two slides from moving the
    // bar at once.
    talk->emojiButtonAction(nullptr);
    EXPECT_TRUE(talk->emojiButtonClickFlag());
    talk->multiMediaBtnClick(nullptr); // ignored while the emoji panel slides in
    EXPECT_EQ(talk->panelUnderBar(), "emoji");
    time.advance(0.3);
    EXPECT_FALSE(talk->emojiButtonClickFlag());
    // The bar is 44 high and sits on top of the panel of 216. The table gets what is left above it
    // after the fixed 64, so bar and table have to be moved together for the last row not to end
    // up behind the panel.
    EXPECT_DOUBLE_EQ(bar->frame().y(), V - 216 - 44);
    EXPECT_DOUBLE_EQ(talk->_tableView()->frame().height(), V - 64 - 44 - 216);

    talk->multiMediaBtnClick(nullptr);
    time.advance(0.3);
    EXPECT_EQ(talk->panelUnderBar(), "media");
    // The media panel is lower than the emoji panel, 195 against 216, so the bar comes down by 21
    // when one replaces the other.
    EXPECT_DOUBLE_EQ(bar->frame().y(), V - 195 - 44);
    EXPECT_FALSE(bar->multiMediaContentView()->videoImageView()->isHidden());

    talk->keyboardWasShown(216, 0.25);
    EXPECT_EQ(talk->panelUnderBar(), "keyboard");
    EXPECT_DOUBLE_EQ(bar->frame().y(), V - 216 - 44);
    talk->keyboardWasHidden(0.25);
    EXPECT_DOUBLE_EQ(bar->frame().y(), V - 44);
    EXPECT_DOUBLE_EQ(talk->_tableView()->frame().height(), V - 64 - 44);
}

TEST_F(TalkViewTest, MediaPanelOfAServiceAccountHasNoVideo)
{
    FriendInfo service {};
    setFixedText(service.username, "80000");
    talk->InitUIByFriendInfo(service);
    talk->SetBuddyInfo(service);
    talk->multiMediaBtnClick(nullptr);
    time.advance(0.3);
    auto* panel = talk->_containView()->multiMediaContentView();
    // Without the video item the panel is 105 high and not 195. The account's kind is known from
    // the friend's name, so the chat is opened with a friend of its own here and not with peer.
    EXPECT_DOUBLE_EQ(panel->frame().height(), 105);
    EXPECT_TRUE(panel->videoImageView()->isHidden());
    EXPECT_FALSE(panel->phoneImageView()->isHidden());
}

TEST_F(TalkViewTest, SheetOffersUnblockAfterABlock)
{
    peer.stranger = false;
    peer.states = 0;
    open();
    talk->showSceneOptions();
    ASSERT_TRUE(talk->visibleSheet());
    // Index 3 is the block item in the list for friends: profile, group chat and background come
    // before it. The sheet is then closed by its cancel button so that no item counts as chosen.
    EXPECT_EQ(talk->visibleSheet()->buttonTitleAtIndex(3), "拉黑对方");
    talk->visibleSheet()->dismissWithClickedButtonIndex(talk->visibleSheet()->cancelButtonIndex(), false);
    // The sheet reads the status anew each time.
    FriendInfo blocked = peer;
    blocked.states = 2;
    talk->InitUIByFriendInfo(blocked);
    talk->SetBuddyInfo(blocked);
    talk->showSceneOptions();
    EXPECT_EQ(talk->visibleSheet()->buttonTitleAtIndex(3), "解除拉黑");
    talk->visibleSheet()->dismissWithClickedButtonIndex(talk->visibleSheet()->cancelButtonIndex(), false);
}

TEST_F(TalkViewTest, TimeLogKeepsNoMessageText)
{
    TalkMsg m = record(kPeer, kOwn, 42, kStart, "私密内容", ChatMessageStatusReceived);
    auto bubble = talk->bubbleDataWithTalkMsg(m);
    ASSERT_TRUE(bubble);
    std::string entry = TalkView::printServerTimeEntry(*bubble, kStart, kStart);
    // The entry names the message by its id, so a line can be matched to its record without the
    // log holding what was written.
    EXPECT_EQ(entry.find("私密内容"), std::string::npos);
    EXPECT_NE(entry.find("message = 42"), std::string::npos);
    // kStart is 06:13:20 in Shanghai, so the entry must show the local time; in UTC it would be
    // 22:13.
    EXPECT_NE(entry.find("服务器返回时间: 06:13"), std::string::npos);
    EXPECT_EQ(entry.substr(0, 58), std::string(58, '='));
}

TEST_F(TalkViewTest, ReceivedChecksWarnOnFraudWordsAndAcceptCachedGifts)
{
    open();
    std::vector<std::string> accepted;
    // Whether a picture is cached is decided by its address alone, and a download does not run but
    // leaves its callback in pending. The test can therefore finish a download at a moment of its
    // choosing.
    talkViewHooks().giftImageCached = [](const Gift& g) { return *g._giftImageName == "http://h/cached.png"; };
    talkViewHooks().acceptGift = [&](const Gift& g) { accepted.push_back(*g._giftName); };
    std::function<void(bool)> pending;
    talkViewHooks().downloadGiftImage = [&](const Gift&, std::function<void(bool)> done) { pending = std::move(done); };

    // Every received text with a fraud word adds its own warning after it.
    std::string fraud = "请把银行帐号发给我";
    ASSERT_TRUE(TalkViewWarnMessage::sharedInstance().messageIsContainKeyword(fraud));
    talk->onClientMsg(record(kPeer, kOwn, 11, kStart, fraud, ChatMessageStatusReceived));
    talk->onClientMsg(record(kPeer, kOwn, 12, kStart + 1, fraud, ChatMessageStatusReceived));
    // Two texts and two warnings. Each warning stands right after the text that caused it, at
    // index 1 and 3, and the second is not held back by the first.
    ASSERT_EQ(bubbles(), 4u);
    EXPECT_EQ(talk->chatArray()[1]->_mediaType, BubbleMediaType::Warning);
    EXPECT_EQ(talk->chatArray()[3]->_mediaType, BubbleMediaType::Warning);
    EXPECT_EQ(db->GetTalkMsg(kPeer, TalkMsgTypeTalk).size(), 2u); // the two tips (the texts were stored by the root)

    Gift cached;
    cached._giftID = 3;
    cached._giftName = "玫瑰";
    cached._giftImageName = "http://h/cached.png";
    cached._giftPrice = 10;
    Gift fresh = cached;
    fresh._giftID = 4;
    fresh._giftName = "钻戒";
    fresh._giftImageName = "http://h/new.png";
    useCatalogue({ cached, fresh });
    talk->onClientMsg(record(kPeer, kOwn, 13, kStart + 2, ChatBodyFormats::generateLocalSavedMessageForGift(&cached), ChatMessageStatusReceived));
    EXPECT_EQ(accepted, (std::vector<std::string> { "玫瑰" }));
    talk->onClientMsg(record(kPeer, kOwn, 14, kStart + 3, ChatBodyFormats::generateLocalSavedMessageForGift(&fresh), ChatMessageStatusReceived));
    EXPECT_EQ(accepted.size(), 1u); // only once its picture is here
    ASSERT_TRUE(pending);
    pending(true);
    EXPECT_EQ(accepted.back(), "钻戒");

    // A gift the catalogue does not know is neither accepted nor fetched.
    pending = {};
    Gift forged = fresh;
    forged._giftID = 99;
    talk->onClientMsg(record(kPeer, kOwn, 15, kStart + 4, ChatBodyFormats::generateLocalSavedMessageForGift(&forged), ChatMessageStatusReceived));
    EXPECT_EQ(accepted.size(), 2u);
    EXPECT_FALSE(pending);
}

TEST_F(TalkViewTest, OpeningShowsTheNewestCachedGiftAndFetchesTheOthers)
{
    std::vector<std::string> accepted;
    talkViewHooks().giftImageCached = [](const Gift& g) { return *g._giftImageName == "http://h/cached.png"; };
    talkViewHooks().acceptGift = [&](const Gift& g) { accepted.push_back(*g._giftName); };
    // A list and not a single slot, so the test can see that one download was asked for and that
    // the cached gift caused none.
    std::vector<std::function<void(bool)>> pending;
    talkViewHooks().downloadGiftImage = [&](const Gift&, std::function<void(bool)> done) { pending.push_back(std::move(done)); };
    auto makeGift = [](int64_t id, const char* name, const char* image) {
        Gift g;
        g._giftID = id;
        g._giftName = name;
        g._giftImageName = image;
        g._giftPrice = 10;
        return g;
    };
    useCatalogue({ makeGift(3, "玫瑰", "http://h/cached.png"), makeGift(4, "钻戒", "http://h/new.png") });
    auto gift = [&](const char* name, const char* image) {
        Gift g = makeGift(std::string_view(name) == "玫瑰" ? 3 : 4, name, image);
        return ChatBodyFormats::generateLocalSavedMessageForGift(&g);
    };
    // Two unread gifts: an older one still to fetch, the newest cached.
    TalkMsg older = record(kPeer, kOwn, 21, kStart, gift("钻戒", "http://h/new.png"), ChatMessageStatusReceived);
    TalkMsg newest = record(kPeer, kOwn, 22, kStart + 1, gift("玫瑰", "http://h/cached.png"), ChatMessageStatusReceived);
    db->AddTalkMsg(&older);
    db->AddTalkMsg(&newest);
    open();
    // The newest gift shows as received once; the cached one is read at once.
    EXPECT_EQ(accepted, (std::vector<std::string> { "玫瑰" }));
    EXPECT_EQ(db->GetTalkMsgByMsgid(kPeer, kOwn, 22)->status, ChatMessageStatusRead);
    // The other is fetched: unread until its picture is here, then shown.
    EXPECT_EQ(db->GetTalkMsgByMsgid(kPeer, kOwn, 21)->status, ChatMessageStatusReceived);
    ASSERT_EQ(pending.size(), 1u);
    // A failed download leaves the gift unread and not shown, so nothing is lost. The same
    // callback is then called again with success, which marks the message read and shows the gift.
    pending[0](false);
    EXPECT_EQ(db->GetTalkMsgByMsgid(kPeer, kOwn, 21)->status, ChatMessageStatusReceived);
    EXPECT_EQ(accepted.size(), 1u);
    pending[0](true);
    EXPECT_EQ(db->GetTalkMsgByMsgid(kPeer, kOwn, 21)->status, ChatMessageStatusRead);
    EXPECT_EQ(accepted.back(), "钻戒");
}

TEST_F(TalkViewTest, AMemberHeadThatArrivesReachesThatMembersBubblesOnly)
{
    // Three messages of group 9, the middle one by another member. Group messages do not come from
    // the store in this test but from the hook set below, which answers for id 9 and gives an
    // empty list for any other.
    std::vector<TalkMsg> group;
    for (int i = 0; i < 3; ++i) {
        TalkMsg m = record(i == 1 ? "13900000009" : kPeer, "", uint64_t(300 + i), kStart + i, "群聊" + std::to_string(i), ChatMessageStatusReceived);
        m.type = TalkMsgTypeCluster;
        m.clusterId = 9;
        group.push_back(m);
    }
    talkViewHooks().groupMessages = [&](uint32_t id) { return id == 9 ? group : std::vector<TalkMsg> {}; };
    platform::ui::Image head = platform::ui::Image::filled({ 8, 8 }, platform::ui::Color::rgb(200, 0, 0));
    std::string arrived;
    // `arrived` is captured by reference and empty at first, so the bubbles are built without
    // heads. Once it names the peer the hook has the picture, and the notification with that name
    // makes the screen ask again for the bubbles of this member.
    talkViewHooks().memberHeadImage = [&](uint32_t, const std::string& user) { return user == arrived ? head : platform::ui::Image(); };
    TalkGroup info;
    info.clusterId = 9;
    info.name = "周末";
    talk->InitUIByClusterInfo(info);
    talk->SetClusterInfo(info);
    ASSERT_EQ(bubbles(), 3u);
    arrived = kPeer;
    platform::NotificationCenter::defaultCenter().post("clsterHd6", std::string(kPeer));
    EXPECT_FALSE(talk->chatArray()[0]->_avatar.isNull());
    EXPECT_TRUE(talk->chatArray()[1]->_avatar.isNull());
    EXPECT_FALSE(talk->chatArray()[2]->_avatar.isNull());
}

TEST_F(TalkViewTest, PictureListStartsAtTheTappedPicture)
{
    // Pictures are at places 0, 3 and 5; place 2 has another media type and must be left out.
    // Message 205 is the third picture, so the viewer starts at index 2, while picId 5 is its
    // place among the six messages.
    const char* bodies[] = { "Media:0:10:http://h/a.png", "text", "Media:1:5:http://h/v", "Media:0:10:http://h/b.png", "hi", "Media:0:10:http://h/c.png" };
    for (int i = 0; i < 6; ++i) {
        TalkMsg m = record(kPeer, kOwn, uint64_t(200 + i), kStart + i, bodies[i], ChatMessageStatusRead);
        db->AddTalkMsg(&m);
    }
    open();
    auto [list, start] = talk->talkPictures(205);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(list[2].picId, 5);
    EXPECT_EQ(list[1].picLarge, "http://h/b.png");
    // Message 201 is a text. Not being in the picture list, it makes the viewer start at the first
    // picture.
    EXPECT_EQ(talk->talkPictures(201).second, 0u);
    talk->scanTalkPictures(203);
    EXPECT_EQ(router.shown.back(), "ShowFriendShowBigForMessagePicViewController:::");
}

TEST_F(TalkViewTest, SceneOfAPeerComesFromItsConversationInRange)
{
    // The scene and the new-friends flag are static and so shared by every TalkView. They are set
    // here so that the results do not depend on tests that ran before, and the flag is switched
    // off again at the end.
    TalkView::setInNewFriendView(false);
    TalkView::setSceneID(0);
    auto conversation = [&](int32_t scene, bool unread) {
        // The id is built from the scene and the unread flag so that no two cases share one: scene
        // 101 gives 601 when read and 1601 when unread.
        TalkMsg m = record(kPeer, kOwn, uint64_t(500 + scene + (unread ? 1000 : 0)), kStart, "hi", ChatMessageStatusReceived);
        m.sceneId = scene;
        db->AddTalkMsg(&m);
        db->AddRecentTalk(m, 0, unread);
    };
    struct Case { int32_t stored; bool unread; int32_t atOpening; int32_t forMessages; };
    // 5 is in range and is used in both places. 0, -1 and 101 fall back to 0, with one exception:
    // an unread conversation keeps its 101 at opening, though messages sent from it still carry 0.
    const Case cases[] = { { 0, false, 0, 0 }, { -1, false, 0, 0 }, { 101, false, 0, 0 }, { 5, false, 5, 5 }, { 101, true, 101, 0 } };
    for (const Case& c : cases) {
        conversation(c.stored, c.unread);
        EXPECT_EQ(talk->initSceneIDWithUserName(kPeer), c.atOpening) << c.stored << c.unread;
        EXPECT_EQ(TalkView::getSceneIDByUserName(std::string(kPeer), db.get()), c.forMessages) << c.stored;
    }
    // Browsing a scene from the new-friends list: that scene, unless the
    // peer's own scene is known.
    TalkView::setInNewFriendView(true);
    TalkView::setSceneID(7);
    EXPECT_EQ(TalkView::getSceneIDByUserName(std::nullopt, db.get()), 7);
    EXPECT_EQ(TalkView::getSceneIDByUserName(std::string("13800000009"), db.get()), 7);
    // A scene stored for this very user goes before the one being browsed, so the result changes
    // from 7 to 9.
    TalkView::setSceneID_forUserName(9, "13800000009");
    EXPECT_EQ(TalkView::getSceneIDByUserName(std::string("13800000009"), db.get()), 9);
    TalkView::setInNewFriendView(false);
    EXPECT_EQ(TalkView::getSceneIDByUserName(std::nullopt, db.get()), 0);
}

TEST_F(TalkViewTest, SceneStartTipOnceAndOnlyAfterThePeerWrote)
{
    // The tip needs a text for the scene, so one is entered first. Without it the absence of a tip
    // further down would say nothing about whether the peer had written.
    TalkViewWarnMessage::sharedInstance().insertSceneMessagewithSceneID(3, std::vector<std::string> { "欢迎来到场景" });
    TalkMsg own = record(kOwn, kPeer, 1, kStart, "你好", ChatMessageStatusAccepted);
    own.sceneId = 3;
    db->AddTalkMsg(&own);
    db->AddRecentTalk(own, 1, false);
    peer.states = 3;
    talk->showSceneStartTipMessageWithFriendInfo(peer, 3);
    EXPECT_EQ(db->GetTalkMsg(kPeer, TalkMsgTypeTalk).size(), 1u); // the peer has not written yet
    TalkMsg theirs = record(kPeer, kOwn, 2, kStart + 1, "嗨", ChatMessageStatusRead);
    db->AddTalkMsg(&theirs);
    open();
    // Called twice on purpose: once the peer has written, the first call stores a tip and the
    // second must find it and add none. Tips are recognised by the mark at the start of their
    // body.
    talk->showSceneStartTipMessageWithFriendInfo(peer, 3);
    talk->showSceneStartTipMessageWithFriendInfo(peer, 3);
    auto all = db->GetTalkMsg(kPeer, TalkMsgTypeTalk);
    int tips = 0;
    for (auto& m : all)
        tips += std::string_view(m.body).starts_with("+SceneStartTip+");
    EXPECT_EQ(tips, 1);
}

TEST(TalkQuickSwitch, EntriesSortStablyByTick)
{
    // Three entries share tick 10, one from each source. They must keep the order in which the
    // sources are passed, conversations, groups, requests, while the one with tick 30 goes last
    // although it was first in its list.
    std::vector<UnreadPeopleEntry> people { { "a", 30, "SingleTalk" }, { "b", 10, "SingleTalk" } };
    std::vector<QuickSwitchEntry> groups { { "MultiTalk", "7", 10 } };
    std::vector<UnreadPeopleEntry> requests { { "1001", 10, "SingleTalk" } };
    auto all = quickSwitchEntries(people, groups, requests);
    std::vector<std::string> ids;
    for (auto& e : all)
        ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string> { "b", "7", "1001", "a" }));
}

TEST(TalkQuickSwitch, FiveConversationsShowFourHeadsAndScroll)
{
    // There is no fixture, so the test has a clock of its own; it has to exist before the panel,
    // whose pulse and folding run on it.
    im::test::ManualClockScope time;
    auto panel = make<TalkQuickSwitchPanel>();
    std::vector<QuickSwitchEntry> five;
    for (int i = 0; i < 5; ++i)
        five.push_back({ "SingleTalk", "1380000000" + std::to_string(i), i });
    panel->updateQuickSwitchList(five);
    EXPECT_EQ(panel->_showButton()->title(), "5");
    // The button shows the full number, 5, while this count stops at 4, the number of heads that
    // fit. The panel is 46 * 3 + 56 = 194 wide and the row inside it 45 * 5 + 5 = 230, so the
    // fifth head is reached by scrolling.
    EXPECT_EQ(panel->_unReadCount(), 4);
    EXPECT_EQ(panel->heads().size(), 5u);
    EXPECT_DOUBLE_EQ(panel->frame().width(), 46 * 3 + 56);
    EXPECT_DOUBLE_EQ(panel->frame().height(), 30);
    EXPECT_DOUBLE_EQ(panel->_scrollView()->contentSize().width, 45 * 5 + 5);
    EXPECT_TRUE(panel->pulsing());

    panel->onShowBubbleList();
    EXPECT_TRUE(panel->rowShown());
    EXPECT_DOUBLE_EQ(panel->frame().height(), 80);
    // New messages rebuild the list while the user may be looking at it, so the unfolded state has
    // to survive the rebuild.
    panel->updateQuickSwitchList(five); // a rebuild keeps it unfolded
    EXPECT_DOUBLE_EQ(panel->frame().height(), 80);
    std::vector<std::string> opened;
    panel->onOpen = [&](const TalkQuitObject& r) { opened.push_back(r.peerId); };
    panel->heads()[2]->touchesEnded({});
    EXPECT_EQ(opened, (std::vector<std::string> { "13800000002" }));

    // The same call folds the row again. It counts as shown until the animation is over, hence the
    // half second before the check.
    panel->onShowBubbleList();
    time.advance(0.5);
    EXPECT_FALSE(panel->rowShown());
    panel->hideBubbleList();
    EXPECT_FALSE(panel->pulsing());

    panel->updateQuickSwitchList({ five[0] });
    // A single head needs 45 + 5 = 50, so the row shrinks with the list and does not keep the
    // width of four.
    EXPECT_DOUBLE_EQ(panel->_scrollView()->frame().width(), 50);
    // Its animations and overlays end with it.
    murrex::test::endScreens();
}

TEST_F(TalkViewTest, SwitcherShowsWhileAnotherConversationIsUnread)
{
    open();
    EXPECT_TRUE(talk->_quickSwitchPanel()->isHidden());
    TalkMsg other = record("13800000003", kOwn, 77, kStart, "在吗", ChatMessageStatusReceived);
    // The record and its unread conversation row are stored before the screen hears of the
    // message, because the switcher lists what the store holds as unread. The message itself adds
    // no bubble here, it just makes the switcher refresh.
    db->AddTalkMsg(&other);
    db->AddRecentTalk(other, 0, true);
    talk->onClientMsg(other);
    EXPECT_FALSE(talk->_quickSwitchPanel()->isHidden());
    ASSERT_EQ(talk->_quickSwitchPanel()->heads().size(), 1u);
    EXPECT_STREQ(talk->_quickSwitchPanel()->heads()[0]->peerInfo().peerId, "13800000003");
    db->ClearRecentTalk("13800000003");
    // Clearing the row in the store does not change the panel by itself; it has to be told to read
    // the list again, and it hides when that list is empty.
    talk->updateTalkQuickSwitchPanel();
    EXPECT_TRUE(talk->_quickSwitchPanel()->isHidden());
}

TEST_F(TalkViewTest, SwipesToggleTracelessModeWhenThePeerSupportsIt)
{
    // What is known about the peers' support is kept in a shared container. It is emptied before
    // and after, so the first swipe meets a peer whose support is unknown.
    TraceLessObjectContainer::shareInstance().clear();
    open();
    auto* bar = talk->_containView();
    // Not asked yet and no service to ask: nothing changes.
    talk->murrexContainViewLeftSliding();
    time.advance(0.5);
    EXPECT_FALSE(talk->GetBuddyInfo()->destroy);

    TraceLessObjectContainer::shareInstance().setFriendSupportWuhen(kPeer, true);
    // A left swipe turns the mode on when the peer is known to support it. The flag is read after
    // the slide has ended, and the page dot, the notice and the next message sent all have to
    // agree with it.
    talk->murrexContainViewLeftSliding();
    time.advance(0.5);
    EXPECT_TRUE(talk->GetBuddyInfo()->destroy);
    EXPECT_EQ(bar->pageControl()->currentPage(), 1);
    EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "你启用了无痕聊天模式，信息将在对方阅读后自动销毁");
    talk->sendMsg("悄悄", false);
    EXPECT_EQ(sent.back().traceless, 1);

    // A right swipe clears the flag at once, the page follows at the end.
    talk->murrexContainViewRightSliding();
    // Checked before the clock moves: ordinary mode has to hold from the first instant, so that a
    // text sent during the slide is not sent as traceless.
    EXPECT_FALSE(talk->GetBuddyInfo()->destroy);
    time.advance(0.5);
    EXPECT_EQ(bar->pageControl()->currentPage(), 0);
    EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "你启用了普通聊天模式");

    TraceLessObjectContainer::shareInstance().setFriendSupportWuhen(kPeer, false);
    talk->murrexContainViewRightSliding();
    time.advance(0.5);
    EXPECT_FALSE(talk->GetBuddyInfo()->destroy);
    EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "对方版本不支持无痕模式,请提示对方升级版本");
    // Alerts are kept outside the screen, so those opened here are closed by hand and do not turn
    // up in the next test that looks at the visible ones.
    for (auto* alert : AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    TraceLessObjectContainer::shareInstance().clear();
}

TEST_F(TalkViewTest, ReadTracelessMessageSendsItsReceiptAndLeaves)
{
    TalkMsg secret = record(kPeer, kOwn, 61, kStart, "阅后即焚", ChatMessageStatusReceived);
    secret.totalTime = 15;
    db->AddTalkMsg(&secret);
    open();
    EXPECT_TRUE(sent.empty()); // traceless messages get no receipt at opening
    ASSERT_EQ(bubbles(), 1u);
    talk->wuhenMessageHasRead(61);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "CMD[[Read:61]]");
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kPeer, kOwn, 61));
    // The record is gone, but the bubble stays and shows as read, unlike an own traceless message,
    // which leaves the screen too. A second call finds no record and therefore sends no second
    // receipt.
    EXPECT_EQ(talk->chatArray()[0]->_status, ChatMessageStatusRead);
    talk->wuhenMessageHasRead(61); // gone: nothing more
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(TalkViewTest, LongPressOpensTheTracelessViewerAndItsEndDestroysTheMessage)
{
    TalkMsg secret = record(kPeer, kOwn, 62, kStart, "看完就没了", ChatMessageStatusReceived);
    secret.totalTime = 5;
    db->AddTalkMsg(&secret);
    auto& traceless = TracelessMessages::shared();
    // The countdowns belong to a shared object and not to the screen. It is emptied first and then
    // given this test's store, account and receipt sender, so receipts from it arrive in the local
    // list and not in `sent`.
    traceless.reset();
    traceless.setStore(db.get(), kOwn);
    std::vector<std::string> receipts;
    traceless.setSendReceipt([&](const std::string& to, const std::string& body, int32_t) { receipts.push_back(to + " " + body); });
    open();
    ASSERT_EQ(bubbles(), 1u);
    KXBubbleData& bubble = *talk->chatArray()[0];
    // An own bubble or a read one opens nothing.
    KXBubbleData own = bubble;
    own._type = BubbleSideOwn;
    talk->clickWuHenBubble(own);
    EXPECT_FALSE(talk->tracelessViewer());

    talk->clickWuHenBubble(bubble);
    ASSERT_TRUE(talk->tracelessViewer());
    EXPECT_FALSE(talk->tracelessViewer()->isHidden());
    EXPECT_FALSE(talk->tracelessViewer()->wuhenTextView()->isHidden());
    EXPECT_EQ(talk->tracelessViewer()->clock()->timeLength(), 5);
    talk->closeTracelessViewer();
    EXPECT_TRUE(talk->tracelessViewer()->isHidden());
    EXPECT_TRUE(receipts.empty());

    // The countdown runs on after the viewer closed; at its end the sender
    // is told and the message leaves this device, the bubble shows it read.
    time.advance(6);
    EXPECT_EQ(receipts, std::vector<std::string> { std::string(kPeer) + " CMD[[Read:62]]" });
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kPeer, kOwn, 62));
    EXPECT_EQ(talk->chatArray()[0]->_status, ChatMessageStatusRead);
    // The shared object outlives the test, while the store and the list of receipts do not. It is
    // emptied and cut off from both before they go.
    traceless.reset();
    traceless.setStore(nullptr, {});
    traceless.setSendReceipt({});
}

// A chat opened before the roster or the peer's profile came (a message's
// chat opened from the list at start-up) shows the peer's name once it
// comes: the roster's download, or the profile of this peer; another
// user's profile leaves the title as it is.
TEST_F(TalkViewTest, TheTitleTakesTheNameThatCameAfterTheChatOpened)
{
    struct Case {
        const char* event;
        std::any object;
        const char* title;
    };
    const Case cases[] = {
        { "onUserRefreshUpdate", {}, "小红" },
        { "gsjalUserSign", std::string(kPeer), "小红" },
        { "gsjalUserSign", std::string("13800000003"), "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        std::optional<FriendInfo> known;
        // Answers from `known`, which is empty while the chat opens; that is why the title starts
        // blank although peer has a name. Filling it before the notification plays the part of a
        // profile that came later.
        talkViewHooks().findFriend = [&known](const std::string& userName) -> std::optional<FriendInfo> {
            if (known && fixedText(known->username) == userName)
                return known;
            return std::nullopt;
        };
        open();
        ASSERT_EQ(talk->_entryAnimation()->_labelName()->text(), "");
        known = peer;
        platform::NotificationCenter::defaultCenter().post(c.event, c.object);
        EXPECT_EQ(talk->_entryAnimation()->_labelName()->text(), c.title);
        // Taken out at the end of each round, because the lambda refers to `known`, which ends
        // with the round.
        talkViewHooks().findFriend = {};
    }
}

// The more sheet leads to this conversation's background settings, keyed
// by the peer.
TEST_F(TalkViewTest, BackgroundItemOpensThisChatsBackgroundSettings)
{
    open();
    talk->showSceneOptions();
    ActionSheet* sheet = talk->visibleSheet();
    ASSERT_TRUE(sheet);
    int index = -1;
    // The item is looked for by its title, so the test holds whichever other items the sheet lists
    // before it.
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        if (sheet->buttonTitleAtIndex(i) == "设置当前聊天背景")
            index = i;
    ASSERT_GE(index, 0);
    sheet->tapButton(index);
    ASSERT_FALSE(router.shown.empty());
    EXPECT_EQ(router.shown.back(), "ShowMurrexBKGConfigView:");
    EXPECT_EQ(router.args.back().text(0), kPeer);
}

TEST_F(TalkViewTest, GroupChatItemCarriesTheNewMarkUntilChosen)
{
    // The mark is remembered outside the screen, so it is set back to not chosen before the test
    // and again after it; otherwise the result would depend on the order of the tests.
    MurrexNewIconOperate::sharedMurrexNewIconOperate().setDictValue(false, "talkViewPeoplesTalk");
    open();
    // Opens a new sheet each time and closes it again, because the mark is put on the button when
    // the sheet is built. It looks for a picture labelled NEW on the group chat button alone.
    auto marked = [&] {
        talk->showSceneOptions();
        ActionSheet* sheet = talk->visibleSheet();
        bool found = false;
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == "多人聊天")
                for (auto& sub : sheet->buttonAtIndex(i)->subviews())
                    if (auto* image = dynamic_cast<ImageView*>(sub.get()); image && image->textForSearch() == "NEW")
                        found = true;
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        return found;
    };
    EXPECT_TRUE(marked());
    talk->chooseSheetItem("多人聊天");
    EXPECT_FALSE(marked());
    MurrexNewIconOperate::sharedMurrexNewIconOperate().setDictValue(false, "talkViewPeoplesTalk");
}


// Opening a chat drops only this device's own unreadable gift copies: a
// peer's message that reads like a gift form (a text, or a gift without
// details) stays, and so does another conversation's message with that id.
TEST_F(TalkViewTest, OpeningDropsOnlyOwnUnreadableGiftsOfThisChat)
{
    // Id 32 occurs in three records, and just the one from this account to this peer may go. The
    // others differ in sender or receiver, so a deletion needs id and both names. Id 31 has a body
    // of the same kind but was written by the peer and stays.
    TalkMsg peerText = record(kPeer, kOwn, 31, kStart, "Media:3:1", ChatMessageStatusRead);
    TalkMsg ownGift = record(kOwn, kPeer, 32, kStart + 1, "Media:3:12", ChatMessageStatusFailed);
    TalkMsg elsewhere = record("13800000003", kOwn, 32, kStart + 2, "别处的第32条", ChatMessageStatusRead);
    TalkMsg elsewhereOwn = record(kOwn, "13800000003", 32, kStart + 3, "Media:3:12", ChatMessageStatusFailed);
    for (auto* m : { &peerText, &ownGift, &elsewhere, &elsewhereOwn })
        db->AddTalkMsg(m);
    open();
    EXPECT_TRUE(db->GetTalkMsgByMsgid(kPeer, kOwn, 31));
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kOwn, kPeer, 32));
    EXPECT_TRUE(db->GetTalkMsgByMsgid("13800000003", kOwn, 32));
    EXPECT_TRUE(db->GetTalkMsgByMsgid(kOwn, "13800000003", 32));
    ASSERT_EQ(talk->msgList().size(), 1u);
    EXPECT_EQ(fixedString(talk->msgList()[0].body), "Media:3:1");
}

// Deleting a picture or voice bubble takes its files with it.
TEST_F(TalkViewTest, DeletingMediaBubblesRemovesTheirFiles)
{
    auto picture = platform::documentsDir() / "own-picture.png";
    // The message names only the picture. The thumbnail's name is made from it by putting _small
    // before the extension, so it must be found and deleted without being mentioned.
    auto thumbnail = platform::documentsDir() / "own-picture_small.png";
    auto voice = platform::documentsDir() / "own-voice.g729";
    for (const auto& file : { picture, thumbnail, voice })
        std::ofstream(file) << "x";
    open();
    KXBubbleChatScreen& screen = *talk;
    screen.deletePictureByMessage("Media:0:1:" + picture.string(), true);
    screen.deleteAudioByMessage("Media:1:1:" + voice.string(), true);
    EXPECT_FALSE(std::filesystem::exists(picture));
    EXPECT_FALSE(std::filesystem::exists(thumbnail));
    EXPECT_FALSE(std::filesystem::exists(voice));
}

// The "+" panel slides away; a tap on "+" meanwhile puts a new panel in its
// place (the old one is freed): the slide's end leaves the new one alone.
TEST_F(TalkViewTest, ThePlusPanelsSlideEndOutlivesAFreedPanel)
{
    open();
    talk->addMultiMediaViewToSelfView(true);
    time.advance(1);
    // A weak reference does not keep the panel alive, so it can show whether the old one was
    // really freed while its slide was still under way.
    std::weak_ptr<View> first = talk->_containView()->multiMediaContentView()->ref();
    talk->removeMultiMediaViewFromSelfView(false);
    talk->addMultiMediaViewToSelfView(true);
    EXPECT_TRUE(first.expired());
    View* second = talk->_containView()->multiMediaContentView();
    // Runs past the end of the first panel's slide. Its closing step would now take the panel off
    // the bar; it must find its own panel gone and leave the new one attached.
    time.advance(1);
    ASSERT_EQ(talk->_containView()->multiMediaContentView(), second);
    EXPECT_NE(second->superview(), nullptr);
}


// An HTML bubble's page reports its height to the open chat: the bubble
// with that id takes it and its row is measured again; an unknown id
// changes no bubble.
TEST_F(TalkViewTest, AMeasuredHtmlPageResizesItsBubbleAndRow)
{
    store(3, 10); // ids 100..102, one day
    open();
    ASSERT_EQ(bubbles(), 3u);
    TableView* table = talk->_tableView();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfSections(), 1);
    // The middle message has index 1 among the bubbles but row 2 in the table, after the date
    // header. Its neighbour's height is kept too, to show that just one row is measured again.
    const KXBubbleData& middle = *talk->chatArray()[1];
    ASSERT_EQ(middle._msgID, 101u);
    const Rect before = middle._view->frame();
    const double rowBefore = table->rectForRow(IndexPath::forRow(2, 0)).height();
    const double otherRow = table->rectForRow(IndexPath::forRow(1, 0)).height();

    // The page of an HTML bubble of message 101, 260 points high, loads.
    bubbleHooks().talkView = [this] { return static_cast<KXBubbleChatScreen*>(talk.get()); };
    murrex::test::TempDir resources;
    // The card is 240 high with 10 of padding above and below, and the body has no margin, so the
    // page measures 260.
    ASSERT_TRUE(platform::writeFileAtomically(resources.path() / "load.html",
        "<html><head><style>body { margin: 0 } .card { height: 240px; padding: 10px }</style></head>"
        "<body><div class=\"card\">你好</div></body></html>"));
    Image::setResourceDirectory(resources.path());
    // Builds a second bubble for message 101, starting at 180 by 100. That object is not the one
    // in the chat; the chat's own bubble takes the measured size through the id, keeps its place
    // and gets the width 180 and the height 260.
    auto html = KXBubbleData::dataWithHtmlMessage(std::nullopt, 0, 21, talk->msgList()[1], false, { 180, 100 });
    Image::setResourceDirectory({});
    bubbleHooks() = BubbleHooks {};

    EXPECT_EQ(middle._view->frame(), Rect(before.x(), before.y(), 180, 260));
    EXPECT_EQ(talk->bubbleSection()[0][1]->_view->frame().size, Size(180, 260));
    const double rowAfter = table->rectForRow(IndexPath::forRow(2, 0)).height();
    // A row is the bubble's height, its insets above and below and 18 more. The table must have
    // been told of the change, or it would still give the height from before.
    EXPECT_DOUBLE_EQ(rowAfter, 260 + middle._insets.top + middle._insets.bottom + 18);
    EXPECT_GT(rowAfter, rowBefore);
    EXPECT_EQ(table->rectForRow(IndexPath::forRow(1, 0)).height(), otherRow);

    std::vector<Rect> frames;
    for (auto& b : talk->chatArray())
        frames.push_back(b->_view->frame());
    talk->reloadTalkViewHtmlBubbleWithMsgID(999, { 10, 10 });
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(talk->chatArray()[i]->_view->frame(), frames[i]);
}

// Every chat shows the built-in background: it is drawn once for the run,
// not again at each opening, where it would cost the chat's first frame.
TEST(ChatBackground, IsDrawnOnceForTheRun)
{
    registerChatScreensArtwork(ArtworkTable::shared());
    const murrex::platform::ui::Image first = ArtworkTable::shared().image("MurrexChatBg_907@2x.jpg");
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), (murrex::platform::ui::Size { 320, 568 }));
    // Equal size would not prove anything, so the inner objects are compared: the same one means
    // the second request got the picture already drawn and not a fresh copy.
    EXPECT_EQ(ArtworkTable::shared().image("MurrexChatBg_907@2x.jpg").impl(), first.impl());
}
