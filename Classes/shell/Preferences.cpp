/*
 * Keeps small values in three places: the store picked by store() for shared settings, an
 * account's own defaults for chat backgrounds and votes, and a property list file for the profile.
 * Shared settings go through put and textOf, so their keys follow a store set with
 * setPreferencesStore. Account values are written either through a UserHandle, which names the
 * account, or to the defaults of the account in use. Profile changes run as a read, change and
 * save of the whole dictionary.
 */
#include "Classes/shell/Preferences.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <atomic>

namespace murrex {

namespace {
// Not owned: whoever sets a store must keep it alive until another one or nullptr replaces it.
std::atomic<platform::UserDefaults*> g_store { nullptr };

platform::UserDefaults& store()
{
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread swaps the store in between.
    auto* s = g_store.load();
    return s ? *s : platform::UserDefaults::standard();
}

void put(const std::string& key, const std::string& value)
{
    store().set(key, platform::PlistValue(value));
    store().synchronize();
}

std::string textOf(const std::string& key) { return store().string(key); }

// An empty stored text counts as unset: after saveFilterCity(""), filterCity() answers "2" again.
std::string textOrDefault(const std::string& key, const char* fallback)
{
    std::string v = textOf(key);
    return v.empty() ? fallback : v;
}

std::filesystem::path profileFile() { return platform::documentsDir() / kCurrentUserInfoFileName; }
}

// Redirects only the keys read and written through store(); the profile file and the account
// defaults are not affected.
void setPreferencesStore(platform::UserDefaults* defaults) { g_store = defaults; }

bool saveCurrentUserInfo(const Dictionary& info, const platform::UserHandle& account)
{
    return account.writePropertyList(kCurrentUserInfoFileName, platform::PlistValue(info));
}

// Answers nullopt both when the file can't be read and when its top value is not a dictionary, so
// callers need not tell the two apart.
std::optional<Dictionary> loadCurrentUserInfo()
{
    auto value = platform::readPropertyListFile(profileFile());
    if (!value || !value->dictionary())
        return std::nullopt;
    return *value->dictionary();
}

// Keys outside the two lists are left out. Since updateCurrentUserInfo saves this result as the
// whole file, a new profile key must be added here to survive the next update.
Dictionary currentUserProfile()
{
    Dictionary result;
    auto stored = loadCurrentUserInfo();
    if (!stored)
        return result;
    for (const char* key : { "verified", "username", "sex", "small", "large", "birthday", "sign" }) {
        auto it = stored->find(key);
        if (it != stored->end())
            result[key] = it->second;
    }
    for (const char* key : { "address", "lastmodified" }) {
        auto it = stored->find(key);
        result[key] = it != stored->end() ? it->second : platform::PlistValue(std::string());
    }
    return result;
}

// The read sits inside the callback with the save, so both happen under the same hold on the
// account. Without a profile file, `change` starts from an empty dictionary and the save creates
// the file's content from it.
bool updateCurrentUserInfo(const platform::UserHandle& account, std::string_view what, const std::function<void(Dictionary&)>& change)
{
    return account.write(what, [&] {
        Dictionary profile = currentUserProfile();
        change(profile);
        return saveCurrentUserInfo(profile, account);
    });
}

void saveFilterCity(const std::string& value) { put("FilterCity", value); }
std::string filterCity() { return textOrDefault("FilterCity", "2"); }
void saveFilterSex(const std::string& value) { put("FilterSex", value); }
std::string filterSex() { return textOrDefault("FilterSex", "5"); }

void saveHotCity(const std::string& city)
{
    if (!city.empty())
        put("HotCity", city);
}

std::optional<std::string> hotCity()
{
    std::string v = textOf("HotCity");
    // saveHotCity stores no empty name, so an empty text here means that none was kept.
    if (v.empty())
        return std::nullopt;
    return v;
}

bool saveTalkBackgroundImage(const std::string& imageName, const std::string& peer, const platform::UserHandle& account)
{
    return account.setDefault(kTalkBackgroundImagePrefix + peer, platform::PlistValue(imageName));
}

std::string talkBackgroundImage(const std::string& peer)
{
    return platform::UserDefaults::account().string(kTalkBackgroundImagePrefix + peer);
}

void saveNumBoxingString(const std::string& text) { put("NumBoxingStr", text); }
std::string numBoxingString() { return textOf("NumBoxingStr"); }
// A vote on a photo is the signed-in account's, kept in its own defaults.
namespace {
void markVote(const std::string& key)
{
    auto& own = platform::UserDefaults::account();
    own.set(key, platform::PlistValue(std::string("YES")));
    own.synchronize();
}

bool markVoteOf(const std::string& key, const platform::UserHandle& account)
{
    // Uses the handle's defaults rather than UserDefaults::account(), which follows the account in
    // use and could be another one by the time the answer arrives.
    return account.writeOwn("a vote on a photo", [&] {
        auto& own = account.defaults();
        own.set(key, platform::PlistValue(std::string("YES")));
        own.synchronize();
        return true;
    });
}

std::optional<std::string> voteFlag(const std::string& key)
{
    auto& own = platform::UserDefaults::account();
    // Tested first so that a photo without a vote gives nullopt instead of an empty text.
    if (!own.contains(key))
        return std::nullopt;
    return own.string(key);
}
}

// The prefixes keep the two votes apart: item "17" uses "Praise17" and "Belittle17", and setting
// one does not clear the other.
void markPraised(const std::string& itemId) { markVote("Praise" + itemId); }
std::optional<std::string> praisedFlag(const std::string& itemId) { return voteFlag("Praise" + itemId); }
void markBelittled(const std::string& itemId) { markVote("Belittle" + itemId); }
std::optional<std::string> belittledFlag(const std::string& itemId) { return voteFlag("Belittle" + itemId); }
bool markPraised(const std::string& itemId, const platform::UserHandle& account) { return markVoteOf("Praise" + itemId, account); }
bool markBelittled(const std::string& itemId, const platform::UserHandle& account) { return markVoteOf("Belittle" + itemId, account); }

}
