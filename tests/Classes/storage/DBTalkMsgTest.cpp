// The chat message table and the repeat filter.
#include "tests/Classes/storage/StorageTestSupport.h"

#include <optional>

using namespace murrex;
using namespace murrex::test;

namespace {
constexpr const char* kAnn = "13900000001";
constexpr const char* kBob = "13900000002";
}

class TalkMsgTable : public StoreTest { };

TEST_F(TalkMsgTable, AwkwardBodiesComeBackUnchanged)
{
    const std::string cases[] = {
        "it's",
        "'); DROP TABLE TALKMSG; --",
        "\"double\" and 'single' quotes, 100% _like_ %s %@",
        "中文消息，带全角标点？",
        std::string(1023, 'x'),
        std::string(1020, 'a') + "好", // fills the body to its last byte
        "line\nbreaks\r\nand\ttabs",
    };
    uint64_t id = 1;
    for (const auto& body : cases) {
        auto msg = makeMsg(kAnn, kMe, id++, body);
        m_db->AddTalkMsg(&msg);
    }
    auto msgs = m_db->GetTalkMsg(kAnn, TalkMsgTypeTalk);
    ASSERT_EQ(msgs.size(), std::size(cases));
    for (size_t i = 0; i < msgs.size(); ++i) {
        EXPECT_EQ(fixedText(msgs[i].body), cases[i]) << i;
        EXPECT_EQ(fixedText(msgs[i].from), kAnn);
        EXPECT_EQ(fixedText(msgs[i].to), kMe);
        EXPECT_EQ(msgs[i].msgId, i + 1);
    }
    EXPECT_EQ(raw("SELECT count(*) FROM sqlite_master WHERE name='TALKMSG';"), (Rows { { "1" } }));
}

TEST_F(TalkMsgTable, EmptyOrMissingMessageIsNotStored)
{
    auto empty = makeMsg(kAnn, kMe, 1, "");
    m_db->AddTalkMsg(&empty);
    m_db->AddTalkMsg(nullptr);
    EXPECT_EQ(raw("SELECT count(*) FROM TALKMSG;"), (Rows { { "0" } }));
}

TEST_F(TalkMsgTable, StoringTwiceGivesTwoRowsAndIsMsgRepeatSeesTheFirst)
{
    auto msg = makeMsg(kAnn, kMe, 77, "hello");
    EXPECT_FALSE(m_db->IsMsgRepeat(msg));
    m_db->AddTalkMsg(&msg);
    EXPECT_TRUE(m_db->IsMsgRepeat(msg));
    m_db->AddTalkMsg(&msg);
    EXPECT_EQ(m_db->GetTalkMsg(kAnn, TalkMsgTypeTalk).size(), 2u);
    EXPECT_EQ(raw("SELECT MSGID, TICK, STATUS, TYPE FROM TALKMSG LIMIT 1;"), (Rows { { "77", "1700000077", "0", "2" } }));
    // The same sender's id in another conversation, another sender's same
    // id: other messages.
    EXPECT_FALSE(m_db->IsMsgRepeat(makeMsg(kAnn, kBob, 77, "hello")));
    EXPECT_FALSE(m_db->IsMsgRepeat(makeMsg(kBob, kMe, 77, "hello")));
}

struct StatusCase {
    int64_t current;
    int32_t next;
    int64_t expected;
};

class TalkMsgStatus : public StoreTest, public ::testing::WithParamInterface<StatusCase> { };

TEST_P(TalkMsgStatus, NeverFallsBackToAnEarlierStage)
{
    auto [current, next, expected] = GetParam();
    auto msg = makeMsg(kMe, kAnn, 5, "hi", current);
    m_db->AddTalkMsg(&msg);
    m_db->SetTalkMsgStatus(kMe, 5, next);
    EXPECT_EQ(m_db->GetTalkMsgStatus(kAnn, 5), expected);
}

