// The root's downloads and smaller services: head images, the own profile,
// the phone binding, the log upload (against the stand-in service), the
// online refresh, the proximity sensor, the SMS invitation, the address-book
// upload and the roster paging with a page that does not arrive.
#include "RootFixture.h"
#include "Classes/shell/ShellEvents.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/RosterDownload.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/root/RootDownloads.h"
#include "Classes/root/RootHooks.h"
#include "Classes/root/RootServices.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/storage/ImageCache.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpInterface.h"
#include "Classes/webapi/HttpSync.h"
#include "platform/device/Application.h"
#include "platform/device/ProximitySensor.h"
#include "platform/device/SmsComposer.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "testing/service/Service.h"
#include "tests/platform/net/HttpTestServer.h"
#include "tests/support/RawHttpListener.h"
#include "tests/support/Patience.h"

#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace murrex;
using namespace murrex::test;

namespace {

// The device's log belongs to ACCOUNT from its current end on, as after a
// sign-in.
void signInToLog(const std::string& account)
{
    MurrexLog::markAccountStart("");
    MurrexLog::markAccountStart(account);
}

std::string png(int size)
{
    return *platform::ui::Image::fromPixels(size, size, std::vector<uint32_t>(size_t(size) * size, 0xFF3366CC)).pngData();
}

FriendInfo person(const std::string& user, const std::string& face = "")
{
    FriendInfo info {};
    setFixedText(info.username, user);
    setFixedText(info.faceUrl, face);
    return info;
}

class RootServicesTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        ImageCache::Init();
        RootDownloads::Env downloads;
        downloads.store = m_store.get();
        downloads.hooks = &hooks;
        downloads.runInBackground = [](std::function<void()> work) { work(); };
        downloads.runOnMain = [this](std::function<void()> work) { mainWork.push_back(std::move(work)); };
        downloads.fetchImage = [this](const std::string& url) -> std::optional<std::string> {
            fetched.push_back(url);
            auto it = images.find(url);
            return it == images.end() ? std::nullopt : std::optional(it->second);
        };
        this->downloads = std::make_unique<RootDownloads>(std::move(downloads));
        RootServices::Env env;
        env.hooks = &hooks;
        env.refreshUserHeadAndSign = [this](const FriendInfo& r) { refreshed.push_back(fixedString(r.username)); };
        env.showMessage = [this](const std::string& text) { messages.push_back(text); };
        env.runInBackground = [this](std::function<void()> work) { background.push_back(std::move(work)); };
        services = std::make_unique<RootServices>(std::move(env));
    }
    void TearDown() override
    {
        setContactPhotoLookup(nullptr);
        platform::SmsComposer::shared().setCanSendText(true);
        platform::ProximitySensor::shared().setMonitoringEnabled(false);
        services.reset();
        downloads.reset();
        RootTest::TearDown();
    }

    RootHooks hooks;
    std::unique_ptr<RootDownloads> downloads;
    std::unique_ptr<RootServices> services;
    std::map<std::string, std::string> images;
    std::vector<std::string> fetched, refreshed, messages;
    std::vector<std::function<void()>> mainWork, background;
};

}

TEST_F(RootServicesTest, HeadImagesComeFromTheFaceAddressElseTheAddressBook)
{
    images["http://img/a.png"] = png(300);
    Posts posts { "jeijrUserHead" };
    FriendInfo ann = person("13900000001", "http://img/a.png");
    EXPECT_TRUE(downloads->downLoadHeadImage(ann));
    EXPECT_TRUE(hasHeadImageFile(&ann));
    EXPECT_EQ(loadHeadImageFile(ann).pixelWidth(), 150) << "redrawn to 150 x 150";
    EXPECT_EQ(posts.names.size(), 1u);
    EXPECT_EQ(mainWork.size(), 1u) << "the chat redraws its head images";

    // An existing file is not fetched again and nothing is posted.
    fetched.clear();
    EXPECT_FALSE(downloads->downLoadHeadImage(ann));
    EXPECT_TRUE(fetched.empty());
    EXPECT_EQ(posts.names.size(), 1u);
    EXPECT_EQ(ImageCache::Load("13900000001").pixelWidth(), 150);

    // A failed download, or no face address: the address-book photo.
    setContactPhotoLookup([](std::string_view number) -> std::optional<std::string> {
        if (number == "13900000002" || number == "13900000003")
            return png(40);
        return std::nullopt;
    });
    FriendInfo bob = person("13900000002", "http://img/missing.png");
    EXPECT_TRUE(downloads->downLoadHeadImage(bob));
    FriendInfo cat = person("13900000003");
    EXPECT_TRUE(downloads->downLoadHeadImage(cat));
    EXPECT_EQ(posts.names.size(), 3u);
    // Nothing at all: no file, no post.
    FriendInfo dan = person("13900000004", "http://img/missing.png");
    EXPECT_FALSE(downloads->downLoadHeadImage(dan));
    EXPECT_EQ(posts.names.size(), 3u);
}

