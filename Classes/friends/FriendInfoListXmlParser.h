// Reader of the service's roster page ("user/list.php"): every "buddy"
// element becomes the roster's record of that user, filled from the
// element's attributes and, after the first login, written to the store.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/webapi/SocialReplies.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

class DB;
class FriendList;

class FriendInfoListXmlParser {
public:
    static constexpr int kFriendList = kFriendInfoListFriends;
    static constexpr int kStrangerList = kFriendInfoListStrangers;

    // db may be null (nothing is written). The own account, the login count
    // and the account key come from the settings record.
    FriendInfoListXmlParser(FriendList& roster, DB* db);

    // Parses the reply on the calling thread.
    void BSInitParser(std::string_view reply, int parserType);
    // The records of the last parse, in document order (roster-owned).
    const std::vector<FriendInfo*>& getAllServerArray() const { return serverArray; }
    // How many "buddy" elements the reply held, kept or not (the pager's
    // measure of a full page).
    int buddyCount() const { return m_buddyCount; }

private:
    void onBuddy(const std::map<std::string, std::string>& attributes);

    FriendList& m_roster;
    DB* m_db;
    int parserType { kFriendList };
    std::vector<FriendInfo*> serverArray;
    int m_buddyCount { 0 };
};

// The web-API client's friend-list reader over this roster and store (db
// may be null); start-up installs the run's one (setFriendInfoListReader).
FriendInfoListReader rosterPageReader(FriendList& roster, DB* db);

}
