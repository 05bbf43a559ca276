#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace murrex::platform;

namespace {

class UserHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setDataRoot(m_dir.path()));
        ASSERT_TRUE(switchUserFolder("13800000001"));
    }
    void TearDown() override
    {
        clearUserFolderUsers();
        (void)switchUserFolder("");
    }
    murrex::test::TempDir m_dir;
};

TEST_F(UserHandleTest, WritesGoIntoItsOwnUsersFolderWhileThatUserIsInUse)
{
    UserHandle first = UserHandle::current();
    EXPECT_EQ(first.name(), "13800000001");
    EXPECT_EQ(first.folder(), m_dir.path() / "13800000001");
    EXPECT_TRUE(first.writeFile("kept", "a"));
    EXPECT_TRUE(first.writeFile(first.folder() / "deep" / "kept", "b"));
    EXPECT_TRUE(first.writePropertyList("list", PlistValue(std::string("c"))));
    EXPECT_TRUE(first.setDefault("key", PlistValue(std::string("d"))));
    EXPECT_EQ(readFile(m_dir.path() / "13800000001" / "kept"), "a");
    EXPECT_EQ(readFile(m_dir.path() / "13800000001" / "deep" / "kept"), "b");
    EXPECT_TRUE(readPropertyListFile(m_dir.path() / "13800000001" / "list"));
    EXPECT_EQ(UserDefaults::account().string("key"), "d");

    // Nothing leaves the folder, whatever the path says.
    for (const char* outside : { "../kept", "/etc/kept", "a/../../kept" })
        EXPECT_FALSE(first.writeFile(outside, "x")) << outside;
    EXPECT_FALSE(fileExists(m_dir.path() / "kept"));
}

