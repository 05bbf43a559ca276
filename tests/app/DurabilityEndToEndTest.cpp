// What the application keeps, and how it keeps it, when things go wrong
// around it: the data folder private whatever the umask, a store that
// cannot write, a damaged group store, a distributor that answers one byte
// at a time, a process killed while the service holds its purchase's receipt.
// The whole application signed in against the stand-in service.
#include "tests/app/AppSessionFixture.h"

#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/calls/control/CallManager.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/cluster/ClusterDB.h"
#include "Classes/cluster/ClusterList.h"
#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/root/MurrexAppDelegate.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/StoreFiles.h"
#include "Classes/webapi/WebApiSocial.h"
#include "platform/device/LocalNotificationCenter.h"
#include "platform/device/PushRegistration.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/SoundOutput.h"
#include "platform/ui/AlertView.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/RawHttpListener.h"
#include "tests/testing/service/RawClients.h"
#include "testing/service/Digest.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

extern char** environ;

using namespace murrex;
using namespace murrex::test;
using namespace std::chrono_literals;

namespace {

// Started under umask 000: everything the application makes would be open
// to everybody unless it says otherwise.
class OpenUmaskTest : public AppSessionTest {
protected:
    void SetUp() override
    {
        m_umask = ::umask(0);
        AppSessionTest::SetUp();
    }
    void TearDown() override
    {
        AppSessionTest::TearDown();
        ::umask(m_umask);
    }
    mode_t m_umask { 022 };
};

std::vector<std::string> openToOthers(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        auto status = it->symlink_status();
        // A file renamed into place meanwhile (a write's temporary) is gone.
        if (fs::is_symlink(status) || !fs::exists(status))
            continue;
        if ((status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
            found.push_back(fs::relative(it->path(), root).string());
    }
    return found;
}

class FullStoreTest : public AppSessionTest {
protected:
    void SetUp() override
    {
        scope.observe("nfReceiveAck332", [this](const platform::Notification& n) { receipts.push_back(n.text()); });
        AppSessionTest::SetUp();
    }
    std::vector<std::string> bodiesFrom(const std::string& peer)
    {
        std::vector<std::string> out;
        for (const auto& m : store().GetTalkMsg(peer, TalkMsgTypeTalk))
            out.push_back(fixedString(m.body));
        return out;
    }
    int alertsSaying(const std::string& part)
    {
        int n = 0;
        for (auto* alert : platform::ui::AlertView::visibleAlerts())
            n += alert->message().find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> receipts; // message ids the other client heard were received
};


// Starts the application as a child with the demo account's password; its
// output goes to `out`, logged down to `logLevel` (MURREX_LOG) when one is
// given. -1 when it could not be started.
pid_t spawnApp(std::vector<std::string> words, const std::filesystem::path& out, const char* logLevel = nullptr)
{
    words.insert(words.begin(), MURREX_BINARY);
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    setenv("MURREX_PASSWORD", kDemoPassword, 1);
    const char* level = std::getenv("MURREX_LOG");
    std::optional<std::string> levelBefore = level ? std::optional<std::string>(level) : std::nullopt;
    if (logLevel)
        setenv("MURREX_LOG", logLevel, 1);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, MURREX_BINARY, &files, nullptr, argv.data(), environ);
    unsetenv("MURREX_PASSWORD");
    if (levelBefore)
        setenv("MURREX_LOG", levelBefore->c_str(), 1);
    else
        unsetenv("MURREX_LOG");
    posix_spawn_file_actions_destroy(&files);
    return spawned == 0 ? pid : -1;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The demo service on 127.0.0.1 for a child application, its authority's
// certificate in `dir`.
bool startService(murrex::testing::Service& service, const std::filesystem::path& dir, std::string& error)
{
    murrex::testing::ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.seedDemo = true;
    options.caFile = dir / "service-ca.pem";
    return service.start(options, &error);
}

std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}

// The disk fills while messages come in: none of them is acknowledged, the
// user is told once, the application keeps running, and once there is room
// again the service hands them on and each is stored once, in order.
TEST_F(FullStoreTest, MessagesTheDiskCannotTakeStayWithTheServiceUntilThereIsRoom)
{
    signInOther(kDemoB);
    other->SendTalkMsg(kDemoA, TalkMsgTypeTalk, "有空间", 8100, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return bodiesFrom(kDemoB).size() == 1 && receipts.size() == 1; }));

