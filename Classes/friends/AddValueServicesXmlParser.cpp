// The member-badge reply reader.
#include "Classes/friends/AddValueServicesXmlParser.h"

#include "Classes/friends/FriendList.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountKey.h"

#include "platform/foundation/XmlParser.h"

#include <cstdlib>

namespace murrex {

namespace {

// Turns the "user" elements of a badge reply into records and copies them onto the friends already
// in the roster. BSInitParser fills serverArray, reading an absent or empty badge attribute as
// "0", and the caller hands that list to applyMemberBadges. The user name is the link between the
// two steps: it is decrypted while parsing and looked up in the roster afterwards.
std::string orZero(const platform::XmlParser::Attributes& attributes, const char* name)
{
    auto it = attributes.find(name);
    return it == attributes.end() || it->second.empty() ? std::string("0") : it->second;
}

}

void AddValueServicesXmlParser::BSInitParser(std::string_view reply)
{
    // Starts afresh, so a reader used twice holds only the records of the last reply.
    serverArray.clear();
    platform::XmlParser parser;
    parser.onStartElement = [this](const std::string& name, const platform::XmlParser::Attributes& attributes) {
        if (name != "user")
            return;
        // Zero-initialised, so an element without a user name still gives a record, with an empty
        // name that applyMemberBadges skips.
        FriendAddValueServices record {};
        auto user = attributes.find("username");
        if (user != attributes.end() && !user->second.empty())
            setFixedText(record.userName, decryptWithAccountKey(user->second));
        setFixedText(record.memberRed, orZero(attributes, "membeRed"));
        setFixedText(record.memberBlue, orZero(attributes, "memberBlue"));
        setFixedText(record.photo, orZero(attributes, "photo"));
        // Text that does not start with a number reads as 0, the same as a missing attribute.
        record.memberYellow = std::strtoll(orZero(attributes, "memberYellow").c_str(), nullptr, 10);
        record.vip = std::strtoll(orZero(attributes, "memberVip").c_str(), nullptr, 10);
        serverArray.push_back(record);
    };
    parser.parse(reply);
}

int applyMemberBadges(const std::vector<FriendAddValueServices>& badges, FriendList& roster, DB* db)
{
    int changed = 0;
    for (const auto& badge : badges) {
        std::string name = fixedString(badge.userName);
        if (name.empty())
            continue;
        // Only records the roster already holds are updated; the assistant's own record is left
        // out even if the reply names it.
        FriendInfo* info = roster.FindFriendByPhoneNumber(name.c_str());
        if (!info || info == roster.assistantRecord())
            continue;
        setFixedText(info->memberRed, fixedText(badge.memberRed));
        setFixedText(info->memberBlue, fixedText(badge.memberBlue));
        setFixedText(info->photo, fixedText(badge.photo));
        info->memberYellow = static_cast<int32_t>(badge.memberYellow);
        info->vip = static_cast<int32_t>(badge.vip);
        if (db)
            db->updateOrInsertFriendsForAddValueServices(badge);
        // Counts matched records without comparing old and new values, so a name listed twice adds
        // 2. A null db still updates the roster and counts.
        ++changed;
    }
    return changed;
}

}
