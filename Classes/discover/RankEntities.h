// The records of the discover tab's rankings, and the mapper that fills
// them from a reply's dictionary tree and turns them back into one.
//
// A reply is first turned into a property-list tree (`replyDictionary`):
// each element a dictionary of its attributes with its text under
// "content", a repeated child under its name + "sArray". The entities read
// that tree by key paths ("result.profile.verified.content"); a required
// property that is missing means no entity. Turned back with
// `toDictionary`, an entity gives a tree of the same shape, which is how
// the ranking caches store pages and the random-chat entry.
#pragma once

#include "Classes/webapi/XmlDictionary.h"

#include "platform/foundation/PlistValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

using PlistDictionary = platform::PlistValue::Dictionary;
// The filter of a ranking request: "sex", "address", and the position
// ("longitude", "latitude") the ranking page adds.
using FilterParameters = std::map<std::string, std::string>;

// The tree of an XML reply (see the file comment); "null" texts dropped.
PlistDictionary replyDictionary(const XmlDictionary& tree);
// Parses a reply into that tree; nullopt when it is not well-formed XML.
std::optional<PlistDictionary> parseReplyDictionary(std::string_view reply);
// The value at a dotted key path, or null.
const platform::PlistValue* valueAtPath(const PlistDictionary& root, std::string_view path);

// Deciphers and enciphers the user names of ranked people (the account key
// by default; tests give their own).
struct UserNameCipher {
    std::function<std::string(std::string_view)> decrypt;
    std::function<std::string(std::string_view)> encrypt;
    static UserNameCipher accountKey();
};

// One ranking: one tab of the discover tab.
struct RankListEntity {
    std::string rankId;                 // "name", required
    std::string rankTitle;              // "title", required
    std::optional<std::string> sceneId; // "sceneid"
    int64_t showRandomChat { 0 };       // "showrandchat"
    int64_t showFilter { 0 };           // "showfliter"
    int64_t showOrderIcon { 0 };        // "showtop10"

    // From the attributes of a "rank" element.
    static std::optional<RankListEntity> fromDictionary(const PlistDictionary& attributes);
    PlistDictionary toDictionary() const;
    // Same scene (both absent counts as equal), rank id, title and flags.
    bool isEquivalentAnotherObj(const RankListEntity& other) const;
};

// One ranked person.
struct RankItemEntity {
    std::string userPhoneName; // "username", deciphered
    std::string showName;
    std::string userId;        // required
    int64_t sex { -1 };        // "0" 0, "1" 1, anything else -1
    std::string smallAvatar;
    std::string sign;
    int64_t age { 0 };
    std::string constellation;
    int64_t memberBlue { 0 }, membeRed { 0 }, photo { 0 }, memberYellow { 0 }, memberVip { 0 };
    std::string lastlogin;
    std::string rankValue;

    static std::optional<RankItemEntity> fromDictionary(const PlistDictionary& attributes, const UserNameCipher& cipher);
    PlistDictionary toDictionary(const UserNameCipher& cipher) const;
};

// One page of a ranking, with the signed-in user's own profile.
struct RankItemRootEntity {
    std::string verified; // required
    std::string name;
    int64_t sex { -1 };
    std::string address;
    std::string smallAvatar;
    std::string largeAvatar;
    std::string birthday;
    std::string sign;
    std::string lastmodified;
    std::vector<RankItemEntity> buddysArray;

    // From the whole reply tree ({"result": ...}).
    static std::optional<RankItemRootEntity> fromDictionary(const PlistDictionary& reply, const UserNameCipher& cipher);
    PlistDictionary toDictionary(const UserNameCipher& cipher) const;
};

// The random-chat entry above some rankings.
struct RandomChatEntity {
    std::string title; // required
    std::string desc;  // holds "{num}"
    std::string number;

    static std::optional<RandomChatEntity> fromDictionary(const PlistDictionary& reply);
    PlistDictionary toDictionary() const;
};

// The filter of a ranking: city (all / own) x sex (any / men / women).
//   0 all cities, everybody      3 own city, everybody
//   1 all cities, men            4 own city, men
//   2 all cities, women          5 own city, women
using RankSearchListType = int64_t;

// The request parameters of a filter ("sex", "address"); any other code
// gives those of 0.
FilterParameters searchListParameters(RankSearchListType type, const std::string& ownCity);
// The filter button's title ("搜索", "搜索(男)", ...).
std::string searchListTitle(RankSearchListType type);
// The code of a filter dictionary; the first rule that holds decides.
RankSearchListType searchListTypeOf(const FilterParameters& filter);

}
