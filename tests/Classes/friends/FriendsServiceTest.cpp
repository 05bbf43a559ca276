// End to end against the stand-in service on 127.0.0.1: the roster pages
// into the roster, member badges, and friendships between two demo
// accounts and a new one (search by number, request, acceptance on the
// other side, remark, shield, delete), with real signatures and ciphers.
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/friends/RosterDownload.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/WebApiSocial.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserFolder.h"
#include "testing/service/Service.h"
#include "tests/Classes/friends/FriendsTestService.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using namespace murrex::test;

class FriendsServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        m_env.start(m_root.path());
    }
    void TearDown() override { m_env.stop(); }
    // A fresh roster of the signed-in account, as after a login.
    RosterDownloadResult download(FriendList& roster)
    {
        roster.setRosterCompleteSource([] { return false; });
        RosterDownload pager(roster, nullptr);
        pager.setOnComplete({});
        return pager.run(platform::UserHandle::current());
    }

    test::TempDir m_root;
    test::FriendsTestService m_env;
    testing::Service& m_service { m_env.service };
};

TEST_F(FriendsServiceTest, DemoAccountsStartAsFriendsWithTheirBadges)
{
    FriendList roster;
    RosterDownloadResult result = download(roster);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.friends, 2);
    FriendInfo* hong = roster.FindFriendByPhoneNumber(kHong);
    ASSERT_NE(hong, nullptr);
    EXPECT_FALSE(hong->stranger);
    EXPECT_EQ(fixedText(hong->showName), "小红");
    EXPECT_EQ(hong->vip, 1);
    EXPECT_EQ(fixedText(hong->memberBlue), "1");
    EXPECT_EQ(result.badges, 1);
    EXPECT_NE(roster.FindFriendByPhoneNumber(kGang), nullptr);
}

TEST_F(FriendsServiceTest, TheRosterIsCompleteOnlyForTheAccountItWasDownloadedFor)
{
    // The download ends on a worker and marks the roster complete on the
    // main thread; another account signing in between must find its own
    // roster still waiting.
    for (bool switched : { false, true }) {
        SCOPED_TRACE(switched ? "another account signed in" : "the same account");
        FriendList roster;
        roster.setRosterCompleteSource([] { return false; });
        RosterDownload pager(roster, nullptr);
        int completed = 0;
        pager.setOnComplete([&] { ++completed; });
        const std::string before = platform::userFolder();
        EXPECT_TRUE(pager.run(platform::UserHandle::current()).complete);
        if (switched) {
            ASSERT_TRUE(platform::switchUserFolder(before == "13800000099" ? "13800000098" : "13800000099"));
        }
        platform::RunLoop::main().drain();
        EXPECT_EQ(completed, switched ? 0 : 1);
        ASSERT_TRUE(platform::switchUserFolder(before));
    }
}

TEST_F(FriendsServiceTest, ADownloadForgetsFriendsTheServiceNoLongerListsAndAFailedOneForgetsNobody)
{
    FriendList roster;
    ASSERT_EQ(download(roster).friends, 2);
    roster.CreateFriend("13900000001", true);
    // The friendship ended on the service (deleted here while the answer
    // was lost): the next download takes 小红 out, and keeps 小刚 and the
    // stranger, whom no friend list names.
    ASSERT_TRUE(m_service.endFriendship(kMing, kHong));
    RosterDownloadResult result = download(roster);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.forgotten, 1);
    EXPECT_EQ(roster.FindFriendByPhoneNumber(kHong), nullptr);
    EXPECT_NE(roster.FindFriendByPhoneNumber(kGang), nullptr);
    EXPECT_NE(roster.FindFriendByPhoneNumber("13900000001"), nullptr);

    // A reply that is no success by its own words (a refused signature) and
    // a page that never came forget nobody.
    ASSERT_TRUE(m_service.endFriendship(kMing, kGang));
    signInAs(kMing, "wrong");
    result = download(roster);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.forgotten, 0);
    EXPECT_NE(roster.FindFriendByPhoneNumber(kGang), nullptr);
    signInAs(kMing, "123456");
    m_service.stop();
    result = download(roster);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(roster.FindFriendByPhoneNumber(kGang), nullptr);
}

