// The stand-in's friendships called in-process: a request waits for the
// other side and reaches it as an IM notice (kind 1, or 4 for a hidden
// number), the acceptance reaches the requester (kind 0), and settings,
// blacklists and badges refuse anything not signed by the account or not
// naming its friend.
#include "Classes/webapi/SigningConstants.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/Friendships.h"
#include "testing/service/TeaText.h"

#include <gtest/gtest.h>

#include <set>

namespace murrex::testing {
namespace {

// Drives Friendships directly through handle(), without a socket, using two accounts in an
// in-memory store. Requests are signed and numbers sealed with keys read from that same store, so
// a test can also build a request whose signature or friend is wrong. What the service would tell
// the other side is collected in m_notices, and the tests compare it together with the reply
// bodies and the friendship state.
constexpr const char* kA = "13800000031";
constexpr const char* kB = "13800000032";

// Comparable as a whole, so that a test can check a list of notices for content, order and number
// at once.
struct Notice {
    std::string to;
    int kind;
    std::string from;
    bool operator==(const Notice&) const = default;
};

// Each test gets its own store and friendships, with kA and kB created but not yet friends.
class FriendshipsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_store->create(kA, "secret", "甲"));
        ASSERT_TRUE(m_store->create(kB, "secret", "乙"));
        m_friendships.setNotifier([this](const std::string& to, int kind, const std::string& from) { m_notices.push_back({ to, kind, from }); });
    }
    // The signature is the MD5 of the account's key followed by the constant of the request's
    // family, so one made for a family does not fit another. The account must exist, as the key is
    // dereferenced unchecked.
    std::string pwd(const std::string& account, SignFamily family) { return md5Hex(*m_store->accountKey(account) + signingConstant(family)); }
    // Seals with the key of the account that sends the request, not of the one named in the text.
    std::string seal(const std::string& account, const std::string& text) { return teaSealHex(text, *m_store->accountKey(account)); }
    // Parameters go in already parsed; the raw query is separate and carries the repeated buddy[]
    // keys of the badge tests. A path the handler declines gives "none", which ok() reads as a
    // failure.
    std::string call(const std::string& path, const Friendships::Params& p, const std::string& query = {})
    {
        HttpRequest request { "GET", path, query, {}, "" };
        auto response = m_friendships.handle(request, p, "http://127.0.0.1:1/");
        return response ? response->body : std::string("none");
    }
    static bool ok(const std::string& body) { return body.find("<retVal>0</retVal>") != std::string::npos; }

    // Declared before m_friendships, which is built from a reference to it and has to be destroyed
    // first.
    std::unique_ptr<AccountStore> m_store { AccountStore::openInMemory() };
    Friendships m_friendships { *m_store };
    std::vector<Notice> m_notices;
};

TEST_F(FriendshipsTest, RequestAndAcceptanceTravelAsNotices)
{
    // h_mdn set to 1 asks for the number to be hidden, so the notice expected below is of kind 4
    // and not 1.
    EXPECT_TRUE(ok(call("user/addbuddy_request.php",
        { { "username", kA }, { "pwd", pwd(kA, SignFamily::FriendLookup) }, { "buddy", seal(kA, kB) }, { "h_mdn", "1" } })));
    EXPECT_EQ(m_notices, (std::vector<Notice> { { kB, 4, kA } }));
    EXPECT_FALSE(m_friendships.areFriends(kA, kB));

    // The acceptance names the requester twice: by user id, and by number sealed with the
    // accepting account's key.
    std::string uid = std::to_string(m_store->find(kA)->userId);
    Friendships::Params accept { { "username", kB }, { "pwd", pwd(kB, SignFamily::AcceptFriend) }, { "data[userid]", uid },
        { "data[username]", seal(kB, kA) } };
    // Differs from the good acceptance only in the signature's family. It is sent first, so that
    // the acceptance after it also shows that a refusal leaves the request waiting.
    auto forged = accept;
    forged["pwd"] = pwd(kB, SignFamily::FriendLookup);
    EXPECT_NE(call("user/addbuddy_join.php", forged).find("<retVal>100</retVal>"), std::string::npos);
    EXPECT_TRUE(ok(call("user/addbuddy_join.php", accept)));
    EXPECT_TRUE(m_friendships.areFriends(kA, kB));
    EXPECT_TRUE(m_friendships.areFriends(kB, kA));
    EXPECT_EQ(m_notices.back(), (Notice { kA, 0, kB }));

    // Nobody can accept a request that was never made.
    Friendships::Params reverse { { "username", kA }, { "pwd", pwd(kA, SignFamily::AcceptFriend) },
        { "data[userid]", std::to_string(m_store->find(kB)->userId) }, { "data[username]", seal(kA, "13800000099") } };
    // The signature is right for kA and its family, so the refusal has to come from what the
    // request names.
    EXPECT_FALSE(ok(call("user/addbuddy_join.php", reverse)));
}

