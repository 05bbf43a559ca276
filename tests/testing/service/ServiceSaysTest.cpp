// What the service says when a test run asks: the requests' form, each
// option's effect on the wire or in the push folder, and the control
// folder that carries requests while the service runs.
#include "tests/testing/service/RawClients.h"

#include "Classes/webapi/SigningConstants.h"
#include "platform/foundation/File.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlEscape.h"
#include "testing/service/Digest.h"
#include "testing/service/Service.h"
#include "testing/service/ServiceSays.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace murrex::testing;
using namespace murrex::testing::test;
using murrex::platform::PlistValue;

namespace {

constexpr const char* kSaysAlice = "13800000001";
const std::string kAliceToken = std::string(60, 'a') + "0001";

TEST(ServiceSaysRequest, TwoLinesAnOptionAndItsValue)
{
    struct Case {
        const char* what;
        std::string text;
        bool valid;
    } cases[] = {
        { "an option and its value", "--bulletin\n13800000001:今晚维护\n", true },
        { "without the last line break", "--get-log\n13800000001", true },
        { "an option the service does not say", "--seed-demo\nyes\n", false },
        { "no value", "--get-log\n\n", false },
        { "one line", "--get-log 13800000001\n", false },
        { "a third line", "--bulletin\n13800000001:a\nmore\n", false },
        { "too long", "--bulletin\n13800000001:" + std::string(5000, 'x') + "\n", false },
        { "empty", "", false },
    };
    for (const auto& c : cases) {
        auto request = parseSaysRequest(c.text);
        EXPECT_EQ(request.has_value(), c.valid) << c.what;
    }
    auto request = parseSaysRequest("--bulletin\n13800000001:今晚22:00维护\n");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->option, "--bulletin");
    EXPECT_EQ(request->value, "13800000001:今晚22:00维护");
}

class ServiceSaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServiceOptions options;
        options.seedDemo = true;
        options.pushOutbox = m_dir.path() / "pushes";
        options.controlFolder = m_dir.path() / "control";
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_service.ports().http) + "/"; }

    // The "aps" dictionaries of the pushes waiting for the token, oldest first.
    std::vector<PlistValue> pushes(const std::string& token)
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() / "pushes" / token, error))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<PlistValue> out;
        for (const auto& file : files)
            if (auto payload = murrex::platform::readPropertyListFile(file); payload && payload->find("aps"))
                out.push_back(*payload->find("aps"));
        return out;
    }

    static std::string text(const PlistValue& aps, const char* key)
    {
        const PlistValue* value = aps.find(key);
        return value ? value->toString().value_or("") : std::string();
    }

    // The app's log upload as the phone makes it.
    void uploadLog(const std::string& account, const std::string& log)
    {
        murrex::platform::HttpRequest request;
        request.method = "POST";
        request.url = base() + "im_api/log_upload.php?username=" + account + "&pwd="
            + md5Hex(md5Hex(account + "123456") + murrex::signingConstant(murrex::SignFamily::LogUpload));
        murrex::platform::MultipartBody body;
        body.addData("log", "MurrexLog_iOS.txt", "text/plain", log);
        request.multipart = std::move(body);
        murrex::platform::HttpClient client;
        auto reply = client.perform(request);
        ASSERT_TRUE(reply.ok()) << reply.errorText;
    }

    murrex::test::TempDir m_dir;
    Service m_service;
};

