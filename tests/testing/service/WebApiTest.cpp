/*
 * Runs the service for real and checks what its web endpoints answer to a phone: login, the ways
 * of signing up, page caching, the distributor's server lists and the gold room. The fixture
 * starts the service for each of its tests and learns the HTTP port from it; helpers then build
 * request targets whose pwd digest is computed as the service expects, and the tests read the tags
 * of the reply. Several tests are sequences in which each request depends on the state left by the
 * one before, so their order matters. The picture test at the end needs no service and decodes the
 * drawn PNGs itself.
 */
#include "tests/testing/service/RawClients.h"

#include "Classes/im/ImWireConstants.h"
#include "Classes/webapi/SigningConstants.h"
#include "platform/net/HttpClient.h"
#include "testing/service/Digest.h"
#include "testing/service/Service.h"
#include "testing/service/TinyPng.h"
#include "testing/service/WireConstants.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace murrex;
using namespace murrex::testing;
using namespace murrex::testing::test;

namespace {

// These values go both into the digests and into the query beside them; the two must match, or the
// service refuses the signature.
constexpr const char* kUdid = "00000000-1111-2222-3333-444444444444";
constexpr const char* kMac = "00:00:00:00:00";

class WebApiTest : public ServiceFixture {
protected:
    // The port is known only once the service has started. Until then m_port is 0 and the request
    // helpers are of no use.
    void SetUp() override
    {
        startService();
        m_port = m_service.ports().http;
    }

    HttpResult get(const std::string& target) { return httpRequest(m_port, "GET", target); }

    std::string loginTarget(const std::string& account, const std::string& password)
    {
        // The salts enclose account and password: prefix, account, password, suffix. They are the
        // built-in defaults, so the login passes only while the service checks with the same ones.
        std::string pwd = md5Hex(std::string(kSigningSecrets[static_cast<size_t>(SigningSecret::LoginSaltPrefix)].defaultValue) + account + password + std::string(kSigningSecrets[static_cast<size_t>(SigningSecret::LoginSaltSuffix)].defaultValue));
        return "/user/login.php?username=" + account + "&pwd=" + pwd
            + "&token=&ver=iPhone(1.0)&imei=" + kMac + "&imsi=" + kMac + "&rel=UNPB&hwip=&hwstatus=0";
    }

    std::string codeRequest(const std::string& number, const std::string& type)
    {
        // Digested twice: the hex text of the inner digest gets the family's constant appended and
        // is hashed again. The three equal values are imei, mac and imsi, so these tests would not
        // notice if two of them changed places.
        std::string pwd = md5Hex(md5Hex(number + kUdid + kMac + kMac + kMac + type) + std::string(signFamilyInfo(SignFamily::RegistrationCode).defaultValue));
        return "/usernew/reg_send_code.php?username=" + number + "&udid=" + kUdid + "&imei=" + kMac + "&mac=" + kMac
            + "&imsi=" + kMac + "&type=" + type + "&pwd=" + pwd;
    }

    std::string verifyRequest(const std::string& number, const std::string& code)
    {
        // Also digested twice, but over number, udid and code only.
        std::string pwd = md5Hex(md5Hex(number + kUdid + code) + std::string(signFamilyInfo(SignFamily::RegistrationVerify).defaultValue));
        return "/usernew/verify.php?username=" + number + "&udid=" + kUdid + "&code=" + code + "&pwd=" + pwd;
    }

    std::string registerRequest(const std::string& number, const std::string& password)
    {
        std::string stamp = "1400000000";
        // A single digest this time. The "1" is the value of allowed_contacts and the stamp is the
        // one sent below, so changing either in the query means changing it here too. Number and
        // password go into the query unescaped, so callers must pick characters that need no
        // percent-encoding.
        std::string pwd = md5Hex(number + password + "1" + stamp + std::string(wire::kSignRegisterDefault));
        return "/user/register.php?username=" + number + "&passwd=" + password + "&fid=&sex=&allowed_contacts=1&stamp="
            + stamp + "&pwd=" + pwd;
    }