INSTANTIATE_TEST_SUITE_P(Transitions, TalkMsgStatus, ::testing::Values(
    StatusCase { 1, 2, 2 }, StatusCase { 2, 3, 3 }, StatusCase { 3, 2, 2 }, StatusCase { 5, 2, 2 },
    StatusCase { 3, 4, 4 }, StatusCase { 4, 3, 4 }, StatusCase { 4, 2, 4 }, StatusCase { 6, 4, 6 },
    StatusCase { 1, 5, 5 }, StatusCase { 2, 5, 2 }, StatusCase { 4, 5, 4 }, StatusCase { 0, 7, 7 },
    StatusCase { 4, 7, 7 }));

TEST_F(TalkMsgTable, ConversationReadsBothDirectionsOldestFirstAndSelfOnlyItsOwn)
{
    auto a1 = makeMsg(kAnn, kMe, 1, "ann to me");
    auto a2 = makeMsg(kMe, kAnn, 2, "me to ann", ChatMessageStatusSending);
    auto b1 = makeMsg(kMe, kBob, 3, "me to bob", ChatMessageStatusSending);
    auto s1 = makeMsg(kMe, kMe, 4, "note to self", ChatMessageStatusSending);
    auto sms = makeMsg(kMe, kAnn, 5, "an sms", ChatMessageStatusSending, TalkMsgTypeSMS);
    for (auto* m : { &a1, &a2, &b1, &s1, &sms })
        m_db->AddTalkMsg(m);

    auto ann = m_db->GetTalkMsg(kAnn, TalkMsgTypeTalk);
    ASSERT_EQ(ann.size(), 2u);
    EXPECT_EQ(fixedText(ann[0].body), "ann to me");
    EXPECT_EQ(fixedText(ann[1].body), "me to ann");
    EXPECT_EQ(ann[1].status, ChatMessageStatusSending);
    auto self = m_db->GetTalkMsg(kMe, TalkMsgTypeTalk);
    ASSERT_EQ(self.size(), 1u);
    EXPECT_EQ(fixedText(self[0].body), "note to self");
    EXPECT_EQ(m_db->GetTalkMsg(kAnn, TalkMsgTypeSMS).size(), 1u);

    // Deleting the conversation with oneself leaves every other one alone.
    m_db->DelOneUserTalkMsg(kMe, TalkMsgTypeTalk);
    EXPECT_TRUE(m_db->GetTalkMsg(kMe, TalkMsgTypeTalk).empty());
    EXPECT_EQ(m_db->GetTalkMsg(kAnn, TalkMsgTypeTalk).size(), 2u);
    EXPECT_EQ(m_db->GetTalkMsg(kBob, TalkMsgTypeTalk).size(), 1u);

    m_db->DelOneUserTalkMsg(kAnn, TalkMsgTypeTalk);
    EXPECT_TRUE(m_db->GetTalkMsg(kAnn, TalkMsgTypeTalk).empty());
    EXPECT_EQ(m_db->GetTalkMsg(kAnn, TalkMsgTypeSMS).size(), 1u);
    EXPECT_EQ(m_db->GetTalkMsg(kBob, TalkMsgTypeTalk).size(), 1u);
}

