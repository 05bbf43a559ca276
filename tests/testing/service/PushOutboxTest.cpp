// The service's pushes for messages to a phone that is not listening: a
// sleeping session or none at all, through the folder that stands in for
// the platform's push service.
#include "tests/testing/service/RawClients.h"

#include "platform/foundation/PropertyList.h"
#include "platform/net/UrlEscape.h"
#include "testing/service/Digest.h"
#include "testing/service/PushOutbox.h"
#include "testing/service/Service.h"
#include "testing/service/WireConstants.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace murrex::testing;
using namespace murrex::testing::test;
using murrex::platform::PlistValue;

namespace {

constexpr const char* kPushAlice = "13800000001"; // 小明
constexpr const char* kPushBob = "13800000002";   // 小红
constexpr const char* kCarol = "13800000003"; // 小刚
// 64 characters, all of them hex digits: 62 times b, then 01. The token is also the name of the
// folder that holds this phone's pushes.
const std::string kBobToken = std::string(62, 'b') + "01";

// Starts its own service, since the push folder has to be in the options before the start. Tests
// bind a token through httpLogin, send as Alice, and compare the files that pushesFor finds.
class PushOutboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServiceOptions options;
        options.seedDemo = true;
        options.pushOutbox = m_dir.path() / "pushes";
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        m_port = m_service.ports().imTcp;
    }

    // The HTTP login that tells the service the phone's token.
    void httpLogin(const std::string& account, const std::string& token)
    {
        // The token goes into the address as it is, so a caller with special characters must
        // escape it first. The check is on the login alone: retVal is 0 for a token that the
        // service will not use, too.
        auto reply = httpRequest(m_service.ports().http, "GET",
            "/user/login.php?username=" + account + "&pwd=" + httpLoginDigest(account, "123456") + "&token=" + token
                + "&ver=iPhone(1.0)&imei=02:00:00:00:00:00&imsi=02:00:00:00:00:00&rel=UNPB&hwip=&hwstatus=0");
        ASSERT_EQ(tagValue(reply.body, "retVal"), "0") << reply.body;
    }

    HeaderMessage talk(ImTestClient& from, const std::string& fromAccount, const std::string& to, const std::string& text)
    {
        // Taken once because it serves twice: Sequence 3 also gives MsgID 7003. Every call
        // therefore makes a new message, and a resend has to reuse the object that an earlier call
        // returned.
        const int sequence = from.sequence++;
        HeaderMessage m("ClientMsg");
        m.add("From", fromAccount)
            .add("To", to)
            .add("Sequence", sequence)
            .add("SessionKey", from.sessionKey)
            .add("MsgType", "Talk")
            .add("MsgID", std::to_string(7000 + sequence))
            .add("Mode", "0")
            .add("Message", base64Encode(text));
        return m;
    }

    // The service acknowledges a message before it passes it on; the reply
    // to a request sent after it comes once the message went its way.
    void passedOn(ImTestClient& alice)
    {
        alice.send(HeaderMessage("KeepAlive").add("UserName", kPushAlice).add("Sequence", alice.sequence++).add("SessionKey", alice.sessionKey));
        auto reply = alice.expect("KeepAlive");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->value("RetValue"), "Success");
    }

    // Returns once the service has passed the message on, so the push folder can be read right
    // away without waiting. A failed ASSERT in here ends only this helper; the test that called it
    // goes on.
    void send(ImTestClient& alice, const std::string& to, const std::string& text)
    {
        alice.send(talk(alice, kPushAlice, to, text));
        ASSERT_EQ(alice.expect("ClientMsg")->value("MsgType"), "ServerAck");
        passedOn(alice);
    }

    // The pushes waiting for a device, oldest first, as (alert read as the
    // phone reads it, badge, sound).
    struct Push {
        std::string alert;
        int64_t badge { 0 };
        std::string sound;
        bool operator==(const Push&) const = default;
        // GoogleTest finds this by argument-dependent lookup and uses it to print the pushes when
        // a comparison fails, instead of their raw bytes.
        friend void PrintTo(const Push& p, std::ostream* out) { *out << "{" << p.alert << ", " << p.badge << ", " << p.sound << "}"; }
    };
    std::vector<Push> pushesFor(const std::string& token)
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        // With an error code, a folder that does not exist gives an empty iteration and no
        // exception. A phone that never got a push therefore reads as an empty list.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() / "pushes" / token, error))
            files.push_back(entry.path());
        // A directory is listed in no particular order. Sorting by name gives oldest first only as
        // long as the file names sort in the order in which the pushes were written.
        std::sort(files.begin(), files.end());
        std::vector<Push> pushes;
        for (const auto& file : files) {
            EXPECT_EQ(file.extension(), ".push");
            auto payload = murrex::platform::readPropertyListFile(file);
            const PlistValue* aps = payload ? payload->find("aps") : nullptr;
            if (!aps) {
                ADD_FAILURE() << file << " is not a push";
                continue;
            }
            // The alert is stored escaped and is decoded here for comparison. A badge that is not
            // a number reads as -1, which no expected push has, so it shows up as a difference.
            pushes.push_back({ murrex::platform::unescapeQueryValue(aps->find("alert")->toString().value_or(""), false),
                aps->find("badge")->toInteger().value_or(-1), aps->find("sound")->toString().value_or("") });
        }
        return pushes;
    }

    murrex::test::TempDir m_dir;
    Service m_service;
    uint16_t m_port { 0 };
};