    uint64_t failuresBefore = storeWriteFailures();
    {
        test::FileSizeLimit full(1024);
        for (uint64_t id = 8101; id <= 8103; ++id)
            other->SendTalkMsg(kDemoA, TalkMsgTypeTalk, "满了" + std::to_string(id), id, 1, 0, 0, 0);
        ASSERT_TRUE(waitFor([&] { return storeWriteFailures() >= failuresBefore + 3; }));
        waitFor([] { return false; }, 500ms);
        EXPECT_EQ(bodiesFrom(kDemoB), std::vector<std::string> { "有空间" });
        EXPECT_EQ(receipts.size(), 1u);
        EXPECT_EQ(alertsSaying("消息无法保存"), 1);
    }

    // Room again: the next session gets them from the service.
    int before = logins;
    ASSERT_TRUE(service.dropClient(kDemoA));
    ASSERT_TRUE(waitFor([&] { return logins > before && bodiesFrom(kDemoB).size() == 4; }, 30s));
    ASSERT_TRUE(waitFor([&] { return receipts.size() == 4; }));
    waitFor([] { return false; }, 500ms);
    EXPECT_EQ(bodiesFrom(kDemoB), (std::vector<std::string> { "有空间", "满了8101", "满了8102", "满了8103" }));
    EXPECT_EQ(alertsSaying("消息无法保存"), 1);
    store().CloseSQLite3();
    EXPECT_EQ(store().openError(), "");
}

// A group database that is no database at all is kept aside when the
// application first opens it, and a new one takes the groups.
class DamagedGroupStoreTest : public AppSessionTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.path() / "client");
        std::ofstream(dir.path() / "client" / ClusterDB::kFileName) << "notes, not a database\n" << std::string(5000, '#');
        // The shared group list holds the shared store: both go, the list
        // first, or a list of an earlier test reads a store freed here.
        ClusterList::resetShared();
        ClusterDB::resetShared();
        AppSessionTest::SetUp();
    }
    void TearDown() override
    {
        AppSessionTest::TearDown();
        ClusterList::resetShared();
        ClusterDB::resetShared();
    }
};

TEST_F(DamagedGroupStoreTest, IsKeptAsideAndANewOneIsMade)
{
    auto& groups = ClusterDB::shared();
    ASSERT_TRUE(groups.isOpen());
    ASSERT_TRUE(groups.setAsidePath());
    std::ifstream aside(*groups.setAsidePath());
    std::string text((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("notes, not a database", 0), 0u);
    TalkMsg m {};
    m.type = TalkMsgTypeCluster;
    m.clusterId = 77;
    setFixedText(m.from, kDemoB);
    m.msgId = 1;
    setFixedText(m.body, "群里好");
    uint64_t before = storeWriteFailures();
    groups.AddTalkMsg(m);
    EXPECT_EQ(groups.GetTalkMsg(77).size(), 1u);
    EXPECT_EQ(storeWriteFailures(), before);
}

TEST_F(OpenUmaskTest, EveryFileAndFolderInTheDataFolderIsTheOwnersOnly)
{
    auto root = platform::dataRootDir();
    auto account = platform::documentsDir();
    ASSERT_NE(account, root);
    // The share texts, the new-feature marks (the account's), the log and
    // the analytics events (the device's) are among what a signed-in run
    // writes.
    ASSERT_TRUE(waitFor([] { return loadShareTexts().has_value(); }));
    // The app log, as the logger opens and writes it.
    MurrexLog::sharedInstance().myInit();
    MurrexLog::sharedInstance().printLogMsg("data folder modes");
    for (const auto& file : { account / "CustomWeiXin", account / "NewIconPath/newIcon.plist", root / "MurrexLog_iOS.txt",
             root / "Library/Analytics" })
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); })) << file;
    EXPECT_EQ(openToOthers(root), std::vector<std::string> {});

    // What an earlier build left open is closed at the next start.
    std::filesystem::permissions(account / "CustomWeiXin", std::filesystem::perms(0644));
    std::filesystem::permissions(root / "Library", std::filesystem::perms(0755));
    ASSERT_TRUE(platform::setDataRoot(root));
    EXPECT_EQ(openToOthers(root), std::vector<std::string> {});
}