    uint16_t m_port { 0 };
};

TEST_F(WebApiTest, HttpLoginChecksTheDigest)
{
    auto ok = get(loginTarget("13800000001", "123456"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(tagValue(ok.body, "retVal"), "0");
    EXPECT_EQ(tagValue(ok.body, "ip"), "127.0.0.1");
    EXPECT_EQ(tagValue(ok.body, "isnew"), "1");
    EXPECT_EQ(tagValue(ok.body, "approve"), "1");
    // The first login of the account has used up its "new" mark, so the same request now says 0.
    EXPECT_EQ(tagValue(get(loginTarget("13800000001", "123456")).body, "isnew"), "0");

    // All four get the same code and text, so the answer does not tell a wrong password from an
    // unknown account.
    struct Case {
        const char* name;
        std::string target;
    } cases[] = {
        { "wrong password", loginTarget("13800000001", "654321") },
        { "unknown account", loginTarget("13900000009", "123456") },
        { "no pwd", "/user/login.php?username=13800000001" },
        { "upper-case digest", "/user/login.php?username=13800000001&pwd=" + [] {
              // The digest is right but for its letter case, which shows that the comparison is
              // exact. The cast to unsigned char is needed because toupper is undefined for
              // negative values.
              std::string d = httpLoginDigest("13800000001", "123456");
              for (char& c : d)
                  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
              return d;
          }() },
    };
    for (auto& c : cases) {
        auto refused = get(c.target);
        EXPECT_EQ(refused.status, 200) << c.name;
        EXPECT_EQ(tagValue(refused.body, "retVal"), "1") << c.name;
        EXPECT_EQ(tagValue(refused.body, "msg"), "用户名或密码错误") << c.name;
    }
}

// Walks one number through the whole course: no registration before a checked code, then code,
// check, registration and login. Result 100 refuses the request and 101 says the number is already
// taken.
TEST_F(WebApiTest, SignUpWithAnSmsCodeThenLogIn)
{
    const std::string number = "13912345678";
    EXPECT_EQ(tagValue(get(registerRequest(number, "abc_123")).body, "retVal"), "100") << "no code checked yet";
    EXPECT_EQ(tagValue(get(codeRequest(number, "sms")).body, "retVal"), "0");
    auto code = m_service.lastVerificationCode(number);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size(), 6u);
    // Sends a guess sure to be wrong: "000000", or "111111" should that be the real code. The next
    // line shows that one failed try does not spoil the code.
    EXPECT_EQ(tagValue(get(verifyRequest(number, "000000" == *code ? "111111" : "000000")).body, "retVal"), "1");
    EXPECT_EQ(tagValue(get(verifyRequest(number, *code)).body, "retVal"), "0");
    // The refused password leaves the checked code in force, so the next line can register without
    // asking for a new one.
    EXPECT_EQ(tagValue(get(registerRequest(number, "abc")).body, "retVal"), "100") << "password too short";
    EXPECT_EQ(tagValue(get(registerRequest(number, "abc_123")).body, "retVal"), "0");
    EXPECT_EQ(tagValue(get(registerRequest(number, "abc_123")).body, "retVal"), "101");
    // Once registered, the number cannot get a sign-up code either.
    EXPECT_EQ(tagValue(get(codeRequest(number, "sms")).body, "retVal"), "101");
    EXPECT_EQ(tagValue(get(loginTarget(number, "abc_123")).body, "retVal"), "0");
    auto account = m_service.account(number);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->userId, 100004);
}

// Here the phone sends the SMS and the service receives it. The code request carries no number;
// the service answers with a random code, and the number is learnt from the sender of the message
// that brings the code back.
TEST_F(WebApiTest, OneKeySignUpWaitsForTheSms)
{
    auto sent = get(codeRequest("", "akey"));
    ASSERT_EQ(tagValue(sent.body, "retVal"), "0");
    std::string code = tagValue(sent.body, "randcode");
    ASSERT_FALSE(code.empty());
    // Asks as a waiting phone would: retVal is 2 until the message arrives, then 0 together with
    // the sender's number.
    auto poll = [&] {
        std::string stamp = "1400000001";
        std::string pwd = md5Hex(code + stamp + std::string(wire::kSignSmsVerifyDefault));
        return get("/user/sms_verify.php?randcode=" + code + "&stamp=" + stamp + "&pwd=" + pwd + "&type=1").body;
    };
    EXPECT_EQ(tagValue(poll(), "retVal"), "2");
    // A message whose code was not handed out is turned down.
    EXPECT_FALSE(m_service.receiveSms("13955554444", "murrex:999999(请勿修改)"));
    EXPECT_TRUE(m_service.receiveSms("13955554444", "murrex:" + code + "(请勿修改)"));
    auto verified = poll();
    EXPECT_EQ(tagValue(verified, "retVal"), "0");
    EXPECT_EQ(tagValue(verified, "username"), "13955554444");
    // No code check is requested before this: the received SMS has already proved the number.
    EXPECT_EQ(tagValue(get(registerRequest("13955554444", "secret1")).body, "retVal"), "0");
}

// Phones trust the service's own accounts (the assistant "8001", any 4 or 5
// character number starting with "8", the account its notices come from):
// no road of sign-up gives a user such a number, while a user's number of
// the same length still registers.
TEST_F(WebApiTest, NumbersShapedLikeTheServicesOwnAreNeverRegistered)
{
    auto secret = [](SigningSecret which) { return std::string(kSigningSecrets[static_cast<size_t>(which)].defaultValue); };
    // The sid is the base64 of fields joined by "#", and its digest runs over the same fields
    // without the "#" and with the registration word at the end. The number is not part of that
    // digest, so one sid fits any number.
    auto older = [&](const std::string& number) {
        std::string fields = "abc123#dev#dev#" + md5Hex("abc123devdev" + secret(SigningSecret::RegistrationWord));
        return get("/register.asp?ver=V6.3.3&username=" + number + "&platform=iPhone&linkid=8&sid=" + base64Encode(fields) + "&marke=0").body;
    };
    // The number stands between two secrets in this digest.
    auto check = [&](const std::string& number) {
        std::string pwd = md5Hex(secret(SigningSecret::UserCheckPrefix) + number + secret(SigningSecret::UserCheckSuffix));
        return get("/checkuser_api.asp?username=" + number + "&pwd=" + pwd).body;
    };
    // Each number is tried on every road: code by SMS, one-key message, number check and the older
    // registration. "10000" does not start with "8" and is refused all the same.
    for (const std::string number : { "80123", "8001", "80000", "10000" }) {
        auto sent = get(codeRequest(number, "sms")).body;
        EXPECT_EQ(tagValue(sent, "retVal"), "100") << number;
        EXPECT_FALSE(tagValue(sent, "msg").empty()) << number;
        EXPECT_FALSE(m_service.lastVerificationCode(number)) << number;
        // A fresh code is fetched for each number, so the message is refused for its sender and
        // not for a code that is unknown.
        auto akey = get(codeRequest("", "akey")).body;
        EXPECT_FALSE(m_service.receiveSms(number, "murrex:" + tagValue(akey, "randcode") + "(请勿修改)")) << number;
        EXPECT_NE(tagValue(check(number), "retVal"), "0") << number;
        EXPECT_NE(tagValue(older(number), "retVal"), "0") << number;
        EXPECT_FALSE(m_service.account(number)) << number;
    }
    // The counter-proof: five digits with another first one pass. The older registration takes
    // "90124", a number that no earlier step has touched.
    EXPECT_EQ(tagValue(get(codeRequest("90123", "sms")).body, "retVal"), "0");
    EXPECT_EQ(tagValue(check("90123"), "msg"), "200");
    EXPECT_EQ(tagValue(older("90124"), "retVal"), "0");
    EXPECT_TRUE(m_service.account("90124"));
}

TEST_F(WebApiTest, LoginCodeGoesOnlyToRegisteredNumbers)
{
    // Signed with the VoiceCode constant although the type asked for is "sms". The digest takes
    // number, udid, type and stamp in that order, which is not the order of the query.
    auto request = [&](const std::string& number) {
        std::string stamp = "1400000002";
        std::string pwd = md5Hex(number + kUdid + "sms" + stamp + std::string(signFamilyInfo(SignFamily::VoiceCode).defaultValue));
        return get("/user/login_send_rcode.php?username=" + number + "&type=sms&stamp=" + stamp + "&udid=" + kUdid + "&pwd=" + pwd).body;
    };
    EXPECT_EQ(tagValue(request("13800000002"), "retVal"), "0");
    EXPECT_TRUE(m_service.lastVerificationCode("13800000002"));
    EXPECT_EQ(tagValue(request("13999999999"), "retVal"), "100");
}

TEST_F(WebApiTest, BadSignaturesAreRefused)
{
    // The digests are too short, empty or not hex at all, one for each signed endpoint. All must
    // be refused with the same code and text.
    const char* targets[] = {
        "/usernew/reg_send_code.php?username=13912345678&udid=x&imei=x&mac=x&imsi=x&type=sms&pwd=0123",
        "/usernew/verify.php?username=13912345678&udid=x&code=123456&pwd=",
        "/user/register.php?username=13912345678&passwd=abc123&fid=&sex=&allowed_contacts=1&stamp=1&pwd=bad",
        "/user/login_send_rcode.php?username=13800000001&type=sms&stamp=1&udid=x&pwd=bad",
        "/user/sms_verify.php?randcode=1&stamp=1&pwd=bad&type=1",
    };
    for (const char* target : targets) {
        auto refused = get(target);
        EXPECT_EQ(tagValue(refused.body, "retVal"), "100") << target;
        EXPECT_EQ(tagValue(refused.body, "msg"), "签名验证失败") << target;
    }
    // The first target asked for a code for this number; the refusal must come before one is made.
    EXPECT_FALSE(m_service.lastVerificationCode("13912345678"));
}

// A page that changes (the get-more-Zorbit start page tells the balance)
// carries no-cache and its tag: asked again with the tag it is answered
// 304 while it holds, whole once it changed; a page that stays says how
// long.
TEST_F(WebApiTest, AChangingPageIsAnsweredNotModifiedWhileItsTagHolds)
{
    // Uses the platform's client because the test has to send a request header and read headers of
    // the reply.
    auto ask = [&](const std::string& path, std::optional<std::string> tag) {
        murrex::platform::HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(m_port) + "/" + path + "?username=13800000001&pwd=" + std::string(32, 'a');
        if (tag)
            request.headers.emplace_back("If-None-Match", *tag);
        return murrex::platform::HttpClient().perform(request);
    };
    auto first = ask("index.php", std::nullopt);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.header("Cache-Control"), "no-cache");
    auto tag = first.header("ETag");
    ASSERT_TRUE(tag);
    auto again = ask("index.php", *tag);
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    // The header may list several tags and one match is enough. The W/ mark for a weak tag is
    // ignored in the comparison.
    EXPECT_EQ(ask("index.php", "\"other\", W/" + *tag).status, 304) << "one of the tags asked";
    EXPECT_EQ(ask("index.php", "\"other\"").status, 200);
    // The daily sign-in credits 5 Zorbit: the start page changed.
    ASSERT_EQ(ask("zorbit/signin_day.php", std::nullopt).status, 200);
    // The old tag no longer fits, so the page comes whole and under a new tag.
    auto changed = ask("index.php", *tag);
    EXPECT_EQ(changed.status, 200);
    EXPECT_NE(changed.header("ETag"), tag);
    EXPECT_EQ(ask("share.php", std::nullopt).header("Cache-Control"), "private, max-age=600");
}

