// Small persistent values of the screens: the current user's profile file
// "BSCurrentUsefInfo" and a handful of user-default keys (nearby-people
// filters, the directory's hot city, chat backgrounds of scene chats, the
// cached directory text, praise and thumbs-down marks of album pictures).
// Every setter writes the user defaults and synchronises them at once.
#pragma once

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/UserHandle.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {
class UserDefaults;
}

namespace murrex {

inline constexpr const char* kCurrentUserInfoFileName = "BSCurrentUsefInfo";

using Dictionary = platform::PlistValue::Dictionary;

// Kept in ACCOUNT's folder; a reply that comes after another account signed
// in keeps nothing.
bool saveCurrentUserInfo(const Dictionary& info, const platform::UserHandle& account);
std::optional<Dictionary> loadCurrentUserInfo();
// The profile keys the screens read: "verified", "username", "sex", "small",
// "large", "birthday", "sign" when stored, and always "address" and
// "lastmodified" (empty when missing). Empty without a profile file.
Dictionary currentUserProfile();
// Changes the profile (as currentUserProfile reads it) for the work of
// ACCOUNT: read and kept while that account is in use, holding off a
// change of account between the two (else nothing is read or kept, and the
// drop is logged with WHAT); the result of the save.
bool updateCurrentUserInfo(const platform::UserHandle& account, std::string_view what, const std::function<void(Dictionary&)>& change);

void saveFilterCity(const std::string& value);
std::string filterCity(); // "1" own city, "2" everywhere (default)
void saveFilterSex(const std::string& value);
std::string filterSex(); // "3" female, "4" male, "5" both (default)
void saveHotCity(const std::string& city); // an empty name keeps the previous one
std::optional<std::string> hotCity();
// The address of a scene's chat background ("TalkBgImage<scene>"), the
// account's: kept in its own defaults through its handle (dropped once
// another account signed in), read from those of the account in use.
bool saveTalkBackgroundImage(const std::string& imageName, const std::string& peer, const platform::UserHandle& account);
std::string talkBackgroundImage(const std::string& peer);
inline constexpr const char* kTalkBackgroundImagePrefix = "TalkBgImage";
void saveNumBoxingString(const std::string& text);
std::string numBoxingString();
void markPraised(const std::string& itemId);
std::optional<std::string> praisedFlag(const std::string& itemId);
void markBelittled(const std::string& itemId);
std::optional<std::string> belittledFlag(const std::string& itemId);
// The same vote kept in ACCOUNT's own defaults, whether or not that account
// is in use (the service's answer to a vote it asked).
bool markPraised(const std::string& itemId, const platform::UserHandle& account);
bool markBelittled(const std::string& itemId, const platform::UserHandle& account);

// The defaults these functions use (the standard ones unless a test set
// others; nullptr restores the standard ones).
void setPreferencesStore(platform::UserDefaults* defaults);

}
