// The roster page reader.
#include "Classes/friends/FriendInfoListXmlParser.h"

#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/WebApiSocial.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/XmlParser.h"

#include <cstdlib>

namespace murrex {

namespace {

// A missing attribute reads as empty text, so onBuddy needs no presence checks.
std::string attribute(const std::map<std::string, std::string>& attributes, const char* name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
}

}

FriendInfoListXmlParser::FriendInfoListXmlParser(FriendList& roster, DB* db)
    : m_roster(roster)
    , m_db(db)
{
}

void FriendInfoListXmlParser::BSInitParser(std::string_view reply, int type)
{
    // Set before parsing, since onBuddy reads it for each element; clearing the results lets one
    // parser take several replies.
    parserType = type;
    serverArray.clear();
    m_buddyCount = 0;
    platform::XmlParser parser;
    parser.onStartElement = [this](const std::string& name, const platform::XmlParser::Attributes& attributes) {
        if (name == "buddy") {
            // Counted before onBuddy can drop the element, so a full page still measures full when
            // some users are skipped.
            ++m_buddyCount;
            onBuddy(attributes);
        }
    };
    parser.parse(reply);
}

// Filters first, then fills: the roster and store are untouched until the own account, empty names
// and unwanted states are ruled out.
void FriendInfoListXmlParser::onBuddy(const std::map<std::string, std::string>& attributes)
{
    std::string userName = decryptWithAccountKey(attribute(attributes, "username"));
    std::string account;
    int32_t loginCount = 0;
    {
        // The lock covers just the copying of two settings and is released before the roster and
        // store work.
        std::lock_guard lock(globalSettingsMutex());
        account = fixedString(g_settings.account);
        loginCount = g_settings.loginCount;
    }
    if (!userName.empty() && userName == account) {
        platform::logInfo("friends", "屏蔽掉自己的号码");
        return;
    }
    if (userName.empty())
        return;
    std::string status = attribute(attributes, "status");
    // Missing or non-numeric text gives 0, which passes the check below; status 1 is kept only in
    // the stranger list.
    int32_t states = static_cast<int32_t>(std::strtol(status.c_str(), nullptr, 10));
    if (states == 1 && parserType != kStrangerList)
        return;
    FriendInfo* info = m_roster.CreateFriend(userName.c_str(), false);
    if (!info)
        return;
    info->stranger = parserType == kStrangerList;

    std::string name = attribute(attributes, "name");
    std::string userId = attribute(attributes, "userid");
    std::string contactName = friendsHooks().addressBookName ? friendsHooks().addressBookName(userName) : std::string();
    // The first non-empty text wins: address-book name, service name, then user id. nickName below
    // takes the service name even when it is empty.
    if (!contactName.empty())
        setFixedText(info->showName, contactName);
    else if (!name.empty())
        setFixedText(info->showName, name);
    else
        setFixedText(info->showName, userId);
    setFixedText(info->nickName, name);
    info->uid = static_cast<uint32_t>(std::strtoul(userId.c_str(), nullptr, 10));
    setFixedText(info->faceUrl, attribute(attributes, "small"));
    setFixedText(info->signature, attribute(attributes, "sign"));
    info->states = states;
    info->markInteger1 = attribute(attributes, "hidden_mobile") == "1";

    // A loginCount of 1 or less fills the roster alone. Above that, a user already stored is
    // updated and a new one added.
    if (m_db && loginCount > 1) {
        if (m_db->FindFriendInfoIsExists(userName))
            m_db->updateFriendInfoBasicinformation(*info);
        else
            m_db->AddFriendRecord(*info);
    }
    fillEmptyDisplayName(info);
    serverArray.push_back(info);
}

// The reader holds a reference to the roster and the raw db pointer, so both must outlive it. Each
// reply gets its own parser, so no state passes between pages.
FriendInfoListReader rosterPageReader(FriendList& roster, DB* db)
{
    return [&roster, db](std::string_view reply, int listType) {
        FriendInfoListXmlParser parser(roster, db);
        parser.BSInitParser(reply, listType);
        return FriendInfoListPage { parser.getAllServerArray(), parser.buddyCount() };
    };
}

}