TEST_F(WebApiTest, DistributorPointsAtThisService)
{
    std::string version = "V1.0";
    std::string salt = im::kDefaultDistributorSalt;
    // The digest covers account, salt, version and salt again; the other fields are not part of
    // it. It must be computed from the same version that is sent, or the reply comes without its
    // server entries.
    std::string plain = "13800000001#" + version + "#IPHONE#NEWUNPB#8#" + md5Hex("13800000001" + salt + version + salt) + "#all";
    auto reply = httpRequest(m_port, "POST", "/distributer/abc.php", "sid=" + base64Encode(plain));
    ASSERT_EQ(reply.status, 200);
    EXPECT_GT(reply.body.find("</voip>"), 0u);
    // Needed beside the line above: find gives npos, a very large number, when the tag is missing,
    // and that too is greater than 0.
    EXPECT_NE(reply.body.find("</voip>"), std::string::npos);
    auto voip = reply.body.find("<server type=\"VOIP\">");
    ASSERT_NE(voip, std::string::npos);
    // Cuts the reply at the VOIP entry, so that the ip and port read next are this entry's and not
    // those of an earlier one.
    std::string entry = reply.body.substr(voip);
    // The address is scrambled and then base64-encoded, so it is undone in the reverse order.
    auto ip = base64Decode(tagValue(entry, "ip"));
    ASSERT_TRUE(ip);
    EXPECT_EQ(unscrambleIp(*ip), "127.0.0.1");
    EXPECT_EQ(tagValue(entry, "port"), std::to_string(m_service.ports().voipTcp));
    std::string url = tagValue(reply.body.substr(reply.body.find("type=\"ISSUE\"")), "url");
    // Ends in an open "username=", to which the account is appended, as the request below does.
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(m_port) + "/distributer/imlist.php?username=");
    EXPECT_EQ(tagValue(reply.body, "msm"), "10690000888");

    auto list = get("/distributer/imlist.php?username=13800000001");
    EXPECT_NE(list.body.find("<udp port=\"" + std::to_string(m_service.ports().imUdp) + "\"/>"), std::string::npos);
    EXPECT_NE(list.body.find("<tcp port=\"" + std::to_string(m_service.ports().imTcp) + "\"/>"), std::string::npos);
    // Skips the four characters of the attribute's name, equals sign and quote; the value runs to
    // the next quote.
    auto start = list.body.find("ip=\"") + 4;
    auto decoded = base64Decode(list.body.substr(start, list.body.find('"', start) - start));
    ASSERT_TRUE(decoded);
    // In this list the scrambled address is followed by a plain ":0"; the ports stand in the udp
    // and tcp elements.
    EXPECT_EQ(*decoded, scrambleIp("127.0.0.1") + ":0");

    // Well formed but for the digest "0000". A refusal shows in the missing closing voip tag, and
    // so does a sid that cannot be decoded.
    std::string forged = "13800000001#V1.0#IPHONE#NEWUNPB#8#0000#all";
    auto refused = httpRequest(m_port, "POST", "/distributer/abc.php", "sid=" + base64Encode(forged));
    EXPECT_EQ(refused.body.find("</voip>"), std::string::npos);
    EXPECT_EQ(httpRequest(m_port, "POST", "/distributer/abc.php", "sid=%%%").body.find("</voip>"), std::string::npos);
}