// A download that throws leaves its thread as it found it: what runs there
// next outside a download keeps its files for the account signed in then,
// not for the one the thrown download was started for.
TEST_F(RootServicesTest, AThrownDownloadLeavesItsThreadToTheAccountInUse)
{
    const std::string previous = platform::userFolder();
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    EXPECT_THROW(downloads->background([] { throw std::runtime_error("a broken download"); }), std::runtime_error);
    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    images["http://img/a.png"] = png(300);
    FriendInfo ann = person("13900000001", "http://img/a.png");
    EXPECT_TRUE(downloads->downLoadHeadImage(ann)) << "kept for the account whose download threw";
    EXPECT_TRUE(hasHeadImageFile(&ann));
    ASSERT_TRUE(platform::switchUserFolder(previous));
}

TEST_F(RootServicesTest, AFriendComingOnlineIsRefreshedGoingOfflineIsNot)
{
    FriendInfo online = person("13800000002");
    online.status = 1;
    FriendInfo offline = person("13800000003");
    services->observe();
    platform::NotificationCenter::defaultCenter().post("nfUserStatus", online);
    platform::NotificationCenter::defaultCenter().post("nfUserStatus", offline);
    EXPECT_EQ(refreshed, std::vector<std::string> { "13800000002" });
}

TEST_F(RootServicesTest, SoundsKeepTheScreenOnAndWatchTheSensor)
{
    auto& sensor = platform::ProximitySensor::shared();
    auto& app = platform::Application::shared();
    services->observe();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post("nfSoundStart");
    EXPECT_TRUE(app.isIdleTimerDisabled());
    EXPECT_TRUE(sensor.isMonitoringEnabled());
    // Stop while covered: off at once.
    sensor.setNear(true);
    center.post("nfSoundStop");
    EXPECT_FALSE(app.isIdleTimerDisabled());
    EXPECT_FALSE(sensor.isMonitoringEnabled());

    // Switching off while covered waits for the sensor to clear.
    center.post("nfSoundStart");
    sensor.setNear(true);
    services->disableProximityMonitor();
    EXPECT_TRUE(sensor.isMonitoringEnabled());
    sensor.setNear(false);
    EXPECT_FALSE(sensor.isMonitoringEnabled());
    // Not covered: off at once.
    center.post("nfSoundStart");
    services->disableProximityMonitor();
    EXPECT_FALSE(sensor.isMonitoringEnabled());
}

TEST_F(RootServicesTest, TheInvitationIsReportedWhenSentOrFailedNotWhenCancelled)
{
    auto& composer = platform::SmsComposer::shared();
    services->observe();
    struct Case {
        platform::SmsResult result;
        size_t reports;
    } cases[] = { { platform::SmsResult::Sent, 1 }, { platform::SmsResult::Failed, 1 }, { platform::SmsResult::Cancelled, 0 } };
    for (const auto& c : cases) {
        background.clear();
        ShellEvents::postInviteBySms("13912345678");
        ASSERT_TRUE(composer.isPresented());
        auto pending = composer.pending();
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->recipients, std::vector<std::string> { "13912345678" });
        // No stored share texts: the built-in text with the Base64 account.
        EXPECT_NE(pending->body.find("有空装个Murrex软件试试"), std::string::npos);
        EXPECT_NE(pending->body.find("/MTM4MDAwMDAwMDE=.html"), std::string::npos) << pending->body;
        composer.finish(c.result);
        platform::RunLoop::main().drain();
        EXPECT_EQ(background.size(), c.reports);
        EXPECT_TRUE(services->pendingSmsNumber().empty());
    }
    composer.setCanSendText(false);
    services->onGotoSMSUI("13912345678");
    EXPECT_EQ(messages, std::vector<std::string> { "该设备不支持短信功能." });
}