TEST_F(TalkMsgTable, SingleMessageLookupsAndUpdates)
{
    EXPECT_FALSE(m_db->GetTalkMsgByMsgid(kMe, kAnn, 9));
    auto msg = makeMsg(kMe, kAnn, 9, "draft", ChatMessageStatusSending);
    msg.sceneId = 12;
    msg.totalTime = 15;
    msg.remainingTime = 9;
    m_db->AddTalkMsg(&msg);

    m_db->UpDateTalkMsgMessage("Media:0:12:/x/it's.jpg", kMe, kAnn, 9);
    m_db->SetTalkMsgTick(kMe, 9, 1234);
    m_db->SetTalkMsgMsgId(kMe, kAnn, 10, 9);
    EXPECT_FALSE(m_db->GetTalkMsgByMsgid(kMe, kAnn, 9));
    auto found = m_db->GetTalkMsgByMsgid(kMe, kAnn, 10);
    ASSERT_TRUE(found);
    EXPECT_EQ(fixedText(found->body), "Media:0:12:/x/it's.jpg");
    EXPECT_EQ(found->tick, 1234);
    EXPECT_EQ(found->sceneId, 12);
    EXPECT_EQ(found->totalTime, 15);
    EXPECT_EQ(found->remainingTime, 9);
    EXPECT_EQ(found->fromId[0], '\0');

    m_db->SetTalkMsgStatusByBody(kMe, "Media:0:12:/x/it's.jpg", ChatMessageStatusFailed);
    EXPECT_EQ(m_db->GetTalkMsgStatus(kAnn, 10), ChatMessageStatusFailed);
    EXPECT_EQ(m_db->GetMsgCount(kAnn, "Media:0:12:/x/it's.jpg"), 1);

    m_db->DelTalkMsg(kMe, kAnn, 10, TalkMsgTypeSMS); // wrong type: stays
    EXPECT_TRUE(m_db->GetTalkMsgByMsgid(kMe, kAnn, 10));
    m_db->DelTalkMsg(kMe, kAnn, 10, TalkMsgTypeTalk);
    EXPECT_FALSE(m_db->GetTalkMsgByMsgid(kMe, kAnn, 10));
}

// Ids are each sender's own counter: the same id of two senders, or of one
// sender in two conversations, are two messages, and a look-up, change or
// deletion of one never reaches the other.
TEST_F(TalkMsgTable, OneIdOfTwoSendersOrConversationsIsTwoMessages)
{
    auto fromAnn = makeMsg(kAnn, kMe, 7, "安的第7条");
    auto fromBob = makeMsg(kBob, kMe, 7, "鲍勃的第7条");
    auto toAnn = makeMsg(kMe, kAnn, 7, "给安的第7条", ChatMessageStatusSending);
    auto toBob = makeMsg(kMe, kBob, 7, "给鲍勃的第7条", ChatMessageStatusSending);
    for (auto* m : { &fromAnn, &fromBob, &toAnn, &toBob })
        m_db->AddTalkMsg(m);
    EXPECT_EQ(fixedString(m_db->GetTalkMsgByMsgid(kAnn, kMe, 7)->body), "安的第7条");
    EXPECT_EQ(fixedString(m_db->GetTalkMsgByMsgid(kMe, kBob, 7)->body), "给鲍勃的第7条");
    m_db->UpDateTalkMsgMessage("改过", kMe, kAnn, 7);
    EXPECT_EQ(fixedString(m_db->GetTalkMsgByMsgid(kMe, kAnn, 7)->body), "改过");
    EXPECT_EQ(fixedString(m_db->GetTalkMsgByMsgid(kMe, kBob, 7)->body), "给鲍勃的第7条");
    m_db->DelTalkMsg(kBob, kMe, 7, TalkMsgTypeTalk);
    EXPECT_FALSE(m_db->GetTalkMsgByMsgid(kBob, kMe, 7));
    EXPECT_TRUE(m_db->GetTalkMsgByMsgid(kAnn, kMe, 7));
    m_db->DeleteTalkMsgWithArray(std::span(&toAnn, 1));
    EXPECT_FALSE(m_db->GetTalkMsgByMsgid(kMe, kAnn, 7));
    EXPECT_TRUE(m_db->GetTalkMsgByMsgid(kMe, kBob, 7));
    EXPECT_TRUE(m_db->GetTalkMsgByMsgid(kAnn, kMe, 7));
    // The own message is found by the own account alone (the own counter).
    ASSERT_TRUE(m_db->GetSentTalkMsg(7));
    EXPECT_EQ(fixedString(m_db->GetSentTalkMsg(7)->to), kBob);
}