TEST_F(WebApiTest, ServesSeveralRequestsOnOneConnectionAndRefusesNonsense)
{
    // Tries the IPv6 loopback first and falls back to the default address on a machine that has
    // none.
    RawSocket socket = RawSocket::tcp(m_port, "::1");
    if (!socket.valid())
        socket = RawSocket::tcp(m_port);
    ASSERT_TRUE(socket.valid());
    std::string one = "GET /nothing.php HTTP/1.1\r\nHost: x\r\n\r\n";
    // Both requests go out in one piece, so the service must keep what follows the first one and
    // answer it as well.
    ASSERT_TRUE(socket.sendAll(one + one));
    std::string received;
    size_t count = 0;
    // TCP may split or join the answers anywhere, even inside a status line, so everything
    // received so far is counted anew after each read. An empty read fails the test and so keeps
    // the loop from running forever.
    while (count < 2) {
        std::string bytes = socket.receiveSome();
        ASSERT_FALSE(bytes.empty());
        received += bytes;
        count = 0;
        for (size_t at = received.find("HTTP/1.1 404"); at != std::string::npos; at = received.find("HTTP/1.1 404", at + 1))
            ++count;
    }
    EXPECT_EQ(httpRequest(m_port, "DELETE", "/user/login.php").status, 405);
    RawSocket bad = RawSocket::tcp(m_port);
    bad.sendAll("this is not http\r\n\r\n");
    // Twelve characters are the protocol, a space and the three digits of the status.
    EXPECT_EQ(bad.receiveSome().substr(0, 12), "HTTP/1.1 400");
}

}