class RunEndTest : public AppSessionTest { };

// The program ends while a direct call is being placed through the relay:
// the call's relay worker, which asks the IM client for the servers until
// it has them, and its link to the relay end, and its screen goes, before
// the IM client and the store go under them. Nothing of the call outlives
// the run (no static keeps its screen), its record is kept, and the store
// closes cleanly.
TEST_F(RunEndTest, ACallBeingPlacedEndsBeforeWhatItUses)
{
    const std::string number = "02112345678";
    ASSERT_TRUE(calls::AutoCallViewController::StartDirectCall(number));
    auto* screen = calls::AutoCallViewController::sharedInstance();
    ASSERT_NE(screen, nullptr);
    std::weak_ptr<platform::ui::ViewController> held = screen->ref();
    screen = nullptr;
    // The root presents the call screen with an animation, still going.
    ASSERT_NE(MurrexAppDelegate::shared(), nullptr);
    std::weak_ptr<platform::ui::ViewController> root = MurrexAppDelegate::shared()->root()->ref();
    const auto storeFile = store().dataFilePath();

    EXPECT_TRUE(app::endRun(std::move(session)));
    EXPECT_TRUE(held.expired()) << "the call screen outlived the run";
    EXPECT_TRUE(root.expired()) << "the root outlived the run";
    EXPECT_EQ(calls::AutoCallViewController::sharedInstance(), nullptr);
    EXPECT_EQ(calls::CallManager::running(), nullptr) << "the relay's link outlived the run";
    EXPECT_TRUE(std::filesystem::exists(storefiles::closedMarkOf(storeFile))) << "the store was not closed cleanly";
    DB reopened(DBOptions { .file = storeFile });
    auto records = reopened.GetCallRecords();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const CallRec& r) { return fixedText(r.calledInfo) == number; }))
        << "the call's record was lost";
}

// The program ends while a sound plays, while the phone vibrates for a
// call's ring, while the push carrier is looked at every second and while a
// local notification waits for its time: the sound ends (its end handler
// runs) and the mixer's thread is joined, and no timer of the call sounds,
// the push registration or the notifications is left on the main loop to
// fire into what the run tore down. The notification stays scheduled for
// the next run.
TEST_F(RunEndTest, TheDeviceServicesStopWithTheRun)
{
    auto& output = platform::SoundOutput::shared();
    auto ended = std::make_shared<std::atomic<int>>(0);
    platform::SoundOutput::Sound tone { {}, platform::dualTone(350, 440, 500), 0.5f, 1000 };
    tone.ended = [ended](const platform::SoundOutput::Played& played) { ended->fetch_add(played.stopped ? 1 : 100); };
    ASSERT_NE(output.play(std::move(tone)), 0u);
    // An incoming call's ring with the ringer muted: the phone vibrates.
    auto& callSounds = calls::SoundPlay::sharedInstance();
    callSounds.p2p_playWavSound(1);
    callSounds.isMuted(true);
    ASSERT_TRUE(callSounds.vibrating());
    platform::PushRegistration::shared().setCarrier(dir.path() / "pushes");
    platform::LocalNotification later;
    later.alertBody = "later";
    later.fireDate = platform::wallNow() + std::chrono::hours(1);
    const uint64_t note = platform::LocalNotificationCenter::shared().schedule(later);
    auto theirTimers = [] {
        std::vector<std::string> left;
        for (auto& timer : platform::RunLoop::main().pendingTimers())
            for (const char* owner : { "PushRegistration.cpp", "LocalNotificationCenter.cpp", "SoundPlay.cpp" })
                if (timer.find(owner) != std::string::npos)
                    left.push_back(timer);
        return left;
    };
    for (const char* owner : { "PushRegistration.cpp", "LocalNotificationCenter.cpp", "SoundPlay.cpp" }) {
        const auto going = theirTimers();
        ASSERT_TRUE(std::any_of(going.begin(), going.end(), [&](const std::string& timer) { return timer.find(owner) != std::string::npos; }))
            << "no timer of " << owner;
    }
    ASSERT_TRUE(output.mixing());

    EXPECT_TRUE(app::endRun(std::move(session)));
    EXPECT_FALSE(output.mixing()) << "the sound mixer's thread outlived the run";
    EXPECT_TRUE(output.playing().empty());
    EXPECT_EQ(ended->load(), 1) << "the sound's end was not reported, as stopped, once";
    EXPECT_EQ(theirTimers(), std::vector<std::string> {}) << "a timer outlived the run";
    EXPECT_FALSE(callSounds.vibrating());
    EXPECT_TRUE(platform::PushRegistration::shared().carrier().empty());
    const auto kept = platform::LocalNotificationCenter::shared().scheduled();
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const auto& n) { return n.id == note; })) << "the notification was dropped";
}

