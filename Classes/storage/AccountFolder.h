// Each account's files in a folder of its own.
//
// The data root keeps what belongs to the device: the settings record
// "username" (the last signed-in account), "service-config.json", the logs,
// the folder lock, the address book, the photo album, the store's payment
// queue and "Library" (preferences, keychain, share and analytics records)
// without its caches. Everything else (the stores, chat pictures and voice,
// the wallet and purchase records, caches, backgrounds, games) is the
// signed-in account's and lives in "<data root>/<account>/", which
// platform::documentsDir() returns while that account is in use.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {
struct GlobalSettingsRecord;
}

namespace murrex::accountfolder {

// Written into the data root once its files are kept per account.
inline constexpr const char* kLayoutMarkerName = "AccountFolders";

// Whether an entry of the data root belongs to the device and stays there.
bool isDeviceWide(std::string_view name);

// Whether an entry of the data root is one that a build keeping every file
// straight in the data root wrote for its account: the stores and their
// journals, the account's files and folders named by the code that writes
// them, and the names made from digests, picture ids and the account's
// number (see kFlatLayoutNames and flatLayoutPattern in AccountFolder.cpp).
// A symbolic link is never one: those builds made none.
bool isFlatLayoutEntry(const std::filesystem::path& entry);

// What moveFlatLayout did: the entries moved, those of the account left
// where they were because the account's folder held one of that name
// already or the move failed, and the entries of the data root that no
// build of this application wrote (left alone).
struct MoveReport {
    std::vector<std::string> moved;
    std::vector<std::string> left;
    std::vector<std::string> foreign;
};

// An older build kept every file straight in the data root: the first
// start that finds no layout marker moves the account's entries (those
// isFlatLayoutEntry knows, and the caches in "Library") into the folder of
// ACCOUNT (the stored last-signed-in account) and writes the marker.
// Anything else in the data root (a folder the user keeps there, another
// program's files) is left where it is and named once in the log. Without
// an account nothing is moved (nobody owns the files), and the marker is
// written all the same. Nothing is ever overwritten.
MoveReport moveFlatLayout(const std::filesystem::path& root, const std::string& account);

// Older builds kept some of the account's values in the device's defaults
// (the addresses of the scenes' chat backgrounds, "TalkBgImage<scene>"),
// which now live in the account's own: the start-up moves any left there
// into the defaults of ACCOUNT (the stored last-signed-in account, whose
// folder is in use), keeping a value it has already. Without an account
// they stay where they are until a start that has one.
void moveDeviceDefaultsOfAccount(const std::string& account);

// The account's copy of its fields of the settings record, in its folder.
inline constexpr const char* kAccountFieldsFileName = "AccountSettings";

// What the settings record says of the account that uses the device (ids,
// profile, badges, balances, counters, its last call and SMS signature, the
// contact-upload consent, the phone-bound flag), copied from FROM into
// RECORD; the sign-in fields and the device's own choices (call mode,
// sounds, playback route, area code prompt, intro count, network facts,
// build) stay as RECORD has them.
void copyAccountFields(const GlobalSettingsRecord& from, GlobalSettingsRecord& record);
// The account fields back to the defaults.
void forgetAccountFields(GlobalSettingsRecord& record);
// Saves RECORD's account fields into ACCOUNT's folder (nothing else of the
// record: no password) on the settings writer. False when ACCOUNT names no
// folder or its folder cannot be made; a write that fails later is logged.
bool keepAccountFields(const std::string& account, const GlobalSettingsRecord& record);
// Puts ACCOUNT's kept fields into RECORD, or the defaults when it kept none.
void takeBackAccountFields(const std::string& account, GlobalSettingsRecord& record);

// Makes ACCOUNT the account whose files are in use: when it is another one
// than the current, the previous account's writes end (its handles drop
// them), then the settings record's account fields are kept in the
// previous account's folder and replaced by ACCOUNT's, and every store and
// list registered with platform::onUserFolderChange is closed and opened
// again on the new folder. Called once ACCOUNT's login has succeeded, so
// that a refused one (a mistyped number) changes nothing. False for a name
// that cannot name a folder.
bool useAccount(const std::string& account);

}
