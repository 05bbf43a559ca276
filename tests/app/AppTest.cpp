/*
 * Tests the application's outer layer at three levels: functions called in process, such as option
 * parsing, the gift service and the salvage notice; the built programs, run through a shell with
 * their exit code and output read back; and one headless session signed in to a service on
 * 127.0.0.1. The program tests go through runProgram, with runMurrex choosing the command's
 * binary. The password variable, the service configuration and the gift catalogue belong to the
 * whole process, so the tests that set them clear them again at their end.
 */
#include "Classes/calls/control/AutoCallViewController.h"
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/im/ImServices.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/DeviceFacts.h"
#include "Classes/webapi/UserAgent.h"
#include "app/DataFolderLock.h"
#include "app/HeadlessSession.h"
#include "app/Options.h"
#include "app/ShellServices.h"
#include "app/StoreSalvageNotice.h"
#include "platform/device/LocalNotificationCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "testing/service/Service.h"
#include "tests/support/EndScreens.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <iterator>
#include <set>

using namespace murrex;
using namespace std::chrono_literals;

TEST(AppOptions, ParsesTheCommandLine)
{
    test::TempDir dir;
    // The ports file and the script are written first because parseOptions refuses paths it cannot
    // read. The data folder "d" is left uncreated, which shows that a folder that does not exist
    // yet is accepted.
    std::ofstream(dir / "p.json") << "{\"host\": \"127.0.0.1\", \"http\": 8080, \"im_tcp\": 9000}";
    std::ofstream(dir / "walk.txt") << "expect \"x\"\n";
    auto r = app::parseOptions({ "--data", (dir / "d").string(), "--headless", "--service", (dir / "p.json").string(), "--account",
        "13800000001", "--script", (dir / "walk.txt").string() });
    // An assertion rather than an expectation, because the lines below dereference options.
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->dataRoot, dir / "d");
    EXPECT_TRUE(r.options->headless);
    EXPECT_EQ(r.options->serviceFile, dir / "p.json");
    EXPECT_EQ(r.options->account, "13800000001");
    EXPECT_EQ(r.options->script, dir / "walk.txt");
}

