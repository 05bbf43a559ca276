/*
 * Checks file writes, whole-file reads and path rules. The writers are tested by killing a child
 * process at work, the reader by files of chosen sizes, confinedPath() by the text it returns, and
 * setDataRoot() by the permission bits found on disk afterwards.
 */
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace murrex::platform;

// Both the synced write and a cache's.
TEST(File, AtomicWriteSurvivesKilledWriter)
{
    for (auto write : { &writeFileAtomically, &writeCacheFileAtomically }) {
        murrex::test::TempDir dir;
        auto path = dir / "username";
        const std::string oldBytes(4096, 'o');
        ASSERT_TRUE(write(path, oldBytes, 0600));
        // Old and new differ in both length and letter, so a cut or mixed file equals neither.
        const std::string newBytes(8 << 20, 'n');
        for (int round = 0; round < 5; ++round) {
            pid_t pid = fork();
            if (pid == 0) {
                // The child must never fall through into the test's own code; only the kill ends
                // it.
                for (;;)
                    write(path, newBytes, 0600);
            }
            // The wait grows from 2 to 14 ms over the rounds, so the kill lands at different
            // points of a write.
            usleep(2000 + round * 3000);
            kill(pid, SIGKILL);
            // Once the child is reaped nothing writes any more, so the read below sees what the
            // kill left.
            waitpid(pid, nullptr, 0);
            auto got = readFile(path);
            ASSERT_TRUE(got);
            EXPECT_TRUE(*got == oldBytes || *got == newBytes) << "torn file of " << got->size() << " bytes";
        }
    }
}

// Whole files of any size, files that tell no size, and nothing for what
// is not a readable file.
TEST(File, ReadFileReadsTheWholeFileOrNothing)
{
    murrex::test::TempDir dir;
    // An empty file must read as an empty string, not as nothing; 4097 is one byte past 4096.
    for (size_t size : { size_t(0), size_t(1), size_t(4096), size_t(4097), size_t(3) << 20 }) {
        std::string bytes(size, '\0');
        // The pattern repeats every 23 bytes, which does not divide 4096, so a lost or doubled
        // block shows.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 23);
        ASSERT_TRUE(writeFileAtomically(dir / "file", bytes));
        auto got = readFile(dir / "file");
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == bytes) << size << " bytes read as " << got->size();
    }
    // /proc tells a size of 0 and holds more.
    auto status = readFile("/proc/self/status");
    ASSERT_TRUE(status);
    // The leading line break keeps "PPid:" from matching.
    EXPECT_NE(status->find("\nPid:"), std::string::npos);
    EXPECT_FALSE(readFile(dir / "missing"));
    EXPECT_FALSE(readFile(dir.path()));
}

TEST(Paths, ConfinedPathNeverLeavesItsFolder)
{
    std::filesystem::path dir = "/data/cache";
    struct Case { const char* name; const char* expect; };
    const Case cases[] = {
        { "a.png", "/data/cache/a.png" },
        { "../../etc/passwd", "/data/cache/.._.._etc_passwd" },
        { "/abs/path", "/data/cache/_abs_path" },
        { "x\\y", "/data/cache/x_y" },
    };
    for (const auto& c : cases) {
        auto p = confinedPath(dir, c.name);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->string(), c.expect);
    }
    // These hold no separator to replace, and as they stand would name the folder itself or its
    // parent, so they are refused.
    EXPECT_FALSE(confinedPath(dir, ""));
    EXPECT_FALSE(confinedPath(dir, ".."));
    EXPECT_FALSE(confinedPath(dir, "."));
}

TEST(Paths, DataRootIsTheOwnersOnlyNewOrLeftOpen)
{
    murrex::test::TempDir dir;
    using std::filesystem::perms;
    struct Case {
        std::filesystem::path root;
        bool existsBefore;
        perms expected;
    };
    std::filesystem::create_directories(dir / "mine");
    std::filesystem::permissions(dir / "mine", perms::owner_all | perms::group_read | perms::group_exec);
    std::filesystem::create_directories(dir / "open");
    std::filesystem::permissions(dir / "open", perms::all);
    const Case cases[] = {
        { dir / "fresh", false, perms::owner_all },
        { dir / "nested" / "deeper", false, perms::owner_all },
        { dir / "mine", true, perms::owner_all },
        { dir / "open", true, perms::owner_all },
    };
    for (const auto& c : cases) {
        // Makes sure each case starts as it claims, new or already there.
        ASSERT_EQ(std::filesystem::exists(c.root), c.existsBefore) << c.root;
        ASSERT_TRUE(setDataRoot(c.root)) << c.root;
        // The mask leaves only the read, write and execute bits to compare.
        EXPECT_EQ(std::filesystem::status(c.root).permissions() & perms::all, c.expected) << c.root;
    }
}
