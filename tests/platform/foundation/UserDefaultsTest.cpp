/*
 * Checks that settings survive on disk: values set through one UserDefaults object are read back
 * through another opened on the same file. Where a test reopens the file, the first object sits in
 * an inner block, so it is destroyed before the second one reads. The last test goes through
 * UserDefaults::account() instead, where the object handed out follows the data root and the user
 * folder in use, both process-wide state that the test sets itself.
 */
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

using namespace murrex::platform;

class UserDefaultsTest : public ::testing::Test {
protected:
    murrex::test::TempDir m_dir;
    // Has to stay below m_dir: members are initialised in declaration order, and this path is
    // built from the directory's.
    std::filesystem::path m_file { UserDefaults::standardFile(m_dir.path()) };
};

TEST_F(UserDefaultsTest, ValuesOfEveryKindPersistAcrossInstances)
{
    {
        UserDefaults defaults(m_file);
        defaults.set("OffLineShowMe", 1);
        defaults.set("userHeadPath", "头像/me.jpg");
        defaults.set("cost", 0.25);
        defaults.set("flagzorBitFree", true);
        defaults.set("blob", PlistValue::Data { 1, 2, 3 });
        // Counted in microseconds, here 1'700'000'000 whole seconds, so the exact comparison after
        // reopening also holds for a file format that keeps no fractions.
        defaults.set("when", PlistValue::Date { 1'700'000'000'000'000 });
        defaults.set("list", PlistValue::Array { "a", 1 });
        defaults.set("map", PlistValue::Dictionary { { "k", "v" } });
        defaults.set("gone", "x");
        defaults.remove("gone");
        ASSERT_TRUE(defaults.synchronize());
    }
    struct stat st {};
    ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; what is left must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    UserDefaults defaults(m_file);
    EXPECT_EQ(defaults.integer("OffLineShowMe"), 1);
    // A number can also be read as text: the integer 1 stored above comes back as "1".
    EXPECT_EQ(defaults.string("OffLineShowMe"), "1");
    EXPECT_EQ(defaults.string("userHeadPath"), "头像/me.jpg");
    EXPECT_DOUBLE_EQ(defaults.real("cost"), 0.25);
    EXPECT_TRUE(defaults.boolean("flagzorBitFree"));
    EXPECT_EQ(defaults.data("blob"), (PlistValue::Data { 1, 2, 3 }));
    EXPECT_EQ(defaults.date("when")->unixMicros, 1'700'000'000'000'000);
    EXPECT_EQ(defaults.array("list")->size(), 2u);
    EXPECT_EQ(*defaults.dictionary("map")->at("k").string(), "v");
    EXPECT_FALSE(defaults.contains("gone"));
    // Missing keys read as zeros, as settings code expects.
    EXPECT_EQ(defaults.string("nothing"), "");
    EXPECT_EQ(defaults.integer("nothing"), 0);
    EXPECT_FALSE(defaults.boolean("nothing"));
    // The key exists but holds a string: asking for an array gives nothing rather than a converted
    // value.
    EXPECT_FALSE(defaults.array("userHeadPath"));
}

TEST_F(UserDefaultsTest, ChangesReachTheFileWithoutSynchronize)
{
    {
        UserDefaults defaults(m_file);
        defaults.set("RegisterSuccessToLogin", 1);
    }
    // Between the set and this read there is only the end of the block above, so a change still
    // pending has to be in the file once the object is destroyed.
    EXPECT_EQ(UserDefaults(m_file).integer("RegisterSuccessToLogin"), 1);
}

TEST_F(UserDefaultsTest, DamagedFileIsKeptAsideAndDefaultsStartEmpty)
{
    std::filesystem::create_directories(m_file.parent_path());
    // Cut off inside the key element, so it cannot be parsed as a property list.
    const std::string garbage = "<?xml version=\"1.0\"?><plist><dict><key>half";
    ASSERT_TRUE(writeFileAtomically(m_file, garbage));
    {
        UserDefaults defaults(m_file);
        EXPECT_FALSE(defaults.contains("half"));
        defaults.set("after", "ok");
        ASSERT_TRUE(defaults.synchronize());
    }
    auto aside = m_file;
    // Appends to the file name itself; the /= operator would name a child of the file instead.
    aside += ".damaged";
    EXPECT_EQ(readFile(aside), garbage);
    EXPECT_EQ(UserDefaults(m_file).string("after"), "ok");
}

TEST_F(UserDefaultsTest, ChangesFromManyThreadsAreAllWritten)
{
    {
        UserDefaults defaults(m_file);
        std::vector<std::thread> writers;
        // Four threads with a hundred keys each: "k0-0" to "k3-99" are all different, so the
        // result does not depend on how the threads interleave.
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&defaults, t] {
                for (int i = 0; i < 100; ++i)
                    defaults.set("k" + std::to_string(t) + "-" + std::to_string(i), i);
            });
        // The threads hold a reference to defaults and must end before the block destroys it.
        for (auto& w : writers)
            w.join();
    }
    UserDefaults reopened(m_file);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reopened.integer("k" + std::to_string(t) + "-99"), 99);
    EXPECT_TRUE(reopened.contains("k0-0"));
}

// Each user has defaults of its own, in its folder: what one keeps is not
// seen by the next, comes back with it, and a reference taken before the
// change goes on writing to the user it was taken for.
TEST_F(UserDefaultsTest, EachUserKeepsItsOwnDefaultsInItsFolder)
{
    ASSERT_TRUE(setDataRoot(m_dir.path()));
    ASSERT_TRUE(setUserFolder("13800000001"));
    UserDefaults& first = UserDefaults::account();
    first.set("VIPGoodsListViewTimeCache1_unpb", "Mon, 01 Jan 2024");
    ASSERT_TRUE(first.synchronize());
    EXPECT_EQ(first.file(), m_dir.path() / "13800000001" / "Library" / "Preferences" / "account.plist");
    EXPECT_TRUE(fileExists(first.file()));

    ASSERT_TRUE(setUserFolder("13800000002"));
    UserDefaults& second = UserDefaults::account();
    EXPECT_NE(&second, &first);
    EXPECT_FALSE(second.contains("VIPGoodsListViewTimeCache1_unpb"));
    // Written through the reference taken earlier, while the second user is in use.
    first.set("late", "stamp");
    EXPECT_FALSE(second.contains("late"));

    ASSERT_TRUE(setUserFolder("13800000001"));
    // The same object and not merely an equal one, so "late" is found although nothing
    // synchronized it.
    EXPECT_EQ(&UserDefaults::account(), &first);
    EXPECT_EQ(UserDefaults::account().string("late"), "stamp");
    ASSERT_TRUE(setUserFolder(""));
}
