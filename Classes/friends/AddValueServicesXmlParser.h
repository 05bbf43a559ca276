// Reader of the service's member-badge reply ("user/getmarked.php"): one
// FriendAddValueServices record per "user" element, in document order, and
// the copy of those badges into the roster and the store.
#pragma once

#include "Classes/common/FriendAddValueServices.h"

#include <string_view>
#include <vector>

namespace murrex {

class DB;
class FriendList;

class AddValueServicesXmlParser {
public:
    // Parses on the calling thread; a damaged document keeps the records
    // read before the error.
    void BSInitParser(std::string_view reply);
    const std::vector<FriendAddValueServices>& getAllServerArray() const { return serverArray; }

private:
    std::vector<FriendAddValueServices> serverArray;
};

// Copies each user's badges onto the roster's friend record and into the
// store's row; users not in the roster are skipped. Returns how many
// records changed.
int applyMemberBadges(const std::vector<FriendAddValueServices>& badges, FriendList& roster, DB* db);

}
