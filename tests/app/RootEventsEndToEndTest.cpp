// The root's friend notices in the whole application against the stand-in
// service: a friend request from a new user becomes a stranger and a
// new-friend row, and an accepted request makes both sides friends, with
// the acceptance tip in the chat. A roster refetch still waiting for its
// page when the application ends is ended before the store closes.
#include "tests/app/AppSessionFixture.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/friends/RosterDownload.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/root/RootDownloads.h"
#include "Classes/root/RootFriendEvents.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/WebApiSocial.h"

#include "tests/support/EndScreens.h"
#include "tests/support/RawHttpListener.h"
#include "platform/device/LocalNotificationCenter.h"
#include "platform/ui/Screen.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>

using namespace murrex;
using namespace murrex::test;

namespace {

constexpr const char* kNew = "13900000077";

class RootEventsEndToEnd : public AppSessionTest {
protected:
    void prepareService() override { ASSERT_TRUE(service.addAccount(kNew, "654321", "新来的")); }
    bool ready() const override { return logins >= 1 && FriendList::shared() && FriendList::shared()->FindFriendByPhoneNumber(kDemoB); }
    std::optional<FriendInfo> rosterRecord(const std::string& name)
    {
        FriendInfo* info = FriendList::shared() ? FriendList::shared()->FindFriendByPhoneNumber(name.c_str()) : nullptr;
        return info ? std::optional(*info) : std::nullopt;
    }
};

}

TEST_F(RootEventsEndToEnd, AFriendRequestBecomesAStrangerAndAnUnreadRow)
{
    return_val reply;
    actAs(kNew, "654321", [&] { sendFriendRequest(kDemoA, "", 0, reply, platform::UserHandle::current()); });
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    ASSERT_TRUE(waitFor([&] { return DB::shared() && !DB::shared()->GetNewFriends().empty(); }));
    auto rows = DB::shared()->GetNewFriends();
    EXPECT_EQ(fixedString(rows[0].userName), kNew);
    EXPECT_EQ(fixedString(rows[0].nickName), "新来的");
    EXPECT_EQ(rows[0].status, 1);
    EXPECT_EQ(DB::shared()->GetUnReadNewFriends(), 1);
    auto stranger = rosterRecord(kNew);
    ASSERT_TRUE(stranger);
    EXPECT_TRUE(stranger->stranger);
}

// A friend who comes online has its profile fetched again and stored in
// the roster: it stays under its letter, not among the newly joined; a
// stranger turned friend the same way does join them.
TEST_F(RootEventsEndToEnd, AFriendRefreshedStaysOutOfTheNewlyJoined)
{
    FriendList* roster = FriendList::shared();
    ASSERT_TRUE(waitFor([&] { return roster->isRosterComplete(); }));
    const int joined = roster->newJoinedCount();
    bool refreshed = false;
    scope.observe("gsjalUserSign", [&](const platform::Notification& n) {
        if (const auto* who = n.objectAs<std::string>(); who && *who == kDemoB)
            refreshed = true;
    });
    ASSERT_EQ(service.pushServerMessage(kDemoA, kDemoB, 1), 1);
    ASSERT_TRUE(waitFor([&] { return refreshed; }));
    EXPECT_EQ(roster->newJoinedCount(), joined);
    auto friendB = rosterRecord(kDemoB);
    ASSERT_TRUE(friendB);
    EXPECT_FALSE(friendB->stranger);

    RootHooks* hooks = MurrexViewController::shared()->hooks();
    ASSERT_TRUE(hooks && hooks->putFriend);
    FriendInfo* stranger = roster->CreateFriend(kNew, true);
    ASSERT_TRUE(stranger);
    FriendInfo record = *stranger;
    record.stranger = false;
    hooks->putFriend(record);
    ASSERT_EQ(roster->newJoinedCount(), joined + 1);
    EXPECT_EQ(fixedText(roster->GetNewJoinedAt(joined)->username), kNew);
    hooks->putFriend(record);
    EXPECT_EQ(roster->newJoinedCount(), joined + 1) << "a refresh of a friend who joined joins once";
}

// ---- teardown while a roster refetch runs

