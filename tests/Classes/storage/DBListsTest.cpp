// Conversation lists, new-friend requests, the address-book snapshot, the
// IM host cache and the offline queue.
#include "tests/Classes/storage/StorageTestSupport.h"

#include "platform/foundation/Clock.h"

#include <map>

using namespace murrex;
using namespace murrex::test;

namespace {
// Drives the smaller tables of the store through m_db and reads them back after the changes.
// Within a test the steps build on each other: lines are added, counted, cleared and deleted, and
// each total follows from the rows the earlier steps left. A few rows go straight into the
// database file with rawExec, to give the readers rows that lack values. The address book and the
// SMS lines also take input from outside the store, from a hook and from the process-wide clock.
constexpr const char* kListsAnn = "13900000001";
constexpr const char* kListsBob = "13900000002";
}

class Conversations : public StoreTest { };

// Works on one line throughout. The flag at the end of AddRecentTalk adds 1 to unread when true
// and sets it to 0 when false.
TEST_F(Conversations, UnreadCountsGrowWithEachCountedMessageAndResetOtherwise)
{
    auto in = makeMsg(kListsAnn, kMe, 1, "hi");
    // Only the leading digits become the line's uid, 1234 below.
    setFixedText(in.fromId, "1234abc");
    m_db->AddRecentTalk(in, 0, true);
    EXPECT_EQ(m_db->GetUnReadOfTalkMsgByName(kListsAnn), 1);
    m_db->AddRecentTalk(in, 0, true);
    m_db->AddRecentTalk(in, 2, true); // anything but 1 keys by the sender
    EXPECT_EQ(m_db->GetUnReadOfTalkMsgByName(kListsAnn), 3);
    EXPECT_TRUE(m_db->isHaveUnReadPeopleCount());

    auto lines = m_db->GetRecentTalks();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].uid, 1234u);
    EXPECT_EQ(lines[0].type, 0);
    EXPECT_EQ(lines[0].friendInfo, nullptr);

    auto out = makeMsg(kMe, kListsAnn, 2, "my reply it's", ChatMessageStatusSending);
    out.tick = 1'800'000'000;
    // With 1 the line is keyed by the receiver, so the reply lands on Ann's line and takes its
    // unread from 3 to 0.
    m_db->AddRecentTalk(out, 1, false);
    // Read again into the same list: the line is read afresh, nothing of the
    // row it replaces stays.
    m_db->GetRecentTalks(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fixedText(lines[0].fromUser), kListsAnn);
    EXPECT_EQ(lines[0].unread, 0);
    EXPECT_EQ(lines[0].uid, 0u); // own messages carry no sender id
    EXPECT_EQ(fixedText(lines[0].content), "my reply it's");
    EXPECT_EQ(lines[0].msgId, 2u);
    EXPECT_FALSE(m_db->isHaveUnReadPeopleCount());
    EXPECT_EQ(m_db->GetUnReadOfTalkMsgByName("nobody"), 0);
}

TEST_F(Conversations, ListsTotalsAndSceneFilter)
{
    EXPECT_EQ(m_db->GetUnReadTalks(), 0);
    EXPECT_TRUE(m_db->GetRecentTalks().empty());
    auto a = makeMsg(kListsAnn, kMe, 1, "a");
    // The ticks are out of step with the order of adding: newest first gives Bob 300, then 200,
    // Ann 100 and old 50.
    a.tick = 100;
    a.sceneId = 7;
    a.totalTime = 15;
    a.remainingTime = 4;
    auto b = makeMsg(kListsBob, kMe, 2, "b");
    b.tick = 300;
    auto c = makeMsg("13900000003", kMe, 3, "c");
    c.tick = 200;
    m_db->AddRecentTalk(a, 0, true);
    m_db->AddRecentTalk(b, 0, true);
    m_db->AddRecentTalk(b, 0, true);
    m_db->AddRecentTalk(c, 0, false);
    // A NULL scene has to read as 0 and does not come through the scene filter below.
    ASSERT_TRUE(rawExec(file(), "INSERT INTO RECENTTALK (FROMUSER,TICK,SCENEID) VALUES('old',50,NULL);"));

    // Ann 1, Bob 2, and 0 for the line added uncounted.
    EXPECT_EQ(m_db->GetUnReadTalks(), 3);
    auto lines = m_db->GetRecentTalks();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(fixedText(lines[0].fromUser), kListsBob);
    EXPECT_EQ(fixedText(lines[2].fromUser), kListsAnn);
    EXPECT_EQ(lines[2].totalTime, 15);
    EXPECT_EQ(lines[2].remainingTime, 4);

    auto scenes = m_db->GetRecentTalksDonotContainSceneID(0);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(fixedText(scenes[0].fromUser), kListsAnn);
    EXPECT_EQ(scenes[0].sceneId, 7);
    // 15 was stored, but this list does not fill in the time.
    EXPECT_EQ(scenes[0].totalTime, 0);
    EXPECT_EQ(m_db->getSceneIdByBuddyName(kListsAnn), 7);
    EXPECT_EQ(m_db->getSceneIdByBuddyName("old"), 0);

    auto people = m_db->GetUnReadPeopleList();
    // The third user was added uncounted and is missing here.
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(people[0].type, "SingleTalk");

    // Another line's id is not this line's message: nothing changes.
    m_db->updateTick(kListsAnn, 777, 2);
    for (const auto& line : m_db->GetRecentTalks())
        EXPECT_NE(line.tick, 777) << fixedText(line.fromUser);
    // Bob's line holds message 2, so the id matches and only his tick moves, from 300 to 999.
    m_db->updateTick(kListsBob, 999, 2);
    EXPECT_EQ(fixedText(m_db->GetRecentTalks()[0].fromUser), kListsBob);
    EXPECT_EQ(m_db->GetRecentTalks()[0].tick, 999);
    EXPECT_EQ(m_db->GetRecentTalks()[1].tick, 200);

    m_db->ClearRecentTalk(kListsBob);
    // 3 less Bob's 2. Clearing keeps his line, as the size of 3 after Ann's is deleted shows.
    EXPECT_EQ(m_db->GetUnReadTalks(), 1);
    m_db->DelOneUserRecentTalk(kListsAnn);
    EXPECT_EQ(m_db->GetRecentTalks().size(), 3u);
    EXPECT_EQ(m_db->GetUnReadTalks(), 0);
}

