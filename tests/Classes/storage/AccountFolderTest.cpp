#include "Classes/storage/AccountFolder.h"
#include "platform/foundation/File.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace murrex {
namespace {

namespace fs = std::filesystem;
constexpr const char* kAccount = "13800000001";

// A data root as an older build left it: every file straight in the root.
void writeFlatLayout(const fs::path& root)
{
    for (const char* file : { "username", "service-config.json", "MurrexLog_iOS.txt", "MurrexLog_Info", "MurrexCoreLog_iOS.txt",
             "murrex.lock", "StoreKitQueue.plist", "AddressBook/AddressBook.vcf", "Photos/1.png", "Library/Preferences/defaults.plist",
             "Library/Keychain/keychain.plist", "Library/Caches/data/pic", "murrex.sqlite3", "murrex.sqlite3-wal", "cluster.sqlite3",
             "CustomBKG/1/bg.png", "TracelessCountdowns.json", "purchaseObj", "TrueHeartAdventure/state.plist", "tmp/a.amr" }) {
        fs::create_directories((root / file).parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(root / file, std::string("bytes of ") + file));
    }
}

TEST(AccountFolder, TheFirstStartMovesTheAccountsFilesAndLeavesTheDevicesOnes)
{
    test::TempDir dir;
    writeFlatLayout(dir.path());
    auto report = accountfolder::moveFlatLayout(dir.path(), kAccount);

    const fs::path mine = dir.path() / kAccount;
    struct Case {
        const char* file;
        bool inAccountFolder;
    };
    const Case cases[] = {
        { "username", false }, { "service-config.json", false }, { "MurrexLog_iOS.txt", false }, { "MurrexLog_Info", false },
        { "MurrexCoreLog_iOS.txt", false }, { "murrex.lock", false }, { "StoreKitQueue.plist", false },
        { "AddressBook/AddressBook.vcf", false }, { "Photos/1.png", false }, { "Library/Preferences/defaults.plist", false },
        { "Library/Keychain/keychain.plist", false }, { "Library/Caches/data/pic", true }, { "murrex.sqlite3", true },
        { "murrex.sqlite3-wal", true }, { "cluster.sqlite3", true }, { "CustomBKG/1/bg.png", true },
        { "TracelessCountdowns.json", true }, { "purchaseObj", true }, { "TrueHeartAdventure/state.plist", true }, { "tmp/a.amr", true },
    };
    for (const auto& c : cases) {
        fs::path expected = (c.inAccountFolder ? mine : dir.path()) / c.file;
        fs::path other = (c.inAccountFolder ? dir.path() : mine) / c.file;
        auto bytes = platform::readFile(expected);
        ASSERT_TRUE(bytes) << c.file;
        EXPECT_EQ(*bytes, std::string("bytes of ") + c.file);
        EXPECT_FALSE(fs::exists(other)) << c.file;
    }
    EXPECT_TRUE(report.left.empty());
    EXPECT_NE(std::find(report.moved.begin(), report.moved.end(), "Library/Caches"), report.moved.end());
    EXPECT_TRUE(fs::exists(dir.path() / accountfolder::kLayoutMarkerName));
}

TEST(AccountFolder, TheMoveHappensOnceAndNeverOverwrites)
{
    test::TempDir dir;
    fs::create_directories(dir.path() / kAccount);
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / kAccount / "murrex.sqlite3", "newer"));
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "murrex.sqlite3", "older"));
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "purchaseObj", "record"));

    auto first = accountfolder::moveFlatLayout(dir.path(), kAccount);
    EXPECT_EQ(first.moved, std::vector<std::string> { "purchaseObj" });
    EXPECT_EQ(first.left, std::vector<std::string> { "murrex.sqlite3" });
    EXPECT_EQ(platform::readFile(dir.path() / kAccount / "murrex.sqlite3"), "newer");
    EXPECT_EQ(platform::readFile(dir.path() / "murrex.sqlite3"), "older");

    // Later starts (whoever is signed in) leave the root alone.
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "WalletFile", "w"));
    auto second = accountfolder::moveFlatLayout(dir.path(), "13800000002");
    EXPECT_TRUE(second.moved.empty());
    EXPECT_TRUE(fs::exists(dir.path() / "WalletFile"));
    EXPECT_FALSE(fs::exists(dir.path() / "13800000002"));
}

// A data root that lost its marker may already hold other accounts'
// folders: they are never taken into the stored account's.
TEST(AccountFolder, OtherAccountsFoldersStayWhereTheyAre)
{
    test::TempDir dir;
    struct Case {
        const char* file;
        bool moves;
    };
    const Case cases[] = {
        { "13800000002/murrex.sqlite3", false }, // another account's folder
        { "13800000003/CustomBKG/1/bg.png", false }, // all digits, no store yet
        { "guest/murrex.sqlite3", false }, // any folder with a store of its own
        { "CustomBKG/1/bg.png", true },
        { "12345", true }, // a file named by digits is the account's
        { "murrex.sqlite3", true },
    };
    for (const auto& c : cases) {
        fs::create_directories((dir.path() / c.file).parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(dir.path() / c.file, c.file));
    }
    accountfolder::moveFlatLayout(dir.path(), kAccount);
    for (const auto& c : cases) {
        fs::path expected = (c.moves ? dir.path() / kAccount : dir.path()) / c.file;
        EXPECT_EQ(platform::readFile(expected), std::string(c.file)) << c.file;
    }
}

TEST(AccountFolder, WithoutAnOwnerNothingMoves)
{
    for (const char* account : { "", "..", "a/b" }) {
        test::TempDir dir;
        ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "murrex.sqlite3", "x"));
        auto report = accountfolder::moveFlatLayout(dir.path(), account);
        EXPECT_TRUE(report.moved.empty()) << account;
        EXPECT_TRUE(fs::exists(dir.path() / "murrex.sqlite3")) << account;
        EXPECT_TRUE(fs::exists(dir.path() / accountfolder::kLayoutMarkerName)) << account;
    }
}

}
}
