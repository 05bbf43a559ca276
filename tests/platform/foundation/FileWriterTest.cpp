#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"

#include "tests/support/GatedDisk.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

using namespace murrex::platform;
using murrex::test::GatedDisk;

namespace {

// The file on disk itself, not what the writer is about to put there.
std::optional<std::string> onDisk(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class FileWriterTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(flushFileWriter()); }

    murrex::test::TempDir m_dir;
};

}

// Files are written in the order they were first handed over; copies that
// come while one waits make one write, the newest; until then a read gets
// what the file is about to hold, and the caller never waits for the disk.
TEST_F(FileWriterTest, WritesInOrderTheNewestCopyAndReadsItBackMeanwhile)
{
    const auto a = m_dir.path() / "a", b = m_dir.path() / "b", c = m_dir.path() / "c";
    ASSERT_TRUE(writeFileAtomically(c, "old"));
    {
        GatedDisk disk;
        writeFileLater(a, "a1");
        ASSERT_TRUE(disk.waitForHanded(1)) << "the write of a is under way";
        writeFileLater(b, "b1");
        writeFileLater(a, "a2");
        writeFileLater(a, "a3");
        writeFileLater(c, "c1");
        removeFileLater(c);

        // Read back while the disk holds every write.
        EXPECT_EQ(onDisk(a), std::nullopt);
        EXPECT_EQ(readFile(a), "a3");
        EXPECT_TRUE(fileExists(a));
        EXPECT_EQ(readFile(b), "b1");
        EXPECT_EQ(onDisk(c), "old");
        EXPECT_EQ(readFile(c), std::nullopt) << "a removal on its way reads as no file";
        EXPECT_FALSE(fileExists(c));
        EXPECT_EQ(pendingFile(m_dir.path() / "x" / ".." / "a"), std::optional<std::string>("a3")) << "one file however its path is spelled";

        disk.open();
        ASSERT_TRUE(flushFileWriter());
        // a was handed over again while its first write was under way: it
        // comes again after b; the removal of c is no write.
        EXPECT_EQ(disk.handed(), (std::vector<std::string> { "a=a1", "b=b1", "a=a3" }));
        EXPECT_FALSE(disk.timedOut()) << "a change waited for the disk";
    }
    EXPECT_EQ(onDisk(a), "a3");
    EXPECT_EQ(onDisk(b), "b1");
    EXPECT_FALSE(std::filesystem::exists(c));
    EXPECT_FALSE(anyFilePending());
}

// The writer's own disk is the crash-safe write: a temporary file in the same
// folder, synced, renamed over the file, owner-only; none is left behind.
// A failed write keeps its copy for reads and the next flush; one whose
// folder is gone is dropped.
TEST_F(FileWriterTest, WritesAtomicallyAndKeepsAFailedCopy)
{
    const auto file = m_dir.path() / "kept.plist";
    writeFileLater(file, "one", 0640);
    ASSERT_TRUE(flushFileWriter());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        EXPECT_EQ(entry.path().filename(), "kept.plist") << "left behind: " << entry.path();

    // The syncs are the writer's, on its own thread.
    checkSyncsOnThisThread(true);
    writeFileLater(file, "two");
    ASSERT_TRUE(flushFileWriter());
    EXPECT_FALSE(takeNotedSync());
    checkSyncsOnThisThread(false);

    // The write handed over fails, and so does the flush's second try.
    std::atomic<int> failures = 2;
    setFileWriterSink([&](const std::filesystem::path& to, std::string_view bytes, mode_t mode) {
        return failures-- <= 0 && writeFileAtomically(to, bytes, mode);
    });
    ::testing::internal::CaptureStderr();
    writeFileLater(file, "three");
    EXPECT_FALSE(flushFileWriter());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot write kept.plist"), std::string::npos);
    EXPECT_EQ(onDisk(file), "two");
    EXPECT_EQ(readFile(file), "three") << "the copy is kept for reads";
    EXPECT_TRUE(flushFileWriter()) << "and written by the next flush";
    EXPECT_EQ(onDisk(file), "three");
    setFileWriterSink({});

    ::testing::internal::CaptureStderr();
    writeFileLater(m_dir.path() / "gone" / "file", "x");
    writeFileLater(m_dir.path() / "made" / "file", "y", 0600, MakeFolder::Yes);
    EXPECT_TRUE(flushFileWriter());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("its folder is gone"), std::string::npos);
    EXPECT_FALSE(pendingFile(m_dir.path() / "gone" / "file"));
    EXPECT_EQ(onDisk(m_dir.path() / "made" / "file"), "y");
}

