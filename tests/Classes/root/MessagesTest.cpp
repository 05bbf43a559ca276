/*
 * Runs RootMessages against a real message store and a fake connection, with everything it would
 * show, ring or look up replaced by hooks that write into the fixture's lists. Each test feeds in
 * messages, commands, acknowledgements or bulletins, then compares the store, the texts sent, the
 * posted notification names and the recorded hook calls. Sleep state, the open chat and the group
 * states are fixture data that the hooks and connection read at call time, so a test changes
 * behaviour midway by assigning to them.
 */
#include "RootFixture.h"

#include "Classes/common/CallRec.h"
#include "Classes/root/RootHooks.h"
#include "Classes/root/RootMessages.h"

#include <map>

using namespace murrex;
using namespace murrex::test;

namespace {

// Builds an incoming message to the own account from a zeroed struct, so fields a test does not
// set, such as `totalTime` and `clusterId`, start at 0. Tests overwrite what differs, for example
// `to` for a message the own account sent.
TalkMsg message(const std::string& from, uint64_t id, const std::string& body, int64_t type = TalkMsgTypeTalk)
{
    TalkMsg m {};
    setFixedText(m.from, from);
    setFixedText(m.to, "13800000001");
    setFixedText(m.fromId, "10002");
    setFixedText(m.body, body);
    m.msgId = id;
    m.tick = 1700000000;
    m.type = type;
    return m;
}

// Owns the hooks and the object under test, which is given raw pointers to the hooks, the
// connection and the base fixture's store. Those must therefore outlive `messages`.
class MessagesTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        FriendInfo a {};
        setFixedText(a.username, "13800000002");
        setFixedText(a.showName, "阿明");
        roster["13800000002"] = a;
        FriendInfo b {};
        setFixedText(b.username, "13800000003");
        setFixedText(b.showName, "小白");
        roster["13800000003"] = b;

        hooks.findFriend = [this](const std::string& account) -> std::optional<FriendInfo> {
            auto it = roster.find(account);
            return it == roster.end() ? std::nullopt : std::optional(it->second);
        };
        // A stranger goes into the roster as well as the list, so a second message from the same
        // account finds it as known.
        hooks.addStranger = [this](const FriendInfo& f) { roster[fixedString(f.username)] = f; strangers.push_back(fixedString(f.showName)); };
        // Returns the fixture's current value on each call, so assigning to `chat` is enough to
        // open or close a chat.
        hooks.chatScreen = [this] { return chat; };
        hooks.showStatusMessage = [this](const std::string& text, const std::string&) { banners.push_back(text); };
        hooks.showClusterMessage = [this](const std::string& text, const std::string&, uint32_t) { banners.push_back(text); };
        hooks.playReceiveSound = [this] { ++sounds; };
        // The count check keeps an unknown id from being inserted by `operator[]`; such a group
        // gets a default state.
        hooks.groupState = [this](uint32_t id) { return groups.count(id) ? groups[id] : GroupState {}; };
        hooks.storeGroupMsg = [this](const TalkMsg& m) { groupStored.push_back(m.msgId); };
        hooks.addGroupRecentTalk = [this](const TalkMsg&, bool unread) { groupRows.push_back(unread); };
        // Fixed at 2, which is where the "(2)" in the group banners comes from.
        hooks.groupUnread = [](uint32_t) { return 2; };
        hooks.memberDisplayName = [](uint32_t, const std::string& member) { return member == "13800000002" ? std::string("阿明") : std::string(); };
        hooks.isMember = [](uint32_t, const std::string&) { return true; };
        hooks.refreshGroup = [this](uint32_t id) { refreshed.push_back(id); };