TEST_F(ServiceSaysTest, PushesWithAPageOrARingGoToAKnownPhoneOnly)
{
    EXPECT_FALSE(m_service.says("--push-page", std::string(kSaysAlice) + ":web/home.php:活动").ok()) << "no phone of hers is known";
    EXPECT_FALSE(m_service.says("--device", std::string(kSaysAlice) + ":not-a-token").ok());
    EXPECT_FALSE(m_service.says("--device", "13899999999:" + kAliceToken).ok()) << "no such account";
    ASSERT_TRUE(m_service.says("--device", std::string(kSaysAlice) + ":" + kAliceToken).ok());

    ASSERT_TRUE(m_service.says("--push-page", std::string(kSaysAlice) + ":web/home.php?id=2:新春 活动 & 抽奖").ok());
    ASSERT_TRUE(m_service.says("--push-browser", std::string(kSaysAlice) + ":web/home.php:在浏览器中看").ok());
    ASSERT_TRUE(m_service.says("--push-call", std::string(kSaysAlice) + ":小红 来电").ok());
    // A push never names another host than the service's own: the page is
    // a path of its site (and a colon ends the path).
    for (const char* path : { "//elsewhere.example/x", "/web/home.php", "web/a b.php", "web//elsewhere.example" })
        EXPECT_FALSE(m_service.says("--push-page", std::string(kSaysAlice) + ":" + path + ":x").ok()) << path;

    auto sent = pushes(kAliceToken);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(text(sent[0], "link"), base() + "web/home.php?id=2");
    EXPECT_EQ(murrex::platform::unescapeQueryValue(text(sent[0], "alert"), false), "新春 活动 &amp; 抽奖");
    EXPECT_EQ(text(sent[1], "link"), "safari:" + base() + "web/home.php");
    EXPECT_EQ(text(sent[2], "link"), "");
    EXPECT_EQ(text(sent[2], "sound"), "ring.wav");
    EXPECT_EQ(murrex::platform::unescapeQueryValue(text(sent[2], "alert"), false), "小红 来电");

    // The announcement a push links to is opened without the service's
    // headers: one page for everyone, which greets nobody.
    murrex::platform::HttpRequest news;
    news.url = base() + "web/news.php";
    murrex::platform::HttpClient client;
    const std::string page = client.perform(news).body;
    EXPECT_NE(page.find("活动公告"), std::string::npos) << page;
    EXPECT_EQ(page.find("未登录"), std::string::npos) << page;
}

TEST_F(ServiceSaysTest, TipsComeOnlyFromTheServicesOwnAccounts)
{
    ImTestClient alice(m_service.ports().imTcp);
    ASSERT_NE(alice.login(kSaysAlice, "123456"), "");
    EXPECT_FALSE(m_service.says("--tip", std::string("13800000002:") + kSaysAlice + ":冒充的提示").ok()) << "a user's account is no service account";
    ASSERT_TRUE(m_service.says("--tip", std::string("8001:") + kSaysAlice + ":免费通话已到账").ok());
    auto tip = alice.expect("ClientMsg");
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->value("From"), "8001");
    EXPECT_EQ(tip->value("FromID"), "0");
    EXPECT_EQ(base64Decode(tip->value("CMD")), "Tips:" + base64Encode("免费通话已到账"));
    EXPECT_EQ(base64Decode(tip->value("Message")), "免费通话已到账");

    // The service's system sender speaks too, in plain chat.
    ASSERT_TRUE(m_service.says("--talk", std::string("10000:") + kSaysAlice + ":你好").ok());
    auto talk = alice.expect("ClientMsg");
    ASSERT_TRUE(talk);
    EXPECT_EQ(talk->value("From"), "10000");
    EXPECT_EQ(base64Decode(talk->value("Message")), "你好");
    EXPECT_FALSE(m_service.says("--talk", std::string("80123:") + kSaysAlice + ":你好").ok()) << "shaped like the service's, but none of its accounts";
}

TEST_F(ServiceSaysTest, BulletinsAndLogCommandsReachOnlyAnAccountOnline)
{
    EXPECT_FALSE(m_service.says("--bulletin", std::string(kSaysAlice) + ":维护").ok());
    EXPECT_FALSE(m_service.says("--get-log", kSaysAlice).ok());
    EXPECT_FALSE(m_service.says("--bulletin", ":维护").ok()) << "an empty account would be everybody";
    ImTestClient alice(m_service.ports().imTcp);
    ASSERT_NE(alice.login(kSaysAlice, "123456"), "");
    ASSERT_TRUE(m_service.says("--bulletin", std::string(kSaysAlice) + ":今晚22:00维护").ok());
    auto bulletin = alice.expect("Bulletin");
    ASSERT_TRUE(bulletin);
    EXPECT_EQ(base64Decode(bulletin->value("Content")), "今晚22:00维护");
    ASSERT_TRUE(m_service.says("--print-log", std::string(kSaysAlice) + ":1").ok());
    auto print = alice.expect("PrintLog");
    ASSERT_TRUE(print);
    EXPECT_EQ(print->value("LogLevel"), "1");
    EXPECT_FALSE(m_service.says("--print-log", std::string(kSaysAlice) + ":high").ok());
    ASSERT_TRUE(m_service.says("--get-log", kSaysAlice).ok());
    EXPECT_TRUE(alice.expect("GetLog"));
}

