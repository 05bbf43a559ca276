#include "Classes/storage/AccountFolder.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexLog.h"
#include "Classes/shell/Preferences.h"
#include "Classes/storage/DB.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace murrex::accountfolder {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRootLibraryFolder = "Library";
constexpr std::string_view kRootCachesFolder = "Caches";

// The device's entries of the data root (see AccountFolder.h). The engine's
// log is named here as the engine names it.
constexpr std::array<std::string_view, 11> kDeviceWideEntries {
    kGlobalSettingsFileName, kServiceConfigFileName, kLogFileName, kLogInfoFileName, "MurrexCoreLog_iOS.txt",
    "murrex.lock", "AddressBook", "Photos", "StoreKitQueue.plist", kRootLibraryFolder, kLayoutMarkerName,
};

// What the device's defaults keep of the account in use: whether its
// profile is complete (and the scene-list reply that says so); and what
// older builds kept there, its votes on photos, the head picture's
// address, the balance the dial page showed last, the TrueHeart prices
// with their privileges and the time they were asked for, its own
// true-heart rating and game count, its gold-room role name, first visit
// and waiting time, its TrueHeart set-up choices and the stamps of the
// Adventure pictures in its folder, whether it has read the TrueHeart
// notice, which now live in the account's own defaults. The next account must not start from them. (The service's
// "showme" comes with the server configuration and stays, here and in the
// settings record.)
constexpr std::array<std::string_view, 18> kAccountDefaults {
    "userHeadPath", "DialController_ZorbitValue", "userIsCompleteInfo", "TrueHeart_Store_Self_HaoPinAnddengJi",
    "ScenePersonalsViewControllerCache", "TrueHeartTimes", "GoldTrueHeartUserChar", "famaleHasGetIn", "GoldTrueHeartHungUpTimeOut",
    "trueHeart_cost", "trueHeart_cost_request_time", "trueheart_addfriend_and_video_cost", "select_sex", "select_loc",
    "user_trueheart_select_mode", "adventureWheelImageUrl", "adventureHandImageUrl", "TrueHeart",
};
// Of those, what the account finds again in its own defaults when an older
// build kept it in the device's: its game count and own rating, the gold
// room's role name, first visit and waiting time, its set-up choices, its
// reading of the TrueHeart notice.
constexpr std::array<std::string_view, 9> kMovedDefaultKeys {
    "TrueHeart_Store_Self_HaoPinAnddengJi", "TrueHeartTimes", "GoldTrueHeartUserChar", "famaleHasGetIn",
    "GoldTrueHeartHungUpTimeOut", "select_sex", "select_loc", "user_trueheart_select_mode", "TrueHeart",
};
// Keys the account's votes on photos are named under, one per photo.
constexpr std::array<std::string_view, 2> kAccountDefaultPrefixes { "Praise", "Belittle" };
// Keys of the account's values that older builds kept in the device's
// defaults and that now live in the account's own: a chat background per
// scene, a vote per photo.
constexpr std::array<std::string_view, 3> kMovedDefaultPrefixes { kTalkBackgroundImagePrefix, "Praise", "Belittle" };

void moveIntoAccountFolder(const fs::path& from, const fs::path& to, const std::string& name, MoveReport& report)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
        report.left.push_back(name);
        return;
    }
    fs::create_directories(to.parent_path(), ec);
    fs::rename(from, to, ec);
    if (ec) {
        platform::logError("files", "cannot move " + from.string() + " to " + to.string() + ": " + ec.message());
        report.left.push_back(name);
        return;
    }
    report.moved.push_back(name);
}

enum class EntryKind : uint8_t { File, Folder };

struct FlatLayoutName {
    std::string_view name;
    EntryKind kind;
};