// Every bad command line is refused with a message that names what is wrong.
TEST(AppOptions, BadCommandLinesAreRefusedByName)
{
    test::TempDir dir;
    // Each ports file is wrong in one way only: a number above 65535, a port given as text, no
    // "http" entry, and a "push_outbox" that is a number where a folder is wanted.
    std::ofstream(dir / "wide.json") << "{\"host\": \"127.0.0.1\", \"http\": 999999}";
    std::ofstream(dir / "text.json") << "{\"http\": \"80\"}";
    std::ofstream(dir / "nohttp.json") << "{\"im_tcp\": 80}";
    std::ofstream(dir / "pushes.json") << "{\"http\": 80, \"push_outbox\": 7}";
    std::ofstream(dir / "afile") << "x";
    const std::string hundred(100, '1');
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The message is matched as a part of the error, so paths in the text do not matter. After
    // --data, the word --headless is not taken as the folder's name, while -5 after --account is
    // taken as the value and then refused as a number. An empty account gets a message of its own,
    // apart from the one for a malformed number.
    const Case cases[] = {
        { { "--data" }, "--data needs a folder" },
        { { "--data", "--headless" }, "--data needs a folder" },
        { { "--data", (dir / "afile").string() }, "is not a folder" },
        { { "--bogus" }, "unknown option: --bogus" },
        { { "--script", dir.path().string() }, "is not a readable file" },
        { { "--script", (dir / "missing").string() }, "is not a readable file" },
        { { "--account", "" }, "--account needs a number" },
        { { "--account", "abc12345" }, "is not a phone number" },
        { { "--account", "-5" }, "is not a phone number" },
        { { "--account", "+8613800000001" }, "is not a phone number" },
        { { "--account", hundred }, "is not a phone number" },
        { { "--service", (dir / "wide.json").string() }, "\"http\" is 999999, not a port" },
        { { "--service", (dir / "text.json").string() }, "not a port" },
        { { "--service", (dir / "nohttp.json").string() }, "not a service ports file" },
        { { "--service", (dir / "pushes.json").string() }, "\"push_outbox\" is not a folder" },
        { { "--service", (dir / "missing.json").string() }, "cannot read the ports file" },
    };
    for (const auto& c : cases) {
        auto r = app::parseOptions(c.args);
        // Some cases have a single argument, so the second is printed only when there is one.
        EXPECT_FALSE(r.options) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

namespace {

// The exit code is -1 when the shell that ran the program did not end by a normal exit.
struct Run {
    int exitCode;
    std::string output;
};

// Runs a program with the arguments; its standard output and error.
Run runProgram(const char* program, const std::string& args, const std::filesystem::path& outputFile)
{
    // The shell splits this line into words and nothing in it is quoted, so arguments and paths
    // must not contain spaces or shell characters. Standard error is joined after standard output
    // has been sent to the file, so both land there; the other order would leave errors on the
    // caller's output. Input comes from /dev/null, so a program that reads it meets the end at
    // once instead of waiting.
    std::string command = std::string(program) + " " + args + " >" + outputFile.string() + " 2>&1 </dev/null";
    int status = std::system(command.c_str());
    std::ifstream in(outputFile);
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // std::system returns a wait status, not the exit code itself, so a program that exits with 2
    // is seen as 2 only after WEXITSTATUS has unpacked it.
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

// The murrex command, which answers some questions itself and runs the
// application for the rest.
Run runMurrex(const std::string& args, const std::filesystem::path& outputFile)
{
    return runProgram(MURREX_BINARY, args, outputFile);
}

}

// The command answers --help, --version and a word it does not know without
// the application, byte for byte as the application does, and hands
// everything else to it (a check of what a word names, a second start on a
// folder in use).
TEST(AppProgram, TheCommandAnswersAsTheApplicationDoes)
{
    test::TempDir dir;
    const std::string d = "--data " + (dir / "data").string() + " ";
    // The cases mix questions, unknown words, missing values and bad values, also two at once, as
    // in "--version --bogus", where the command and the application must agree on which one wins.
    const std::string cases[] = {
        "--version",
        "--help",
        "-h",
        d + "--headless --version",
        "--version --help",
        "--bogus",
        "--version --bogus",
        "--data",
        "--headless --account",
        d + "--account abc",
        d + "--script " + (dir / "missing").string(),
    };
    for (const auto& args : cases) {
        const auto command = runMurrex(args, dir / "command.txt");
        const auto application = runProgram(MURREX_APP_BINARY, args, dir / "application.txt");
        EXPECT_EQ(command.exitCode, application.exitCode) << args;
        EXPECT_EQ(command.output, application.output) << args;
        // Two silent programs would pass the comparison above, so the output must also hold
        // something.
        EXPECT_FALSE(command.output.empty()) << args;
    }
    // Several cases name this folder with --data, and neither program may create it while
    // answering a question or refusing a value.
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

// The program itself: a bad command line exits 2 and stores nothing; a
// second program on a data folder in use exits 1 and touches nothing.
TEST(AppProgram, BadStartsEndWithAClearMessageAndStoreNothing)
{
    test::TempDir dir;
    auto data = dir / "data";
    std::ofstream(dir / "wide.json") << "{\"host\": \"127.0.0.1\", \"http\": 999999}";
    // A folder given as the script: it exists, yet it cannot be read as a file.
    std::filesystem::create_directories(dir / "scripts");
    struct Case {
        std::string args;
        int exitCode;
        const char* message;
    };
    const std::string d = "--data " + data.string() + " --headless ";
    const Case cases[] = {
        { d + "--script " + (dir / "scripts").string(), 2, "is not a readable file" },
        { "--headless --data --headless", 2, "--data needs a folder" },
        { d + "--account abc", 2, "is not a phone number" },
        { d + "--account -5", 2, "is not a phone number" },
        { d + "--account " + std::string(100, '9'), 2, "is not a phone number" },
        { d + "--service " + (dir / "wide.json").string(), 2, "not a port" },
    };
    // The programs started below inherit this variable, so a missing password cannot be the reason
    // they stop.
    setenv("MURREX_PASSWORD", "123456", 1);
    for (const auto& c : cases) {
        auto run = runMurrex(c.args, dir / "out.txt");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
        // Checked after each run, so the failure names the command line that created the folder.
        EXPECT_FALSE(std::filesystem::exists(data)) << c.args;
        // Looks in the working directory, where a folder of this name would appear if --data had
        // taken the next option as its value.
        EXPECT_FALSE(std::filesystem::exists("--headless")) << c.args;
    }
    unsetenv("MURREX_PASSWORD");

    // A data folder held by a running murrex.
    std::filesystem::create_directories(data);
    // The lock is held by the test process itself and stays held while the second program runs, so
    // no other murrex has to be started and timed.
    app::DataFolderLock running;
    std::string error;
    ASSERT_TRUE(running.acquire(data, error)) << error;
    // This command line is otherwise valid, so the exit code of 1, not 2, comes from the folder
    // being in use.
    auto second = runMurrex(d, dir / "out.txt");
    EXPECT_EQ(second.exitCode, 1) << second.output;
    EXPECT_NE(second.output.find("another murrex is running on the data folder"), std::string::npos) << second.output;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(data))
        files.push_back(entry.path().filename().string());
    // The lock file is there from acquire above; anything more would have been written by the
    // refused program.
    EXPECT_EQ(files, std::vector<std::string> { app::kDataFolderLockName });

    // A second lock object in the same process is refused too. A lock that only told processes
    // apart would let this one through.
    app::DataFolderLock again;
    EXPECT_FALSE(again.acquire(data, error));
}

// The wiring check of the real start-up lists every hook of the app, one
// line each with how it is filled, the hooks other subsystems fill among
// them, and finds none unset.
TEST(AppProgram, TheWiringCheckListsEveryHookAndFindsNoneUnset)
{
    test::TempDir dir;
    auto run = runMurrex("--check-wiring --data " + (dir / "data").string(), dir / "out.txt");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line, summary;
    size_t listed = 0;
    // Counts the lines that begin with one of the three hook kinds and keeps the summary line;
    // lines of other kinds are passed over.
    while (std::getline(lines, line)) {
        if (line.starts_with("wiring: "))
            summary = line;
        else if (line.starts_with("hook ") || line.starts_with("callback ") || line.starts_with("optional method "))
            ++listed;
    }
    EXPECT_EQ(run.output.find("NOT WIRED"), std::string::npos) << run.output;
    // The expected count comes from the lines just read, so adding a hook needs no change here:
    // 620 listed lines call for "wiring: 620 hooks listed" and zeros in the rest.
    EXPECT_EQ(summary, "wiring: " + std::to_string(listed) + " hooks listed, 0 not wired, 0 waiting for subsystems to come, 0 stale waiting entries, 0 timer members that outlive their owners");
    // A sample of hooks, matched with the state printed after the name where one is given. A hook
    // left empty on purpose is listed as such and does not count as unset.
    for (const char* hook : { "hook \"SoundPlayHooks.tipMusicPlaying\" set", "hook \"SoundPlayHooks.ringerMuted\" set",
             "hook \"ChatMediaHooks.playAudioFinishSound\" set", "callback \"PurchaseMoreMainViewController::Actions.makeFeedback of Classes/commerce/CommerceScreens.cpp actions in makeRechargeListOverCall\"",
             "callback \"FriendsView.showMessage of Classes/cluster/ClusterInviteView.cpp _friendsView\"",
             "callback \"ShakeTipView.sureBlock\" left empty on purpose", "optional method \"CallScreenGame::onCallConnect in AdventureCallStage\" overridden" })
        EXPECT_NE(run.output.find(hook), std::string::npos) << hook;
    // The summary and the count would still agree if both shrank together, so a lower bound guards
    // the length of the list.
    EXPECT_GT(listed, 500u) << "every hook, not only the unset ones";
}

// One version: what --version prints is what the client sends.
TEST(AppProgram, VersionIsTheOneOnTheWire)
{
    test::TempDir dir;
    auto run = runMurrex("--version", dir / "out.txt");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "murrex " + currentDeviceFacts().shortVersion + "\n");
    EXPECT_EQ(app::versionText(), run.output);
    // The space after the version is part of the match: without it, 2.1 would also be found inside
    // 2.10.
    EXPECT_NE(userAgentString().find("Version/V" + currentDeviceFacts().shortVersion + " "), std::string::npos);
}

TEST(AppOptions, BadPortsFileIsRefused)
{
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(app::applyServicePortsFile(dir / "missing", error));
    // The JSON breaks off before its closing brace, so it fails in parsing, not in the check of
    // its values.
    std::ofstream(dir / "bad") << "{\"host\": 1";
    EXPECT_FALSE(app::applyServicePortsFile(dir / "bad", error));
    EXPECT_NE(error.find("not a service ports file"), std::string::npos);
}

TEST(HeadlessSession, SignsInAgainstTheLocalService)
{
    test::TempDir dir;
    platform::RunLoop::main();
    ASSERT_TRUE(platform::setDataRoot(dir / "client"));
    resetServiceConfig();
    murrex::testing::ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.seedDemo = true;
    murrex::testing::Service service;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    ASSERT_TRUE(service.writePortFile(dir / "ports.json"));

    bool signedIn = false;
    // Declared after signedIn and so destroyed before it, since the observer writes to that flag
    // by reference. It is in place before the session starts, so the sign-in cannot be missed.
    platform::ObserverScope scope;
    scope.observe("LoginSuccess", [&](const platform::Notification&) { signedIn = true; });
    setenv("MURREX_PASSWORD", "123456", 1);
    {
        auto session = std::make_unique<app::HeadlessSession>(app::HeadlessOptions { dir / "ports.json", "13800000001" });
        ASSERT_TRUE(session->start());
        // Runs the main loop until the flag is set; the result is false if 15 seconds pass first.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return signedIn; }, 15s));
        // The run ends as the program's does.
        EXPECT_TRUE(app::endRun(std::move(session)));
        murrex::test::endScreens();
        platform::LocalNotificationCenter::shared().cancelAll();
    }
    unsetenv("MURREX_PASSWORD");
    // The sign-in is remembered for the next start.
    GlobalSettingsRecord stored;
    // Read from the file under the data root into a fresh record, not from the settings in memory,
    // so it shows what a later start would find. This comes after the session's end.
    loadGlobalSettingsFrom(stored, dir / "client" / "username");
    EXPECT_EQ(fixedText(stored.account), "13800000001");
    EXPECT_EQ(stored.loggedIn, 1);
    service.stop();
    resetServiceConfig();
}

// A gift announced during a call before the catalogue knows its id waits
// for a newer catalogue only while its call is on and the account is the
// same: a gift that came with no call, whose call ended or whose account
// signed out is never announced, in a later call or at all.
TEST(ShellServices, CallGiftsWaitingForTheCatalogueBelongToTheirCallAndAccount)
{
    platform::RunLoop::main();
    // Stands for the catalogue: an id counts as known once it is in this set. The lookup below
    // holds the set by reference, so it must be taken out again before the test returns.
    std::set<int64_t> known;
    ChatBodyFormats::setGiftCatalogue([&](int64_t id) -> std::optional<Gift> {
        if (!known.contains(id))
            return std::nullopt;
        Gift gift;
        gift._giftID = id;
        return gift;
    });
    ImServices im;
    app::installShellImServices(im);
    ASSERT_TRUE(im.generateGift);
    std::vector<int64_t> announced;
    platform::ObserverScope observer;
    observer.observe(ImNotificationNames::ReceiveGift, [&](const platform::Notification& n) {
        if (auto* gift = n.objectAs<Gift>())
            announced.push_back(gift->_giftID);
    });
    // Builds the message for a gift, for example "Media:4:12:x" for id 12. The id is not known at
    // this point, so no gift comes back.
    auto announce = [&](int64_t id) { EXPECT_FALSE(im.generateGift("Media:4:" + std::to_string(id) + ":x").has_value()); };
    // The id goes in before the notification is posted, so a lookup made on the notification
    // already finds it. Draining the loop lets queued announcements arrive before the test looks
    // at the list.
    auto catalogueKnows = [&](int64_t id) {
        known.insert(id);
        platform::NotificationCenter::defaultCenter().post(kGiftCatalogueRefreshedNotification);
        platform::RunLoop::main().drain();
    };
    auto endCall = [] {
        if (auto* screen = calls::AutoCallViewController::sharedInstance())
            screen->DimissCallingUI();
        platform::RunLoop::main().drain();
    };
    // A call screen left over from an earlier test would make the first gift belong to a call.
    ASSERT_EQ(calls::AutoCallViewController::sharedInstance(), nullptr);

    announce(11); // no call on
    // The call begins only after gift 11 has come, so the gift must not be counted as belonging to
    // it.
    calls::AutoCallViewController::gameScreen();
    catalogueKnows(11);
    EXPECT_TRUE(announced.empty()) << "a gift of no call";

    // Gift 12 comes during the call begun above, which then ends; a new call is on when the
    // catalogue learns the id.
    announce(12);
    endCall();
    calls::AutoCallViewController::gameScreen();
    catalogueKnows(12);
    EXPECT_TRUE(announced.empty()) << "a gift of an ended call, in the next one";

    announce(13);
    // The call stays on here, so only this function can be what drops gift 13.
    app::forgetPendingCallGifts(); // the account signs out
    catalogueKnows(13);
    EXPECT_TRUE(announced.empty()) << "a gift of the account that left";

    announce(14);
    catalogueKnows(14);
    // The one case that must announce: it shows that the silence before was not a broken path. The
    // list holds exactly 14, so the gifts dropped earlier have not turned up late either.
    EXPECT_EQ(announced, std::vector<int64_t> { 14 }) << "a gift of the call still on";
    endCall();
    // The lookup refers to the local set, which ends with this test, so an empty one replaces it.
    ChatBodyFormats::setGiftCatalogue({});
}

// What the user reads when a store was found damaged and started afresh
// with what could still be read: which history, what was kept, whether all
// of it, and that the damaged file is kept.
TEST(StoreSalvageNotice, SaysWhatWasKeptOfWhichStore)
{
    using murrex::storefiles::StoreSalvage;
    struct Case {
        const char* file;
        std::vector<std::pair<std::string, int64_t>> copied;
        bool rowsLost;
        const char* text;
    };
    // The file name picks the wording: TALKMSG rows are messages in murrex.sqlite3 and group
    // messages in cluster.sqlite3. In the first case 26 messages and 2 friends are named, messages
    // first although ROSTERS is listed first, and the call records are left out because their
    // count is 0. Rows only from a table without wording of its own, as in the third case, give a
    // general sentence, and no tables at all give the one for an unreadable file.
    const Case cases[] = {
        { "murrex.sqlite3", { { "ROSTERS", 2 }, { "CALLREC", 0 }, { "TALKMSG", 26 } }, true,
            "手机上的聊天记录文件已损坏，已找回26条消息和2位好友，其余无法读取。损坏的文件已另存在手机上，没有删除。" },
        { "murrex.sqlite3", { { "ROSTERS", 3 }, { "CALLREC", 5 }, { "TALKMSG", 40 } }, false,
            "手机上的聊天记录文件已损坏，记录已全部找回：40条消息、3位好友和5条通话记录。损坏的文件已另存在手机上，没有删除。" },
        { "murrex.sqlite3", { { "QUICKREPLYMESSAGE_TABLE", 4 } }, true,
            "手机上的聊天记录文件已损坏，已找回能读取的记录，其余无法读取。损坏的文件已另存在手机上，没有删除。" },
        { "murrex.sqlite3", {}, true, "手机上的聊天记录文件已损坏，无法读取，已重新建立。损坏的文件已另存在手机上，没有删除。" },
        { "cluster.sqlite3", { { "CLUSTERLIST", 1 }, { "TALKMSG", 12 } }, true,
            "手机上的群聊记录文件已损坏，已找回12条群消息和1个群，其余无法读取。损坏的文件已另存在手机上，没有删除。" },
    };
    for (const Case& c : cases) {
        StoreSalvage salvage;
        salvage.file = std::filesystem::path("/data/13800000001") / c.file;
        salvage.copied = c.copied;
        salvage.rowsLost = c.rowsLost;
        // The whole text is compared, so a change of wording or punctuation in the notice must be
        // made in the cases as well.
        EXPECT_EQ(murrex::storeSalvageNotice(salvage), c.text);
    }
}