// An account not online yet is told to ask again (a script's request waits
// for its sign-in), and bulletins are numbered on from the last start on
// the same data folder, as the app drops a number it has seen.
TEST_F(ServiceSaysTest, BulletinNumbersGoOnFromTheLastStartOnTheSameDataFolder)
{
    const std::filesystem::path data = m_dir.path() / "data";
    auto bulletinIds = [&](int count) {
        Service service;
        ServiceOptions options;
        options.seedDemo = true;
        options.dataDir = data;
        std::string error;
        EXPECT_TRUE(service.start(options, &error)) << error;
        EXPECT_EQ(service.says("--bulletin", std::string(kSaysAlice) + ":维护").kind, SaysAnswer::Kind::Pending);
        std::vector<std::string> ids;
        ImTestClient alice(service.ports().imTcp);
        EXPECT_NE(alice.login(kSaysAlice, "123456"), "");
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(service.says("--bulletin", std::string(kSaysAlice) + ":维护").ok());
            auto bulletin = alice.expect("Bulletin");
            ids.push_back(bulletin ? bulletin->value("ID") : std::string("none"));
        }
        service.stop();
        return ids;
    };
    EXPECT_EQ(bulletinIds(2), (std::vector<std::string> { "1", "2" }));
    EXPECT_EQ(bulletinIds(1), (std::vector<std::string> { "3" }));
    // Counters that do not read start over, and are kept again.
    ASSERT_TRUE(murrex::platform::writeFileAtomically(data / "counters.json", "{\"bulletin\": \"x\"}"));
    EXPECT_EQ(bulletinIds(1), (std::vector<std::string> { "1" }));
    EXPECT_EQ(bulletinIds(1), (std::vector<std::string> { "2" }));
}

// The end of a telephone call the service rang for a TrueHeart game comes
// from its system sender to an account online.
TEST_F(ServiceSaysTest, TheEndOfARungCallComesFromTheServicesSender)
{
    EXPECT_FALSE(m_service.says("--call-ended", std::string(kSaysAlice) + ":13800000002").ok()) << "not online";
    ImTestClient alice(m_service.ports().imTcp);
    ASSERT_NE(alice.login(kSaysAlice, "123456"), "");
    for (const char* bad : { "", ":13800000002", "13800000001:", "13800000001:x:y" })
        EXPECT_FALSE(m_service.says("--call-ended", bad).ok()) << bad;
    ASSERT_TRUE(m_service.says("--call-ended", std::string(kSaysAlice) + ":13800000002").ok());
    auto ended = alice.expect("ClientMsg");
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->value("From"), "10000");
    EXPECT_EQ(base64Decode(ended->value("CMD")), "TrueHeartCallInfo:1:13800000002");
}

// The game centre names its partner application only to an account a test
// run names; an unknown account is refused.
TEST_F(ServiceSaysTest, ThePartnerApplicationIsNamedToAnAccountAsked)
{
    auto centre = [&] {
        murrex::platform::HttpRequest request;
        request.url = base() + "mini/get_game_uptime.php?username=" + std::string(kSaysAlice) + "&pwd="
            + md5Hex(std::string(kSaysAlice) + murrex::signingConstant(murrex::SignFamily::GameTime));
        murrex::platform::HttpClient client;
        return client.perform(request).body;
    };
    EXPECT_EQ(centre().find("疯狂赚Zorbit"), std::string::npos);
    EXPECT_FALSE(m_service.says("--partner-app", "13899999999").ok());
    ASSERT_TRUE(m_service.says("--partner-app", kSaysAlice).ok());
    EXPECT_NE(centre().find("<earntitle>疯狂赚Zorbit</earntitle>"), std::string::npos) << centre();
}

