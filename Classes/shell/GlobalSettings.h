// The global settings record: the application's one block of persistent
// state (signed-in account, call-mode preference, switches, counters),
// kept in memory for the whole run and saved whole, byte for byte, to the
// file "username" in the data root. The file is the record's raw 1840-byte
// image, so the struct below is laid out to the byte and must never move.
#pragma once

#include "Classes/common/FixedText.h"

#include "platform/foundation/UserHandle.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace murrex {

struct GlobalSettingsRecord {
    uint32_t userId;                  // "UserID" of the IM login acknowledgement
    char account[64];                 // the user's mobile number
    char password[64];                // in clear: the file format holds it (file mode 0600, never logged)
    char reportedIp[64];              // "ip" of the last HTTP login reply
    char lastBuild[128];              // build at the last completed HTTP login
    char headImageName[128];          // own head-image file in the data root
    uint8_t reserved452[64];
    char smsSignature[64];
    char areaCode[64];                // own area code, "0" and two or three digits
    uint8_t reserved644[508];
    uint8_t areaCodePrompt;           // ask before prefixing the area code
    uint8_t loggedIn;                 // 1 once any login path ran
    uint8_t sceneHidden;              // invisible mode in scenes
    uint8_t contactsTipShown;
    uint8_t messageSound;             // "声音"
    uint8_t messageContactsTipShown;
    uint8_t reserved1158[2];
    int32_t introShowCount;
    int32_t uploadedContactId;
    uint8_t messageVibrate;           // "震动"
    uint8_t reserved1169[3];
    int32_t isChinaIp;
    int32_t uploadContacts;
    int32_t callMode;                 // 0 auto, 1 ask, 2 direct only, 3 callback only
    int32_t waiterId;                 // service-assistant account number
    int32_t loginCount;
    int32_t lastBulletinId;
    int32_t phoneBound;
    int32_t callGroupId;
    char lastCallNumber[64];
    int32_t voiceRoute;               // 0 speaker, 1 earpiece
    char redMark[64];
    char blueMark[64];
    int32_t yellowMark;
    int32_t vipFlag;
    char largeHeadImage[320];
    int32_t lastContactId;
    int32_t showMe;                   // the service's last "showme" (OffLineShowMe)
    uint8_t isMale;
    char nickName[64];
    uint8_t reserved1801[3];
    int32_t showNum;
    char zorbitBalance[10];
    char goldBalance[10];
    uint8_t pushOn;                   // advertising messages accepted
    char growthValue[10];
    uint8_t reserved1839[1];
};

static_assert(sizeof(GlobalSettingsRecord) == 1840);
static_assert(offsetof(GlobalSettingsRecord, userId) == 0);
static_assert(offsetof(GlobalSettingsRecord, account) == 4);
static_assert(offsetof(GlobalSettingsRecord, password) == 68);
static_assert(offsetof(GlobalSettingsRecord, reportedIp) == 132);
static_assert(offsetof(GlobalSettingsRecord, lastBuild) == 196);
static_assert(offsetof(GlobalSettingsRecord, headImageName) == 324);
static_assert(offsetof(GlobalSettingsRecord, reserved452) == 452);
static_assert(offsetof(GlobalSettingsRecord, smsSignature) == 516);
static_assert(offsetof(GlobalSettingsRecord, areaCode) == 580);
static_assert(offsetof(GlobalSettingsRecord, reserved644) == 644);
static_assert(offsetof(GlobalSettingsRecord, areaCodePrompt) == 1152);
static_assert(offsetof(GlobalSettingsRecord, loggedIn) == 1153);
static_assert(offsetof(GlobalSettingsRecord, sceneHidden) == 1154);
static_assert(offsetof(GlobalSettingsRecord, contactsTipShown) == 1155);
static_assert(offsetof(GlobalSettingsRecord, messageSound) == 1156);
static_assert(offsetof(GlobalSettingsRecord, messageContactsTipShown) == 1157);
static_assert(offsetof(GlobalSettingsRecord, introShowCount) == 1160);
static_assert(offsetof(GlobalSettingsRecord, uploadedContactId) == 1164);
static_assert(offsetof(GlobalSettingsRecord, messageVibrate) == 1168);
static_assert(offsetof(GlobalSettingsRecord, isChinaIp) == 1172);
static_assert(offsetof(GlobalSettingsRecord, uploadContacts) == 1176);
static_assert(offsetof(GlobalSettingsRecord, callMode) == 1180);
static_assert(offsetof(GlobalSettingsRecord, waiterId) == 1184);
static_assert(offsetof(GlobalSettingsRecord, loginCount) == 1188);
static_assert(offsetof(GlobalSettingsRecord, lastBulletinId) == 1192);
static_assert(offsetof(GlobalSettingsRecord, phoneBound) == 1196);
static_assert(offsetof(GlobalSettingsRecord, callGroupId) == 1200);
static_assert(offsetof(GlobalSettingsRecord, lastCallNumber) == 1204);
static_assert(offsetof(GlobalSettingsRecord, voiceRoute) == 1268);
static_assert(offsetof(GlobalSettingsRecord, redMark) == 1272);
static_assert(offsetof(GlobalSettingsRecord, blueMark) == 1336);
static_assert(offsetof(GlobalSettingsRecord, yellowMark) == 1400);
static_assert(offsetof(GlobalSettingsRecord, vipFlag) == 1404);
static_assert(offsetof(GlobalSettingsRecord, largeHeadImage) == 1408);
static_assert(offsetof(GlobalSettingsRecord, lastContactId) == 1728);
static_assert(offsetof(GlobalSettingsRecord, showMe) == 1732);
static_assert(offsetof(GlobalSettingsRecord, isMale) == 1736);
static_assert(offsetof(GlobalSettingsRecord, nickName) == 1737);
static_assert(offsetof(GlobalSettingsRecord, showNum) == 1804);
static_assert(offsetof(GlobalSettingsRecord, zorbitBalance) == 1808);
static_assert(offsetof(GlobalSettingsRecord, goldBalance) == 1818);
static_assert(offsetof(GlobalSettingsRecord, pushOn) == 1828);
static_assert(offsetof(GlobalSettingsRecord, growthValue) == 1829);