        RootMessages::Env env;
        env.store = m_store.get();
        env.im = &m_im;
        env.hooks = &hooks;
        // Ids that RootMessages asks for itself start at 5000, above those the tests give to
        // delivered messages, so the two do not collide.
        env.nextMsgId = [this] { return nextId++; };
        env.ownAccount = [] { return std::string("13800000001"); };
        // Name, text and the traceless flag are flattened into one string, so a note can be
        // counted or compared as a whole.
        env.notify = [this](const std::string& name, const std::string& text, bool traceless) {
            notes.push_back(name + "|" + text + (traceless ? "|traceless" : ""));
        };
        env.log = [this](const std::string& line) { logLines.push_back(line); };
        messages = std::make_unique<RootMessages>(env);
    }
    void TearDown() override
    {
        // Destroyed before the base class tears down, because it holds a pointer to the store the
        // base fixture owns.
        messages.reset();
        RootTest::TearDown();
    }
    // A message of 13800000001 to 13800000002, or the other way.
    int64_t storedStatus(uint64_t id, const char* from = "13800000001", const char* to = "13800000002")
    {
        auto m = m_store->GetTalkMsgByMsgid(from, to, id);
        // A missing message gives -1, so no empty result is dereferenced.
        return m ? m->status : -1;
    }

    RootHooks hooks;
    std::map<std::string, FriendInfo> roster;
    std::map<uint32_t, GroupState> groups;
    ChatScreenState chat;
    std::vector<std::string> banners, notes, strangers, logLines;
    std::vector<uint64_t> groupStored;
    std::vector<bool> groupRows;
    std::vector<uint32_t> refreshed;
    int sounds { 0 };
    uint64_t nextId { 5000 };
    uint64_t nextGroupId { 0 };
    std::unique_ptr<RootMessages> messages;
};

}

TEST_F(MessagesTest, OneToOneTable)
{
    // One delivered message per row: who sends it, which chat is open and whether the client
    // sleeps, then the expected effects. An empty `banner` means that none may appear.
    struct Case {
        const char* name;
        std::string from;
        std::string fromId;
        ChatScreenState chat;
        bool asleep;
        // Copied into the message's `totalTime`; a value other than 0 makes it traceless.
        int32_t traceless;
        // expectations
        int32_t unread;
        bool receipt;
        std::string banner;
        bool notified;
        int sounds;
    };
    ChatScreenState none;
    ChatScreenState withA { true, true, true, 1, "13800000002", 0 };
    ChatScreenState withB { true, true, true, 1, "13800000003", 0 };
    // Each effect has its own condition. The banner depends on the chat alone: it is left out when
    // the sender's chat is open, asleep or not. Sound and notification depend on sleep alone, one
    // or the other. Unread stays 0 only with the chat open and the client awake, and the receipt
    // also needs a message that is not traceless. A stranger is shown by id, or by a generic name
    // when the id is "0".
    std::vector<Case> cases = {
        { "friend, no chat open", "13800000002", "10002", none, false, 0, 1, false, "阿明 (1)", false, 1 },
        { "friend whose chat is open", "13800000002", "10002", withA, false, 0, 0, true, "", false, 1 },
        { "traceless in the open chat", "13800000002", "10002", withA, false, 15, 0, false, "", false, 1 },
        { "open chat while asleep", "13800000002", "10002", withA, true, 0, 1, false, "", true, 0 },
        { "another friend's chat open", "13800000002", "10002", withB, false, 0, 1, false, "阿明 (1)", false, 1 },
        { "stranger", "13900000009", "12345", none, false, 0, 1, false, "12345 (1)", false, 1 },
        { "stranger without id", "13900000008", "0", none, true, 0, 1, false, "Murrex用户 (1)", true, 0 },
    };
    uint64_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five rows share one sender, so unread counts would add up; without this the row with
        // another friend's chat open would find 2 instead of 1.
        m_store->ClearRecentTalk(c.from);
        banners.clear();
        notes.clear();
        m_im.sent.clear();
        sounds = 0;
        chat = c.chat;
        m_im.sleeping = c.asleep;
        // Made anew for each row, so the names compared below belong to this message alone, in the
        // order they were posted.
        Posts posts { "nfClientMsgfrommain23", "fjkek5746nnmmm" };
        // A fresh id each time, 101 to 107, because a message that repeats sender and id is
        // dropped as a resend.
        TalkMsg m = message(c.from, ++id, "你好");
        setFixedText(m.fromId, c.fromId);
        m.totalTime = c.traceless;
        messages->onClientMsg(m);

        auto stored = m_store->GetTalkMsgByMsgid(c.from, "13800000001", id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(fixedText(stored->body), "你好");
        EXPECT_EQ(m_store->GetUnReadOfTalkMsgByName(c.from), c.unread);
        if (c.receipt) {
            ASSERT_EQ(m_im.sent.size(), 1u);
            // The receipt is itself a command text sent back to the sender. The second row has id
            // 102 and so expects "CMD[[Read:102]]".
            EXPECT_EQ(m_im.sent[0], std::make_pair(c.from, "CMD[[Read:" + std::to_string(id) + "]]"));
            EXPECT_EQ(stored->status, ChatMessageStatusRead);
        } else {
            EXPECT_TRUE(m_im.sent.empty());
        }
        EXPECT_EQ(banners, c.banner.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.banner });
        EXPECT_EQ(notes.size(), c.notified ? 1u : 0u);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(posts.names, (std::vector<std::string> { "nfClientMsgfrommain23", "fjkek5746nnmmm" }));
    }
    // Only the two unknown senders passed through `addStranger`, in row order; the friends did
    // not.
    EXPECT_EQ(strangers, (std::vector<std::string> { "12345", "Murrex用户" }));
    FriendInfo probe {};
    // The username is the search key; the lookup fills in the rest of the record, including the
    // stranger flag.
    setFixedText(probe.username, "13900000009");
    ASSERT_TRUE(m_store->FindFriendInfo(probe));
    EXPECT_TRUE(probe.stranger);
}