// The gold room's queue is signed with its own constant; the apply page is
// opened unsigned, so an application sent from it grants nothing itself.
TEST_F(WebApiTest, GoldRoomQueueAndApplyPage)
{
    const std::string account = "13800000001";
    // The inner digest, over account and password, is the same for every family; only the constant
    // appended before the second one differs.
    auto signature = [&](SignFamily family) { return md5Hex(md5Hex(account + "123456") + std::string(signFamilyInfo(family).defaultValue)); };
    // Correct but for the constant of another family, so it is refused.
    EXPECT_EQ(tagValue(get("/sincerev3/gold_init.php?username=" + account + "&pwd=" + signature(SignFamily::TrueHeart)).body, "retVal"), "100");
    HttpResult queue = get("/sincerev3/gold_init.php?username=" + account + "&pwd=" + signature(SignFamily::GoldInit));
    EXPECT_EQ(tagValue(queue.body, "right"), "0");
    EXPECT_EQ(tagValue(queue.body, "TIMEOUT"), "60");
    const size_t picture = queue.body.find("sincerev3/gold_head.php?id=5");
    ASSERT_NE(picture, std::string::npos) << "five hosts, each with a picture here";
    struct {
        const char* target;
        int status;
    } heads[] = { { "/sincerev3/gold_head.php?id=1", 200 }, { "/sincerev3/gold_head.php?id=6", 404 }, { "/sincerev3/gold_head.php?id=x", 404 } };
    for (const auto& head : heads)
        EXPECT_EQ(get(head.target).status, head.status) << head.target;

    EXPECT_EQ(get("/wgift/goldcheck.php?username=19900000000").body.find("<form"), std::string::npos) << "no form for an unknown account";
    EXPECT_NE(get("/wgift/goldcheck.php?username=" + account).body.find("<form"), std::string::npos);
    // An empty name brings a request to fill it in, and nothing is recorded: the count below finds
    // only the application sent next.
    EXPECT_NE(httpRequest(m_port, "POST", "/wgift/goldcheck.php", "username=" + account + "&role=").body.find("请填写大咖名"), std::string::npos);
    // The role is the UTF-8 of one Chinese character, percent-encoded; it must come out decoded in
    // the stored application.
    HttpResult sent = httpRequest(m_port, "POST", "/wgift/goldcheck.php", "username=" + account + "&role=%E6%99%B4&reason=x");
    EXPECT_NE(sent.body.find("murrex://closepage"), std::string::npos) << "the answer closes the screen";
    // An ASSERT inside the lambda leaves only the lambda, so the checks after this call still run.
    m_service.withTrueHeart([&](TrueHeartEndpoints& t) {
        ASSERT_EQ(t.goldApplications().size(), 1u);
        EXPECT_EQ(t.goldApplications()[0].role, "晴");
    });
    EXPECT_EQ(tagValue(get("/sincerev3/gold_init.php?username=" + account + "&pwd=" + signature(SignFamily::GoldInit)).body, "right"), "0")
        << "still to be reviewed";
    EXPECT_NE(get("/index.php/directions/rule").body.find("疯狂大咖秀"), std::string::npos);
}

