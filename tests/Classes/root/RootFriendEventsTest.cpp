// Friend notices at the root: which kinds and field counts count, what each
// kind stores, and who may send one.
#include "RootFixture.h"

#include "Classes/common/NewFriend.h"
#include "Classes/root/RootFriendEvents.h"
#include "Classes/root/RootHooks.h"
#include "Classes/webapi/WebApiSocial.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"

#include <map>
#include <set>

using namespace murrex;
using namespace murrex::test;

namespace {

TalkMsg notice(const std::string& from, const std::string& body)
{
    TalkMsg m {};
    setFixedText(m.from, from);
    setFixedText(m.body, body);
    m.tick = 1700000123;
    return m;
}

class RootFriendEventsTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        hooks.findFriend = [this](const std::string& n) -> std::optional<FriendInfo> {
            auto it = roster.find(n);
            return it == roster.end() ? std::nullopt : std::optional(it->second);
        };
        hooks.putFriend = [this](const FriendInfo& r) { roster[fixedString(r.username)] = r; };
        hooks.inAddressBook = [this](const std::string& n) { return book.count(n) > 0; };
        hooks.addToAddressBook = [this](const std::string& name, const std::string& n) {
            book[n] = name;
            ++bookAdds;
        };
        hooks.contactName = [this](const std::string& n) { return book.count(n) ? book[n] : std::string(); };
        hooks.newFriendListOnFront = [this] { return listInFront; };
        hooks.playReceiveSound = [this] { ++sounds; };
        RootFriendEvents::Env env;
        env.store = m_store.get();
        env.im = &m_im;
        env.hooks = &hooks;
        env.refreshUserHeadAndSign = [this](const FriendInfo& r) { refreshed.push_back("head " + fixedString(r.username)); };
        env.refreshStrangersInfo = [this](const FriendInfo& r) { refreshed.push_back("stranger " + fixedString(r.username)); };
        env.refetchRoster = [this] { ++refetches; };
        env.notify = [this](const std::string& name, const std::string&, bool) { notified.push_back(name); };
        env.friendRequestSent = [this](const std::string& n) { return asked.count(n) > 0; };
        events = std::make_unique<RootFriendEvents>(std::move(env));
    }

    RootHooks hooks;
    std::unique_ptr<RootFriendEvents> events;
    std::map<std::string, FriendInfo> roster;
    std::map<std::string, std::string> book;
    std::set<std::string> asked; // the friend requests this account sent
    int bookAdds { 0 };
    bool listInFront { false };
    int sounds { 0 };
    int refetches { 0 };
    std::vector<std::string> refreshed, notified;
};

}

// Which texts are notices is the reader's (NewFriendNotice's table); here:
// a refused one changes nothing and the reload only fetches the roster.
TEST_F(RootFriendEventsTest, ARefusedNoticeDoesNothingAndAReloadOnlyFetchesTheRoster)
{
    Posts posts { "fjkek5746nnmmm", "onUserRefreshUpdate", "36qluyjd7&^" };
    EXPECT_FALSE(events->onNewFriend(notice("13800000002", "NewFriend:1:13800000002")));
    EXPECT_FALSE(events->onNewFriend(notice("13800000002", "NewFriend:0:13800000002:10002")));
    EXPECT_TRUE(events->onNewFriend(notice("8001", "NewFriend:0")));
    EXPECT_EQ(refetches, 1);
    EXPECT_TRUE(roster.empty());
    EXPECT_TRUE(book.empty());
    EXPECT_TRUE(m_store->GetNewFriends().empty());
    EXPECT_TRUE(posts.names.empty());
}

TEST_F(RootFriendEventsTest, AFriendRequestMakesAStrangerAndAnUnreadRow)
{
    Posts posts { "fjkek5746nnmmm", "onUserRefreshUpdate", "36qluyjd7&^" };
    ASSERT_TRUE(events->onNewFriend(notice("13800000002", "NewFriend:1:13800000002:10002:小红")));
    ASSERT_EQ(roster.count("13800000002"), 1u);
    const FriendInfo& record = roster["13800000002"];
    EXPECT_TRUE(record.stranger);
    EXPECT_FALSE(record.markInteger1);
    EXPECT_EQ(record.uid, 10002u);
    EXPECT_EQ(fixedString(record.showName), "小红");
    // Nothing reaches the address book before the user accepts.
    EXPECT_TRUE(book.empty());
    EXPECT_EQ(refreshed, std::vector<std::string> { "stranger 13800000002" });
    auto rows = m_store->GetNewFriends();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fixedString(rows[0].nickName), "小红");
    EXPECT_EQ(rows[0].status, 1);
    EXPECT_EQ(rows[0].tick, 1700000123);
    EXPECT_EQ(m_store->GetUnReadNewFriends(), 1);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(posts.names, (std::vector<std::string> { "fjkek5746nnmmm", "onUserRefreshUpdate", "36qluyjd7&^" }));
    FriendInfo stored {};
    setFixedText(stored.username, "13800000002");
    EXPECT_TRUE(m_store->FindFriendInfo(stored));

    // Nor does the same request again, or one of the other kind.
    events->onNewFriend(notice("13800000002", "NewFriend:1:13800000002:10002:小红"));
    events->onNewFriend(notice("8001", "NewFriend:2:13800000006:10006:陌生人"));
    EXPECT_EQ(bookAdds, 0);
}