// While the client sleeps every message is told of, but for the service's
// own tips: a peer's text that reads like one is a plain message.
TEST_F(MessagesTest, WhileAsleepOnlyTheServicesTipsGoUntold)
{
    m_im.sleeping = true;
    // Sender and prefix must both match for silence: "Tips:" from a friend or stranger is told of,
    // and so is ordinary text from 8001.
    const struct {
        const char* from;
        const char* body;
        bool notified;
    } cases[] = {
        { "13800000002", "Tips:系统通知：回复1领取", true },
        { "13900000009", "Tips:系统通知：回复1领取", true },
        { "13800000002", "你好", true },
        { "8001", "Tips:今晚维护", false },
        { "8002", "Tips:今晚维护", false },
        { "10000", "Tips:今晚维护", false },
        { "8001", "欢迎", true },
    };
    uint64_t id = 300;
    for (const auto& c : cases) {
        notes.clear();
        messages->onClientMsg(message(c.from, ++id, c.body));
        EXPECT_EQ(notes.size(), c.notified ? 1u : 0u) << c.from << " " << c.body;
    }
}

TEST_F(MessagesTest, ReceiptsHeldWhileAsleepGoOutOnceActive)
{
    // The sender's chat is open, so sleep alone holds back the receipts and keeps the messages
    // unread.
    chat = { true, true, true, 1, "13800000002", 0 };
    m_im.sleeping = true;
    messages->onClientMsg(message("13800000002", 7, "一"));
    TalkMsg traceless = message("13800000002", 8, "二");
    traceless.totalTime = 15;
    messages->onClientMsg(traceless);
    // The traceless message is held too, although it gets no receipt later; holding also keeps
    // track of what to mark read.
    EXPECT_EQ(messages->heldReceipts(), 2u);
    EXPECT_EQ(messages->backgroundMsgCount(), 2);
    EXPECT_TRUE(m_im.sent.empty());
    EXPECT_EQ(m_store->GetUnReadOfTalkMsgByName("13800000002"), 2);

    m_im.sleeping = false;
    sounds = 0;
    int tabShown = -1;
    // Hooks may still be set here, since RootMessages holds a pointer to them and not a copy.
    hooks.tabScreenOnTop = [] { return true; };
    hooks.dialInput = [] { return std::optional<std::string>(""); };
    hooks.showTab = [&](int tab) { tabShown = tab; };
    messages->onAppActive();
    // One sound for the whole return, not one for each of the two messages that came in meanwhile.
    EXPECT_EQ(sounds, 1);
    ASSERT_EQ(m_im.sent.size(), 1u); // the traceless one gets none
    EXPECT_EQ(m_im.sent[0].second, "CMD[[Read:7]]");
    EXPECT_EQ(storedStatus(7, "13800000002", "13800000001"), ChatMessageStatusRead);
    EXPECT_EQ(m_store->GetUnReadOfTalkMsgByName("13800000002"), 0);
    EXPECT_EQ(messages->heldReceipts(), 0u);
    EXPECT_EQ(tabShown, 1);
    // The first activation emptied the held list and used up the background count, so a second one
    // sends nothing and stays quiet.
    messages->onAppActive(); // nothing more
    EXPECT_EQ(m_im.sent.size(), 1u);
    EXPECT_EQ(sounds, 1);
}