TEST_F(ServiceSaysTest, AnUploadedLogIsCheckedForItsTextAndForSecrets)
{
    ImTestClient alice(m_service.ports().imTcp);
    const std::string session = alice.login(kSaysAlice, "123456");
    ASSERT_NE(session, "");
    const std::string holds = std::string(kSaysAlice) + ":Unkown cmd";
    EXPECT_EQ(m_service.says("--log-holds", holds).kind, SaysAnswer::Kind::Pending) << "nothing uploaded yet";

    struct Case {
        const char* what;
        std::string log;
        SaysAnswer::Kind expect;
    } cases[] = {
        { "the entry and nothing secret", "startLogin loginned=yes\r\n## addTalkMsgToDBAndShow, Unkown cmd MsgId:7\r\n", SaysAnswer::Kind::Ok },
        { "without the entry", "startLogin loginned=yes\r\n", SaysAnswer::Kind::Error },
        { "the password after a key", "Unkown cmd pwd=123456&x=1", SaysAnswer::Kind::Error },
        { "the password alone", "Unkown cmd\n123456\n", SaysAnswer::Kind::Error },
        { "the account key", "Unkown cmd " + md5Hex(std::string(kSaysAlice) + "123456"), SaysAnswer::Kind::Error },
        { "the session key", "Unkown cmd key " + session, SaysAnswer::Kind::Error },
    };
    for (const auto& c : cases) {
        uploadLog(kSaysAlice, c.log);
        EXPECT_EQ(m_service.says("--log-holds", holds).kind, c.expect) << c.what << ": " << m_service.says("--log-holds", holds).text;
    }
}

TEST_F(ServiceSaysTest, TheControlFolderAnswersEachRequestInAFileOfItsName)
{
    const auto folder = m_dir.path() / "control";
    EXPECT_NE(m_service.portsJson().find("\"control\""), std::string::npos);
    ASSERT_TRUE(murrex::platform::writeFileAtomically(folder / "a.says", "--device\n" + std::string(kSaysAlice) + ":" + kAliceToken + "\n"));
    ASSERT_TRUE(murrex::platform::writeFileAtomically(folder / "b.says", "--seed-demo\nyes\n"));
    auto answered = [&] { return murrex::platform::fileExists(folder / "a.said") && murrex::platform::fileExists(folder / "b.said"); };
    // Answered files appear whole.
    ASSERT_TRUE(murrex::test::pollUntil(answered));
    EXPECT_TRUE(murrex::platform::readFile(folder / "a.said").value_or("").starts_with("ok ")) << "the request is carried out";
    EXPECT_TRUE(murrex::platform::readFile(folder / "b.said").value_or("").starts_with("error ")) << "what is no request is refused";
    EXPECT_FALSE(murrex::platform::fileExists(folder / "a.says")) << "a request is taken once";
    ASSERT_TRUE(m_service.says("--push-call", std::string(kSaysAlice) + ":来电").ok()) << "the device request took effect";
}