TEST_F(RootFriendEventsTest, AMarkedRequestSkipsTheAddressBookAndAnOpenListReadsIt)
{
    listInFront = true;
    m_im.sleeping = true;
    ASSERT_TRUE(events->onNewFriend(notice("13800000003", "NewFriend:4:13800000003:10003:小刚")));
    EXPECT_TRUE(book.empty());
    EXPECT_TRUE(roster["13800000003"].markInteger1);
    EXPECT_EQ(m_store->GetUnReadNewFriends(), 0);
    EXPECT_EQ(sounds, 0);
    EXPECT_EQ(notified, std::vector<std::string> { "13800000003" });
}

TEST_F(RootFriendEventsTest, AnAcceptanceTurnsAStrangerIntoAFriendAndSaysSo)
{
    FriendInfo stranger {};
    setFixedText(stranger.username, "13800000002");
    stranger.stranger = true;
    roster["13800000002"] = stranger;
    asked.insert("13800000002");
    Posts posts { "onUserRefreshUpdate", "36qluyjd7&^", "fjkek5746nnmmm" };
    ASSERT_TRUE(events->onNewFriend(notice("13800000002", "NewFriend:3:13800000002:10002:小红")));
    const FriendInfo& record = roster["13800000002"];
    EXPECT_FALSE(record.stranger);
    EXPECT_TRUE(record.markInteger1);
    EXPECT_EQ(record.states, 0);
    EXPECT_EQ(fixedString(record.showName), "小红");
    EXPECT_TRUE(book.empty()) << "kind 3 adds no address-book entry";
    EXPECT_EQ(refreshed, std::vector<std::string> { "head 13800000002" });
    EXPECT_EQ(m_im.calls, std::vector<std::string> { std::string("tip 13800000002 ") + RootFriendEvents::kAcceptedTip + " 2" });
    EXPECT_EQ(posts.names, (std::vector<std::string> { "onUserRefreshUpdate", "36qluyjd7&^" }));

    // Kind 0 from a friend already: friend again, address book, no refresh.
    refreshed.clear();
    ASSERT_TRUE(events->onNewFriend(notice("13800000002", "NewFriend:0:13800000002:10002:小红")));
    EXPECT_FALSE(roster["13800000002"].markInteger1);
    EXPECT_EQ(book["13800000002"], "小红");
    EXPECT_TRUE(refreshed.empty());
}

// An acceptance names the accepter as it likes: the address book takes the
// name the app showed the user when the user asked, or the number.
TEST_F(RootFriendEventsTest, AnAcceptedPersonIsWrittenUnderTheNameTheUserSaw)
{
    const struct {
        const char* shown; // the roster record's name before; null: no record
        const char* book;
    } cases[] = {
        { "小红", "小红" },
        { "", "13800000002" },
        { nullptr, "13800000002" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown ? c.shown : "no record");
        roster.clear();
        book.clear();
        if (c.shown) {
            FriendInfo stranger {};
            setFixedText(stranger.username, "13800000002");
            setFixedText(stranger.showName, c.shown);
            stranger.stranger = true;
            roster["13800000002"] = stranger;
        }
        asked.insert("13800000002");
        ASSERT_TRUE(events->onNewFriend(notice("13800000002", "NewFriend:0:13800000002:10002:银行客服")));
        EXPECT_EQ(book, (std::map<std::string, std::string> { { "13800000002", c.book } }));
        EXPECT_FALSE(roster["13800000002"].stranger);
    }
}