// The distributor answers one byte a second: the server lists of the
// start-up are still on their way when SIGTERM comes, and the program ends
// within a second all the same.
TEST(AppProgramShutdown, SigtermEndsTheProgramAtOnceWhileTheDistributorDrips)
{
    TempDir dir;
    murrex::testing::Service service;
    std::string error;
    ASSERT_TRUE(startService(service, dir.path(), error)) << error;
    std::atomic<bool> stop { false };
    std::atomic<int> asked { 0 }, sent { 0 };
    test::RawHttpListener distributor([&](int connection, const std::string&) {
        ++asked;
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n<ret>";
        for (char c : reply) {
            if (stop || ::send(connection, &c, 1, MSG_NOSIGNAL) != 1)
                break;
            ++sent;
            for (int i = 0; i < 10 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::close(connection);
    });
    auto ports = nlohmann::json::parse(service.portsJson());
    ports["distributor"] = distributor.port();
    std::ofstream(dir / "ports.json") << ports.dump();

    pid_t pid = spawnApp({ "--data", (dir / "data").string(), "--headless", "--service", (dir / "ports.json").string(), "--account", kDemoA },
        dir / "out.txt");
    ASSERT_GT(pid, 0);
    // The reply has begun: the lists are on their way.
    EXPECT_TRUE(waitUntil([&] { return sent > 0; }, std::chrono::seconds(20)));
    auto signalled = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30));
    auto took = std::chrono::steady_clock::now() - signalled;
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    stop = true;
    std::string output = readText(dir / "out.txt");
    ASSERT_TRUE(ended) << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << output;
}

// Waits for the child to end by itself: true when it did within `limit`
// (killed outright otherwise), with its wait status.
bool endsByItself(pid_t pid, std::chrono::seconds limit, int& status)
{
    const bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return ended;
}

// Ends the child with SIGTERM (or `signal`): true when it was gone within
// `limit` (killed outright otherwise), with its wait status and, when asked,
// the time from the signal to its end.
bool terminates(pid_t pid, std::chrono::seconds limit, int& status, std::chrono::steady_clock::duration* took = nullptr, int signal = SIGTERM)
{
    auto signalled = std::chrono::steady_clock::now();
    ::kill(pid, signal);
    bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (took)
        *took = std::chrono::steady_clock::now() - signalled;
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return ended;
}

