#include "Classes/storage/AccountFolder.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/MurrexLog.h"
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
// profile is complete (and the scene-list reply that says so), its own
// true-heart rating and game count, its gold-room greeting and entry tip,
// and its votes on photos; and what older builds kept there, the head
// picture's address and the balance the dial page showed last, which now
// live in the account's own defaults. The next account must not start
// from them. (The service's "showme" comes
// with the server configuration and stays, here and in the settings record.)
constexpr std::array<std::string_view, 8> kAccountDefaults {
    "userHeadPath", "DialController_ZorbitValue", "userIsCompleteInfo", "TrueHeart_Store_Self_HaoPinAnddengJi",
    "ScenePersonalsViewControllerCache", "TrueHeartTimes", "GoldTrueHeartUserChar", "famaleHasGetIn",
};
// Keys the account's values are named under, one per photo.
constexpr std::array<std::string_view, 2> kAccountDefaultPrefixes { "Praise", "Belittle" };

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

// Another account's folder, never part of the flat layout: an account's
// name (all digits), or any folder holding a main store of its own.
bool isAccountFolder(const fs::path& entry)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(entry, ec)))
        return false;
    std::string name = entry.filename().string();
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return true;
    return fs::exists(fs::symlink_status(entry / kMainDatabaseFileName, ec));
}

}

bool isDeviceWide(std::string_view name)
{
    return std::find(kDeviceWideEntries.begin(), kDeviceWideEntries.end(), name) != kDeviceWideEntries.end();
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
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            entries.push_back(it->path());
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) {
            std::string name = entry.filename().string();
            if (name == account || isDeviceWide(name) || isAccountFolder(entry))
                continue;
            moveIntoAccountFolder(entry, folder / name, name, report);
        }
        // The caches inside the device's "Library" are the account's.
        fs::path caches = root / kRootLibraryFolder / kRootCachesFolder;
        if (fs::exists(caches, ec))
            moveIntoAccountFolder(caches, folder / kRootLibraryFolder / kRootCachesFolder, std::string(kRootLibraryFolder) + "/" + std::string(kRootCachesFolder), report);
        if (!report.moved.empty())
            platform::logInfo("files", "moved " + std::to_string(report.moved.size()) + " entries of the data root into the folder of "
                + account);
    }
    // Without the marker the next start would look again, which moves
    // nothing already in place but is said in the log: so it is written
    // without a sync, which a power loss may cost it.
    if (!platform::writeCacheFileAtomically(marker, "one folder per account\n", 0600))
        platform::logError("files", "cannot write " + marker.string());
    return report;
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
    return saveGlobalSettingsTo(kept, accountFieldsFile(account));
}

void takeBackAccountFields(const std::string& account, GlobalSettingsRecord& record)
{
    GlobalSettingsRecord kept;
    std::error_code ec;
    if (account.empty() || !platform::isUserFolderName(account) || !fs::is_regular_file(accountFieldsFile(account), ec))
        setGlobalSettingsDefaults(kept);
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
    if (!previous.empty()) {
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
    }
    return platform::switchUserFolder(account);
}

}
