// The root's friend notices in the whole application against the stand-in
// service: a friend request from a new user becomes a stranger and a
// new-friend row, and an accepted request makes both sides friends, with
// the acceptance tip in the chat.
#include "tests/app/AppSessionFixture.h"

#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/friends/RosterDownload.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/root/RootFriendEvents.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/WebApiSocial.h"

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
