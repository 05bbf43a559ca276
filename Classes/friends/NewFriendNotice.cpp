/*
 * Turns the text of a new-friend message into a NewFriendNotice and writes a kept notice into the
 * roster and the store. parseNewFriendNotice finds the tag, then takes the parts from left to
 * right by consuming one shared view, so the order of the takePart calls is the order of the text.
 * storeNewFriendNotice takes the parsed result, finds or creates the roster record, saves it, adds
 * a request row where the type calls for one, and posts its notifications last, when observers can
 * already read the new data.
 */
#include "Classes/friends/NewFriendNotice.h"

#include "Classes/common/NewFriend.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/storage/DB.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace murrex {

namespace {

// Kept in lower case, since findTag lowers just the body's characters before comparing.
constexpr std::string_view kTag = "newfriend:";

size_t findTag(std::string_view body)
{
    auto it = std::search(body.begin(), body.end(), kTag.begin(), kTag.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return it == body.end() ? std::string_view::npos : static_cast<size_t>(it - body.begin());
}

// The next ":"-separated part; the rest of the text when no ":" follows.
std::string_view takePart(std::string_view& rest, bool last = false)
{
    size_t colon = last ? std::string_view::npos : rest.find(':');
    std::string_view part = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view {} : rest.substr(colon + 1);
    return part;
}

// Succeeds when the whole text is one number that fits T: "12a", an empty part and an overflowing
// value fail.
template <typename T>
bool readNumber(std::string_view text, T& value)
{
    auto end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

}

std::optional<NewFriendNotice> parseNewFriendNotice(std::string_view body)
{
    size_t at = findTag(body);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = body.substr(at + kTag.size());
    // Taken before the first takePart shortens rest, to tell "NewFriend:0", a roster reload, from
    // "NewFriend:0:ann:7:Ann", an acceptance with type 0.
    bool hasMore = rest.find(':') != std::string_view::npos;
    NewFriendNotice notice;
    if (!readNumber(takePart(rest), notice.type))
        return std::nullopt;
    if (notice.type == 0 && !hasMore) {
        notice.reloadRoster = true;
        return notice;
    }
    if (notice.type < 0 || notice.type > 4)
        return std::nullopt;
    // The nickname is the whole text after the user id, so a nickname
    // holding ":" still makes a notice.
    notice.userName = std::string(takePart(rest));
    // In "1:ann:7:A:B" this reads 7 and leaves "A:B" as the nickname; "1:ann:7" passes with an
    // empty nickname, "1:ann" fails.
    std::string_view uid = takePart(rest);
    if (!hasMore || uid.data() == nullptr || !readNumber(uid, notice.uid))
        return std::nullopt;
    notice.nickName = std::string(takePart(rest, true));
    // A name exactly as long as the record's field is refused as well, which leaves room for the
    // ending zero.
    if (notice.userName.empty() || notice.userName.size() >= sizeof(FriendInfo::username))
        return std::nullopt;
    for (char c : notice.userName)
        if (static_cast<unsigned char>(c) < 0x20)
            return std::nullopt;
    return notice;
}

FriendInfo* storeNewFriendNotice(const NewFriendNotice& notice, FriendList& roster, DB& store, int64_t tick, bool read,
    const std::string& contactName)
{
    if (notice.reloadRoster || notice.userName.empty())
        return nullptr;
    bool stranger = notice.type == 1 || notice.type == 4;
    // A request from someone who is a friend already keeps the friend.
    FriendInfo* known = roster.FindFriendByPhoneNumber(notice.userName.c_str());
    if (known && known != roster.assistantRecord() && !known->stranger)
        stranger = false;
    FriendInfo* info = roster.CreateFriend(notice.userName.c_str(), stranger);
    if (!info)
        return nullptr;
    if (notice.uid)
        info->uid = notice.uid;
    if (notice.hidesNumber())
        info->markInteger1 = true;
    // A name already on the record stays; otherwise the contact name wins, then the nickname, then
    // the user name.
    if (!info->showName[0])
        setFixedText(info->showName, contactName.empty() ? (notice.nickName.empty() ? notice.userName : notice.nickName) : contactName);
    if (!stranger && info->states > 2)
        info->states = 0;
    store.AddFriendRecord(*info);

    auto& center = platform::NotificationCenter::defaultCenter();
    if (notice.isRequest()) {
        NewFriend row {};
        setFixedText(row.userName, notice.userName);
        setFixedText(row.nickName, contactName.empty() ? notice.nickName : contactName);
        row.uid = static_cast<int32_t>(notice.uid);
        row.status = notice.type == 2 ? 2 : 1;
        row.tick = tick;
        store.AddNewFriend(row, read);
        center.post(FriendsNotificationNames::ConversationsChanged, std::string(FriendsNotificationNames::NewFriendObject));
    }
    center.post(FriendsNotificationNames::UserRefreshUpdate);
    center.post(FriendsNotificationNames::RosterLoaded);
    return info;
}

}