TEST_F(MessagesTest, RepeatsCommandsAndServiceSenders)
{
    Posts posts { "nfClientMsgfrommain23", "nfRefreshCallRec" };
    messages->onClientMsg(message("13800000002", 42, "第一次"));
    // Same sender and id as the line before: it must not be stored, counted or posted again, and
    // leaves just a log line.
    messages->onClientMsg(message("13800000002", 42, "第一次")); // resent after a relogin
    EXPECT_EQ(m_store->getTalkMsgCountByFromName("13800000002"), 1);
    EXPECT_EQ(m_store->GetUnReadOfTalkMsgByName("13800000002"), 1);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("Repeat Talk MsgId:42"), std::string::npos);
    EXPECT_EQ(logLines[0].find("第一次"), std::string::npos); // bodies stay out of the log
    EXPECT_EQ(posts.names, std::vector<std::string> { "nfClientMsgfrommain23" });

    // A callback update from the service rewrites its call record; from
    // anybody else it is dropped.
    CallRec call {};
    call.sessionId = 7;
    setFixedText(call.calledInfo, "02012345678");
    m_store->AddCallRecord(call);
    // The fields are session, start time and seconds. The friend's 99 seconds must not reach the
    // record, while the 65 sent by 8001 do.
    messages->onClientMsg(message("13800000002", 43, "CMD[[Callback:7:1400000000:99]]"));
    EXPECT_EQ(m_store->GetCallRecords().front().seconds, 0);
    messages->onClientMsg(message("8001", 44, "CMD[[Callback:7:1400000000:65]]"));
    EXPECT_EQ(m_store->GetCallRecords().front().seconds, 65);
    EXPECT_EQ(m_store->GetCallRecords().front().tick, 1400000000);
    // The seconds field is missing, so the update is dropped. The count of one covers this command
    // and the friend's one above.
    messages->onClientMsg(message("8001", 45, "CMD[[Callback:7:1]]"));
    EXPECT_EQ(std::count(posts.names.begin(), posts.names.end(), "nfRefreshCallRec"), 1);

    // Unknown commands are dropped; "]]" before "CMD[[" is not a command
    // for groups, and a service short number speaks as the assistant.
    messages->onClientMsg(message("13800000002", 46, "CMD[[Whatever:1]]"));
    EXPECT_FALSE(m_store->GetTalkMsgByMsgid("13800000002", "13800000001", 46));
    messages->onClientMsg(message("8001", 47, "欢迎"));
    auto bulletinLike = m_store->GetTalkMsgByMsgid("8001", "13800000001", 47);
    ASSERT_TRUE(bulletinLike);
    EXPECT_EQ(fixedText(bulletinLike->from), "8001");
}

// A stranger's friend notices sent as chat messages (their text is all
// command, the body empty), each resent, and a body that is not UTF-8
// (emptied): nothing is stored, so nothing is unread, rung or shown; the
// stranger's row counts its one message.
TEST_F(MessagesTest, RecordsWithNothingToStoreCountAsNothing)
{
    Posts posts { "nfClientMsgfrommain23" };
    messages->onClientMsg(message("13900000009", 50, "你好"));
    ASSERT_EQ(banners.size(), 1u);
    // Five ids sent twice make ten deliveries, and each must leave the counts at the one stored
    // greeting. An empty body is not stored, so the resend cannot be caught by finding the first
    // copy; it has to count as nothing by itself.
    for (uint64_t id = 51; id <= 55; ++id) {
        messages->onClientMsg(message("13900000009", id, ""));
        messages->onClientMsg(message("13900000009", id, "")); // resent after a relogin
    }
    TalkMsg bad = message("13900000009", 56, "");
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so the body is emptied and the message takes
    // the same path as the empty ones.
    bad.body[0] = char(0xff);
    bad.body[1] = char(0xfe);
    messages->onClientMsg(bad);
    EXPECT_EQ(m_store->getTalkMsgCountByFromName("13900000009"), 1);
    EXPECT_EQ(m_store->GetUnReadOfTalkMsgByName("13900000009"), 1);
    auto rows = m_store->GetRecentTalks();
    ASSERT_EQ(rows.size(), 1u);
    // The row still previews the greeting; the empty messages have not replaced its text.
    EXPECT_EQ(fixedText(rows[0].content), "你好");
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(banners.size(), 1u);
    EXPECT_EQ(posts.names.size(), 1u);
    EXPECT_TRUE(notes.empty());
}