// A chat screen reads a conversation a page at a time, newest first, each
// page before the oldest row it has: the same rows, in the same order, as
// the whole conversation; other conversations, the SMS and the note to
// oneself never among them.
TEST_F(TalkMsgTable, PagesOfAConversationReadBackwardsByRow)
{
    std::vector<std::string> annBodies;
    uint64_t id = 1;
    for (int i = 0; i < 7; ++i) {
        auto mine = makeMsg(kMe, kAnn, id++, "me " + std::to_string(i), ChatMessageStatusSending);
        auto theirs = makeMsg(kAnn, kMe, id++, "ann " + std::to_string(i));
        auto other = makeMsg(kBob, kMe, id++, "bob " + std::to_string(i));
        auto sms = makeMsg(kMe, kAnn, id++, "sms " + std::to_string(i), ChatMessageStatusSending, TalkMsgTypeSMS);
        auto note = makeMsg(kMe, kMe, id++, "note " + std::to_string(i), ChatMessageStatusSending);
        for (auto* m : { &mine, &theirs, &other, &sms, &note })
            m_db->AddTalkMsg(m);
        annBodies.push_back(fixedString(mine.body));
        annBodies.push_back(fixedString(theirs.body));
    }
    struct Case { std::string peer; int64_t type; int limit; size_t total; };
    const Case cases[] = {
        { kAnn, TalkMsgTypeTalk, 3, 14 },
        { kAnn, TalkMsgTypeTalk, 20, 14 },
        { kAnn, TalkMsgTypeSMS, 4, 7 },
        { kMe, TalkMsgTypeTalk, 2, 7 }, // oneself: only the notes
        { "13900000099", TalkMsgTypeTalk, 5, 0 },
    };
    for (const Case& c : cases) {
        std::vector<TalkMsg> whole = m_db->GetTalkMsg(c.peer, c.type);
        ASSERT_EQ(whole.size(), c.total) << c.peer;
        std::vector<std::string> paged;
        int64_t before = 0;
        for (;;) {
            auto page = m_db->GetTalkMsgBefore(c.peer, c.type, before, c.limit);
            ASSERT_LE(page.size(), size_t(c.limit));
            for (size_t i = 1; i < page.size(); ++i)
                EXPECT_GT(page[i - 1].row, page[i].row) << c.peer; // newest first
            for (auto& stored : page)
                paged.insert(paged.begin(), fixedString(stored.msg.body));
            if (page.size() < size_t(c.limit))
                break;
            before = page.back().row;
        }
        std::vector<std::string> expected;
        for (auto& m : whole)
            expected.push_back(fixedString(m.body));
        EXPECT_EQ(paged, expected) << c.peer << " " << c.type;
    }
    // Ann's chat pages oldest-last the way the screen shows it.
    auto newest = m_db->GetTalkMsgBefore(kAnn, TalkMsgTypeTalk, 0, 2);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(fixedString(newest[0].msg.body), annBodies.back());
    EXPECT_EQ(m_db->GetTalkMsgBefore(kAnn, TalkMsgTypeTalk, 0, 0).size(), 0u);
}

// A stored message's row is found by its sender, receiver, id and kind; a
// late message stored in its sender's order moves the later rows up by one.
TEST_F(TalkMsgTable, ARowIsFoundByItsMessageAndFollowsALateMessage)
{
    auto first = makeMsg(kAnn, kMe, 10, "first");
    auto third = makeMsg(kAnn, kMe, 30, "third");
    m_db->AddTalkMsg(&first);
    m_db->AddTalkMsg(&third);
    const int64_t thirdRow = m_db->TalkMsgRow(third);
    ASSERT_GT(thirdRow, m_db->TalkMsgRow(first));
    EXPECT_EQ(m_db->TalkMsgRow(makeMsg(kMe, kAnn, 30, "third")), 0);                               // another sender
    EXPECT_EQ(m_db->TalkMsgRow(makeMsg(kAnn, kMe, 30, "third", ChatMessageStatusReceived, TalkMsgTypeSMS)), 0); // another kind
    EXPECT_EQ(m_db->TalkMsgRow(third, thirdRow + 1), 0);                                           // looked for above it
    auto second = makeMsg(kAnn, kMe, 20, "second");
    second.tick = third.tick;
    ASSERT_EQ(m_db->AddTalkMsgInSendOrder(&second), DB::Placement::Earlier);
    EXPECT_EQ(m_db->TalkMsgRow(second), thirdRow);
    EXPECT_EQ(m_db->TalkMsgRow(third, thirdRow), thirdRow + 1);
}