// A driver script waiting ten minutes hears SIGTERM at once: the rest of
// the script is not run and the program ends.
TEST(AppProgramShutdown, SigtermEndsADriverScriptInTheMiddleOfItsWait)
{
    TempDir dir;
    std::ofstream(dir / "long.script") << "say \"waiting now\"\nwait 600\nsay \"never said\"\n";
    pid_t pid = spawnApp({ "--data", (dir / "data").string(), "--headless", "--script", (dir / "long.script").string() }, dir / "out.txt");
    ASSERT_GT(pid, 0);
    bool waiting = waitUntil([&] { return readText(dir / "out.txt").find("waiting now") != std::string::npos; }, std::chrono::seconds(120));
    int status = 0;
    // Far less than the wait: the signal was heard during it.
    bool ended = terminates(pid, std::chrono::seconds(60), status);
    std::string output = readText(dir / "out.txt");
    ASSERT_TRUE(waiting) << output;
    ASSERT_TRUE(ended) << output;
    EXPECT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(output.find("never said"), std::string::npos) << output;
    EXPECT_NE(output.find("the application is leaving"), std::string::npos) << output;
}

// Each signal that asks a program to end (a closed terminal's SIGHUP among
// them) ends the run as SIGTERM does: the main loop stops, the run's work
// ends, and the program exits normally, its files written, instead of
// dying of the signal with the file writer's copies still in memory.
class EndingSignalTest : public ::testing::TestWithParam<int> { };