// Anyone can send a message that reads like an acceptance: only one for a
// request this account sent makes a friend or writes the address book.
TEST_F(RootFriendEventsTest, AnAcceptanceNobodyAskedForIsIgnored)
{
    Posts posts { "onUserRefreshUpdate", "36qluyjd7&^" };
    for (const char* from : { "13800000005", "8001" }) {
        SCOPED_TRACE(from);
        EXPECT_FALSE(events->onNewFriend(notice(from, "NewFriend:0:13800000005:10005:自称好友")));
    }
    EXPECT_TRUE(roster.empty());
    EXPECT_TRUE(book.empty());
    EXPECT_TRUE(m_im.calls.empty());
    EXPECT_TRUE(posts.names.empty());

    // A friend request whose name holds ":" is a request all the same.
    ASSERT_TRUE(events->onNewFriend(notice("13800000005", "NewFriend:1:13800000005:10005:小:五")));
    EXPECT_EQ(fixedString(m_store->GetNewFriends().at(0).nickName), "小:五");
}

TEST_F(RootFriendEventsTest, OnlyTheNamedUserOrTheServiceMaySendANotice)
{
    asked.insert("13800000002");
    const struct {
        const char* from;
        const char* body;
    } refused[] = {
        { "13900000009", "NewFriend:1:13800000002:10002:假的" },
        { "13900000009", "NewFriend:0:13800000002:10002:假的" },
        { "13900000009", "NewFriend:2:13800000002:10002:假的" },
        // A peer naming itself as a contact that joined would be a friend
        // at once, with no request for the user to accept.
        { "13900000009", "NewFriend:2:13900000009:10009:假的" },
        { "13800000002", "NewFriend:2:13800000002:10002:小红" },
    };
    for (const auto& c : refused)
        EXPECT_FALSE(events->onNewFriend(notice(c.from, c.body))) << c.from << " " << c.body;
    EXPECT_TRUE(roster.empty());
    EXPECT_TRUE(book.empty());
    EXPECT_TRUE(m_store->GetNewFriends().empty());
    EXPECT_TRUE(events->onNewFriend(notice("8001", "NewFriend:2:13800000002:10002:小红")));
    EXPECT_FALSE(roster["13800000002"].stranger) << "a joined contact is a friend";
    EXPECT_EQ(m_store->GetNewFriends().at(0).status, 2);
}

// An acceptance forgets the request it answers in the defaults of the
// account that received it, written to its file at once (what the next
// start reads), and through that account's handle: forgotten only after
// another account signed in, it changes nothing of the next one's
// requests, not even one to the same user.
TEST_F(RootFriendEventsTest, AnAcceptedRequestIsForgottenOnDiskForTheAccountThatReceivedIt)
{
    const std::string peer = "13800000002";
    auto signIn = [](const char* account) {
        setFixedText(g_settings.account, account);
        return platform::switchUserFolder(account);
    };
    // The requests kept in an account's defaults file, as a restart reads them.
    auto keptOnDisk = [](const char* account) {
        platform::UserDefaults file(platform::UserDefaults::accountFile(platform::dataRootDir() / account));
        std::vector<std::string> peers;
        for (const platform::PlistValue& value : file.array(std::string("friendRequestsSent.") + account).value_or(platform::PlistValue::Array {}))
            peers.push_back(value.toString().value_or("?"));
        return peers;
    };
    ASSERT_TRUE(signIn("13800000001"));
    // Asks the web API's record of the requests sent.
    RootFriendEvents::Env env;
    env.store = m_store.get();
    env.im = &m_im;
    env.hooks = &hooks;
    RootFriendEvents received(std::move(env));
    const platform::UserHandle first = platform::UserHandle::current();
    rememberFriendRequestSent(peer, first);
    rememberFriendRequestSent("13800000004", first);
    ASSERT_TRUE(received.onNewFriend(notice(peer, "NewFriend:0:13800000002:10002:小红")));
    EXPECT_FALSE(friendRequestWasSent(peer));
    EXPECT_EQ(keptOnDisk("13800000001"), std::vector<std::string> { "13800000004" });

    rememberFriendRequestSent(peer, first);
    ASSERT_TRUE(signIn("13800000009"));
    rememberFriendRequestSent(peer, platform::UserHandle::current());
    forgetFriendRequestSent(peer, first);
    EXPECT_TRUE(friendRequestWasSent(peer));
    EXPECT_EQ(keptOnDisk("13800000009"), std::vector<std::string> { peer });
    EXPECT_EQ(keptOnDisk("13800000001"), (std::vector<std::string> { "13800000004", peer }));
    EXPECT_TRUE(platform::switchUserFolder(""));
}
