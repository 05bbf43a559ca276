// The root's friend notices in the whole application against the stand-in
// service: a friend request from a new user becomes a stranger and a
// new-friend row, and an accepted request makes both sides friends, with
// the acceptance tip in the chat.
#include "Classes/common/ServiceConfig.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/friends/RosterDownload.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/root/RootFriendEvents.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/WebApiSocial.h"
#include "app/HeadlessSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"
#include "testing/service/Service.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace murrex;
using namespace std::chrono_literals;

namespace {

constexpr const char* kA = "13800000001";
constexpr const char* kNew = "13900000077";

class RootEventsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        platform::ui::Screen::main().reset();
        ASSERT_TRUE(platform::setDataRoot(dir.path() / "client"));
        resetServiceConfig();
        setGlobalSettingsDefaults(g_settings);
        murrex::testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        std::string error;
        ASSERT_TRUE(service.start(options, &error)) << error;
        ASSERT_TRUE(service.writePortFile(dir.path() / "ports.json"));
        ASSERT_TRUE(service.addAccount(kNew, "654321", "新来的"));
        scope.observe("LoginSuccess", [this](const platform::Notification&) { ++logins; });
        setenv("MURREX_PASSWORD", "123456", 1);
        session = std::make_unique<app::HeadlessSession>(app::HeadlessOptions { dir.path() / "ports.json", kA });
        ASSERT_TRUE(session->start());
        unsetenv("MURREX_PASSWORD");
        setHttpReplyPause(0ms);
        ASSERT_TRUE(waitFor([&] { return logins >= 1 && FriendList::shared() && FriendList::shared()->FindFriendByPhoneNumber("13800000002"); }));
    }
    void TearDown() override
    {
        for (auto* alert : platform::ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        session.reset();
        platform::ui::Animator::finishAll();
        platform::RunLoop::main().drain();
        platform::ui::Screen::main().reset();
        service.stop();
        setHttpReplyPause(1000ms);
        resetServiceConfig();
    }
    bool waitFor(const std::function<bool()>& predicate, platform::Duration timeout = 15s)
    {
        return platform::RunLoop::main().runUntil(predicate, timeout);
    }
    // Web requests as another account, then back to the signed-in one.
    void actAs(const std::string& account, const std::string& password, const std::function<void()>& work)
    {
        setCredentialsSource([=] { return AccountCredentials { account, password }; });
        work();
        setCredentialsSource([] { return AccountCredentials { fixedString(g_settings.account), fixedString(g_settings.password) }; });
    }
    std::optional<FriendInfo> rosterRecord(const std::string& name)
    {
        FriendInfo* info = FriendList::shared() ? FriendList::shared()->FindFriendByPhoneNumber(name.c_str()) : nullptr;
        return info ? std::optional(*info) : std::nullopt;
    }

    murrex::test::TempDir dir;
    murrex::testing::Service service;
    platform::ObserverScope scope;
    std::unique_ptr<app::HeadlessSession> session;
    int logins { 0 };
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
