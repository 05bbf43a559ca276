// Two accounts chat 1,000 messages each way against the stand-in service on
// 127.0.0.1 while the service drops one client's connection at random
// moments and restarts once. The first account talks through the real chat
// screen, the second through its IM client; each has its own store and its
// own root message handling, and a dropped client signs in again as the
// shell does. At the end each store holds every message of the other
// account exactly once and in the order it was sent, every own message
// carries its final status (delivered or read; one that failed was sent
// again by the user), and the chat screens show the conversation as stored.
// Manual clock, no sleeps.
#include "Classes/chat/screens/TalkView.h"

#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/root/RootImClient.h"
#include "Classes/root/RootMessages.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "testing/service/Service.h"
#include "tests/Classes/chat/support/MediaTestSupport.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <random>
#include <span>
#include <tuple>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using namespace ImNotificationNames;

constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";
constexpr int kEachWay = 1000;
constexpr int kRound = 50;
// B's own message ids; A's come from the screen (the clock's seconds and up).
constexpr uint64_t kBIds = 9'000'000'000ull;

std::string field(const ImDictionary& d, const char* key)
{
    auto it = d.find(key);
    return it == d.end() ? std::string() : it->second;
}

// One signed-in account: its IM client, store and root message handling.
struct Side {
    std::string account;
    MemoryDBSettings settings;
    std::unique_ptr<DB> store;
    std::unique_ptr<IMProtocol> im;
    std::unique_ptr<RootImClient> adapter;
    std::unique_ptr<RootMessages> root;
    uint64_t nextId { 0 };
};

class ChatReliabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setLogThreshold(platform::LogLevel::Error);
        platform::setDataRoot(m_root.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kA);
        g_settings.loggedIn = 1;
        std::string error;
        ASSERT_TRUE(test::startDemoMediaService(m_service, &error)) << error;
        talkViewHooks() = TalkViewHooks {};
        m_scope.observe("LoginSuccess", [this](const platform::Notification&) { ++m_logins; });
        // The root's share of every IM event, for the side it belongs to.
        m_scope.observe(ClientMsg, [this](const platform::Notification& n) {
            if (auto* m = n.objectAs<TalkMsg>())
                sideOf(fixedText(m->to)).root->onClientMsg(*m);
        });
        m_scope.observe(ReceiveAckOffline, [this](const platform::Notification& n) {
            if (auto* d = n.objectAs<ImDictionary>())
                senderOf(field(*d, "msgId")).root->onReceiveAckOffline(*d);
        });
        m_scope.observe(ClientMsgRead, [this](const platform::Notification& n) { senderOf(n.text()).root->onMsgRead(n.text()); });
        m_scope.observe(ClientMsgTimeout, [this](const platform::Notification& n) {
            if (auto* d = n.objectAs<ImDictionary>())
                senderOf(field(*d, "msgId")).root->onMsgTimeOut(*d);
        });
    }
    void TearDown() override
    {
        m_talk.reset();
        // The chat's animations (a thousand rows' arrivals) end with it.
        murrex::test::endScreens();
        for (Side* s : { &m_a, &m_b })
            s->im.reset();
        m_service.stop();
        setHttpReplyPause(1000ms);
        resetServiceConfig();
    }
    Side& sideOf(std::string_view account) { return account == kA ? m_a : m_b; }
    Side& senderOf(const std::string& msgIdText) { return std::stoull(msgIdText.empty() ? "0" : msgIdText) >= kBIds ? m_b : m_a; }
    bool waitFor(const std::function<bool()>& p, std::chrono::seconds limit = 120s) { return platform::RunLoop::main().runUntil(p, limit); }

    void signIn(Side& side, const char* account)
    {
        side.account = account;
        side.settings.setOwnAccount(account);
        side.store = std::make_unique<DB>(DBOptions { m_root / (std::string(account) + ".sqlite3"), "1", &side.settings });
        side.im = std::make_unique<IMProtocol>(makeDefaultImServices(), im::TcpImLink::factory());
        side.adapter = RootImClient::over(*side.im);
        RootMessages::Env env;
        env.store = side.store.get();
        env.im = side.adapter.get();
        env.ownAccount = [account] { return std::string(account); };
        env.nextMsgId = [&side] { return ++side.nextId; };
        side.root = std::make_unique<RootMessages>(env);
        side.im->InitServerList();
        ASSERT_TRUE(waitFor([&] { return side.im->IsServerInit(); }));
        login(side);
    }
    void login(Side& side)
    {
        int before = m_logins;
        side.im->Stop();
        side.im->ChooseResetImServer();
        ASSERT_TRUE(side.im->start(0));
        side.im->Login(side.account, "123456", "102", false);
        ASSERT_TRUE(waitFor([&] { return m_logins > before && m_service.isOnline(side.account); })) << side.account;
    }
    // The shell's answer to a lost connection: sign in again.
    void reconnect()
    {
        for (Side* s : { &m_a, &m_b })
            if (!m_service.isOnline(s->account))
                login(*s);
    }
    void sendFromB(int i, uint64_t resend = 0)
    {
        TalkMsg m {};
        setFixedText(m.from, kB);
        setFixedText(m.to, kA);
        m.msgId = kBIds + resend * 100000 + uint64_t(i);
        m.tick = platform::unixSeconds();
        m.type = TalkMsgTypeTalk;
        m.status = ChatMessageStatusSending;
        setFixedText(m.body, "B#" + std::to_string(i));
        m_b.store->AddTalkMsg(&m);
        m_b.im->SendTalkMsg(kA, TalkMsgTypeTalk, fixedString(m.body), m.msgId, 1, 0, 0, 0);
    }
    // The own messages of a side: by text, their stored status.
    std::map<std::string, int64_t> ownStatuses(Side& side, const std::string& peer)
    {
        std::map<std::string, int64_t> out;
        for (const auto& m : side.store->GetTalkMsg(peer, TalkMsgTypeTalk))
            if (fixedText(m.from) == side.account)
                out[fixedString(m.body)] = m.status;
        return out;
    }
    static bool settled(int64_t status) { return status != ChatMessageStatusSending; }
    // Every own message of both sides passes `done`; the stores are read at
    // most every 20 ms while the sockets work.
    bool allOwn(const std::function<bool(int64_t)>& done)
    {
        auto now = std::chrono::steady_clock::now();
        if (now - m_lastLook < 20ms)
            return false;
        m_lastLook = now;
        reconnect();
        auto a = ownStatuses(m_a, kB), b = ownStatuses(m_b, kA);
        return std::all_of(a.begin(), a.end(), [&](auto& e) { return done(e.second); })
            && std::all_of(b.begin(), b.end(), [&](auto& e) { return done(e.second); });
    }
    // What the user does with a failed message: deletes it and sends its
    // text again as a new message.
    void resendFailed()
    {
        // On the chat screen: the bubble's "send again".
        for (const auto& m : m_a.store->GetTalkMsg(kB, TalkMsgTypeTalk))
            if (fixedText(m.from) == kA && m.status == ChatMessageStatusFailed) {
                auto [section, row] = bubblePlace(m.msgId);
                m_talk->transferMessageBySection(section, row, m.msgId, fixedString(m.body), true);
            }
        for (const auto& m : m_b.store->GetTalkMsg(kA, TalkMsgTypeTalk))
            if (fixedText(m.from) == kB && m.status == ChatMessageStatusFailed) {
                m_b.store->DelTalkMsg(kB, kA, m.msgId, TalkMsgTypeTalk);
                sendFromB(std::stoi(fixedString(m.body).substr(2)), m_bResends += 1);
            }
    }
    // The chat screen's section and row (1 and up) of an own bubble.
    std::pair<uint64_t, uint64_t> bubblePlace(uint64_t msgId)
    {
        const auto& sections = m_talk->bubbleSection();
        for (size_t s = 0; s < sections.size(); ++s)
            for (size_t r = 0; r < sections[s].size(); ++r)
                if (sections[s][r]->_msgID == msgId && sections[s][r]->_fromName == kA)
                    return { s, r + 1 };
        ADD_FAILURE() << "no bubble for " << msgId;
        return { 0, 0 };
    }
    // Sender, text and status of each message, in the order given.
    using Row = std::tuple<std::string, std::string, int64_t>;
    static std::vector<Row> rows(const std::vector<TalkMsg>& records)
    {
        std::vector<Row> out;
        for (const auto& m : records)
            out.emplace_back(fixedString(m.from), fixedString(m.body), m.status);
        return out;
    }
    static std::vector<Row> rows(std::span<const KXBubbleData::Ref> bubbles)
    {
        std::vector<Row> out;
        for (const auto& b : bubbles)
            out.emplace_back(b->_fromName, b->_message, b->_status);
        return out;
    }
    // The chat screen of `side` opened on its conversation with `peer`
    // shows the store's records in their order: the newest page, then one
    // pull-down more.
    void expectScreenShowsStore(Side& side, const char* peer)
    {
        setFixedText(g_settings.account, side.account);
        m_context.store = side.store.get();
        m_context.im = side.im.get();
        m_talk = platform::ui::make<TalkView>(m_context);
        (void)m_talk->view();
        FriendInfo info {};
        setFixedText(info.username, peer);
        m_talk->InitUIByFriendInfo(info);
        m_talk->SetBuddyInfo(info);
        std::vector<Row> stored = rows(side.store->GetTalkMsg(peer, TalkMsgTypeTalk));
        ASSERT_GE(stored.size(), 30u);
        // The screen reads the page it shows, no more.
        EXPECT_EQ(rows(m_talk->msgList()), std::vector<Row>(stored.end() - 15, stored.end())) << side.account;
        EXPECT_EQ(rows(m_talk->chatArray()), std::vector<Row>(stored.end() - 15, stored.end())) << side.account;
        // The pull-down reads the peer's older messages: they become read.
        m_talk->ThreadMore();
        stored = rows(side.store->GetTalkMsg(peer, TalkMsgTypeTalk));
        EXPECT_EQ(rows(m_talk->chatArray()), std::vector<Row>(stored.end() - 30, stored.end())) << side.account;
        EXPECT_EQ(rows(m_talk->msgList()), std::vector<Row>(stored.end() - 30, stored.end())) << side.account;
    }

    // The texts of a side's own messages (or of the peer's), in store order.
    std::vector<int> sequence(DB& store, const std::string& peer, const std::string& from)
    {
        std::vector<int> seen;
        for (const auto& m : store.GetTalkMsg(peer, TalkMsgTypeTalk))
            if (fixedText(m.from) == from)
                seen.push_back(std::stoi(fixedString(m.body).substr(2)));
        return seen;
    }

    std::chrono::steady_clock::time_point m_lastLook {};
    uint64_t m_bResends { 0 };

    test::TempDir m_root;
    im::test::ManualClockScope m_time;
    testing::Service m_service;
    platform::ObserverScope m_scope;
    int m_logins { 0 };
    Side m_a, m_b;
    ScreenContext m_context;
    platform::ui::Ref<TalkView> m_talk;
};