namespace {

// The RGBA pixels of one of the service's own PNGs (stored deflate blocks).
struct Pixels {
    int width { 0 }, height { 0 };
    std::string raw; // filter byte + RGBA per row
    // Gives the pixel as 0xAARRGGBB, though the bytes lie in the order R, G, B, A. At width 100 a
    // row takes 401 bytes, so pixel (50, 50) begins at 50 * 401 + 1 + 200 = 20251. The row's
    // filter byte is skipped and not applied, which holds only for unfiltered rows, and x and y
    // must lie inside the picture.
    uint32_t at(int x, int y) const
    {
        size_t i = size_t(y) * size_t(1 + 4 * width) + 1 + 4 * size_t(x);
        auto b = [&](size_t k) { return uint32_t(static_cast<unsigned char>(raw[i + k])); };
        return (b(3) << 24) | (b(0) << 16) | (b(1) << 8) | b(2);
    }
};

// Reads only what these pictures need: size and pixel data. Checksums are not compared and
// compressed blocks are not understood.
Pixels readStoredPng(const std::string& png)
{
    Pixels out;
    std::string zlib;
    auto big = [&](size_t at) {
        return (uint32_t(static_cast<unsigned char>(png[at])) << 24) | (uint32_t(static_cast<unsigned char>(png[at + 1])) << 16)
            | (uint32_t(static_cast<unsigned char>(png[at + 2])) << 8) | uint32_t(static_cast<unsigned char>(png[at + 3]));
    };
    // Starts behind the 8-byte signature. A chunk is 4 bytes of length, 4 of type, the data and 4
    // of checksum, so the next one begins 12 bytes plus the data further on.
    for (size_t at = 8; at + 8 <= png.size();) {
        uint32_t length = big(at);
        std::string type = png.substr(at + 4, 4);
        if (type == "IHDR") {
            out.width = int(big(at + 8));
            out.height = int(big(at + 12));
        } else if (type == "IDAT") {
            // The compressed stream may be spread over several such chunks, so they are joined
            // before it is read.
            zlib += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    // Skips the two bytes of the zlib header. Each stored block has 5 bytes ahead of its data: one
    // with flags, two with the length and two with its complement.
    for (size_t at = 2; at + 5 <= zlib.size();) {
        // The length is stored low byte first, unlike the numbers in the chunks: 0x91 0x01 is 401.
        size_t n = size_t(static_cast<unsigned char>(zlib[at + 1])) | size_t(static_cast<unsigned char>(zlib[at + 2])) << 8;
        out.raw += zlib.substr(at + 5, n);
        bool last = zlib[at] & 1;
        at += 5 + n;
        // Behind the last block comes the stream's checksum, which would otherwise be read as
        // another block.
        if (last)
            break;
    }
    return out;
}

// Counts fully opaque, pure white pixels only; a paler or half-transparent one is left out.
int whitePixels(const Pixels& p)
{
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            n += p.at(x, y) == 0xffffffffu;
    return n;
}

}

// Each listed product, privilege and scene shows a picture of its own: the
// number of its id in white on a colour of its own, so a screenshot shows
// when a row carries another row's picture.
TEST(ServicePictures, EachItemIsDrawnFromItsId)
{
    const std::vector<std::vector<std::string>> lists {
        { "zorbit_60", "zorbit_300", "zorbit_680", "zorbit_1280", "gold_100" },
        { "privilege_4", "privilege_12", "privilege_2" },
    };
    for (const auto& names : lists) {
        // Sets drop duplicates, so a size equal to the number of names means that no two are
        // alike. Each list is compared only within itself.
        std::set<uint32_t> colours;
        std::set<std::string> pictures;
        for (const auto& name : names) {
            colours.insert(markColour(name));
            pictures.insert(markPng(100, markColour(name), name));
        }
        EXPECT_EQ(colours.size(), names.size());
        EXPECT_EQ(pictures.size(), names.size());
    }
    // The digits are drawn in white on the disc, and only they.
    Pixels plain = readStoredPng(markPng(100, 0x4a90e2, "scene"));
    ASSERT_EQ(plain.width, 100);
    EXPECT_EQ(whitePixels(plain), 0);
    EXPECT_EQ(plain.at(50, 50), 0xff4a90e2u);
    EXPECT_EQ(plain.at(0, 0) >> 24, 0u) << "clear outside the disc";
    // A clear border all round, so neighbours in a grid stand apart.
    for (auto [x, y] : { std::pair { 3, 50 }, { 96, 50 }, { 50, 3 }, { 50, 96 } })
        EXPECT_EQ(plain.at(x, y) >> 24, 0u) << x << "," << y;
    EXPECT_EQ(plain.at(6, 50) >> 24, 0xffu);
    Pixels one = readStoredPng(markPng(100, 0x4a90e2, "1"));
    Pixels eight = readStoredPng(markPng(100, 0x4a90e2, "8"));
    EXPECT_GT(whitePixels(one), 50);
    // Comparing two digits shows that the shape follows the number, and not just that something
    // white is drawn.
    EXPECT_GT(whitePixels(eight), whitePixels(one) * 2);
}