// What the builds that kept every file in the data root wrote there for
// the account, by the names their writers give them (the later
// subsystems' names spelled out here, since storage comes before them).
constexpr std::array<FlatLayoutName, 22> kFlatLayoutNames { {
    // The stores.
    { kMainDatabaseFileName, EntryKind::File },
    { "cluster.sqlite3", EntryKind::File },
    // Files: the own profile, traceless countdowns, the chat's last time
    // mark, purchases, the wallet, the store's receipts waiting to be sent,
    // the balance's packages, the shake, the rankings and random chat, the
    // share texts.
    { kCurrentUserInfoFileName, EntryKind::File },
    { "TracelessCountdowns.json", EntryKind::File },
    { "messageTime.txt", EntryKind::File },
    { "purchaseObj", EntryKind::File },
    { "WalletEntityLocalPath", EntryKind::File },
    { "applestore_ipa_trance", EntryKind::File },
    { "BalancePackagePath", EntryKind::File },
    { "shakeObj.archiver", EntryKind::File },
    { "rankListData", EntryKind::File },
    { "timesTampLocalPath", EntryKind::File },
    { "rankId2SearchListType", EntryKind::File },
    { "randomChatEntityPath", EntryKind::File },
    { "CustomWeiXin", EntryKind::File },
    // Folders: chat media downloads, chat backgrounds, the adventure game,
    // the gift list, the photo album, the tab badges, voice messages and
    // downloads in progress.
    { "TalkWebApiFile", EntryKind::Folder },
    { "CustomBKG", EntryKind::Folder },
    { "TrueHeartAdventure", EntryKind::Folder },
    { "giftFolerName", EntryKind::Folder },
    { "PhotoAlbum", EntryKind::Folder },
    { "NewIconPath", EntryKind::Folder },
    { "tmp", EntryKind::Folder },
} };
// SQLite's files beside a store: its journal, write-ahead log and shared
// memory.
constexpr std::array<std::string_view, 3> kStoreSideSuffixes { "-journal", "-wal", "-shm" };

bool allOf(std::string_view text, bool (*test)(char))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }
bool isUpperHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

// A picture id as the chat names its pictures: five groups of upper-case
// hexadecimal digits, 8-4-4-4-12.
bool isPictureId(std::string_view text)
{
    constexpr std::array<size_t, 5> kGroups { 8, 4, 4, 4, 12 };
    for (size_t i = 0; i < kGroups.size(); ++i) {
        if (text.size() < kGroups[i] || !allOf(text.substr(0, kGroups[i]), isUpperHex))
            return false;
        text.remove_prefix(kGroups[i]);
        if (i + 1 < kGroups.size()) {
            if (!text.starts_with('-'))
                return false;
            text.remove_prefix(1);
        }
    }
    return text.empty();
}

// The names those builds made rather than chose:
// - files named by a digest (32 lower-case hexadecimal digits: head images,
//   cached pictures, ranking pages), a head image's second size with "1"
//   after it;
// - a file named by an account's number (the own head picture an upload
//   left);
// - the chat's own pictures and their thumbnails, "<picture id>.png" and
//   "<picture id>_small.png";
// - the web pages' caches, folders "<name>_UNPB".
bool flatLayoutPattern(std::string_view name, EntryKind kind)
{
    if (kind == EntryKind::Folder)
        return name.size() > 5 && name.ends_with("_UNPB");
    if ((name.size() == 32 || (name.size() == 33 && name.back() == '1')) && allOf(name.substr(0, 32), isLowerHex))
        return true;
    if (allOf(name, isDigit))
        return true;
    for (std::string_view suffix : { std::string_view("_small.png"), std::string_view(".png") })
        if (name.ends_with(suffix) && isPictureId(name.substr(0, name.size() - suffix.size())))
            return true;
    return false;
}

// Another account's folder, never part of the flat layout: an account's
// name (all digits), or any folder holding a main store of its own.
bool isAccountFolder(const fs::path& entry)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(entry, ec)))
        return false;
    if (allOf(entry.filename().string(), isDigit))
        return true;
    return fs::exists(fs::symlink_status(entry / kMainDatabaseFileName, ec));
}

}

bool isDeviceWide(std::string_view name)
{
    return std::find(kDeviceWideEntries.begin(), kDeviceWideEntries.end(), name) != kDeviceWideEntries.end();
}