inline constexpr const char* kGlobalSettingsFileName = "username";
// The copy of an account's own fields of the record, in its folder, kept
// while another account is in use (accountfolder::kAccountFieldsFileName,
// Classes/storage/AccountFolder.h, names the same file).
inline constexpr const char* kKeptAccountFieldsFileName = "AccountSettings";

// The one record of the run. One rule for every thread, the main thread
// included: a writer holds globalSettingsMutex() around its change (so a
// save on another thread never copies half of it), most simply through
// updateGlobalSettings; a reader off the main thread holds it too.
extern GlobalSettingsRecord g_settings;
std::recursive_mutex& globalSettingsMutex();

// The IM login's user id, read under the lock (from any thread).
inline uint32_t loggedInUserId()
{
    std::lock_guard lock(globalSettingsMutex());
    return g_settings.userId;
}

// The stored account and password, read under the lock.
inline std::pair<std::string, std::string> storedCredentials()
{
    std::lock_guard lock(globalSettingsMutex());
    return { fixedString(g_settings.account), fixedString(g_settings.password) };
}

// The stored account, read under the lock (from any thread).
inline std::string storedAccount()
{
    std::lock_guard lock(globalSettingsMutex());
    return fixedString(g_settings.account);
}

// Applies the change under the lock, then saves the record
// (saveGlobalSettings): returns at once, the file follows on the writer.
void updateGlobalSettings(const std::function<void(GlobalSettingsRecord&)>& change);
// The same for the work of ACCOUNT: only while that account is in use,
// holding off a change of account meanwhile (else nothing changes and the
// drop is logged with WHAT). True when the change was made, whatever the
// save gives.
bool updateGlobalSettings(const platform::UserHandle& account, std::string_view what,
    const std::function<void(GlobalSettingsRecord&)>& change);
// The service's answer to a change ACCOUNT asked of it (a switch): kept for
// ACCOUNT whoever is signed in now, holding off a change of account
// meanwhile. In the record while ACCOUNT is in use; else in the copy of its
// own fields in its folder, which its next sign-in takes back, the record
// of the account in use left alone (a device field changed so is not kept).
// Dropped and logged with WHAT when ACCOUNT's folder is gone.
bool keepAnswerInSettings(const platform::UserHandle& account, std::string_view what,
    const std::function<void(GlobalSettingsRecord&)>& change);

// Fills the record with the defaults, then with the first 1840 bytes of
// "username" in the data root when the file exists and is not empty. A
// shorter file replaces only the bytes it holds; the tail keeps its
// defaults; a save of the record still on its way is read as the file.
// Call once at start-up, before anything reads the record.
void loadGlobalSettings();
// Saves the whole record to "username" (mode 0600) through the file writer
// (platform/foundation/FileWriter.h), a thread of its own: the caller only
// copies the record, under its lock, and never waits for the disk. Saves
// are written in the order they were asked and the newest copy wins; each
// write goes through a temporary file, a sync and a rename, so a crash
// leaves the old file or the new one; a write that fails is logged, the
// record in memory stays valid and the next save tries again. Safe from any
// thread.
void saveGlobalSettings();
// Waits until every save asked so far (and everything else handed to the
// file writer) is on disk (the exit path, before the data root goes;
// tests). False when a write failed; a copy whose folder is gone (a removed
// data root) is dropped with a warning and fails nothing.
bool flushGlobalSettings();

// Saves RECORD to FILE on the same writer, in order with the saves of the
// record (an account's own copy of its fields).
void queueGlobalSettingsSave(const GlobalSettingsRecord& record, const std::filesystem::path& file);
// The newest copy queued for FILE and not yet on disk: what the file is
// about to hold.
std::optional<GlobalSettingsRecord> queuedGlobalSettingsSave(const std::filesystem::path& file);

// The same, for a record and a file of the caller's (tests, tools): read
// as the file writer has it (a save on its way is read as the file), and
// written at once.
void loadGlobalSettingsFrom(GlobalSettingsRecord& record, const std::filesystem::path& file, std::optional<int32_t> offLineShowMe = std::nullopt);
bool saveGlobalSettingsTo(const GlobalSettingsRecord& record, const std::filesystem::path& file);
void setGlobalSettingsDefaults(GlobalSettingsRecord& record);

}
