/*
 * Checks that keychain values survive in a file with tight permissions, and that the device
 * identifier is kept there. Both tests open a second Keychain on the same path to read back what
 * the first one stored.
 */
#include "platform/device/DeviceIdentifier.h"
#include "platform/foundation/FileWriter.h"
#include "platform/device/Keychain.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace murrex::platform;

TEST(Keychain, ValuesPersistInAFileOnlyTheUserCanRead)
{
    murrex::test::TempDir dir;
    auto file = Keychain::defaultFile(dir.path());
    {
        Keychain keychain(file);
        EXPECT_FALSE(keychain.get("com.murrex.hideFoundKey"));
        ASSERT_TRUE(keychain.set("com.murrex.hideFoundKey", "1"));
        ASSERT_TRUE(keychain.set("other", "值"));
        ASSERT_TRUE(keychain.remove("other"));
        // Removing a key that does not exist counts as success.
        EXPECT_TRUE(keychain.remove("never there"));
    }
    // On disk once the file writer is done with it.
    ASSERT_TRUE(flushFileWriter());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps the permission bits alone: 0600 for the file, 0700 for its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    Keychain again(file);
    EXPECT_EQ(again.get("com.murrex.hideFoundKey"), "1");
    EXPECT_FALSE(again.get("other"));
}

TEST(Keychain, DeviceIdentifierIsAStableUuid)
{
    murrex::test::TempDir dir;
    Keychain keychain(Keychain::defaultFile(dir.path()));
    std::string id = deviceIdentifier(keychain);
    ASSERT_EQ(id.size(), 36u);
    // Index 14 is the UUID's version digit (8 + 1 + 4 + 1 characters come before it); 4 marks a
    // random one.
    EXPECT_EQ(id[14], '4');
    EXPECT_EQ(deviceIdentifier(keychain), id);
    Keychain reopened(Keychain::defaultFile(dir.path()));
    EXPECT_EQ(deviceIdentifier(reopened), id);
    EXPECT_NE(makeUuid(), makeUuid());
}