bool isFlatLayoutEntry(const fs::path& entry)
{
    std::error_code ec;
    fs::file_status status = fs::symlink_status(entry, ec);
    EntryKind kind;
    if (fs::is_regular_file(status))
        kind = EntryKind::File;
    else if (fs::is_directory(status))
        kind = EntryKind::Folder;
    else
        return false; // links, sockets, devices: never written by those builds
    const std::string name = entry.filename().string();
    for (const FlatLayoutName& known : kFlatLayoutNames)
        if (known.name == name)
            return known.kind == kind;
    if (kind == EntryKind::File)
        for (std::string_view store : { std::string_view(kMainDatabaseFileName), std::string_view("cluster.sqlite3") })
            for (std::string_view suffix : kStoreSideSuffixes)
                if (name.size() == store.size() + suffix.size() && name.starts_with(store) && name.ends_with(suffix))
                    return true;
    return flatLayoutPattern(name, kind);
}

MoveReport moveFlatLayout(const fs::path& root, const std::string& account)
{
    MoveReport report;
    std::error_code ec;
    fs::path marker = root / kLayoutMarkerName;
    if (fs::exists(marker, ec))
        return report;
    if (!account.empty() && platform::isUserFolderName(account)) {
        const fs::path folder = root / account;
        // The own head picture those builds kept under the account's number
        // stands where the account's folder goes: it goes into the folder,
        // under the same name.
        if (fs::is_regular_file(fs::symlink_status(folder, ec))) {
            const fs::path aside = root / (account + "." + kLayoutMarkerName);
            fs::rename(folder, aside, ec);
            if (!ec && fs::create_directory(folder, ec))
                moveIntoAccountFolder(aside, folder / account, account, report);
            else
                platform::logError("files", "cannot make the folder " + folder.string() + ": " + ec.message());
        }
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            entries.push_back(it->path());
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) {
            std::string name = entry.filename().string();
            if (name == account || isDeviceWide(name) || isAccountFolder(entry))
                continue;
            if (!isFlatLayoutEntry(entry)) {
                report.foreign.push_back(name);
                continue;
            }
            moveIntoAccountFolder(entry, folder / name, name, report);
        }
        // The caches inside the device's "Library" are the account's.
        fs::path caches = root / kRootLibraryFolder / kRootCachesFolder;
        if (fs::is_directory(fs::symlink_status(caches, ec)))
            moveIntoAccountFolder(caches, folder / kRootLibraryFolder / kRootCachesFolder, std::string(kRootLibraryFolder) + "/" + std::string(kRootCachesFolder), report);
        if (!report.moved.empty())
            platform::logInfo("files", "moved " + std::to_string(report.moved.size()) + " entries of the data root into the folder of "
                + account);
        if (!report.foreign.empty()) {
            std::string names;
            for (const std::string& name : report.foreign)
                names += (names.empty() ? "\"" : ", \"") + name + "\"";
            platform::logWarning("files", "left in the data root, not this application's: " + names);
        }
    }
    // Without the marker the next start would look again, which moves
    // nothing already in place but is said in the log: so it is written
    // without a sync, which a power loss may cost it.
    if (!platform::writeCacheFileAtomically(marker, "one folder per account\n", 0600))
        platform::logError("files", "cannot write " + marker.string());
    return report;
}

void moveDeviceDefaultsOfAccount(const std::string& account)
{
    if (account.empty() || platform::userFolder() != account)
        return;
    auto& device = platform::UserDefaults::standard();
    std::vector<std::string> keys;
    for (std::string_view key : kMovedDefaultKeys)
        if (device.contains(std::string(key)))
            keys.emplace_back(key);
    for (std::string_view prefix : kMovedDefaultPrefixes)
        for (std::string& key : device.keys(prefix))
            keys.push_back(std::move(key));
    if (keys.empty())
        return;
    auto& own = platform::UserDefaults::ofUserFolder(platform::dataRootDir() / account);
    for (const std::string& key : keys)
        if (!own.contains(key))
            own.set(key, device.object(key));
    // The device keeps them until the account's own file holds them.
    if (!own.synchronize()) {
        platform::logError("files", "cannot move the account's values out of the device's defaults");
        return;
    }
    for (const std::string& key : keys)
        device.remove(key);
    device.synchronize();
}