TEST_F(TalkMsgTable, CountsAndUnreadBodies)
{
    auto r1 = makeMsg(kAnn, kMe, 1, "first");
    auto r2 = makeMsg(kAnn, kMe, 2, "second");
    auto read = makeMsg(kAnn, kMe, 3, "seen", ChatMessageStatusRead);
    auto sms = makeMsg(kAnn, kMe, 4, "sms", ChatMessageStatusReceived, TalkMsgTypeSMS);
    for (auto* m : { &r1, &r2, &read, &sms })
        m_db->AddTalkMsg(m);
    EXPECT_EQ(m_db->getTalkMsgMessageByFromName(kAnn), (std::vector<std::string> { "sms", "second", "first" }));
    EXPECT_EQ(m_db->getTalkMsgCountByFromName_toName(kAnn, kMe), 4);
    EXPECT_EQ(m_db->getTalkMsgCountByFromName(kAnn), 4);
    EXPECT_EQ(m_db->selectTalkCount(kMe, kAnn), 3);
    EXPECT_EQ(m_db->selectTalkCount(std::string_view(), kAnn), 0);
    EXPECT_EQ(m_db->getTalkMsgCountByFromName("nobody' OR '1'='1"), 0);
}

TEST_F(TalkMsgTable, SceneTipLookupFindsTheNewestWithThePrefix)
{
    std::string tip = "untouched";
    EXPECT_EQ(m_db->getSceneStartTipMsgIDByFromName(kMe, kAnn, &tip, "[scene]"), 0u);
    EXPECT_EQ(tip, "untouched");
    auto t1 = makeMsg(kMe, kAnn, 20, "[scene]one");
    auto other = makeMsg(kMe, kAnn, 21, "plain");
    auto t2 = makeMsg(kMe, kAnn, 22, "[SCENE]two");
    for (auto* m : { &t1, &other, &t2 })
        m_db->AddTalkMsg(m);
    EXPECT_EQ(m_db->getSceneStartTipMsgIDByFromName(kMe, kAnn, &tip, "[scene]"), 22u);
    EXPECT_EQ(tip, "[SCENE]two");
}

TEST_F(TalkMsgTable, BulkDeleteRemovesEveryListedIdInOneGo)
{
    std::vector<TalkMsg> msgs;
    for (uint64_t i = 1; i <= 5; ++i) {
        msgs.push_back(makeMsg(kAnn, kMe, i, "m"));
        m_db->AddTalkMsg(&msgs.back());
    }
    m_db->DeleteTalkMsgWithArray(std::span(msgs).subspan(1, 3));
    auto left = m_db->GetTalkMsg(kAnn, TalkMsgTypeTalk);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].msgId, 1u);
    EXPECT_EQ(left[1].msgId, 5u);
    m_db->DeleteTalkMsgWithArray({});
}

TEST_F(TalkMsgTable, RepeatFilter)
{
    struct Case {
        const char* from;
        const char* id;
        bool repeat;
    } cases[] = {
        { kAnn, "1", false },
        { kAnn, "1", true },
        { kBob, "1", false },
        { kAnn, "2", false },
        { "", "3", false },
        { kAnn, "", false },
        { kAnn, "", false }, // empty values are never recorded
        { kBob, "1", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_db->IsMsgRepeatFromName(c.from, c.id), c.repeat) << c.from << "/" << c.id;
}

// Received messages in their sender's sending order: one arrival after
// another, then an own message that must still land last.
struct Arrival {
    const char* from;
    uint64_t id;
    int64_t tick; // seconds after kT
    DB::Placement placed;
};
struct SendOrderCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<std::string> annOrder;
};

class TalkMsgSendOrder : public StoreTest, public ::testing::WithParamInterface<SendOrderCase> { };