TEST_P(EndingSignalTest, EndsTheRunAsSigtermDoes)
{
    TempDir dir;
    std::ofstream(dir / "long.script") << "say \"waiting now\"\nwait 600\n";
    pid_t pid = spawnApp({ "--data", (dir / "data").string(), "--headless", "--script", (dir / "long.script").string() }, dir / "out.txt", "info");
    ASSERT_GT(pid, 0);
    bool waiting = waitUntil([&] { return readText(dir / "out.txt").find("waiting now") != std::string::npos; }, std::chrono::seconds(120));
    int status = 0;
    bool ended = terminates(pid, std::chrono::seconds(60), status, nullptr, GetParam());
    std::string output = readText(dir / "out.txt");
    ASSERT_TRUE(waiting) << output;
    ASSERT_TRUE(ended) << output;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << output;
    EXPECT_NE(output.find("signal " + std::to_string(GetParam()) + ", leaving"), std::string::npos) << output;
    // The settings record, which the run's end writes, is on the disk.
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "username")) << output;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
    [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// A write killed mid-way in an earlier run (the process ended, the power
// went) left its temporary beside its file. Every kind of crash-safe write
// of the application's leaves one in a folder of its own, most of them
// written directly rather than through the file writer, and most never
// written in by a run that signs nobody in: the start of the next run
// removes them all, in the data folder and in the drawings kept for every
// data folder, and keeps one of a write at work (newer than the run).
TEST(AppProgramStart, RemovesTheTemporariesEveryKindOfWriteOfAnEarlierRunLeft)
{
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path data = dir / "data", caches = dir / "caches" / "murrex";
    struct Left {
        const char* writer;
        fs::path file; // the temporary, in the data folder or the kept drawings
    };
    const Left left[] = {
        { "the settings record", data / "username.tmpa1B2c3" },
        { "the mark of the account folders' layout", data / "AccountFolders.tmpa1B2c3" },
        { "the bundle of trusted authorities", data / "Library" / "trusted-authorities.pem.tmpa1B2c3" },
        { "a picture saved to the album", data / "Photos" / "IMG_1700000000000.jpg.tmpa1B2c3" },
        { "the store's clean-close mark", data / kDemoA / "murrex.sqlite3.closed.tmpa1B2c3" },
        { "the group store's clean-close mark", data / kDemoA / "cluster.sqlite3.closed.tmpa1B2c3" },
        { "an account's defaults (the file writer)", data / kDemoA / "Library" / "Preferences" / "account.plist.tmpa1B2c3" },
        { "the list of new icons", data / kDemoA / "NewIcon.plist.tmpa1B2c3" },
        { "a web response kept", data / kDemoA / "Library" / "Caches" / "0a1b2c3d4e5f.tmpa1B2c3" },
        { "a payment icon", data / kDemoA / "PaymentMainHome_UNPB" / "Icons" / "alipay.png.tmpa1B2c3" },
        { "a picture downloaded for the discover wall", data / kDemoA / "tmp" / "0123abcd.jpg.tmpa1B2c3" },
        { "an icon drawn and kept", caches / "icons" / "0123456789abcdef.png.tmpa1B2c3" },
        { "an artwork drawing kept", caches / "drawings" / "default@2x" / "tab_call.kept.tmpa1B2c3" },
    };
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& l : left) {
        fs::create_directories(l.file.parent_path());
        std::ofstream(l.file) << "half written";
        fs::last_write_time(l.file, anHourAgo);
    }
    // A write at work: changed after the run started; and in the drawings
    // every instance shares, one changed a minute before it (another
    // instance, on another data folder, may be writing it).
    const fs::path atWork = data / kDemoA / "Library" / "Caches" / "ffeeddcc.tmpZ9y8X7";
    std::ofstream(atWork) << "being written";
    fs::last_write_time(atWork, fs::file_time_type::clock::now() + std::chrono::hours(1));
    const fs::path sharedAtWork = caches / "icons" / "fedcba9876543210.png.tmpZ9y8X7";
    std::ofstream(sharedAtWork) << "being written";
    fs::last_write_time(sharedAtWork, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    std::ofstream(dir / "start.script") << "say \"started\"\n";

    ::setenv("XDG_CACHE_HOME", (dir / "caches").c_str(), 1);
    pid_t pid = spawnApp({ "--data", data.string(), "--headless", "--script", (dir / "start.script").string() }, dir / "out.txt");
    ::unsetenv("XDG_CACHE_HOME");
    ASSERT_GT(pid, 0);
    int status = 0;
    const bool ended = endsByItself(pid, std::chrono::seconds(120), status);
    const std::string output = readText(dir / "out.txt");
    ASSERT_TRUE(ended) << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    for (const auto& l : left)
        EXPECT_FALSE(fs::exists(l.file)) << l.writer << ": " << l.file;
    EXPECT_TRUE(fs::exists(atWork)) << "a write at work";
    EXPECT_TRUE(fs::exists(sharedAtWork)) << "another instance's write in the shared drawings";
}

// A run whose end fails (here the driver's hold-root keeps the root screen
// past it, as a static that held a screen would) logs it and exits with a
// status of its own, though its script passed.
TEST(AppProgramShutdown, ARunWhoseEndFailsExitsWithItsOwnStatus)
{
    TempDir dir;
    std::ofstream(dir / "held.script") << "hold-root\nsay \"held\"\n";
    pid_t pid = spawnApp({ "--data", (dir / "data").string(), "--headless", "--script", (dir / "held.script").string() }, dir / "out.txt");
    ASSERT_GT(pid, 0);
    int status = 0;
    const bool ended = endsByItself(pid, std::chrono::seconds(120), status);
    const std::string output = readText(dir / "out.txt");
    ASSERT_TRUE(ended) << output;
    EXPECT_NE(output.find("held"), std::string::npos) << output;
    EXPECT_NE(output.find("the root screen outlived the run"), std::string::npos) << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 3) << output;
}

// Pages that would keep the main thread for themselves, as a driver script
// opens them in the in-app browser. While each is up the application still
// takes a chat message from another account (its receipt comes back within
// a second of the sending) and ends within a second of SIGTERM.
struct HostilePage {
    const char* name;
    const char* script;
};

class HostilePageTest : public ::testing::TestWithParam<HostilePage> { };