TEST_F(ChatReliabilityTest, AThousandMessagesEachWayThroughDropsAndARestart)
{
    signIn(m_a, kA);
    signIn(m_b, kB);
    m_context.store = m_a.store.get();
    m_context.im = m_a.im.get();
    m_talk = platform::ui::make<TalkView>(m_context);
    (void)m_talk->view();
    FriendInfo peer {};
    setFixedText(peer.username, kB);
    m_talk->InitUIByFriendInfo(peer);
    m_talk->SetBuddyInfo(peer);

    std::mt19937 random(20261213);
    int restartRound = kEachWay / kRound / 2;
    for (int round = 0; round * kRound < kEachWay; ++round) {
        // One disruption a round at a random message: a dropped client, and
        // once the whole service.
        int at = int(random() % kRound);
        for (int k = 0; k < kRound; ++k) {
            int i = round * kRound + k;
            if (k == at) {
                if (round == restartRound)
                    ASSERT_TRUE(m_service.restart());
                else
                    m_service.dropClient(random() % 2 ? kA : kB);
            }
            m_talk->sendMsg("A#" + std::to_string(i), false);
            sendFromB(i);
            platform::RunLoop::main().drain();
        }
        // The shell signs in again; every message of the round gets its
        // outcome (acknowledged, or failed by the time-out).
        ASSERT_TRUE(waitFor([&] { return allOwn(settled); })) << "round " << round;
    }

    // The user sends again what failed, until nothing is left failed.
    auto delivered = [](int64_t status) { return status != ChatMessageStatusSending && status != ChatMessageStatusFailed; };
    for (int pass = 0; pass < 4 && !allOwn(delivered); ++pass) {
        resendFailed();
        ASSERT_TRUE(waitFor([&] { return allOwn(settled); }));
    }

    // Messages held for a client that was away reach it once it is back.
    EXPECT_TRUE(waitFor([&] {
        reconnect();
        return sequence(*m_a.store, kB, kB).size() >= size_t(kEachWay) && sequence(*m_b.store, kA, kA).size() >= size_t(kEachWay);
    }));

    // Each store holds the other side's messages exactly once, in the order
    // the sender sent them (its own store's order; a message that failed and
    // was sent again is a new message, sent last).
    for (auto [receiver, sender, from] : { std::tuple { &m_b, &m_a, kA }, std::tuple { &m_a, &m_b, kB } }) {
        std::vector<int> got = sequence(*receiver->store, from, from);
        EXPECT_EQ(got, sequence(*sender->store, receiver->account, from)) << from;
        std::sort(got.begin(), got.end());
        std::vector<int> all(kEachWay);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(got, all) << from;
    }
    // Final statuses: every own message delivered or read.
    for (Side* side : { &m_a, &m_b })
        for (auto& [text, status] : ownStatuses(*side, side == &m_a ? kB : kA))
            EXPECT_TRUE(status == ChatMessageStatusAccepted || status == ChatMessageStatusRead) << text << " " << status;

    // The chat screen that stayed open all along shows what its store holds,
    // in the same order and with the same statuses.
    EXPECT_EQ(rows(m_talk->msgList()), rows(m_a.store->GetTalkMsg(kB, TalkMsgTypeTalk)));
    EXPECT_EQ(rows(m_talk->chatArray()), rows(m_a.store->GetTalkMsg(kB, TalkMsgTypeTalk)));
    // Opened afresh on either side, it shows the same.
    expectScreenShowsStore(m_a, kB);
    expectScreenShowsStore(m_b, kA);
}

}
}