TEST_P(TalkMsgSendOrder, ReceivedMessagesTakeTheirSendersOrder)
{
    constexpr int64_t kT = 1'700'000'000;
    constexpr const char* kLocalTip = "tip";
    auto name = [](const Arrival& a) { return std::string(a.from == kAnn ? "ann" : a.from == kBob ? "bob" : a.from == kMe ? "me" : "tip") + std::to_string(a.id); };
    for (const Arrival& a : GetParam().arrivals) {
        bool own = a.from == kMe;
        bool tip = a.from == kLocalTip;
        TalkMsg m = makeMsg(tip ? kAnn : a.from, own ? kAnn : kMe, a.id, tip ? "+MurrexSystemTip+:0" : name(a));
        m.tick = kT + a.tick;
        if (own || tip)
            m_db->AddTalkMsg(&m);
        else
            EXPECT_EQ(m_db->AddTalkMsgInSendOrder(&m), a.placed) << name(a);
    }
    TalkMsg last = makeMsg(kMe, kAnn, 99, "me99");
    m_db->AddTalkMsg(&last);

    std::vector<std::string> got;
    for (const auto& m : m_db->GetTalkMsg(kAnn, TalkMsgTypeTalk))
        got.emplace_back(fixedText(m.body).starts_with("+MurrexSystemTip+") ? "tip" : fixedText(m.body));
    std::vector<std::string> expected = GetParam().annOrder;
    expected.push_back("me99");
    EXPECT_EQ(got, expected);
    // Another peer's conversation keeps its own order.
    std::vector<std::string> bob;
    for (const auto& m : m_db->GetTalkMsg(kBob, TalkMsgTypeTalk))
        bob.emplace_back(fixedText(m.body));
    EXPECT_TRUE(std::is_sorted(bob.begin(), bob.end()));
}

