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

// Only what this application's older builds wrote moves: a data root is
// a folder the user may keep other things in (a folder of their own, a
// note, a link to somewhere else, a running service's files), and those
// stay where they are, named once in the log.
TEST(AccountFolder, OnlyTheApplicationsOwnEntriesMove)
{
    test::TempDir dir;
    const fs::path root = dir.path();
    struct Case {
        const char* file;
        bool moves;
    };
    const Case cases[] = {
        // The older builds' own, by name and by pattern.
        { "murrex.sqlite3", true },
        { "murrex.sqlite3-shm", true },
        { "cluster.sqlite3-journal", true },
        { "BSCurrentUsefInfo", true },
        { "messageTime.txt", true },
        { "WalletEntityLocalPath", true },
        { "applestore_ipa_trance", true },
        { "BalancePackagePath", true },
        { "shakeObj.archiver", true },
        { "rankListData", true },
        { "CustomWeiXin", true },
        { "TalkWebApiFile/0cc175b9c0f1b6a831c399e269772661.jpg", true },
        { "giftFolerName/giftList.dat", true },
        { "PhotoAlbum/PhotoAlbumMap", true },
        { "NewIconPath/newIcon.plist", true },
        { "PaymentMainHome_UNPB/home.xml", true },
        { "0cc175b9c0f1b6a831c399e269772661", true }, // a head image
        { "0cc175b9c0f1b6a831c399e2697726611", true }, // its second size
        { "5D3F2A10-1B2C-4D5E-8F90-A1B2C3D4E5F6.png", true }, // a chat picture
        { "5D3F2A10-1B2C-4D5E-8F90-A1B2C3D4E5F6_small.png", true },
        // Anything else stays.
        { "service/test-ca.pem", false }, // a service's folder
        { "service.ports", false },
        { "notes.txt", false },
        { "Music/song.mp3", false },
        { "murrex.sqlite3.bak", false },
        { "0CC175B9C0F1B6A831C399E269772661", false }, // not a digest as those builds wrote one
        { "5d3f2a10-1b2c-4d5e-8f90-a1b2c3d4e5f6.png", false },
        { "_UNPB/page", false },
        { "tmp.txt", false },
    };
    for (const auto& c : cases) {
        fs::create_directories((root / c.file).parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(root / c.file, c.file));
    }
    // A link with an application's name, and one to a folder elsewhere:
    // those builds made none, so neither is theirs.
    fs::create_symlink(root / "notes.txt", root / "purchaseObj");
    fs::create_directory_symlink(root / "Music", root / "tmp");
    // A folder where those builds wrote a file, and the other way round.
    fs::create_directories(root / "TracelessCountdowns.json");
    ASSERT_TRUE(platform::writeFileAtomically(root / "CustomBKG", "a file"));

    testing::internal::CaptureStderr();
    auto report = accountfolder::moveFlatLayout(root, kAccount);
    const std::string log = testing::internal::GetCapturedStderr();

    for (const auto& c : cases) {
        fs::path expected = (c.moves ? root / kAccount : root) / c.file;
        EXPECT_EQ(platform::readFile(expected), std::string(c.file)) << c.file;
        EXPECT_FALSE(fs::exists((c.moves ? root : root / kAccount) / c.file)) << c.file;
    }
    for (const char* name : { "purchaseObj", "tmp" }) {
        EXPECT_TRUE(fs::is_symlink(root / name)) << name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / kAccount / name))) << name;
    }
    EXPECT_TRUE(fs::is_directory(root / "TracelessCountdowns.json"));
    EXPECT_TRUE(fs::is_regular_file(root / "CustomBKG"));

    using Names = std::vector<std::string>;
    EXPECT_EQ(report.foreign, (Names { "0CC175B9C0F1B6A831C399E269772661", "5d3f2a10-1b2c-4d5e-8f90-a1b2c3d4e5f6.png", "CustomBKG",
                                  "Music", "TracelessCountdowns.json", "_UNPB", "murrex.sqlite3.bak", "notes.txt", "purchaseObj",
                                  "service", "service.ports", "tmp", "tmp.txt" }));
    EXPECT_TRUE(report.left.empty());
    for (const std::string& name : report.foreign) {
        const std::string quoted = "\"" + name + "\"";
        size_t at = log.find(quoted);
        EXPECT_NE(at, std::string::npos) << name << " is not named in the log:\n" << log;
        EXPECT_EQ(log.find(quoted, at + 1), std::string::npos) << name << " is named twice";
    }

    // A later start finds the marker: the foreign entries are not named again.
    testing::internal::CaptureStderr();
    accountfolder::moveFlatLayout(root, kAccount);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The own head picture those builds kept under the account's number stands
// where the account's folder goes: it ends up inside the folder.
TEST(AccountFolder, TheHeadPictureNamedByTheAccountMovesIntoItsFolder)
{
    test::TempDir dir;
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / kAccount, "jpeg"));
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "murrex.sqlite3", "store"));
    auto report = accountfolder::moveFlatLayout(dir.path(), kAccount);
    EXPECT_TRUE(fs::is_directory(dir.path() / kAccount));
    EXPECT_EQ(platform::readFile(dir.path() / kAccount / kAccount), "jpeg");
    EXPECT_EQ(platform::readFile(dir.path() / kAccount / "murrex.sqlite3"), "store");
    EXPECT_TRUE(report.foreign.empty());
    EXPECT_TRUE(report.left.empty());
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