// Takes Bob through three states: awake, asleep and awake again. Only the messages sent while he
// sleeps may leave a file in his folder.
TEST_F(PushOutboxTest, MessagesToASleepingPhoneComeAsPushesCountingTheUnread)
{
    httpLogin(kPushBob, kBobToken);
    ImTestClient alice(m_port), bob(m_port);
    ASSERT_NE(alice.login(kPushAlice, "123456"), "");
    ASSERT_NE(bob.login(kPushBob, "123456"), "");

    send(alice, kPushBob, "醒着呢");
    auto delivered = bob.expect("ClientMsg");
    ASSERT_TRUE(delivered);
    ASSERT_EQ(delivered->value("MsgType"), "Talk");
    // The receipt settles this message before Bob goes to sleep, and the wait for it on Alice's
    // side makes sure that the service has taken it. The badge of the first push can then start at
    // 1.
    bob.send(HeaderMessage("ClientMsg")
                 .add("From", kPushBob)
                 .add("To", kPushAlice)
                 .add("Sequence", delivered->value("Sequence"))
                 .add("SessionKey", bob.sessionKey)
                 .add("MsgType", "ReceiveAck")
                 .add("MsgID", delivered->value("MsgID")));
    ASSERT_EQ(alice.expect("ClientMsg")->value("MsgType"), "ReceiveAck") << "the receipt reaches the sender";
    EXPECT_TRUE(pushesFor(kBobToken).empty()) << "a phone that listens gets the message itself";

    bob.send(HeaderMessage("Sleep").add("UserName", kPushBob).add("Sequence", 10).add("SessionKey", bob.sessionKey));
    ASSERT_EQ(bob.expect("Sleep")->value("RetValue"), "Success");
    send(alice, kPushBob, "在吗");
    // The sender's transport resends a message whose acknowledgement it
    // missed: the same id, no second push.
    HeaderMessage again = talk(alice, kPushAlice, kPushBob, "<晚饭> & 电影?");
    alice.send(again);
    ASSERT_EQ(alice.expect("ClientMsg")->value("MsgType"), "ServerAck");
    alice.send(again);
    ASSERT_EQ(alice.expect("ClientMsg")->value("MsgType"), "ServerAck");
    passedOn(alice);
    // Three sends make two pushes, since the repeated one has the same MsgID. The badge counts the
    // messages waiting, 1 and then 2, and the characters with a meaning in markup arrive as
    // entities.
    const std::vector<Push> expected {
        { "小明:在吗", 1, "push.wav" },
        { "小明:&lt;晚饭&gt; &amp; 电影?", 2, "push.wav" },
    };
    EXPECT_EQ(pushesFor(kBobToken), expected);

    // Awake again, the phone takes the waiting messages itself; what comes
    // now is no push either.
    bob.send(HeaderMessage("WakeUp").add("UserName", kPushBob).add("Sequence", 11).add("SessionKey", bob.sessionKey));
    ASSERT_TRUE(bob.expect("WakeUp"));
    send(alice, kPushBob, "醒了?");
    EXPECT_EQ(pushesFor(kBobToken), expected);
}