using P = DB::Placement;
INSTANTIATE_TEST_SUITE_P(Cases, TalkMsgSendOrder, ::testing::Values(
    SendOrderCase { "InOrder", { { kAnn, 1, 0, P::Newest }, { kAnn, 2, 1, P::Newest }, { kAnn, 3, 2, P::Newest } }, { "ann1", "ann2", "ann3" } },
    // Sent again after a reconnect: the service stamps it later.
    SendOrderCase { "ResentLate", { { kAnn, 1, 0, P::Newest }, { kAnn, 3, 2, P::Newest }, { kAnn, 4, 3, P::Newest }, { kAnn, 2, 40, P::Earlier } },
        { "ann1", "ann2", "ann3", "ann4" } },
    SendOrderCase { "Duplicate", { { kAnn, 1, 0, P::Newest }, { kAnn, 2, 1, P::Newest }, { kAnn, 2, 5, P::NotStored }, { kAnn, 1, 6, P::NotStored } },
        { "ann1", "ann2" } },
    SendOrderCase { "SameSecondInOrder", { { kAnn, 1, 0, P::Newest }, { kAnn, 2, 0, P::Newest }, { kAnn, 3, 0, P::Newest } }, { "ann1", "ann2", "ann3" } },
    SendOrderCase { "SameSecondLate", { { kAnn, 1, 0, P::Newest }, { kAnn, 3, 0, P::Newest }, { kAnn, 2, 0, P::Earlier } }, { "ann1", "ann2", "ann3" } },
    // Held by the service while this client was away: its own older time.
    SendOrderCase { "HeldByTheService", { { kAnn, 3, 100, P::Newest }, { kAnn, 4, 101, P::Newest }, { kAnn, 1, 0, P::Earlier }, { kAnn, 2, 1, P::Earlier } },
        { "ann1", "ann2", "ann3", "ann4" } },
    // Own messages keep their place; the late one goes just before its
    // sender's next.
    SendOrderCase { "AmongOwnMessages",
        { { kMe, 10, 0, P::Newest }, { kAnn, 1, 1, P::Newest }, { kMe, 11, 2, P::Newest }, { kAnn, 3, 3, P::Newest }, { kMe, 12, 4, P::Newest },
            { kAnn, 2, 30, P::Earlier } },
        { "me10", "ann1", "me11", "ann2", "ann3", "me12" } },
    SendOrderCase { "OtherPeersApart",
        { { kAnn, 1, 0, P::Newest }, { kBob, 7, 1, P::Newest }, { kAnn, 3, 2, P::Newest }, { kBob, 8, 3, P::Newest }, { kAnn, 2, 20, P::Earlier },
            { kBob, 6, 21, P::Earlier } },
        { "ann1", "ann2", "ann3" } },
    // A sender whose numbering started over: within the window its new
    // message still counts as late, beyond it as new.
    SendOrderCase { "NumberingStartedOverLongAgo", { { kAnn, 1000, 0, P::Newest }, { kAnn, 5, 601, P::Newest } }, { "ann1000", "ann5" } },
    SendOrderCase { "NumberingStartedOverJustNow", { { kAnn, 1000, 0, P::Newest }, { kAnn, 5, 600, P::Earlier } }, { "ann5", "ann1000" } },
    // A service tip stored in the peer's name carries a local id.
    SendOrderCase { "LocalTipOrdersNothing", { { kAnn, 1, 0, P::Newest }, { "tip", 5000, 1, P::Newest }, { kAnn, 2, 2, P::Newest } },
        { "ann1", "tip", "ann2" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TalkMsgTable, ALateMessageLeavesTheConversationRowOnTheNewest)
{
    auto newest = makeMsg(kAnn, kMe, 3, "newest");
    m_db->AddTalkMsgInSendOrder(&newest);
    m_db->AddRecentTalk(newest, 0, true);
    auto late = makeMsg(kAnn, kMe, 2, "late");
    ASSERT_EQ(m_db->AddTalkMsgInSendOrder(&late), DB::Placement::Earlier);
    m_db->AddEarlierRecentTalk(late, true);
    EXPECT_EQ(raw("SELECT CONTENT, MSGID, UNREAD FROM RECENTTALK WHERE FROMUSER='13900000001';"), (Rows { { "newest", "3", "2" } }));
    // With no line (the conversation was deleted), the late one makes it.
    m_db->DelOneUserRecentTalk(kAnn);
    auto later = makeMsg(kAnn, kMe, 1, "later still");
    m_db->AddEarlierRecentTalk(later, false);
    EXPECT_EQ(raw("SELECT CONTENT, UNREAD FROM RECENTTALK WHERE FROMUSER='13900000001';"), (Rows { { "later still", "0" } }));
}

// A late message moves the later rows up in two steps; when the second one
// fails, every row keeps its place (alone, and inside a burst of writes
// that goes on to commit), and the message is kept as the newest.
TEST_F(TalkMsgTable, AMoveThatFailsHalfWayLeavesEveryRowInPlace)
{
    for (uint64_t id : { 1, 3, 4 }) {
        auto m = makeMsg(kAnn, kMe, id, "ann" + std::to_string(id));
        ASSERT_EQ(m_db->AddTalkMsgInSendOrder(&m), DB::Placement::Newest);
    }
    // The rows' way back from their negative ids is refused, as a full
    // disk or an I/O error would refuse it.
    ASSERT_TRUE(rawExec(file(), "CREATE TRIGGER refuseMove BEFORE UPDATE OF ID ON TALKMSG WHEN OLD.ID < 0 "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    for (bool inBurst : { false, true }) {
        std::optional<DB::Burst> burst;
        if (inBurst)
            burst.emplace(*m_db);
        auto late = makeMsg(kAnn, kMe, 2, "late");
        EXPECT_EQ(m_db->AddTalkMsgInSendOrder(&late), DB::Placement::Newest) << inBurst;
        if (burst) {
            EXPECT_TRUE(burst->commit());
            burst.reset();
        }
        EXPECT_EQ(raw("SELECT MSGID FROM TALKMSG ORDER BY ID;"), (Rows { { "1" }, { "3" }, { "4" }, { "2" } })) << inBurst;
        EXPECT_EQ(raw("SELECT count(*) FROM TALKMSG WHERE ID<=0;"), (Rows { { "0" } })) << inBurst;
        m_db->DelTalkMsg(kAnn, kMe, 2, TalkMsgTypeTalk);
    }
}

// The chat's own warning, kept by earlier builds as a read message of the
// peer's, becomes the own record it now is, once per file: later messages
// of that form from a peer stay the peer's.
TEST_F(TalkMsgTable, EarlierBuildsOwnWarningsBecomeOwnRecordsOnce)
{
    const struct {
        const char* from;
        const char* to;
        const char* body;
        int64_t status;
        bool turned;
    } rows[] = {
        { kAnn, kMe, "+MurrexSystemTip+:0", ChatMessageStatusRead, true },
        // Those builds never wrote another kind: a peer's text.
        { kBob, kMe, "+MurrexSystemTip+:1", ChatMessageStatusRead, false },
        { kAnn, kMe, "+MurrexSystemTip+:0 and more", ChatMessageStatusRead, false },
        { kAnn, kMe, "+MurrexSystemTip+:0", ChatMessageStatusReceived, false },
        { kMe, kAnn, "+MurrexSystemTip+:0", ChatMessageStatusRead, false },
        { kAnn, kBob, "+MurrexSystemTip+:0", ChatMessageStatusRead, false },
        { kAnn, kMe, "hello", ChatMessageStatusRead, false },
    };
    uint64_t id = 1;
    for (const auto& row : rows) {
        auto msg = makeMsg(row.from, row.to, id++, row.body, row.status);
        m_db->AddTalkMsg(&msg);
    }
    auto owners = [&] { return raw("SELECT FROMUSER, TOUSER FROM TALKMSG ORDER BY ID;"); };
    // This build's own file was version 1 from the start: nothing turns.
    m_db.reset();
    m_settings.setOwnAccount(kMe);
    m_db = openStore();
    Rows before = owners();
    ASSERT_EQ(before.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(before[i], (std::vector<std::string> { rows[i].from, rows[i].to })) << i;

    // An earlier build's file: the warnings turn round, once.
    m_db.reset();
    ASSERT_TRUE(rawExec(file(), "PRAGMA user_version=0;"));
    m_db = openStore();
    Rows after = owners();
    ASSERT_EQ(after.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        std::vector<std::string> expected { rows[i].from, rows[i].to };
        if (rows[i].turned)
            expected = { rows[i].to, rows[i].from };
        EXPECT_EQ(after[i], expected) << i;
    }
    EXPECT_EQ(raw("PRAGMA user_version;"), (Rows { { "1" } }));
    auto peerAgain = makeMsg(kAnn, kMe, 99, "+MurrexSystemTip+:0", ChatMessageStatusRead);
    m_db->AddTalkMsg(&peerAgain);
    m_db.reset();
    m_db = openStore();
    EXPECT_EQ(raw("SELECT FROMUSER FROM TALKMSG WHERE MSGID='99';"), (Rows { { kAnn } }));
}

// A file this build made holds no earlier build's warning, even when the
// account was not known yet as it was made (a sign-up opens the new
// account's file first): a peer's text of the warning's form taken into it
// stays the peer's at every later start.
TEST_F(TalkMsgTable, AFileMadeBeforeTheAccountWasKnownKeepsPeersTipTexts)
{
    m_db.reset();
    std::filesystem::remove(file());
    m_settings.setOwnAccount("");
    m_db = openStore();
    ASSERT_TRUE(m_db->isOpen());
    m_settings.setOwnAccount(kMe);
    auto peers = makeMsg(kAnn, kMe, 5, "+MurrexSystemTip+:0", ChatMessageStatusRead);
    m_db->AddTalkMsg(&peers);
    m_db.reset();
    m_db = openStore();
    EXPECT_EQ(raw("SELECT FROMUSER, TOUSER FROM TALKMSG WHERE MSGID='5';"), (Rows { { kAnn, kMe } }));
    EXPECT_EQ(raw("PRAGMA user_version;"), (Rows { { "1" } }));
}