TEST_P(HostilePageTest, TheApplicationStillAnswersAndEnds)
{
    TempDir dir;
    murrex::testing::Service service;
    std::string error;
    ASSERT_TRUE(startService(service, dir.path(), error)) << error;
    service.writePortFile(dir / "ports.json");
    const std::string page = std::string("<html><body><p>hostile page</p><div id=grow><p>x</p></div><script>") + GetParam().script
        + "</script></body></html>";
    test::RawHttpListener pages([&](int connection, const std::string&) { test::RawHttpListener::answer(connection, 200, page); });
    std::ofstream(dir / "page.script") << "show \"ShowClerkWebview:withTitle:\" " << pages.base() << "/hostile.html 网页\n"
                                       << "await \"hostile page\" 60\n"
                                       << "say \"page is up\"\n"
                                       << "wait 600\n";
    pid_t pid = spawnApp({ "--data", (dir / "data").string(), "--headless", "--service", (dir / "ports.json").string(), "--account", kDemoA,
                             "--script", (dir / "page.script").string() },
        dir / "out.txt");
    ASSERT_GT(pid, 0);
    bool up = waitUntil([&] { return readText(dir / "out.txt").find("page is up") != std::string::npos; }, std::chrono::seconds(120));

    // A chat message from the second account, until the application's
    // receipt for it comes back.
    bool answered = false;
    std::chrono::steady_clock::duration took {};
    if (up) {
        murrex::testing::test::ImTestClient peer(service.ports().imTcp);
        if (!peer.login(kDemoB, kDemoPassword).empty()) {
            murrex::testing::HeaderMessage talk("ClientMsg");
            talk.add("From", kDemoB)
                .add("To", kDemoA)
                .add("Sequence", peer.sequence++)
                .add("SessionKey", peer.sessionKey)
                .add("MsgType", "Talk")
                .add("MsgID", "7001")
                .add("Mode", "0")
                .add("Message", murrex::testing::base64Encode("still there?"));
            auto sent = std::chrono::steady_clock::now();
            peer.send(talk);
            auto end = sent + std::chrono::seconds(60);
            while (!answered && std::chrono::steady_clock::now() < end) {
                auto m = peer.next();
                if (m && m->type() == "ClientMsg" && m->value("MsgType") == "ReceiveAck" && m->value("ClientAck") == "true"
                    && m->value("MsgID") == "7001") {
                    answered = true;
                    took = std::chrono::steady_clock::now() - sent;
                }
            }
        }
    }
    int status = 0;
    std::chrono::steady_clock::duration ending {};
    bool ended = terminates(pid, std::chrono::seconds(60), status, &ending);
    std::string output = readText(dir / "out.txt");
    auto ms = [](std::chrono::steady_clock::duration d) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf("%s: receipt after %lld ms, ended %lld ms after SIGTERM\n", GetParam().name, ms(took), ms(ending));
    ASSERT_TRUE(up) << output;
    EXPECT_TRUE(answered) << output;
    // On an idle machine both take well under a second (about 45 ms and
    // 80 ms, printed above); a frozen run loop would take forever. The
    // bound is wide so that a loaded machine cannot fail the test.
    EXPECT_LT(took, std::chrono::seconds(5)) << output;
    ASSERT_TRUE(ended) << output;
    EXPECT_TRUE(WIFEXITED(status)) << output;
    EXPECT_LT(ending, std::chrono::seconds(5)) << output;
}

INSTANTIATE_TEST_SUITE_P(FivePages, HostilePageTest,
    ::testing::Values(HostilePage { "BusyInterval", "setInterval(function () { var t = Date.now(); while (Date.now() - t < 900) {} }, 4);" },
        HostilePage { "BusyTimeoutChain", "function f() { var t = Date.now(); while (Date.now() - t < 900) {} setTimeout(f, 0); } setTimeout(f, 0);" },
        HostilePage { "HundredThousandTimeouts", "for (var i = 0; i < 100000; i++) setTimeout(function () { var t = Date.now(); while (Date.now() - t < 20) {} }, 50);" },
        HostilePage { "GrowingPage", "setInterval(function () { var b = document.getElementById('grow'); b.innerHTML = b.innerHTML + b.innerHTML; }, 10);" },
        HostilePage { "Memory", "var a = []; setInterval(function () { for (;;) a.push(new Array(1e5).join('x')); }, 4);" }),
    [](const ::testing::TestParamInfo<HostilePage>& info) { return std::string(info.param.name); });