TEST_F(FriendsServiceTest, RosterPagesOfFiftyAtZeroFiftyAndOneHundredTwenty)
{
    struct Case {
        const char* account;
        int friends;
        int pages;
    } cases[] = { { "13700000000", 0, 1 }, { "13700000050", 50, 2 }, { "13700000120", 120, 3 } };
    int next = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(m_service.addAccount(c.account, "pw", "主人"));
        for (int i = 0; i < c.friends; ++i) {
            std::string other = std::to_string(13600000000LL + next++);
            ASSERT_TRUE(m_service.addAccount(other, "pw", "朋友" + std::to_string(i)));
            m_service.makeFriends(c.account, other);
        }
        signInAs(c.account, "pw");
        FriendList roster;
        RosterDownloadResult result = download(roster);
        EXPECT_TRUE(result.complete) << c.account;
        EXPECT_EQ(result.friends, c.friends) << c.account;
        EXPECT_EQ(result.pages, c.pages) << c.account;
        EXPECT_EQ(roster.Count(), c.friends) << c.account;
        if (c.friends == 0)
            continue;
        // Pages whose total agrees with what they held are one whole list:
        // a friend the service no longer lists leaves, whichever page it was on.
        const std::string gone = std::to_string(13600000000LL + next - 1);
        ASSERT_TRUE(m_service.endFriendship(c.account, gone));
        result = download(roster);
        EXPECT_TRUE(result.complete) << c.account;
        EXPECT_EQ(result.forgotten, 1) << c.account;
        EXPECT_EQ(roster.FindFriendByPhoneNumber(gone.c_str()), nullptr) << c.account;
        EXPECT_EQ(roster.Count(), c.friends - 1) << c.account;
    }
}

TEST_F(FriendsServiceTest, RequestAcceptRemarkShieldAndDeleteBetweenTwoAccounts)
{
    // 小明 finds the new user by number and asks.
    FriendInfo found {};
    WebUserExtras extras;
    ASSERT_TRUE(fetchStrangerInfo(kNew, found, "", extras));
    EXPECT_EQ(fixedText(found.showName), "新来的");
    EXPECT_EQ(found.states, 3);
    return_val reply;
    sendFriendRequest(kNew, "", 0, reply, platform::UserHandle::current());
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    EXPECT_TRUE(m_service.hasFriendRequest(kMing, kNew));
    EXPECT_FALSE(m_service.areFriends(kMing, kNew));

    // The new user accepts: both rosters change.
    signInAs(kNew, "654321");
    FriendInfo requester {};
    setFixedText(requester.username, kMing);
    requester.uid = static_cast<uint32_t>(m_service.account(kMing)->userId);
    FriendInfo wrongId = requester;
    wrongId.uid += 1;
    acceptFriendRequest(wrongId, reply);
    EXPECT_NE(reply.ret, 0) << "the user id must match the requester";
    acceptFriendRequest(requester, reply);
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    FriendList newRoster;
    download(newRoster);
    ASSERT_NE(newRoster.FindFriendByPhoneNumber(kMing), nullptr);
    acceptFriendRequest(requester, reply);
    EXPECT_EQ(reply.ret, 0) << "accepting twice changes nothing";

    signInAs(kMing, "123456");
    FriendList mingRoster;
    EXPECT_EQ(download(mingRoster).friends, 3);
    FriendInfo* added = mingRoster.FindFriendByPhoneNumber(kNew);
    ASSERT_NE(added, nullptr);

    // Remark, then the shield and its release.
    setFriendRemark(kNew, "新同事", reply);
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    FriendInfo profile {};
    ASSERT_TRUE(fetchUserInfo(kNew, profile, extras, platform::UserHandle::current()));
    EXPECT_EQ(fixedText(profile.remarkName), "新同事");
    setBuddyValue({ added }, 2, reply);
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    EXPECT_TRUE(m_service.shields(kMing, kNew));
    FriendList shielded;
    download(shielded);
    EXPECT_EQ(shielded.FindFriendByPhoneNumber(kNew)->states, 2);
    setBuddyValue({ added }, 0, reply);
    EXPECT_FALSE(m_service.shields(kMing, kNew));

    // A stranger's blacklist, then the deletion ends the friendship on both sides.
    setBlacklist(kNew, "add", reply);
    ASSERT_EQ(reply.ret, 0);
    EXPECT_TRUE(m_service.blocks(kMing, kNew));
    setBuddyValue({ added }, 1, reply);
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    EXPECT_FALSE(m_service.areFriends(kMing, kNew));
    EXPECT_FALSE(m_service.areFriends(kNew, kMing));
    setBuddyValue({ added }, 1, reply);
    EXPECT_NE(reply.ret, 0) << "no longer a friend";

    // Blocked by 小明, the new user's request is refused.
    signInAs(kNew, "654321");
    sendFriendRequest(kMing, "", 0, reply, platform::UserHandle::current());
    EXPECT_NE(reply.ret, 0);
}

TEST_F(FriendsServiceTest, UnknownNumbersFindNobody)
{
    FriendInfo nobody {};
    WebUserExtras extras;
    EXPECT_FALSE(fetchStrangerInfo("13999999999", nobody, "", extras));
    EXPECT_EQ(fixedText(nobody.username), "");
}

}
}