// A scripted run's waiting request: friends part, the notice goes out, and
// the other side can accept it.
TEST_F(FriendshipsTest, AWaitingRequestBetweenFriendsPartsThemUntilAccepted)
{
    m_friendships.makeFriends(kA, kB);
    m_friendships.requestWaiting(kA, kB);
    EXPECT_FALSE(m_friendships.areFriends(kA, kB));
    EXPECT_FALSE(m_friendships.areFriends(kB, kA));
    EXPECT_TRUE(m_friendships.hasRequest(kA, kB));
    // The list holds just this one notice, so makeFriends sent none.
    EXPECT_EQ(m_notices, (std::vector<Notice> { { kB, 1, kA } }));
    Friendships::Params accept { { "username", kB }, { "pwd", pwd(kB, SignFamily::AcceptFriend) },
        { "data[userid]", std::to_string(m_store->find(kA)->userId) }, { "data[username]", seal(kB, kA) } };
    EXPECT_TRUE(ok(call("user/addbuddy_join.php", accept)));
    EXPECT_TRUE(m_friendships.areFriends(kA, kB));
}

TEST_F(FriendshipsTest, SettingsNameOnlyFriendsByTheirIds)
{
    m_friendships.makeFriends(kA, kB);
    std::string uidB = std::to_string(m_store->find(kB)->userId);
    // The friend is named in the parameter's key, as data[id][sealed number]; the value is the
    // setting.
    std::string item = "data[" + uidB + "][" + seal(kA, kB) + "]";
    std::string wrongId = "data[1][" + seal(kA, kB) + "]";
    // The sealed number is a real friend's, but the id is not that friend's, and the two must
    // agree.
    EXPECT_FALSE(ok(call("user/setbuddy.php", { { "username", kA }, { "pwd", pwd(kA, SignFamily::BuddySettings) }, { wrongId, "2" } })));
    EXPECT_FALSE(ok(call("user/setbuddy.php", { { "username", kA }, { "pwd", pwd(kA, SignFamily::BuddySettings) }, { item, "7" } })));
    // Neither refused call may have changed anything: not the wrong id, nor the unknown value 7.
    EXPECT_FALSE(m_friendships.shields(kA, kB));
    EXPECT_TRUE(ok(call("user/setbuddy.php", { { "username", kA }, { "pwd", pwd(kA, SignFamily::BuddySettings) }, { item, "2" } })));
    EXPECT_TRUE(m_friendships.shields(kA, kB));
    EXPECT_FALSE(m_friendships.shields(kB, kA)) << "a shield is one side's";
    // Value 1 ends the friendship, checked from the side of kB, who sent nothing.
    EXPECT_TRUE(ok(call("user/setbuddy.php", { { "username", kA }, { "pwd", pwd(kA, SignFamily::BuddySettings) }, { item, "1" } })));
    EXPECT_FALSE(m_friendships.areFriends(kB, kA));
}

TEST_F(FriendshipsTest, BadgesListEveryNamedAccount)
{
    MemberBadges badges;
    badges.red = "1";
    badges.vip = 2;
    m_friendships.setBadges(kB, badges);
    std::string query = "username=" + std::string(kA) + "&buddy[]=" + seal(kA, kB) + "&buddy[]=" + seal(kA, "13899999999");
    std::string body = call("user/getmarked.php", { { "username", kA }, { "pwd", pwd(kA, SignFamily::MemberMarks) } }, query);
    EXPECT_NE(body.find("membeRed=\"1\""), std::string::npos) << body;
    EXPECT_NE(body.find("memberVip=\"2\""), std::string::npos) << body;
    // The inner find gives the first user element and the outer one looks on from the next
    // character, so npos means there is no second.
    EXPECT_EQ(body.find("<user ", body.find("<user ") + 1), std::string::npos) << "an unknown account is left out";
}

// The album flag of the badges is what the album holds: "1" for an account
// with pictures (its friend page opens with the album row), "0" without.
TEST_F(FriendshipsTest, TheBadgesAlbumFlagFollowsTheAlbum)
{
    MemberBadges badges;
    badges.blue = "1";
    m_friendships.setBadges(kB, badges);
    std::set<std::string> withPictures;
    // The set is captured by reference and asked again for each reply, so the insert below shows
    // without setting the badges anew.
    m_friendships.setAlbumSource([&](const std::string& account) { return withPictures.contains(account); });
    std::string query = "username=" + std::string(kA) + "&buddy[]=" + seal(kA, kB);
    auto marks = [&] { return call("user/getmarked.php", { { "username", kA }, { "pwd", pwd(kA, SignFamily::MemberMarks) } }, query); };
    EXPECT_NE(marks().find("photo=\"0\""), std::string::npos) << marks();
    withPictures.insert(kB);
    EXPECT_NE(marks().find("photo=\"1\""), std::string::npos) << marks();
    EXPECT_NE(marks().find("memberBlue=\"1\""), std::string::npos) << "the other badges stay";
}

}
}