// The process is killed (SIGKILL) while the service holds the upload of a
// store purchase's receipt: before its credit, or after it with the answer
// lost on the way. The receipt was kept before it went; the next run sends
// it again when the recharge list appears, the service credits it exactly
// once, and the client lets it go. Neither run writes it to its output, not
// even at the debug level.
struct KilledPurchase {
    const char* name;
    murrex::testing::PayEndpoints::ReceiptSilence silence;
    size_t creditsAtKill;
};

class PurchaseKilledTest : public ::testing::TestWithParam<KilledPurchase> { };

TEST_P(PurchaseKilledTest, TheKeptReceiptIsCreditedOnceByTheNextRun)
{
    TempDir dir;
    murrex::testing::Service service;
    std::string error;
    ASSERT_TRUE(startService(service, dir.path(), error)) << error;
    std::ofstream(dir / "ports.json") << service.portsJson();
    std::ofstream(dir / "buy.script") << "wait 3\nshow showNewRechargeWay\nawait \"60 Zorbit\" 20\ntap \"60 Zorbit\"\n"
                                         "await \"苹果支付\" 20\ntap \"苹果支付\"\nwait 600\n";
    std::ofstream(dir / "list.script") << "wait 3\nshow showNewRechargeWay\nwait 600\n";
    auto run = [&](const char* script, const char* out) {
        return spawnApp({ "--data", (dir / "data").string(), "--headless", "--service", (dir / "ports.json").string(), "--account", kDemoA,
                            "--script", (dir / script).string() },
            dir / out, "debug");
    };
    auto keptReceipts = [&] {
        int n = 0;
        for (auto& entry : std::filesystem::recursive_directory_iterator(dir / "data"))
            n += entry.path().filename() == ReceiptRetryFile::kFileName;
        return n;
    };
    int64_t before = service.smsBalance(kDemoA);
    service.setReceiptSilence(GetParam().silence);

    pid_t first = run("buy.script", "first.txt");
    ASSERT_GT(first, 0);
    bool held = waitUntil([&] { return service.receiptUploads() == 1; }, std::chrono::seconds(60));
    ::kill(first, SIGKILL);
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(held) << readText(dir / "first.txt");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(keptReceipts(), 1);
    EXPECT_EQ(service.storeCredits().size(), GetParam().creditsAtKill);

    service.setReceiptSilence(murrex::testing::PayEndpoints::ReceiptSilence::Off);
    pid_t second = run("list.script", "second.txt");
    ASSERT_GT(second, 0);
    bool settled = waitUntil([&] { return service.receiptUploads() >= 2 && keptReceipts() == 0; }, std::chrono::seconds(60));
    // Its script waits on; what it keeps is on disk already.
    ::kill(second, SIGKILL);
    ::waitpid(second, &status, 0);
    ASSERT_TRUE(settled) << readText(dir / "second.txt");
    EXPECT_EQ(service.receiptUploads(), 2);
    auto credits = service.storeCredits();
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_EQ(credits[0].second, kDemoA);
    EXPECT_EQ(service.smsBalance(kDemoA), before + 70);
    for (const char* out : { "first.txt", "second.txt" }) {
        std::string output = readText(dir / out);
        EXPECT_NE(output.find("[debug]"), std::string::npos) << out << " was not written at the debug level";
        EXPECT_EQ(output.find(credits[0].first), std::string::npos) << out << " names the receipt's transaction";
    }
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfterTheCredit, PurchaseKilledTest,
    ::testing::Values(KilledPurchase { "BeforeTheCredit", murrex::testing::PayEndpoints::ReceiptSilence::BeforeCredit, 0 },
        KilledPurchase { "AfterTheCredit", murrex::testing::PayEndpoints::ReceiptSilence::AfterCredit, 1 }),
    [](const ::testing::TestParamInfo<KilledPurchase>& info) { return std::string(info.param.name); });
