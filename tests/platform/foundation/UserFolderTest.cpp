/*
 * Checks how the user folder in use decides where documents and caches lie, which names are
 * refused, and in what order a change of user runs the registered callbacks. setUserFolder only
 * changes the folder, while switchUserFolder also runs close callbacks before the change and
 * reopen callbacks after it. The root, the folder and the registrations are process-wide, so the
 * fixture sets a root of its own before each test and resets the other two afterwards.
 */
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace murrex::platform;

namespace {

class UserFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(setDataRoot(m_dir.path())); }
    void TearDown() override
    {
        // The callbacks capture locals of the test body by reference, and those are gone by now,
        // so they must be dropped before anything could call them.
        clearUserFolderUsers();
        (void)setUserFolder("");
    }
    murrex::test::TempDir m_dir;
};

TEST_F(UserFolderTest, DocumentsFollowTheUserAndTheRootStays)
{
    EXPECT_EQ(documentsDir(), m_dir.path());
    ASSERT_TRUE(setUserFolder("13800000001"));
    EXPECT_EQ(documentsDir(), m_dir.path() / "13800000001");
    EXPECT_EQ(dataRootDir(), m_dir.path());
    EXPECT_EQ(cachesDir(), m_dir.path() / "13800000001" / "Library" / "Caches");
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.path() / "13800000001"));
    // Read, write and search for the owner only, 0700 in octal.
    EXPECT_EQ(std::filesystem::status(m_dir.path() / "13800000001").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    ASSERT_TRUE(setUserFolder(""));
    EXPECT_EQ(documentsDir(), m_dir.path());
}

TEST_F(UserFolderTest, NamesThatCouldLeaveTheRootAreRefused)
{
    ASSERT_TRUE(setUserFolder("13800000001"));
    for (const char* name : { "..", ".", "a/b", "../x", "a\\b", "x\ny" }) {
        EXPECT_FALSE(setUserFolder(name)) << name;
        EXPECT_FALSE(switchUserFolder(name)) << name;
        // A refusal leaves the earlier user in use instead of falling back to none.
        EXPECT_EQ(userFolder(), "13800000001") << name;
    }
}

TEST_F(UserFolderTest, APathStoredBeforeUserFoldersFindsItsMovedFile)
{
    namespace fs = std::filesystem;
    const fs::path root = m_dir.path();
    // Builds the layout as it stands after a move: the picture lies under the user's folder and no
    // longer under root / "CustomBKG".
    fs::create_directories(root / "13800000001" / "CustomBKG");
    { std::ofstream(root / "13800000001" / "CustomBKG" / "bkg_1.png") << "x"; }
    { std::ofstream(root / "kept.png") << "x"; }
    struct Case {
        fs::path stored;
        fs::path expected;
    } cases[] = {
        { root / "CustomBKG" / "bkg_1.png", root / "13800000001" / "CustomBKG" / "bkg_1.png" }, // moved
        { root / "kept.png", root / "kept.png" }, // still there
        { root / "CustomBKG" / "gone.png", root / "CustomBKG" / "gone.png" }, // nowhere: unchanged
        { root / ".." / "CustomBKG" / "bkg_1.png", root / ".." / "CustomBKG" / "bkg_1.png" }, // outside the root
        { fs::path("CustomBKG/bkg_1.png"), fs::path("CustomBKG/bkg_1.png") }, // relative
    };
    ASSERT_TRUE(setUserFolder("13800000001"));
    for (const Case& c : cases)
        EXPECT_EQ(movedIntoUserFolder(c.stored), c.expected) << c.stored;
    ASSERT_TRUE(setUserFolder(""));
    // The same path as the first case, and the moved file is still on disk, but without a user
    // there is no folder to look in.
    EXPECT_EQ(movedIntoUserFolder(root / "CustomBKG" / "bkg_1.png"), root / "CustomBKG" / "bkg_1.png") << "no user: nothing moved";
}

TEST_F(UserFolderTest, ANewRootHasNoUser)
{
    ASSERT_TRUE(setUserFolder("13800000001"));
    murrex::test::TempDir other;
    ASSERT_TRUE(setDataRoot(other.path()));
    // Setting the root is enough to drop the user; no setUserFolder("") is needed.
    EXPECT_EQ(userFolder(), "");
    EXPECT_EQ(documentsDir(), other.path());
}

TEST_F(UserFolderTest, SwitchingClosesNewestFirstThenReopensInOrderOnTheNewFolder)
{
    std::vector<std::string> calls;
    // Each callback notes the folder at the moment it runs, which shows on which side of the
    // change it was called. The name is captured by copy because the loop variable changes.
    for (const char* name : { "store", "lists" })
        onUserFolderChange({ .name = name,
            .close = [&calls, name] { calls.push_back(std::string("close ") + name + " in " + documentsDir().filename().string()); },
            .reopen = [&calls, name] { calls.push_back(std::string("open ") + name + " in " + documentsDir().filename().string()); } });
    ASSERT_TRUE(setUserFolder("a"));
    ASSERT_TRUE(switchUserFolder("b"));
    // "lists" was registered second, so it closes first and reopens last. The setUserFolder("a")
    // above left no entry, as it runs no callbacks.
    EXPECT_EQ(calls, (std::vector<std::string> { "close lists in a", "close store in a", "open store in b", "open lists in b" }));

    // The same user again changes nothing; a registration under a name
    // already taken replaces the earlier one.
    calls.clear();
    ASSERT_TRUE(switchUserFolder("b"));
    EXPECT_TRUE(calls.empty());
    // Registered without a close, so the next switch has nothing to call for "lists" on the way
    // out, and the replaced entry's close must not run either.
    onUserFolderChange({ .name = "lists", .reopen = [&calls] { calls.push_back("lists again"); } });
    ASSERT_TRUE(switchUserFolder("a"));
    EXPECT_EQ(calls, (std::vector<std::string> { "close store in b", "open store in a", "lists again" }));
}

TEST_F(UserFolderTest, ARefusedNameClosesNothing)
{
    int closed = 0;
    onUserFolderChange({ .name = "store", .close = [&closed] { ++closed; } });
    EXPECT_FALSE(switchUserFolder("../elsewhere"));
    // The name is judged before the first close runs, so a refused switch leaves the stores open.
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(userFolder(), "");
}

}