TEST_F(Conversations, SmsLinesAndDeletingOneOfTwoWrittenInTheSameSecond)
{
    platform::ManualClock clock;
    // AddRecentSMS stamps its lines from this clock, which is not advanced during the test, so
    // both lines get the same second.
    platform::setClock(&clock);
    // Declared after clock and so destroyed before it: the global pointer is reset while clock
    // still exists, even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { platform::setClock(nullptr); }
    } restore;
    EXPECT_EQ(m_db->GetUnReadSMSs(), 0);
    m_db->AddRecentSMS("10086", 5, "余额'查询", 11, true);
    m_db->AddRecentSMS("10086", 5, "again", 12, true);
    m_db->AddRecentSMS("10010", 6, "other", 13, false);
    EXPECT_EQ(m_db->GetUnReadOfSmsByName("10086"), 2);
    EXPECT_EQ(m_db->GetUnReadSMSs(), 2);

    auto lines = m_db->GetRecentSMSs();
    ASSERT_EQ(lines.size(), 2u);
    for (auto& line : lines)
        EXPECT_EQ(line.tick, clock.wallNow().time_since_epoch() / std::chrono::seconds(1));
    EXPECT_EQ(lines[0].name[0], '\0');

    // Both lines carry the same second; deleting one keeps the other.
    m_db->DelOneUserRecentSMSByTick(lines[0].tick, "10086");
    m_db->GetRecentSMSs(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fixedText(lines[0].fromUser), "10010");
    EXPECT_EQ(lines[0].msgId, 13u);
    EXPECT_EQ(lines[0].uid, 6u);

    m_db->AddRecentSMS("10010", 6, "x", 14, true);
    m_db->ClearRecentSMS("10010");
    EXPECT_EQ(m_db->GetUnReadSMSs(), 0);
    m_db->DelOneUserRecentSMS("10010");
    EXPECT_TRUE(m_db->GetRecentSMSs().empty());
}

class NewFriends : public StoreTest {
protected:
    NewFriend request(std::string_view user, int64_t tick, int32_t status = 1)
    {
        NewFriend r {};
        setFixedText(r.userName, user);
        setFixedText(r.nickName, "nick of " + std::string(user));
        r.uid = 9;
        r.status = status;
        r.tick = tick;
        return r;
    }
};

TEST_F(NewFriends, RequestsOrderReadStateAndTheSharedLine)
{
    EXPECT_TRUE(m_db->GetUnReadNewFriendsList().empty());
    // false stores the request as unread, which the three unread entries below show.
    m_db->AddNewFriend(request("a", 100), false);
    m_db->AddNewFriend(request("b", 300), false);
    m_db->AddNewFriend(request("c", 200), false);
    auto list = m_db->GetNewFriends();
    ASSERT_EQ(list.size(), 3u);
    // Sorted by tick ascending, the other way round from the conversation list; b and c were added
    // in the opposite order.
    EXPECT_EQ(list[0].tick, 100);
    EXPECT_EQ(list[1].tick, 200);
    EXPECT_EQ(list[2].tick, 300);
    EXPECT_EQ(fixedText(list[1].nickName), "nick of c");

    auto unread = m_db->GetUnReadNewFriendsList();
    ASSERT_EQ(unread.size(), 3u);
    // All requests report one shared id, not their senders' names.
    for (auto& e : unread)
        EXPECT_EQ(e.id, "1001");
    m_db->ReadNewFriend();
    EXPECT_EQ(m_db->GetUnReadNewFriends(), 0);

    // A second request of one account replaces the first, read state included.
    m_db->AddNewFriend(request("a", 400, 2), false);
    EXPECT_EQ(m_db->GetUnReadNewFriends(), 1);
    EXPECT_EQ(m_db->GetNewFriends().size(), 3u);
    m_db->SetNewFriendStatus("a", 0);
    // The last entry is a, whose tick is now 400, the largest.
    EXPECT_EQ(m_db->GetNewFriends().back().status, 0);
    m_db->DeleteNewFriend("b");
    EXPECT_EQ(m_db->GetNewFriends().size(), 2u);
    m_db->ClearNewFriends();
    EXPECT_TRUE(m_db->GetNewFriends().empty());
}