// The check of syncs on the main thread notes a crash-safe write made on
// the thread that turned it on, naming its caller, and nothing on others.
TEST_F(FileWriterTest, TheSyncCheckNamesTheCallerOfASyncOnTheCheckedThread)
{
    checkSyncsOnThisThread(true);
    std::thread([&] { ASSERT_TRUE(writeFileAtomically(m_dir.path() / "other", "x")); }).join();
    EXPECT_TRUE(writeCacheFileAtomically(m_dir.path() / "cache", "x")) << "no sync, nothing noted";
    EXPECT_FALSE(takeNotedSync());

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(writeFileAtomically(m_dir.path() / "synced", "x"));
    ASSERT_TRUE(writeFileAtomically(m_dir.path() / "synced", "y"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    auto noted = takeNotedSync();
    checkSyncsOnThisThread(false);
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted->count, 2);
    EXPECT_NE(noted->where.find((m_dir.path() / "synced").string()), std::string::npos) << noted->where;
    EXPECT_NE(noted->where.find("TheSyncCheckNamesTheCallerOfASyncOnTheCheckedThread"), std::string::npos) << "the caller is named:\n" << noted->where;
    EXPECT_NE(log.find("a file was synced to the disk on the main thread"), std::string::npos) << log;
    EXPECT_FALSE(takeNotedSync()) << "taken once";

    ASSERT_TRUE(writeFileAtomically(m_dir.path() / "after", "x"));
    EXPECT_FALSE(takeNotedSync()) << "the check is off";
}

// A change of user puts on disk what the leaving user handed over before
// its folder is left: the next user's reopening finds it written.
TEST_F(FileWriterTest, AChangeOfUserWritesTheLeavingUsersFilesFirst)
{
    ASSERT_TRUE(setDataRoot(m_dir.path()));
    ASSERT_TRUE(setUserFolder("13800000001"));
    const auto file = documentsDir() / "Library" / "wallet.plist";
    std::optional<std::string> atReopen;
    {
        GatedDisk disk;
        const UserHandle first = UserHandle::current();
        ASSERT_TRUE(first.writeFile("Library/wallet.plist", "balance"));
        ASSERT_TRUE(first.setDefault("stamp", "Mon"));
        ASSERT_TRUE(disk.waitForHanded(1));
        EXPECT_EQ(readFile(file), "balance");
        EXPECT_EQ(first.defaults().string("stamp"), "Mon");
        // The disk lets the writes through once the leaving user's work has
        // closed; the new folder comes after.
        onUserFolderChange({ "gate", [&] { disk.open(); }, [&] { atReopen = onDisk(file); } });
        ASSERT_TRUE(switchUserFolder("13800000002"));
        clearUserFolderUsers();
        EXPECT_FALSE(anyFilePending());
    }
    EXPECT_EQ(atReopen, "balance");
    EXPECT_NE(onDisk(UserDefaults::accountFile(m_dir.path() / "13800000001")).value_or("").find("Mon"), std::string::npos);
    ASSERT_TRUE(switchUserFolder(""));
}

// What still waits when the process ends normally is written then.
TEST_F(FileWriterTest, TheProcessEndWritesWhatWaits)
{
    // The child runs this test again from its start, in a process of its
    // own, and takes the parent's folder from the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("MURREX_TEST_EXIT_FOLDER", m_dir.path().c_str(), 0);
    const std::filesystem::path folder = std::getenv("MURREX_TEST_EXIT_FOLDER");
    EXPECT_EXIT(
        {
            UserDefaults& device = *new UserDefaults(UserDefaults::standardFile(folder));
            for (int i = 0; i < 50; ++i)
                writeFileLater(folder / ("file" + std::to_string(i)), std::to_string(i));
            device.set("last", "written");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(onDisk(folder / ("file" + std::to_string(i))), std::to_string(i));
    EXPECT_EQ(UserDefaults(UserDefaults::standardFile(folder)).string("last"), "written");
    ::unsetenv("MURREX_TEST_EXIT_FOLDER");
}

// A write killed mid-way in an earlier run left its temporary beside the
// file: the start of the next run removes the writes' temporaries older
// than the run anywhere in the data folder, in the folders the writer
// writes in and those it never does (written directly, or not this run),
// before its first write, and nothing else (a name of another pattern, a
// folder, a link, a temporary of a write under way now, what a link to a
// folder leads to, what lies outside).
TEST_F(FileWriterTest, TheStartOfARunRemovesTemporariesLeftByAnEarlierRunAnywhereInTheDataFolder)
{
    namespace fs = std::filesystem;
    const auto root = m_dir.path() / "data";
    const auto prefs = root / "Library" / "Preferences";
    const auto other = root / "13800000001" / "Library" / "Caches" / "deep";
    const auto outside = m_dir.path() / "outside";
    fs::create_directories(prefs);
    fs::create_directories(other);
    fs::create_directories(outside);
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto make = [](const fs::path& file, fs::file_time_type changed) {
        std::ofstream(file) << "half a plist";
        fs::last_write_time(file, changed);
    };
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        { "account.plist.tmpAb12Cd", true, true },
        { "keychain.plist.tmp0zZ9yQ", true, true },
        { "account.plist.tmpXy34Ef", false, false }, // a write under way
        { "notes.tmp", true, false },
        { "notes.tmpab12", true, false },
        { "notes.tmpab12cd3", true, false },
        { "notes.tmpab-2cd", true, false },
        { "notes.TMPab12cd", true, false },
        { ".tmpab12cd", true, false },
        { "account.plist", true, false },
    };
    // The same in the folder the writer writes in and in one it never does.
    for (const auto& folder : { prefs, other })
        for (const auto& c : cases)
            make(folder / c.name, c.old ? anHourAgo : fs::file_time_type::clock::now() + std::chrono::minutes(1));
    fs::create_directory(prefs / "folder.tmpAAAAAA");
    fs::create_symlink(prefs / "account.plist", prefs / "link.plist.tmpBBBBBB");
    make(outside / "account.plist.tmpCc56Gh", anHourAgo);
    fs::create_directory_symlink(outside, root / "linked");

    // The writer's first write after the start has the start's sweep done.
    GatedDisk disk;
    sweepStaleTemporariesAtStart({ root, fs::path() });
    writeFileLater(prefs / "account.plist", "<plist/>");
    ASSERT_TRUE(disk.waitForHanded(1));
    for (const auto& folder : { prefs, other })
        EXPECT_FALSE(fs::exists(folder / "account.plist.tmpAb12Cd")) << folder << ": swept before the first write";
    disk.open();
    ASSERT_TRUE(flushFileWriter());

    for (const auto& folder : { prefs, other }) {
        for (const auto& c : cases) {
            if (std::string(c.name) == "account.plist")
                EXPECT_EQ(onDisk(folder / c.name), folder == prefs ? "<plist/>" : "half a plist");
            else
                EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << folder / c.name;
        }
    }
    EXPECT_TRUE(fs::is_directory(prefs / "folder.tmpAAAAAA"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(prefs / "link.plist.tmpBBBBBB")));
    EXPECT_TRUE(fs::exists(outside / "account.plist.tmpCc56Gh")) << "a folder outside the data folder, through a link";
}
