/*
 * Checks how request signatures, request URLs and time stamps are built. The fixture replaces the
 * signing constants with short known values, so each expected signature can be rebuilt from
 * md5HexString and a readable string. The configuration is shared by the whole process, which is
 * why it is reset before and after each test. The URL and stamp tests compare finished text
 * instead.
 */
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/RequestSignature.h"

#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

class RequestSignatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because it would otherwise wipe the values set below it.
        resetServiceConfig();
        setServiceConfigValue("sign.friendLookup", "K1");
        setServiceConfigValue("sign.directory", "K2");
        setServiceConfigValue("sign.displayStatus", "K3");
        setServiceConfigValue("sign.displaySet", "K4");
        setServiceConfigValue("sign.userName", "K5");
        setServiceConfigValue("sign.openId", "K6");
        setServiceConfigValue("sign.registrationCode", "K7");
        setServiceConfigValue("host.application", "http://127.0.0.1:9/");
    }
    void TearDown() override { resetServiceConfig(); }

    // The expected strings spell out this account and password by hand, so a change here must be
    // repeated there.
    AccountCredentials m_credentials { "13800138000", "pw" };
};

TEST_F(RequestSignatureTest, FormsHashTheirIngredientsInOrder)
{
    struct Case {
        std::string signature;
        std::string expected;
    };
    // Ingredients are joined without separators and the constant comes last: account, "show",
    // stamp and K4 are hashed as 13800138000show1400000000K4. An empty field therefore leaves no
    // trace, as the row with "" and "audio" shows. The double digest and the registration form
    // hash their ingredients first, then hash that hex text with the constant.
    const Case cases[] = {
        { signDoubleDigest(SignFamily::FriendLookup, m_credentials), md5HexString(md5HexString("13800138000pw") + "K1") },
        { signSingleDigest(SignFamily::Directory, "13800138000"), md5HexString("13800138000K2") },
        { signStamp(SignFamily::DisplayStatus, "13800138000", "1400000000"), md5HexString("138001380001400000000K3") },
        { signStampFields(SignFamily::DisplaySet, "13800138000", { "show" }, "1400000000"),
            md5HexString("13800138000show1400000000K4") },
        { signStampFields(SignFamily::DisplaySet, "13800138000", { "", "audio" }, "1"), md5HexString("13800138000audio1K4") },
        { signUserId(SignFamily::UserName, "42", "1400000000"), md5HexString("421400000000K5") },
        { signDevice(SignFamily::OpenId, "13800138000", "DEV"), md5HexString("13800138000DEVK6") },
        { signRegistration(SignFamily::RegistrationCode, { "138", "u", "i" }), md5HexString(md5HexString("138ui") + "K7") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.signature, c.expected);
}

TEST_F(RequestSignatureTest, OnlyTheDoubleDigestDependsOnThePassword)
{
    AccountCredentials other { "13800138000", "new" };
    EXPECT_NE(signDoubleDigest(SignFamily::FriendLookup, m_credentials), signDoubleDigest(SignFamily::FriendLookup, other));
    // The single digest is given the account alone, so equal accounts must sign alike whatever the
    // password.
    EXPECT_EQ(signSingleDigest(SignFamily::Directory, m_credentials.account), signSingleDigest(SignFamily::Directory, other.account));
}

TEST_F(RequestSignatureTest, DefaultsHaveTheAgreedLengths)
{
    // Drops the fixture's two-character constants, so the lengths below are those of the defaults.
    resetServiceConfig();
    const std::pair<SignFamily, size_t> lengths[] = { { SignFamily::FriendLookup, 9 }, { SignFamily::Profile, 7 },
        { SignFamily::PrivilegeProducts, 14 }, { SignFamily::WeChatOrder, 17 }, { SignFamily::GameTime, 12 },
        { SignFamily::RegistrationVerify, 13 }, { SignFamily::MemberMarks, 7 } };
    for (auto [family, length] : lengths)
        EXPECT_EQ(signingConstant(family).size(), length);
    EXPECT_EQ(signingSecret(SigningSecret::LoginSaltPrefix).size(), 14u);
    EXPECT_EQ(signingSecret(SigningSecret::LoginSaltSuffix).size(), 3u);
    EXPECT_EQ(signingSecret(SigningSecret::UploadSalt).size(), 7u);
    EXPECT_EQ(signingSecret(SigningSecret::RegistrationKey).size(), 17u);
    EXPECT_EQ(signingSecret(SigningSecret::MapAccessKey).size(), 24u);
}

TEST_F(RequestSignatureTest, UrlEscapesEveryValueAndKeepsOrder)
{
    RequestUrl url(HostKind::Application, "user/user_remarks.php");
    // Values given to param are escaped, with a space becoming a plus sign, while literal text is
    // appended as it stands. Parameters keep the order of the calls.
    url.param("username", "13800138000").param("pwd", "abc").param("remarkContent", "a&b=c d").literal("op=get").param("n", -5);
    EXPECT_EQ(url.str(), "http://127.0.0.1:9/user/user_remarks.php?username=13800138000&pwd=abc&remarkContent=a%26b%3Dc+d&op=get&n=-5");

    // The path already holds a question mark, so the first parameter joins with an ampersand. An
    // empty value still leaves "x=" in the URL.
    RequestUrl withQuery("http://h", "sms/index.php?username=1");
    withQuery.param("x", "");
    EXPECT_EQ(withQuery.str(), "http://h/sms/index.php?username=1&x=");

    RequestUrl withTail("http://h", "user/setbuddy.php");
    // In the tail the brackets stay bare and only the key inside is escaped: 13&9 becomes 13%269.
    withTail.param("username", "1").tail(bracketedTailItem("data", "13&9", "state", 2));
    EXPECT_EQ(withTail.str(), "http://h/user/setbuddy.php?username=1&data[13%269][state]=2");
}

TEST_F(RequestSignatureTest, StampIsTheClockInSeconds)
{
    platform::ManualClock clock(platform::WallTime(std::chrono::seconds(1400000000)));
    // The installed clock is a local object, so it must be taken out again before the test
    // returns. EXPECT_EQ lets a mismatch run on to that call; an ASSERT would return early and
    // leave a dangling pointer.
    platform::setClock(&clock);
    EXPECT_EQ(currentStamp(), "1400000000");
    platform::setClock(nullptr);
}

}
}