// Plain text is quoted after the sender's name; everything else is only described, so that no link
// or markup shows up in an alert. For media the number after the first colon picks the wording,
// from 0 for a picture to 3 for a gift. The flag for traceless messages comes before all of this.
TEST(PushOutboxText, WhatAPushSaysOfAMessage)
{
    struct Case {
        const char* what;
        PushOutbox::Message message;
        const char* expect;
    } cases[] = {
        { "text", { "1", "小明", "在吗", false }, "小明:在吗" },
        { "traceless text keeps its words off the phone", { "2", "小明", "秘密", true }, "小明 发来一条无痕消息" },
        { "picture", { "3", "小明", "Media:0:2048:http://x/a.png", false }, "小明 发来一张图片" },
        { "voice", { "4", "小明", "Media:1:3000:http://x/v.amr", false }, "小明 发来一段语音" },
        { "sticker", { "5", "小明", "Media:2:1:s", false }, "小明 发来一张贴图" },
        { "gift", { "6", "小明", "Media:3:1:g", false }, "小明 发来一个礼物" },
        { "other markup", { "7", "小明", "SceneId:3", false }, "小明 发来一条新消息" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PushOutbox::messageText(c.message), c.expect) << c.what;
}

TEST(PushOutboxText, LongMessagesAreCutAtACharacter)
{
    murrex::test::TempDir dir;
    PushOutbox outbox(dir.path());
    const std::string token(64, 'c');
    outbox.bind("13800000009", token);
    // Each of these characters takes 3 bytes in UTF-8, so name, colon and text come to 6 + 1 + 300
    // = 307 bytes. A limit of 120 leaves 113 for the text, which is no multiple of 3: a cut by
    // bytes would split a character. At most 37 fit, 118 bytes in all, and the ellipsis comes on
    // top.
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "长";
    ASSERT_TRUE(outbox.sendMessagePush("13800000009", { "1", "小明", text, false }, 1));
    // One push has been sent, so the first entry of the token's folder is the file to read.
    auto file = std::filesystem::directory_iterator(dir.path() / token)->path();
    auto payload = murrex::platform::readPropertyListFile(file);
    ASSERT_TRUE(payload);
    const std::string alert = murrex::platform::unescapeQueryValue(payload->find("aps")->find("alert")->toString().value_or(""), false);
    EXPECT_TRUE(alert.starts_with("小明:长长")) << alert;
    EXPECT_TRUE(alert.ends_with("长…")) << alert;
    EXPECT_LE(alert.size(), 120u + std::string("…").size());
    EXPECT_FALSE(outbox.sendMessagePush("13800000009", { "2", "小明", "", false }, 1)) << "nothing to say";
    EXPECT_FALSE(outbox.sendMessagePush("13800000008", { "3", "小明", "在吗", false }, 1)) << "no device";
}

// The HTTP login alone binds the token, so Bob can get pushes without ever having had an IM
// session. Signing out ends that, although a session that is merely missing does not.
TEST_F(PushOutboxTest, PhoneWithoutASessionGetsAPushUntilItsAccountSignsOut)
{
    httpLogin(kPushBob, kBobToken);
    ImTestClient alice(m_port);
    ASSERT_NE(alice.login(kPushAlice, "123456"), "");
    send(alice, kPushBob, "还没开机吧");
    EXPECT_EQ(pushesFor(kBobToken).size(), 1u) << "an application that does not run";

    ImTestClient bob(m_port);
    ASSERT_NE(bob.login(kPushBob, "123456"), "");
    bob.send(HeaderMessage("LogOut").add("UserName", kPushBob).add("Sequence", 20).add("SessionKey", bob.sessionKey));
    // Alice hears of the sign-out once the service took it; a message now
    // is stored, and no push leaves for a signed-out account.
    std::optional<HeaderMessage> notice;
    // Other notices, such as the one for Bob's sign-in, are read and skipped until a Status of 0
    // arrives. When nothing more comes, notice is empty, the loop ends and the ASSERT below fails
    // the test.
    while ((notice = alice.next()) && !(notice->type() == "ServerMsg" && notice->value("Status") == "0")) { }
    ASSERT_TRUE(notice);
    send(alice, kPushBob, "退出了?");
    EXPECT_EQ(pushesFor(kBobToken).size(), 1u);
}

// A token belongs to one account at a time, so the second login takes it away from Bob. His
// message must leave no push, or the phone's new owner would read it.
TEST_F(PushOutboxTest, TokenFollowsTheLastAccountThatSignedInWithIt)
{
    httpLogin(kPushBob, kBobToken);
    httpLogin(kCarol, kBobToken); // the phone changed hands
    ImTestClient alice(m_port);
    ASSERT_NE(alice.login(kPushAlice, "123456"), "");
    send(alice, kPushBob, "给小红");
    send(alice, kCarol, "给小刚");
    auto pushes = pushesFor(kBobToken);
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].alert, "小明:给小刚");
}

TEST_F(PushOutboxTest, NoTokenOrABadOneSendsNothing)
{
    // No token at all, one that is a path, 64 characters that are not hex digits, and hex digits
    // that are one short of 64. The service uses the token as a folder name, so its form has to be
    // checked before anything is written.
    for (const std::string& token : { std::string(), std::string("../../escape"), std::string(64, 'G'), std::string(63, 'a') }) {
        httpLogin(kPushBob, murrex::platform::escapeQueryValue(token));
        ImTestClient alice(m_port);
        ASSERT_NE(alice.login(kPushAlice, "123456"), "");
        send(alice, kPushBob, "谁收到?");
        std::error_code error;
        // The folder may not have been created at all. is_empty then reports an error, which
        // counts here as nothing sent.
        EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() / "pushes", error) || error) << token;
        EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "escape")) << token;
    }
}

}