class SmallTables : public StoreTest { };

TEST_F(SmallTables, AddressBookSnapshotComesBackInDescendingRecordOrder)
{
    // Several numbers are one text joined by ||, and come back as a list.
    std::map<int32_t, std::pair<std::string, std::string>> book = {
        { 5, { "张三", "13900000001||010-1234" } }, { 9, { "O'Brien", "" } }, { 2, { "Li", "10086" } } };
    m_db->addABRecord(5); // no address book yet: nothing
    EXPECT_TRUE(m_db->getAllABRecordsByCreate().empty());
    // The store is given only a record id and asks this hook for the rest. false means no such
    // record, so 77 below is not stored.
    m_db->setNameAndNumbersHook([&](int32_t id, std::string& name, std::string& numbers) {
        auto it = book.find(id);
        if (it == book.end())
            return false;
        name = it->second.first;
        numbers = it->second.second;
        return true;
    });
    for (int32_t id : { 5, 9, 2, 77 })
        m_db->addABRecord(id);
    ASSERT_TRUE(rawExec(file(), "INSERT INTO ABRECORD (RCDID) VALUES(1);")); // no name: skipped

    auto entries = m_db->getAllABRecordsByCreate();
    ASSERT_EQ(entries.size(), 3u);
    // By descending id, not in the order of adding, which was 5, 9, 2.
    EXPECT_EQ(entries[0].recordId, 9);
    EXPECT_EQ(entries[1].recordId, 5);
    EXPECT_EQ(entries[2].recordId, 2);
    EXPECT_EQ(fixedText(entries[0].name), "O'Brien");
    // An empty number text gives a list with one empty entry, not an empty list.
    EXPECT_EQ(*entries[0].numbers, (TextList { "" }));
    EXPECT_EQ(*entries[1].numbers, (TextList { "13900000001", "010-1234" }));

    m_db->deleteABRecord(5);
    EXPECT_EQ(m_db->getAllABRecordsByCreate().size(), 2u);
    m_db->deleteAllABRecords();
    EXPECT_TRUE(m_db->getAllABRecordsByCreate().empty());
}

TEST_F(SmallTables, ImHostCacheKeepsOnePreferredServerInFront)
{
    EXPECT_FALSE(m_db->isImHostHaveData());
    EXPECT_TRUE(m_db->getAllImHostsByCreate().empty());
    // Type 0 has a single place: second.example replaces this one, and comes first in the list
    // although it was added last.
    m_db->addImHost("first.example", "8056", "8080", 0);
    // Type 1; the first port list is UDP, the second TCP.
    m_db->addImHost("10.0.0.1", "8056||8057", "8080||8081", 1);
    m_db->addImHost("second.example", "9056", "9080", 0);
    EXPECT_TRUE(m_db->isImHostHaveData());
    auto servers = m_db->getAllImHostsByCreate();
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(fixedText(servers[0].host), "second.example");
    EXPECT_EQ(servers[0].type, 0);
    EXPECT_EQ(fixedText(servers[1].host), "10.0.0.1");
    EXPECT_EQ(servers[1].udpPorts, (std::vector<std::string> { "8056", "8057" }));
    EXPECT_EQ(servers[1].tcpPorts, (std::vector<std::string> { "8080", "8081" }));
    m_db->deleteAllImHosts();
    EXPECT_FALSE(m_db->isImHostHaveData());
}

TEST_F(SmallTables, OfflineQueuePopsOldestFirstAndEmpties)
{
    for (uint64_t id = 1; id <= 3; ++id) {
        auto msg = makeMsg(kListsAnn, kMe, id, "offline " + std::to_string(id), ChatMessageStatusSending);
        msg.clusterId = 40;
        msg.sceneId = 3;
        m_db->PushOfflineMsg(&msg);
    }
    // Neither a message with an empty body nor a null pointer enters the queue, so the three above
    // are all it holds.
    auto empty = makeMsg(kListsAnn, kMe, 4, "");
    m_db->PushOfflineMsg(&empty);
    m_db->PushOfflineMsg(nullptr);
    // The argument is a message id, not a count: 1 and 3 remain.
    m_db->PopOfflineMsg(2);
    auto msgs = m_db->PopAllOfflineMsgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].msgId, 1u);
    EXPECT_EQ(msgs[1].msgId, 3u);
    EXPECT_EQ(msgs[1].status, 0);
    EXPECT_EQ(msgs[1].clusterId, 40u);
    EXPECT_EQ(msgs[1].sceneId, 3);
    EXPECT_EQ(fixedText(msgs[1].body), "offline 3");
    EXPECT_TRUE(m_db->PopAllOfflineMsgs().empty());
}