TEST_F(MessagesTest, GroupMessagesFollowTheGroupState)
{
    struct Case { const char* name; GroupState state; bool row; bool banner; bool notified; int sounds; };
    // The first three flags are known, hidden and receiving. Muting a group stops sound and
    // notification but keeps row and banner, while hiding it takes away only the sound. A message
    // for an unknown group is stored and has no other effect.
    for (const Case& c : { Case { "known, receiving", GroupState { true, false, true, true }, true, true, true, 1 },
             Case { "known, muted", GroupState { true, false, false, true }, true, true, false, 0 },
             Case { "hidden", GroupState { true, true, true, true }, true, true, true, 0 },
             Case { "unknown", GroupState {}, false, false, false, 0 } }) {
        SCOPED_TRACE(c.name);
        groups[9] = c.state;
        // Cleared per case, because the sleeping half of the case before has added entries of its
        // own.
        groupStored.clear();
        groupRows.clear();
        banners.clear();
        notes.clear();
        sounds = 0;
        TalkMsg m = message("13800000002", 900, "大家好", TalkMsgTypeCluster);
        m.clusterId = 9;
        messages->onClientMsg(m);
        // Storing does not depend on the state: the count is one in all four cases, even though
        // they share id 900.
        EXPECT_EQ(groupStored.size(), 1u);
        EXPECT_EQ(groupRows.size(), c.row ? 1u : 0u);
        EXPECT_EQ(banners.size(), c.banner ? 1u : 0u);
        if (c.banner) {
            EXPECT_EQ(banners[0], "阿明 (2)");
        }
        // In the foreground no notification, so no badge either.
        EXPECT_TRUE(notes.empty());
        EXPECT_EQ(sounds, c.sounds);
        // While the client sleeps, the notification as the group's state says.
        m_im.sleeping = true;
        // The running number gives every case its own id, 1000 to 1003, for the message sent
        // during sleep.
        TalkMsg later = message("13800000002", 1000 + nextGroupId++, "还在吗", TalkMsgTypeCluster);
        later.clusterId = 9;
        messages->onClientMsg(later);
        // Woken again at once, or the next case would start asleep and its foreground checks would
        // fail.
        m_im.sleeping = false;
        EXPECT_EQ(notes.size(), c.notified ? 1u : 0u);
    }
}

TEST_F(MessagesTest, GroupCommandsComeFromTheMemberTheyName)
{
    groups[9] = GroupState { true, false, true, true };
    // Creator rights are checked against this account, which is also the first friend in the
    // roster.
    groups[9].creator = "13800000002";
    Posts posts { "clskickof", "clsdismis" };
    // Enters through `onClusterMsgPop` directly, so these steps skip the sorting by type that
    // `onClientMsg` does.
    auto command = [&](const std::string& from, uint64_t id, const std::string& body) {
        TalkMsg m = message(from, id, body, TalkMsgTypeCluster);
        m.clusterId = 9;
        messages->onClusterMsgPop(m);
    };
    // Rename by the member named: the command is stored and a tip shown.
    command("13800000002", 1, "CMD[[ClusterName:13800000002:10002:周末]]");
    // The command counts as one stored message and the tip made from it as the second.
    ASSERT_EQ(groupStored.size(), 2u);
    // A new name holding ":" is a rename all the same.
    command("13800000002", 11, "CMD[[ClusterName:13800000002:10002:周末:10点]]");
    ASSERT_EQ(groupStored.size(), 4u); // the command and its tip
    // Removing the own account by somebody else is ignored; by the service
    // it is the kick-off.
    command("13800000003", 2, "CMD[[ClusterRemove:13800000001:10001]]");
    EXPECT_TRUE(posts.names.empty());
    command("8001", 3, "CMD[[ClusterRemove:13800000001:10001]]");
    EXPECT_EQ(posts.names, std::vector<std::string> { "clskickof" });
    // The creator removes members.
    command("13800000002", 31, "CMD[[ClusterRemove:13800000001:10001]]");
    EXPECT_EQ(posts.names.size(), 2u);
    // A removal names the member; the tip follows.
    command("13800000003", 4, "CMD[[ClusterRemove:13800000003:10003]]");
    EXPECT_EQ(refreshed.size(), 3u);
    // An empty new name removes it; a hidden group stores but shows nothing.
    groups[9].hidden = true;
    // Only one more is expected below: in a hidden group the command is stored without its tip.
    size_t before = groupStored.size();
    command("13800000002", 5, "CMD[[ClusterName:13800000002:10002:]]");
    EXPECT_EQ(groupStored.size(), before + 1);
    // Only the creator ends the group.
    command("13800000003", 6, "CMD[[ClusterDismiss]]");
    EXPECT_EQ(std::count(posts.names.begin(), posts.names.end(), "clsdismis"), 0);
    // Id 6 again, this time from the creator: the refused attempt has not used it up.
    command("13800000002", 6, "CMD[[ClusterDismiss]]");
    EXPECT_EQ(posts.names.back(), "clsdismis");
    // "]]" before "CMD[[" is no group command (and, holding "CMD[[", no
    // message either).
    groups[9].hidden = false;
    command("13800000002", 7, "]] and CMD[[ClusterDismiss");
    EXPECT_EQ(std::count(posts.names.begin(), posts.names.end(), "clsdismis"), 1);
    command("13800000002", 8, "a]]b");
    // "]]" without "CMD[[" is ordinary text, so it is stored as a message under its own id.
    EXPECT_EQ(groupStored.back(), 8u);
}

