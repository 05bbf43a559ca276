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
#include "Classes/shell/root/MurrexViewController.h"
#include "Classes/shell/root/RootDownloads.h"
#include "Classes/shell/root/RootFriendEvents.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/WebApiSocial.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

using namespace murrex;
using namespace murrex::test;

namespace {

constexpr const char* kA = kDemoA;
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
    actAs(kNew, "654321", [&] { sendFriendRequest(kA, "", 0, reply); });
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

// ---- teardown while a roster refetch runs

namespace {

// A web server that holds every roster page request unanswered (keeping
// its connection) and fails every other request at once.
class HeldRosterPages {
public:
    HeldRosterPages()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 8);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~HeldRosterPages()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
        if (m_held >= 0)
            ::close(m_held);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    bool pageAsked() { return m_askedFuture.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
    // The client closed the held connection (waits a little for it).
    bool clientLeft() const
    {
        pollfd p { m_held, POLLIN, 0 };
        char byte;
        return ::poll(&p, 1, 5000) == 1 && ::recv(m_held, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    void serve()
    {
        for (;;) {
            int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            if (request.find("user/list.php") != std::string::npos && m_held < 0) {
                m_held = client;
                m_asked.set_value();
                continue;
            }
            std::string answer = "HTTP/1.1 500 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }
    int m_fd { -1 };
    uint16_t m_port { 0 };
    std::thread m_thread;
    std::atomic<int> m_held { -1 };
    std::promise<void> m_asked;
    std::future<void> m_askedFuture { m_asked.get_future() };
};

}

TEST_F(RootEventsEndToEnd, TearDownEndsARosterRefetchStillWaitingForItsPage)
{
    HeldRosterPages server;
    setServiceConfigValue("host.application", server.base());
    MurrexViewController::shared()->downloads().getAllRostersAgainFromServer();
    ASSERT_TRUE(server.pageAsked());
    // The page would be written to the store: the teardown cancels the
    // request and waits for the refetch before the store closes.
    session.reset();
    EXPECT_TRUE(server.clientLeft());
}

// ---- an accepted request (last: the other side's roster it makes leaves
// the run without a shared roster)

TEST_F(RootEventsEndToEnd, AnAcceptedRequestMakesFriendsOnBothSides)
{
    return_val reply;
    sendFriendRequest(kNew, "", 0, reply);
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    auto newUser = service.account(kA);
    ASSERT_TRUE(newUser);
    FriendInfo requester {};
    setFixedText(requester.username, kA);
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
        result = pager.run();
        setFixedText(g_settings.account, kA);
    });
    EXPECT_TRUE(result.complete);
    EXPECT_NE(otherRoster.FindFriendByPhoneNumber(kA), nullptr);
}