// A burst of request files in the control folder never keeps the service's
// loop from its sockets: the folder's own thread takes them and hands the
// loop one a turn, so a web request sent once the burst has begun is
// answered while most of the burst still waits (taken all in one turn of
// the loop, none would be waiting by then).
TEST(ServiceSaysControl, ABurstOfRequestFilesLeavesTheLoopAnsweringBetweenThem)
{
    murrex::test::TempDir dir;
    const auto folder = dir.path() / "control";
    std::filesystem::create_directories(folder);
    constexpr int kBurst = 20000;
    for (int i = 0; i < kBurst; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.says", i);
        std::ofstream(folder / name) << "--get-log\n" << kSaysAlice << "\n";
    }
    auto count = [&](const char* extension) {
        int n = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            n += entry.path().extension() == extension;
        return n;
    };
    Service service;
    ServiceOptions options;
    options.seedDemo = true;
    options.controlFolder = folder;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    // The burst has begun once its first request is answered.
    for (int i = 0; i < 30000 && !murrex::platform::fileExists(folder / "00000.said"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(murrex::platform::fileExists(folder / "00000.said"));
    EXPECT_EQ(murrex::platform::readFile(folder / "00000.said").value_or(""), std::string("pending ") + kSaysAlice + " is not online\n");

    murrex::platform::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(service.ports().http) + "/";
    auto reply = murrex::platform::HttpClient().perform(request);
    const int waiting = count(".says");
    EXPECT_TRUE(reply.ok() || reply.status > 0) << "the web request is answered";
    EXPECT_GT(waiting, 0) << "answered only after the whole burst";
    service.stop();
    EXPECT_GE(count(".said") + count(".says"), kBurst - 1) << "a stop leaves the requests not taken in place";
}

// The control folder takes its requests in the order they came: a request
// named as a driver script names its own ("script-PID-N"), written amid a
// burst of requests named to come first by name, is answered after the
// ones written before it and before the ones written after it, not at the
// burst's end. Requests already there at the start go by their change time,
// then by name.
TEST(ServiceSaysControl, RequestsAreAnsweredInTheOrderTheyCame)
{
    murrex::test::TempDir dir;
    const auto folder = dir.path() / "control";
    std::filesystem::create_directories(folder);
    auto request = [&](const std::string& name, const std::string& value) {
        std::ofstream(folder / (name + ".says")) << "--bulletin\n" << value << "\n";
    };
    // There before the start: the older first, whatever its name.
    request("zz-older", "older");
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // past the file system's clock tick
    request("aa-newer", "newer");

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> answered;
    bool gateOpen = false;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread loop([&] { io.run(); });
    struct LoopEnd {
        std::function<void()> end;
        ~LoopEnd() { end(); }
    } loopEnd { [&] {
        {
            std::lock_guard lock(mutex);
            gateOpen = true;
        }
        changed.notify_all();
        work.reset();
        io.stop();
        loop.join();
    } };
    {
        ControlFolder control(io, folder, [&](const SaysRequest& r) {
            std::unique_lock lock(mutex);
            answered.push_back(r.value);
            changed.notify_all();
            // The first request of the burst is held until the whole burst
            // and the request amid it are written.
            if (r.value == "0")
                changed.wait_for(lock, std::chrono::seconds(60), [&] { return gateOpen; });
            return SaysAnswer { SaysAnswer::Kind::Ok, r.value };
        });
        auto waitFor = [&](size_t count) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, std::chrono::seconds(60), [&] { return answered.size() >= count; });
        };
        ASSERT_TRUE(waitFor(2));
        constexpr int kBefore = 300, kAfter = 300;
        char name[16];
        std::snprintf(name, sizeof name, "%05d", 0);
        request(name, "0");
        ASSERT_TRUE(waitFor(3));
        for (int i = 1; i < kBefore + kAfter; ++i) {
            if (i == kBefore)
                request("script-4242-1", "script");
            std::snprintf(name, sizeof name, "%05d", i);
            request(name, std::to_string(i));
        }
        {
            std::lock_guard lock(mutex);
            gateOpen = true;
        }
        changed.notify_all();
        ASSERT_TRUE(waitFor(3 + kBefore + kAfter));
        std::lock_guard lock(mutex);
        ASSERT_EQ(answered.size(), size_t(3 + kBefore + kAfter));
        EXPECT_EQ(answered[0], "older");
        EXPECT_EQ(answered[1], "newer");
        EXPECT_EQ(answered[2 + kBefore], "script") << "answered after " << std::count_if(answered.begin(), answered.end(), [](const std::string& v) {
            return !v.empty() && std::isdigit(static_cast<unsigned char>(v[0]));
        }) << " requests of the burst, not after the " << kBefore << " written before it";
        for (int i = 0; i < kBefore + kAfter; ++i)
            EXPECT_EQ(answered[size_t(2 + i + (i >= kBefore))], std::to_string(i)) << "in the order written";
        EXPECT_TRUE(murrex::platform::readFile(folder / "script-4242-1.said").value_or("").starts_with("ok script"));
    }
}

}