TEST_F(MessagesTest, AcknowledgementsMoveTheStatusForward)
{
    // Follows one message of the own account from sending through failed, accepted and delivered
    // to read.
    TalkMsg own = message("13800000001", 300, "出去了");
    setFixedText(own.to, "13800000002");
    own.status = ChatMessageStatusSending;
    m_store->AddTalkMsg(&own);

    // With an empty server time the acknowledgement does not count as acceptance, and the status
    // stays at sending.
    messages->onReceiveAckOffline({ { "msgId", "300" }, { "serverTime", "" }, { "clusterId", "0" } });
    EXPECT_EQ(storedStatus(300), ChatMessageStatusSending);
    messages->onMsgTimeOut({ { "msgId", "300" }, { "msgType", "Talk" } });
    EXPECT_EQ(storedStatus(300), ChatMessageStatusFailed);
    // The server's acceptance after the time-out: it did arrive.
    messages->onReceiveAckOffline({ { "msgId", "300" }, { "serverTime", "1700000123" }, { "clusterId", "0" } });
    EXPECT_EQ(storedStatus(300), ChatMessageStatusAccepted);
    // Acceptance also replaces the local time, 1700000000, with the server's.
    EXPECT_EQ(m_store->GetTalkMsgByMsgid("13800000001", "13800000002", 300)->tick, 1700000123);
    messages->onReceiveAck("300");
    EXPECT_EQ(storedStatus(300), ChatMessageStatusDelivered);
    messages->onMsgRead("300");
    EXPECT_EQ(storedStatus(300), ChatMessageStatusRead);
    // Late acknowledgements never move it back.
    messages->onReceiveAckOffline({ { "msgId", "300" }, { "serverTime", "1700000999" }, { "clusterId", "0" } });
    messages->onReceiveAck("300");
    EXPECT_EQ(storedStatus(300), ChatMessageStatusRead);
    // The late acknowledgement carried 1700000999; neither the status nor the time already taken
    // over may change.
    EXPECT_EQ(m_store->GetTalkMsgByMsgid("13800000001", "13800000002", 300)->tick, 1700000123);
    messages->onReceiveAck("999999"); // unknown id: nothing
}

TEST_F(MessagesTest, BulletinsBecomeAssistantMessages)
{
    Posts posts { "fjkek5746nnmmm", "nfClientMsgfrommain23" };
    std::vector<std::string> inserted;
    hooks.insertIntoChat = [&](const TalkMsg& m) { inserted.push_back(fixedString(m.body)); };
    // No chat is open, so the bulletin counts as unread under the assistant's account, 8001.
    messages->onBulletin("系统维护");
    EXPECT_EQ(m_store->GetUnReadOfTalkMsgByName("8001"), 1);
    chat = { true, true, true, 1, "8001", 0 };
    m_clock.advance(std::chrono::seconds(1));
    messages->onBulletin("维护结束");
    EXPECT_EQ(inserted, std::vector<std::string> { "维护结束" });
    // With the assistant's chat open, the second bulletin goes straight into it and the unread 1
    // left by the first is cleared as well.
    EXPECT_EQ(m_store->GetUnReadOfTalkMsgByName("8001"), 0);
    // The second watched name is there to show its absence: a bulletin does not post the one used
    // for client messages.
    EXPECT_EQ(posts.names, (std::vector<std::string> { "fjkek5746nnmmm", "fjkek5746nnmmm" }));
    EXPECT_EQ(sounds, 2);
}

TEST_F(MessagesTest, TwoBulletinsInOneSecondAreTwoMessages)
{
    // The clock is not moved between the two calls. Since a repeated sender and id counts as a
    // resend, both can be stored only if their ids differ within the same second.
    messages->onBulletin("第一条");
    messages->onBulletin("第二条");
    EXPECT_EQ(m_store->GetUnReadOfTalkMsgByName("8001"), 2);
}