void copyAccountFields(const GlobalSettingsRecord& from, GlobalSettingsRecord& record)
{
    auto take = [&](auto GlobalSettingsRecord::*field) { record.*field = from.*field; };
    auto copy = [](auto& to, const auto& text) { std::memcpy(to, text, sizeof to); };
    take(&GlobalSettingsRecord::userId);
    copy(record.headImageName, from.headImageName);
    copy(record.smsSignature, from.smsSignature);
    copy(record.lastCallNumber, from.lastCallNumber);
    copy(record.redMark, from.redMark);
    copy(record.blueMark, from.blueMark);
    copy(record.largeHeadImage, from.largeHeadImage);
    copy(record.nickName, from.nickName);
    copy(record.zorbitBalance, from.zorbitBalance);
    copy(record.goldBalance, from.goldBalance);
    copy(record.growthValue, from.growthValue);
    take(&GlobalSettingsRecord::sceneHidden);
    take(&GlobalSettingsRecord::contactsTipShown);
    take(&GlobalSettingsRecord::messageContactsTipShown);
    take(&GlobalSettingsRecord::uploadedContactId);
    take(&GlobalSettingsRecord::uploadContacts);
    take(&GlobalSettingsRecord::waiterId);
    take(&GlobalSettingsRecord::loginCount);
    take(&GlobalSettingsRecord::lastBulletinId);
    take(&GlobalSettingsRecord::phoneBound);
    take(&GlobalSettingsRecord::callGroupId);
    take(&GlobalSettingsRecord::yellowMark);
    take(&GlobalSettingsRecord::vipFlag);
    take(&GlobalSettingsRecord::lastContactId);
    take(&GlobalSettingsRecord::isMale);
    take(&GlobalSettingsRecord::showNum);
    take(&GlobalSettingsRecord::pushOn);
}

void forgetAccountFields(GlobalSettingsRecord& record)
{
    GlobalSettingsRecord fresh;
    setGlobalSettingsDefaults(fresh);
    copyAccountFields(fresh, record);
}

fs::path accountFieldsFile(const std::string& account)
{
    return platform::dataRootDir() / account / kAccountFieldsFileName;
}

bool keepAccountFields(const std::string& account, const GlobalSettingsRecord& record)
{
    if (account.empty() || !platform::isUserFolderName(account))
        return false;
    // The account's part only: no sign-in field (the password stays in
    // the device's record alone).
    GlobalSettingsRecord kept;
    setGlobalSettingsDefaults(kept);
    copyAccountFields(record, kept);
    std::error_code ec;
    fs::create_directories(accountFieldsFile(account).parent_path(), ec);
    if (ec)
        return false;
    // On the settings writer, in order with the record's own saves: the
    // account switch never waits for the disk.
    queueGlobalSettingsSave(kept, accountFieldsFile(account));
    return true;
}

void takeBackAccountFields(const std::string& account, GlobalSettingsRecord& record)
{
    GlobalSettingsRecord kept;
    // A missing file gives the defaults; a copy still on its way to the
    // file is read as the file.
    if (account.empty() || !platform::isUserFolderName(account))
        setGlobalSettingsDefaults(kept);
    else if (auto queued = queuedGlobalSettingsSave(accountFieldsFile(account)))
        kept = *queued;
    else
        loadGlobalSettingsFrom(kept, accountFieldsFile(account));
    copyAccountFields(kept, record);
}

bool useAccount(const std::string& account)
{
    std::string previous = platform::userFolder();
    if (account == previous)
        return true;
    if (!account.empty() && !platform::isUserFolderName(account))
        return false;
    // The fields change hands once the leaving account's writes have ended:
    // a late reply of it that comes meanwhile is dropped, never written into
    // the record as the next account's.
    return platform::switchUserFolder(account, [&] {
        // The device's log is the next account's from here on.
        MurrexLog::markAccountStart(account);
        if (previous.empty())
            return;
        // The leaving account's fields wait in its folder for its next
        // sign-in; the next account's come back from its own (defaults for
        // an account new to the device).
        updateGlobalSettings([&](GlobalSettingsRecord& record) {
            if (!keepAccountFields(previous, record))
                platform::logWarning("files", "the settings of " + previous + " could not be kept");
            takeBackAccountFields(account, record);
        });
        auto& defaults = platform::UserDefaults::standard();
        for (std::string_view key : kAccountDefaults)
            defaults.remove(std::string(key));
        for (std::string_view prefix : kAccountDefaultPrefixes)
            for (const std::string& key : defaults.keys(prefix))
                defaults.remove(key);
        defaults.synchronize();
    });
}

}
