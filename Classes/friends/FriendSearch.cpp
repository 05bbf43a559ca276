// Number search.
#include "Classes/friends/FriendSearch.h"

#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"
#include "platform/foundation/UserHandle.h"

namespace murrex {

namespace {

// Counts the bytes whose top two bits are not 10, in UTF-8 the first byte of a character: "好a" is
// four bytes long and counts as 2.
size_t codePoints(std::string_view text)
{
    size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}

std::string limitSearchText(const std::string& changed)
{
    if (changed == "\n" || codePoints(changed) <= kSearchFieldLimit)
        return changed;
    // Cuts just before the first byte of the twelfth character, so no character is split: twelve
    // three-byte characters are cut at byte 33. The && keeps seen from rising on continuation
    // bytes.
    size_t i = 0;
    for (size_t seen = 0; i < changed.size(); ++i) {
        if ((static_cast<unsigned char>(changed[i]) & 0xC0) != 0x80 && seen++ == kSearchFieldLimit)
            break;
    }
    return changed.substr(0, i);
}

std::optional<std::string> searchRefusal(const std::string& number, FriendList& roster)
{
    std::string own;
    {
        // The lock covers just the copy of the account and is released before the roster is asked.
        std::lock_guard lock(globalSettingsMutex());
        own = fixedString(g_settings.account);
    }
    if (number == own)
        return std::string("您无法添加自己为好友");
    if (roster.isFriendByUsername(number))
        return std::string("该用户已是您的好友，无需重复添加");
    return std::nullopt;
}

FriendSearchResult searchFriendByNumber(const std::string& number, FriendList& roster, DB* store, const platform::UserHandle& account)
{
    FriendSearchResult result;
    bool known = false;
    bool stranger = true;
    FriendInfo* record = nullptr;
    // The roster and the store are those of the account in use: the record
    // is made, filled and stored only while the account that asked is.
    account.write("a searched number's record", [&] {
        // Asked before CreateFriend, because the record made there would make the number look
        // known and a failed lookup would then leave it in the roster.
        known = roster.FindFriendByPhoneNumber(number.c_str()) != nullptr;
        // An existing friend keeps its flag; anybody else enters as a stranger.
        stranger = !roster.isFriendByUsername(number);
        record = roster.CreateFriend(number.c_str(), stranger);
        return record != nullptr;
    });
    if (!record) {
        // The kind is still Failed here. The text is for a record that could not be made; after a
        // change of account the message stays empty, so there is nothing to show.
        result.message = account.inUse() ? "用户名错误" : "";
        return result;
    }
    record->status = 0;
    record->isSelf = false;
    // The request fills a copy, so a lookup that fails halfway leaves the roster's record without
    // partial data.
    FriendInfo fetched = *record;
    WebUserExtras extras;
    StrangerLookupStatus status;
    std::string contactName = friendsHooks().addressBookName ? friendsHooks().addressBookName(number) : std::string();
    if (fetchStrangerInfo(number, fetched, contactName, extras, &status)) {
        bool kept = account.write("a searched user", [&] {
            // The assignment below replaces the whole record, so what must outlast it is first
            // copied back from the roster: the stranger flag in both cases, states just for a
            // friend.
            if (!stranger)
                fetched.states = record->states;
            fetched.stranger = record->stranger;
            *record = fetched;
            if (store)
                store->AddFriendRecord(*record);
            return true;
        });
        if (!kept)
            return result;
        result.kind = FriendSearchResult::Found;
        result.record = record;
        return result;
    }
    // A number nobody was known by before leaves nothing behind.
    if (!known)
        account.write("a searched number nobody knew", [&] {
            roster.DeleteFriendByName(number.c_str());
            return true;
        });
    if (status.retVal == "404") {
        result.kind = FriendSearchResult::NotAUser;
        return result;
    }
    result.kind = FriendSearchResult::Failed;
    // The service's own words are used when it replied with some; no reply and an empty msg share
    // the network text.
    result.message = !status.replied || status.msg.empty() ? "网络异常，请重试" : status.msg;
    return result;
}

UserIdLookup lookUpUserId(const std::string& userId)
{
    UserIdLookup lookup;
    auto reply = fetchUserNameById(userId);
    // No reply and a reply without a username both end as an empty string, so one test handles
    // both; the msg tag then decides the failure text.
    std::string sealed = reply ? xmlTag(*reply, "username") : std::string();
    if (sealed.empty()) {
        std::string message = reply ? xmlTag(*reply, "msg") : std::string();
        lookup.message = message.empty() ? "用户名错误" : message;
        return lookup;
    }
    lookup.number = teaDecryptHexString(sealed, signingSecret(SigningSecret::NumberKey));
    return lookup;
}

}