namespace {

// A web server that holds the first roster page request unanswered
// (keeping its connection) and fails every other request at once.
class HeldRosterPage {
public:
    ~HeldRosterPage()
    {
        if (m_held >= 0)
            ::close(m_held);
    }
    std::string base() const { return m_listener.base(); }
    bool pageAsked() { return m_askedFuture.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
    // The client closed the held connection (waits a little for it).
    bool clientLeft() const
    {
        pollfd p { m_held, POLLIN, 0 };
        char byte;
        return ::poll(&p, 1, 5000) == 1 && ::recv(m_held, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    void serve(int client, const std::string& head)
    {
        if (m_held < 0 && RawHttpListener::target(head).find("user/list.php") != std::string::npos) {
            m_held = client;
            m_asked.set_value();
            return;
        }
        RawHttpListener::answer(client, 500, "");
    }
    std::atomic<int> m_held { -1 };
    std::promise<void> m_asked;
    std::future<void> m_askedFuture { m_asked.get_future() };
    RawHttpListener m_listener { [this](int client, const std::string& head) { serve(client, head); } };
};

}

TEST_F(RootEventsEndToEnd, TearDownEndsARosterRefetchStillWaitingForItsPage)
{
    HeldRosterPage server;
    setServiceConfigValue("host.application", server.base());
    MurrexViewController::shared()->downloads().getAllRostersAgainFromServer();
    ASSERT_TRUE(server.pageAsked());
    // The page would be written to the store: the teardown cancels the
    // request and waits for the refetch before the store closes.
    session.reset();
    EXPECT_TRUE(server.clientLeft());
}

// The friend ends the friendship on their own phone while this app is
// closed: the next run starts with the friend from its store, and its first
// roster download, the service's whole list, takes the friend out of the
// roster and the store; the other friend stays.
TEST_F(RootEventsEndToEnd, AFriendshipEndedByTheFriendWhileTheAppWasClosedIsGoneAfterTheNextRunsFirstDownload)
{
    ASSERT_TRUE(waitFor([] { return rosterDownloadsEnded() >= 1; }));
    ASSERT_TRUE(store().FindFriendInfoIsExists(kDemoB));
    ASSERT_TRUE(rosterRecord(kDemoC));
    murrex::test::endScreens();
    ASSERT_TRUE(app::endRun(std::move(session)));
    murrex::test::endScreens();
    platform::LocalNotificationCenter::shared().cancelAll();
    platform::ui::Screen::main().reset();

    FriendInfo us {};
    setFixedText(us.username, kDemoA);
    us.uid = uint32_t(service.account(kDemoA)->userId);
    return_val reply;
    actAs(kDemoB, kDemoPassword, [&] { setBuddyValue({ &us }, 1, reply); });
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    ASSERT_FALSE(service.areFriends(kDemoA, kDemoB));

    // The next run is a program of its own, as a run after the app's end
    // is: it knows only its data folder, whose store still lists the
    // friend. Its first roster download is the service's word.
    const auto script = dir.path() / "next-run.script";
    std::ofstream(script) << "await-roster 1\n"
                             "show FriendsView 1\n"
                             "await \"小刚\" 10\n"
                             "expect-not \"小红\"\n";
    const auto output = dir.path() / "next-run.txt";
    const std::string command = std::string("MURREX_PASSWORD=") + kDemoPassword + " " + MURREX_BINARY + " --headless --data "
        + (dir.path() / "client").string() + " --service " + (dir.path() / "ports.json").string() + " --account " + kDemoA
        + " --script " + script.string() + " >" + output.string() + " 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the next run still lists the friend:\n" << said;
}

// ---- an accepted request (last: the other side's roster it makes leaves
// the run without a shared roster)

TEST_F(RootEventsEndToEnd, AnAcceptedRequestMakesFriendsOnBothSides)
{
    return_val reply;
    sendFriendRequest(kNew, "", 0, reply, platform::UserHandle::current());
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    auto newUser = service.account(kDemoA);
    ASSERT_TRUE(newUser);
    FriendInfo requester {};
    setFixedText(requester.username, kDemoA);
    requester.uid = uint32_t(newUser->userId);
    actAs(kNew, "654321", [&] { acceptFriendRequest(requester, reply); });
    ASSERT_EQ(reply.ret, 0) << reply.msg;

    // This side: the notice makes the new user a friend and the tip arrives
    // as the new user's message.
    ASSERT_TRUE(waitFor([&] {
        auto record = rosterRecord(kNew);
        return record && !record->stranger;
    }));
    ASSERT_TRUE(waitFor([&] {
        for (const auto& m : DB::shared()->GetTalkMsg(kNew, TalkMsgTypeTalk))
            if (fixedString(m.body) == RootFriendEvents::kAcceptedTip)
                return true;
        return false;
    }));
    FriendInfo stored {};
    setFixedText(stored.username, kNew);
    EXPECT_TRUE(DB::shared()->FindFriendInfo(stored));
    EXPECT_FALSE(stored.stranger);

    // The other side's roster, as its download reads it, holds this user.
    FriendList otherRoster;
    otherRoster.setRosterCompleteSource([] { return false; });
    RosterDownloadResult result;
    actAs(kNew, "654321", [&] {
        setFixedText(g_settings.account, kNew);
        RosterDownload pager(otherRoster, nullptr);
        pager.setOnComplete({});
        result = pager.run(platform::UserHandle::current());
        setFixedText(g_settings.account, kDemoA);
    });
    EXPECT_TRUE(result.complete);
    EXPECT_NE(otherRoster.FindFriendByPhoneNumber(kDemoA), nullptr);
}