TEST_F(RootServicesTest, TheAddressBookUploadObeysTheSetting)
{
    std::vector<std::string> uploads;
    hooks.uploadAddressBook = [&](const std::string& mode) { uploads.push_back(mode); };
    HttpInterface::setGetAllRostersFlagAfterUploadAB(false);
    g_settings.uploadContacts = 0;
    services->uploadABMain("2", true);
    EXPECT_TRUE(uploads.empty());
    EXPECT_FALSE(HttpInterface::getGetAllRostersFlagAfterUploadAB()) << "not even the refetch flag";
    g_settings.uploadContacts = 1;
    services->uploadABMain("2", true);
    EXPECT_TRUE(HttpInterface::getGetAllRostersFlagAfterUploadAB());
    EXPECT_EQ(uploads, std::vector<std::string> { "2" });
    HttpInterface::setGetAllRostersFlagAfterUploadAB(false);
}

TEST_F(RootServicesTest, TheUploadedLogCarriesNoSecrets)
{
    struct Case {
        const char* line;
        const char* redacted;
    } cases[] = {
        { "GET /user/login.php?username=13800000001&pwd=0a1b2c3d&ver=1", "GET /user/login.php?username=13800000001&pwd=***&ver=1" },
        { "Password: 123456\r\n", "Password: ***\r\n" },
        { "{\"sessionId\":\"abc-123\"}", "{\"sessionId\":\"***\"}" },
        { "KeyValue: 99887766", "KeyValue: ***" },
        { "digest=ffee, token=x1", "digest=***, token=***" },
        { "Msg=你好 from 13800000002", "Msg=你好 from 13800000002" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootServices::redactedLog(c.line), c.redacted) << c.line;
}

// ---- teardown while a worker runs

namespace {

// Takes the upload's request and never answers it.
struct SilentServer {
    std::promise<void> asked;
    std::future<void> askedFuture { asked.get_future() };
    HttpTestServer server { [this](const ServedRequest&) {
        asked.set_value();
        ServedResponse hung;
        hung.hang = true;
        return hung;
    } };
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    bool wasAsked() { return askedFuture.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
};

}

TEST_F(RootServicesTest, TearDownEndsALogUploadStillWaitingForItsReply)
{
    SilentServer server;
    setServiceConfigValue("host.application", server.base());
    signInToLog("13800000001");
    ASSERT_TRUE(platform::writeFileAtomically(platform::documentsDir() / kLogFileName, "login ok\r\n"));
    std::mutex mutex;
    std::vector<std::string> lines;
    RootServices::Env env;
    env.console = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    // A thread of its own, as in the application.
    auto running = std::make_unique<RootServices>(std::move(env));
    running->onUploadMurRexLog();
    ASSERT_TRUE(server.wasAsked());
    // The worker waits up to 600 s per attempt; the teardown cancels it and
    // waits for it, so it never reaches into the freed services.
    running.reset();
    std::lock_guard lock(mutex);
    EXPECT_EQ(lines, std::vector<std::string> { "log upload failed: cancelled" });
    resetServiceConfig();
}

TEST_F(RootServicesTest, NoWorkStartsOnceFinished)
{
    services->finish();
    ASSERT_TRUE(platform::writeFileAtomically(platform::documentsDir() / kLogFileName, "login ok\r\n"));
    services->onUploadMurRexLog();
    EXPECT_TRUE(background.empty());

    // Work a runner drops without running it does not hold the teardown.
    std::vector<std::function<void()>> dropped;
    {
        RootWorkers workers("test", [&](std::function<void()> work) { dropped.push_back(std::move(work)); });
        EXPECT_TRUE(workers.run([] {}));
        EXPECT_EQ(workers.running(), 1);
        dropped.clear();
        EXPECT_EQ(workers.running(), 0);
    }
}

TEST_F(RootServicesTest, RosterRefetchRunsOnADownloadWorkerUntilFinished)
{
    std::vector<std::function<void()>> queued;
    RootDownloads::Env env;
    env.hooks = &hooks;
    env.runInBackground = [&](std::function<void()> work) { queued.push_back(std::move(work)); };
    RootDownloads counted(std::move(env));
    int refetches = 0;
    hooks.refetchRoster = [&](const platform::UserHandle&) { ++refetches; };

    counted.getAllRostersAgainFromServer();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(refetches, 0);
    queued[0]();
    EXPECT_EQ(refetches, 1);
    queued.clear();

    counted.finish();
    counted.getAllRostersAgainFromServer();
    EXPECT_TRUE(queued.empty());
    EXPECT_FALSE(counted.background([&] { ++refetches; }));
    EXPECT_EQ(refetches, 1);
}

// The roster download after a login waits for the address book, so that a
// friend without a head image of his own gets the photo of his number; a
// stop while it waits ends it and fetches nothing.
TEST_F(RootServicesTest, TheRosterWaitsForTheAddressBookAndFindsItsPhotos)
{
    RootDownloads::Env env;
    env.hooks = &hooks;
    env.addressBookStep = std::chrono::milliseconds(1);
    RootDownloads waiting(std::move(env)); // a thread of its own per download
    auto waitFor = [](auto done) { return murrex::test::pollUntil(done); };
    std::atomic<int> looks { 0 };
    // The book is read once the download has looked three times.
    hooks.addressBookLoaded = [&] { return ++looks >= 3; };
    setContactPhotoLookup([&](std::string_view number) -> std::optional<std::string> {
        if (looks >= 3 && number == "13900000005")
            return png(40);
        return std::nullopt;
    });
    std::atomic<bool> fetched { false };
    bool photoFound = false;
    std::thread::id fetchThread;
    hooks.startRosterFetch = [&] {
        FriendInfo eve = person("13900000005");
        photoFound = waiting.downLoadHeadImage(eve);
        fetchThread = std::this_thread::get_id();
        fetched = true;
    };
    waiting.threadGetAllRosters();
    ASSERT_TRUE(waitFor([&] { return fetched.load(); }));
    EXPECT_GE(looks.load(), 3);
    EXPECT_TRUE(photoFound) << "the roster came before the address book";
    EXPECT_NE(fetchThread, std::this_thread::get_id()) << "the wait runs off the main thread";

    // A book that never loads holds the download until the run stops.
    fetched = false;
    hooks.addressBookLoaded = [&] { ++looks; return false; };
    looks = 0;
    waiting.threadGetAllRosters();
    ASSERT_TRUE(waitFor([&] { return looks.load() >= 2; }));
    waiting.finish();
    EXPECT_FALSE(fetched.load());
    hooks.startRosterFetch = nullptr;
    hooks.addressBookLoaded = nullptr;
}

// The roster's download that waited for the address book is the account's
// that started the wait: when another account signed in meanwhile, the
// fetch it starts gets the first one's handle (whose writes are dropped),
// never the next one's, whose store would take the first one's friends.
TEST_F(RootServicesTest, TheRosterFetchAfterTheWaitIsTheStartingAccounts)
{
    const std::string previous = platform::userFolder();
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    RootDownloads::Env env;
    env.hooks = &hooks;
    std::vector<std::function<void()>> queued;
    env.runInBackground = [&](std::function<void()> work) { queued.push_back(std::move(work)); };
    RootDownloads counted(std::move(env));
    hooks.addressBookLoaded = [] { return true; };
    std::optional<platform::UserHandle> fetchedFor;
    hooks.startRosterFetch = [&] { fetchedFor = platform::UserHandle::current(); };

    counted.threadGetAllRosters();
    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    ASSERT_EQ(queued.size(), 1u);
    queued[0]();
    ASSERT_TRUE(fetchedFor);
    EXPECT_EQ(fetchedFor->name(), "13800000001");
    EXPECT_FALSE(fetchedFor->inUse());
    EXPECT_EQ(platform::UserHandle::current().name(), "13800000002") << "the work's account ends with the work";

    counted.finish();
    hooks.startRosterFetch = nullptr;
    hooks.addressBookLoaded = nullptr;
    ASSERT_TRUE(platform::switchUserFolder(previous));
}

// ---- against the stand-in service

namespace {

class RootServiceE2ETest : public RootServicesTest {
protected:
    void SetUp() override
    {
        RootServicesTest::SetUp();
        platform::setLogThreshold(platform::LogLevel::Warning);
        resetServiceConfig();
        murrex::testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        std::string error;
        ASSERT_TRUE(service.start(options, &error)) << error;
        base = "http://127.0.0.1:" + std::to_string(service.ports().http);
        setServiceConfigValue("host.application", base);
        setServiceConfigValue("host.secondApplication", base);
        setHttpReplyPause(std::chrono::milliseconds(0));
        setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
    }
    void TearDown() override
    {
        service.stop();
        setHttpReplyPause(std::chrono::milliseconds(1000));
        setCredentialsSource({});
        resetServiceConfig();
        RootServicesTest::TearDown();
    }
    murrex::testing::Service service;
    std::string base;
};

// Passes every request on to the service, except the roster pages from
// offset 50 on, which fail as a dropped connection would.
class FailingRosterProxy {
public:
    explicit FailingRosterProxy(uint16_t target)
        : m_target(target)
    {
    }
    uint16_t port() const { return m_listener.port(); }
    std::atomic<int> pages { 0 };

private:
    void serve(int client, const std::string& head)
    {
        std::string target = RawHttpListener::target(head);
        if (target.find("user/list.php") != std::string::npos) {
            ++pages;
            if (target.find("offset=0&") == std::string::npos) {
                ::close(client);
                return;
            }
        }
        platform::HttpClient http;
        platform::HttpReply reply = http.get("http://127.0.0.1:" + std::to_string(m_target) + target);
        RawHttpListener::answer(client, reply.status, reply.body);
    }
    uint16_t m_target;
    RawHttpListener m_listener { [this](int client, const std::string& head) { serve(client, head); } };
};

}

TEST_F(RootServiceE2ETest, OwnProfileFillsTheSettingsAndTheHeadImage)
{
    setContactPhotoLookup([](std::string_view) -> std::optional<std::string> { return png(60); });
    Posts posts { "gsjalUserSign", ShellEvents::OwnNameChanged };
    downloads->ThreadMyHead();
    EXPECT_EQ(fixedString(g_settings.nickName), "小明");
    EXPECT_EQ(posts.names, std::vector<std::string> { "gsjalUserSign" });
    EXPECT_FALSE(fixedString(g_settings.headImageName).empty());
    // The screens that show the own name and head (the More tab's head row,
    // shown before the profile came) are told on the main thread.
    for (auto& work : mainWork)
        work();
    EXPECT_EQ(posts.names, (std::vector<std::string> { "gsjalUserSign", ShellEvents::OwnNameChanged }));
}

TEST_F(RootServiceE2ETest, AStrangersProfileIsStoredAndReported)
{
    ASSERT_TRUE(service.addAccount("13900000077", "654321", "新来的"));
    Posts posts { "gsjalUserSign", "dkkk647xx" };
    FriendInfo stranger = person("13900000077");
    stranger.stranger = true;
    std::vector<std::string> refreshedPages;
    hooks.refreshNewFriendInfo = [&](const std::string& name) { refreshedPages.push_back(name); };
    downloads->ThreadWebStrangerInfo(stranger);
    FriendInfo stored = person("13900000077");
    ASSERT_TRUE(m_store->FindFriendInfo(stored));
    EXPECT_EQ(fixedString(stored.showName), "新来的");
    EXPECT_TRUE(stored.stranger);
    EXPECT_EQ(posts.names, (std::vector<std::string> { "gsjalUserSign", "dkkk647xx" }));
    for (auto& work : mainWork)
        work();
    EXPECT_EQ(refreshedPages, std::vector<std::string> { "13900000077" });

    // The own account: extras only, nothing posted.
    posts.names.clear();
    downloads->ThreadWebUserInfo(person("13800000001"));
    EXPECT_TRUE(posts.names.empty());
}

TEST_F(RootServiceE2ETest, AProfileThatArrivesAfterAnotherAccountSignedInChangesNothing)
{
    ASSERT_TRUE(service.addAccount("13900000077", "654321", "新来的"));
    Posts posts { "gsjalUserSign", "dkkk647xx" };
    std::vector<std::string> refreshedPages;
    hooks.refreshNewFriendInfo = [&](const std::string& name) { refreshedPages.push_back(name); };
    // Another account signs in while the download waits for its reply.
    std::string previous = platform::userFolder();
    hooks.contactName = [](const std::string&) {
        EXPECT_TRUE(platform::switchUserFolder("13800000002"));
        return std::string();
    };
    FriendInfo stranger = person("13900000077");
    stranger.stranger = true;
    downloads->RefreshStrangersInfo(stranger);
    FriendInfo stored = person("13900000077");
    EXPECT_FALSE(m_store->FindFriendInfo(stored));
    EXPECT_TRUE(posts.names.empty());
    for (auto& work : mainWork)
        work();
    EXPECT_TRUE(refreshedPages.empty());
    hooks.contactName = nullptr;
    EXPECT_TRUE(platform::switchUserFolder(previous));

    // Started for the account in use, the same download stores the profile.
    downloads->RefreshStrangersInfo(stranger);
    EXPECT_TRUE(m_store->FindFriendInfo(stored));
}

TEST_F(RootServiceE2ETest, PhoneBindingCountsOnlyAnAnswerOfTheService)
{
    EXPECT_EQ(RootDownloads::queryPhoneBinding(), std::optional<bool>(true));
    g_settings.phoneBound = 0;
    service.stop();
    EXPECT_EQ(RootDownloads::queryPhoneBinding(), std::nullopt);
    RootDownloads::OnBindAck(std::nullopt, platform::UserHandle::current());
    EXPECT_EQ(g_settings.phoneBound, 0) << "no answer is no binding";
    RootDownloads::OnBindAck(true, platform::UserHandle::current());
    EXPECT_EQ(g_settings.phoneBound, 1);
}

TEST_F(RootServiceE2ETest, TheLogGoesUpWithoutItsSecrets)
{
    auto file = platform::documentsDir() / kLogFileName;
    signInToLog("13800000001");
    ASSERT_TRUE(platform::writeFileAtomically(file, "---\r\nGET user/login.php?username=13800000001&pwd=deadbeef\r\nlogin ok\r\n"));
    services->onUploadMurRexLog();
    ASSERT_EQ(background.size(), 1u);
    background[0]();
    auto uploaded = service.uploadedLog("13800000001");
    ASSERT_TRUE(uploaded);
    EXPECT_NE(uploaded->find("login ok"), std::string::npos);
    EXPECT_NE(uploaded->find("pwd=***"), std::string::npos);
    EXPECT_EQ(uploaded->find("deadbeef"), std::string::npos);
}

// The log is one file of the device: an account's upload carries what was
// logged since it signed in, never the entries of the account before it.
TEST_F(RootServiceE2ETest, TheLogGoesUpWithOnlyTheSignedInAccountsEntries)
{
    auto file = platform::documentsDir() / kLogFileName;
    signInToLog("13800000002");
    ASSERT_TRUE(platform::writeFileAtomically(file, "小红的通话记录\r\n"));
    // Another account's part only: nothing goes up in this one's name.
    services->onUploadMurRexLog();
    EXPECT_TRUE(background.empty());

    MurrexLog::markAccountStart("13800000001");
    ASSERT_TRUE(platform::writeFileAtomically(file, "小红的通话记录\r\n小明的登录\r\n"));
    MurrexLog::markAccountStart("13800000001"); // signing in again keeps the mark
    services->onUploadMurRexLog();
    ASSERT_EQ(background.size(), 1u);
    background[0]();
    auto uploaded = service.uploadedLog("13800000001");
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(*uploaded, "小明的登录\r\n");

    // A file started afresh since (shorter than the mark) is all its own.
    ASSERT_TRUE(platform::writeFileAtomically(file, "新\r\n"));
    auto part = MurrexLog::accountPart("13800000001");
    ASSERT_TRUE(part);
    EXPECT_EQ(MurrexLog::readAccountPart(*part), "新\r\n");
    EXPECT_FALSE(MurrexLog::accountPart(""));
}

// Up to 2 MB of the log never hold the main thread: the upload takes where
// the account's part begins when it is asked and reads the file on its
// worker, so what the account logged until then goes up too.
TEST_F(RootServiceE2ETest, TheLogIsReadOnTheUploadsWorker)
{
    auto file = platform::documentsDir() / kLogFileName;
    ASSERT_TRUE(platform::writeFileAtomically(file, "小红的通话记录\r\n"));
    signInToLog("13800000001");
    ASSERT_TRUE(platform::writeFileAtomically(file, "小红的通话记录\r\n小明的登录\r\n"));
    std::vector<bool> readOnMain;
    struct Seams {
        explicit Seams(MurrexLog::Seams seams) { MurrexLog::setSeamsForTesting(std::move(seams)); }
        ~Seams() { MurrexLog::setSeamsForTesting({}); }
    } seams(MurrexLog::Seams { .readingAccountPart = [&] { readOnMain.push_back(platform::isMainThread()); } });
    ASSERT_TRUE(platform::isMainThread());

    services->onUploadMurRexLog();
    EXPECT_TRUE(readOnMain.empty()) << "the file is not read when the upload is asked";
    ASSERT_EQ(background.size(), 1u);
    ASSERT_TRUE(platform::writeFileAtomically(file, "小红的通话记录\r\n小明的登录\r\n小明的通话\r\n"));
    std::thread worker(background[0]);
    worker.join();
    EXPECT_EQ(readOnMain, std::vector<bool> { false });
    EXPECT_EQ(service.uploadedLog("13800000001"), "小明的登录\r\n小明的通话\r\n");

    // Another account signed in before the worker read: nothing goes up in
    // the name of the one that asked.
    background.clear();
    services->onUploadMurRexLog();
    ASSERT_EQ(background.size(), 1u);
    MurrexLog::markAccountStart("13800000002");
    ASSERT_TRUE(platform::writeFileAtomically(file, "小红的通话记录\r\n小明的登录\r\n小明的通话\r\n小刚的登录\r\n"));
    background[0]();
    EXPECT_EQ(service.uploadedLog("13800000001"), "小明的登录\r\n小明的通话\r\n") << "the first upload only";
}

TEST_F(RootServiceE2ETest, ARosterPageThatDoesNotArriveLeavesTheRosterIncomplete)
{
    // 120 friends; the second page fails.
    ASSERT_TRUE(service.addAccount("13700000120", "pw", "主人"));
    for (int i = 0; i < 120; ++i) {
        std::string other = std::to_string(13600000000LL + i);
        ASSERT_TRUE(service.addAccount(other, "pw", "朋友" + std::to_string(i)));
        service.makeFriends("13700000120", other);
    }
    setFixedText(g_settings.account, "13700000120");
    setCredentialsSource([] { return AccountCredentials { "13700000120", "pw" }; });
    FailingRosterProxy proxy(service.ports().http);
    setServiceConfigValue("host.application", "http://127.0.0.1:" + std::to_string(proxy.port()));
    FriendList roster;
    roster.setRosterCompleteSource([] { return false; });
    RosterDownload download(roster, m_store.get());
    bool completed = false;
    download.setOnComplete([&] { completed = true; });
    RosterDownloadResult result = download.run(platform::UserHandle::current());
    platform::RunLoop::main().drain();
    EXPECT_FALSE(result.complete);
    EXPECT_FALSE(completed) << "not marked complete, no lists told";
    EXPECT_EQ(result.pages, 1);
    EXPECT_EQ(roster.Count(), 50);
    EXPECT_EQ(proxy.pages.load(), 2);
}