TEST_F(UserHandleTest, AWriteOfAUserNoLongerInUseIsDroppedAndCounted)
{
    UserHandle first = UserHandle::current();
    ASSERT_TRUE(switchUserFolder("13800000002"));
    EXPECT_FALSE(first.inUse());
    const uint64_t dropped = UserHandle::droppedWrites();
    bool ran = false;
    EXPECT_FALSE(first.write("a test's write", [&] { return ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(first.writeFile("late", "a"));
    EXPECT_FALSE(first.setDefault("late", PlistValue(std::string("a"))));
    EXPECT_EQ(UserHandle::droppedWrites(), dropped + 3);
    EXPECT_FALSE(fileExists(m_dir.path() / "13800000001" / "late"));
    EXPECT_FALSE(fileExists(m_dir.path() / "13800000002" / "late"));
    EXPECT_FALSE(UserDefaults::account().contains("late"));
    EXPECT_FALSE(UserDefaults::ofUserFolder(m_dir.path() / "13800000001").contains("late"));

    // Coming back makes a new handle; the old one stays dropped, as the
    // work it belonged to was started before the sign-out.
    ASSERT_TRUE(switchUserFolder("13800000001"));
    EXPECT_FALSE(first.inUse());
    EXPECT_TRUE(UserHandle::current().inUse());
}

// What the stores write as they close still reaches the leaving user; what
// a worker holding the leaving user's handle writes afterwards does not.
TEST_F(UserHandleTest, ClosingWritesReachTheLeavingUserAndLateOnesNothing)
{
    UserHandle worker = UserHandle::current();
    bool closedWrote = false;
    onUserFolderChange({ "test", [&] { closedWrote = UserHandle::current().writeFile("closing", "z"); }, {} });
    ASSERT_TRUE(switchUserFolder("13800000002"));
    EXPECT_TRUE(closedWrote);
    EXPECT_TRUE(fileExists(m_dir.path() / "13800000001" / "closing"));
    EXPECT_FALSE(worker.writeFile("after", "z"));
}

// A worker that takes the handle while a change is under way (the leaving
// user's stores closing or closed, the next one's not yet open) gets the
// leaving user's, and it is never in use: its writes are dropped, then and
// afterwards. Work carried for a user gets that user's handle on its thread,
// whoever signs in meanwhile.
TEST_F(UserHandleTest, AHandleTakenElsewhereDuringAChangeIsNeverInUse)
{
    std::optional<UserHandle> midChange;
    bool inUseThen = true;
    bool wroteThen = true;
    onUserFolderChange({ "test", [&] {
        std::thread worker([&] {
            midChange = UserHandle::current();
            inUseThen = midChange->inUse();
            wroteThen = midChange->writeFile("mid-change", "m");
        });
        worker.join();
    }, {} });
    ASSERT_TRUE(switchUserFolder("13800000002"));
    ASSERT_TRUE(midChange);
    EXPECT_EQ(midChange->name(), "13800000001");
    EXPECT_FALSE(inUseThen);
    EXPECT_FALSE(wroteThen);
    EXPECT_FALSE(midChange->inUse());
    EXPECT_FALSE(midChange->writeFile("mid-change", "m"));
    EXPECT_FALSE(fileExists(m_dir.path() / "13800000001" / "mid-change"));
    EXPECT_FALSE(fileExists(m_dir.path() / "13800000002" / "mid-change"));
    clearUserFolderUsers();

    UserHandle second = UserHandle::current();
    std::optional<UserHandle> startedLater;
    std::atomic<bool> switched { false };
    std::thread carried([&] {
        CarriedUserHandle scope(second);
        while (!switched)
            std::this_thread::yield();
        startedLater = UserHandle::current();
    });
    ASSERT_TRUE(switchUserFolder("13800000003"));
    switched = true;
    carried.join();
    ASSERT_TRUE(startedLater);
    EXPECT_EQ(startedLater->name(), "13800000002");
    EXPECT_FALSE(startedLater->writeFile("late", "l"));
    EXPECT_FALSE(fileExists(m_dir.path() / "13800000003" / "late"));
    EXPECT_EQ(UserHandle::current().name(), "13800000003");
}

// The answer to a change a signed-out user asked of the service is kept in
// that user's own folder (writeOwn), never in the one in use; a folder that
// has gone is not made again.
TEST_F(UserHandleTest, AnAnswerOfAUserNoLongerInUseIsKeptInItsOwnFolder)
{
    UserHandle first = UserHandle::current();
    ASSERT_TRUE(switchUserFolder("13800000002"));
    const uint64_t dropped = UserHandle::droppedWrites();
    EXPECT_TRUE(first.writeOwn("an answer", [&] {
        writeFileLater(first.folder() / "answer", "a");
        return true;
    }));
    EXPECT_EQ(UserHandle::droppedWrites(), dropped);
    EXPECT_EQ(readFile(m_dir.path() / "13800000001" / "answer"), "a");
    EXPECT_FALSE(fileExists(m_dir.path() / "13800000002" / "answer"));

    ASSERT_TRUE(switchUserFolder("13800000003"));
    UserHandle third = UserHandle::current();
    ASSERT_TRUE(switchUserFolder("13800000002"));
    ASSERT_TRUE(flushFileWriter());
    std::filesystem::remove_all(m_dir.path() / "13800000003");
    bool ran = false;
    EXPECT_FALSE(third.writeOwn("an answer", [&] { return ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(UserHandle::droppedWrites(), dropped + 1);
    // The data root's own handle belongs to nobody signed out.
    ASSERT_TRUE(switchUserFolder(""));
    UserHandle root = UserHandle::current();
    ASSERT_TRUE(switchUserFolder("13800000002"));
    EXPECT_FALSE(root.writeOwn("an answer", [&] { return ran = true; }));
    EXPECT_FALSE(ran);
}

TEST_F(UserHandleTest, NoChangeOfUserComesInsideAWrite)
{
    UserHandle first = UserHandle::current();
    bool switched = true;
    // Re-entrant on one thread, and a change asked for inside is refused.
    EXPECT_TRUE(first.write("outer", [&] {
        EXPECT_TRUE(first.write("inner", [] { return true; }));
        switched = switchUserFolder("13800000002");
        return true;
    }));
    EXPECT_FALSE(switched);
    EXPECT_EQ(userFolder(), "13800000001");

    // A worker's write that began before the change ends in its own
    // folder; the change waits for it.
    std::atomic<bool> inside { false }, release { false };
    std::thread worker([&] {
        first.write("a worker's write", [&] {
            inside = true;
            while (!release)
                std::this_thread::yield();
            return writeFileAtomically(first.folder() / "worker", "w");
        });
    });
    while (!inside)
        std::this_thread::yield();
    std::thread change([] { (void)switchUserFolder("13800000002"); });
    release = true;
    worker.join();
    change.join();
    EXPECT_EQ(userFolder(), "13800000002");
    EXPECT_TRUE(fileExists(m_dir.path() / "13800000001" / "worker"));
    EXPECT_FALSE(fileExists(m_dir.path() / "13800000002" / "worker"));
}

}
