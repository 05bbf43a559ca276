// Ranking records and their mapping to and from reply trees.
#include "Classes/discover/RankEntities.h"

#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/XMLParser.h"

#include <cstdlib>

namespace murrex {

using platform::PlistValue;

namespace {

// Turns parsed XML replies into property-list dictionaries, reads ranking records out of them and
// writes the records back in a shape the same readers accept. A reply goes through
// parseReplyDictionary, replyDictionary and the recursive treeValue; the fromDictionary functions
// then read members directly through textOf or by dotted path through valueAtPath. An absent
// required member gives no record, while the others fall back to defaults. User names pass through
// the cipher that the caller hands in, so reading and writing need a matching pair. The filter
// functions at the end share one set of codes and must change together.
PlistValue treeValue(const XmlDictionary& node)
{
    PlistDictionary out;
    for (const auto& [key, value] : node.entries) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            // A text of "null" leaves no key at all, so later readers treat it like a missing
            // member: a required one that says "null" gives no entity.
            if (*text != "null")
                out[key] = *text;
        } else if (const auto* child = std::get_if<XmlDictionaryPtr>(&value)) {
            if (*child)
                out[key] = treeValue(**child);
        } else if (const auto* list = std::get_if<std::shared_ptr<XmlDictionaryList>>(&value)) {
            // Unlike an empty child pointer, which leaves no key, an empty list pointer still
            // writes the key, with an array of no items.
            PlistValue::Array items;
            if (*list)
                for (const auto& item : **list)
                    if (item)
                        items.push_back(treeValue(*item));
            out[key] = std::move(items);
        }
    }
    return out;
}

// A text member of the attributes; nullopt when absent.
std::optional<std::string> textOf(const PlistDictionary& d, const std::string& key)
{
    auto it = d.find(key);
    if (it == d.end())
        return std::nullopt;
    // The result is also nullopt when the member is there but has no text form, so callers cannot
    // tell this from a missing key.
    return it->second.toString();
}

std::string textOr(const PlistDictionary& d, const std::string& key)
{
    return textOf(d, key).value_or(std::string());
}

// The fallback covers only absent or empty text. Parsing stops at the first character that is not
// part of the number, so "12abc" gives 12 and "abc" gives 0 whatever the fallback is.
int64_t integerOr(const PlistDictionary& d, const std::string& key, int64_t fallback = 0)
{
    auto text = textOf(d, key);
    if (!text || text->empty())
        return fallback;
    return std::strtoll(text->c_str(), nullptr, 10);
}

// "0" 0, "1" 1, anything else (or nothing) -1.
int64_t sexOf(const std::optional<std::string>& text)
{
    // An empty optional compares unequal to both texts and so ends at -1. The match is exact: "01"
    // gives -1 too.
    if (text == "0")
        return 0;
    if (text == "1")
        return 1;
    return -1;
}

std::string textAtPath(const PlistDictionary& root, std::string_view path)
{
    const PlistValue* value = valueAtPath(root, path);
    if (!value)
        return {};
    return value->toString().value_or(std::string());
}

// Gives a text the shape an XML element's text has in the reply tree, so that paths ending in
// ".content" find it again when a stored page is read.
PlistDictionary contentNode(const std::string& text)
{
    return PlistDictionary { { "content", text } };
}

// The people of a page: several under "buddysArray", one alone under
// "buddy" (a page of one person is a page too).
std::vector<const PlistDictionary*> buddyNodes(const PlistDictionary& root)
{
    // The pointers lead into root, which must stay alive and unchanged while the result is in use.
    std::vector<const PlistDictionary*> out;
    // An array decides the matter even when it is empty: "buddy" is looked at only if
    // "buddysArray" is missing or is not an array.
    if (const PlistValue* many = valueAtPath(root, "result.buddies.buddysArray"); many && many->array()) {
        for (const auto& item : *many->array())
            if (item.dictionary())
                out.push_back(item.dictionary());
    } else if (const PlistValue* one = valueAtPath(root, "result.buddies.buddy"); one && one->dictionary()) {
        out.push_back(one->dictionary());
    }
    return out;
}

}

PlistDictionary replyDictionary(const XmlDictionary& tree)
{
    PlistValue value = treeValue(tree);
    return value.dictionary() ? *value.dictionary() : PlistDictionary {};
}

std::optional<PlistDictionary> parseReplyDictionary(std::string_view reply)
{
    XmlDictionaryPtr tree = XMLParser::parseDocument(reply);
    if (!tree)
        return std::nullopt;
    return replyDictionary(*tree);
}

// Follows one key per turn, so "result.buddies.buddy" takes three lookups. The pointer returned
// leads into root and lives no longer than it does. A key that itself holds a dot cannot be
// reached this way.
const PlistValue* valueAtPath(const PlistDictionary& root, std::string_view path)
{
    const PlistDictionary* node = &root;
    const PlistValue* value = nullptr;
    while (true) {
        size_t dot = path.find('.');
        // Without a dot left, substr takes the whole rest, so the last key needs no case of its
        // own.
        std::string key(path.substr(0, dot));
        auto it = node->find(key);
        if (it == node->end())
            return nullptr;
        value = &it->second;
        // This check must come before the value is taken as a dictionary: the last key may lead to
        // a text or an array, and only the steps before it have to be dictionaries.
        if (dot == std::string_view::npos)
            return value;
        node = value->dictionary();
        if (!node)
            return nullptr;
        path.remove_prefix(dot + 1);
    }
}

UserNameCipher UserNameCipher::accountKey()
{
    return { .decrypt = [](std::string_view hex) { return decryptWithAccountKey(hex); },
        .encrypt = [](std::string_view text) { return encryptWithAccountKey(text); } };
}

// ---- RankListEntity

std::optional<RankListEntity> RankListEntity::fromDictionary(const PlistDictionary& attributes)
{
    auto rankId = textOf(attributes, "name");
    auto title = textOf(attributes, "title");
    // Only absence is refused; a name or title that is there but empty still makes a ranking.
    if (!rankId || !title)
        return std::nullopt;
    RankListEntity rank;
    rank.rankId = *rankId;
    rank.rankTitle = *title;
    rank.sceneId = textOf(attributes, "sceneid");
    rank.showRandomChat = integerOr(attributes, "showrandchat");
    // The key is spelled "showfliter" here and in toDictionary. Both must keep the same spelling,
    // or a stored flag would read back as 0.
    rank.showFilter = integerOr(attributes, "showfliter");
    rank.showOrderIcon = integerOr(attributes, "showtop10");
    return rank;
}

PlistDictionary RankListEntity::toDictionary() const
{
    PlistDictionary d;
    d["name"] = rankId;
    d["title"] = rankTitle;
    // Numbers are stored as texts, the form in which the reply's attributes arrive and which
    // integerOr parses.
    d["showrandchat"] = std::to_string(showRandomChat);
    d["showfliter"] = std::to_string(showFilter);
    d["showtop10"] = std::to_string(showOrderIcon);
    // An absent scene writes no key, so it reads back as absent and not as an empty text, which
    // isEquivalentAnotherObj would count as different.
    if (sceneId)
        d["sceneid"] = *sceneId;
    return d;
}

bool RankListEntity::isEquivalentAnotherObj(const RankListEntity& other) const
{
    return sceneId == other.sceneId && rankId == other.rankId && rankTitle == other.rankTitle
        && showRandomChat == other.showRandomChat && showFilter == other.showFilter && showOrderIcon == other.showOrderIcon;
}

// ---- RankItemEntity

std::optional<RankItemEntity> RankItemEntity::fromDictionary(const PlistDictionary& a, const UserNameCipher& cipher)
{
    auto userId = textOf(a, "userid");
    if (!userId)
        return std::nullopt;
    RankItemEntity item;
    item.userId = *userId;
    // Calling an empty std::function throws, hence the check. Without a name or a decrypt
    // function, userPhoneName stays empty and the person is still kept.
    if (auto name = textOf(a, "username"); name && cipher.decrypt)
        item.userPhoneName = cipher.decrypt(*name);
    item.showName = textOr(a, "name");
    item.sex = sexOf(textOf(a, "sex"));
    item.smallAvatar = textOr(a, "small");
    item.sign = textOr(a, "sign");
    item.age = integerOr(a, "age");
    item.constellation = textOr(a, "constellation");
    item.memberBlue = integerOr(a, "memberBlue");
    item.membeRed = integerOr(a, "membeRed");
    item.photo = integerOr(a, "photo");
    item.memberYellow = integerOr(a, "memberYellow");
    item.memberVip = integerOr(a, "memberVip");
    item.lastlogin = textOr(a, "lastlogin");
    item.rankValue = textOr(a, "rankvalue");
    return item;
}

PlistDictionary RankItemEntity::toDictionary(const UserNameCipher& cipher) const
{
    PlistDictionary d;
    // The name is enciphered again, so the dictionary holds the same form as a reply and
    // fromDictionary can decipher it. Without an encrypt function an empty text is written.
    d["username"] = cipher.encrypt ? cipher.encrypt(userPhoneName) : std::string();
    d["name"] = showName;
    d["userid"] = userId;
    // An unknown sex is written as "-1", which sexOf maps back to -1, so the value survives
    // storing.
    d["sex"] = std::to_string(sex);
    d["small"] = smallAvatar;
    d["sign"] = sign;
    d["age"] = std::to_string(age);
    d["constellation"] = constellation;
    d["memberBlue"] = std::to_string(memberBlue);
    d["membeRed"] = std::to_string(membeRed);
    d["photo"] = std::to_string(photo);
    d["memberYellow"] = std::to_string(memberYellow);
    d["memberVip"] = std::to_string(memberVip);
    d["lastlogin"] = lastlogin;
    d["rankvalue"] = rankValue;
    return d;
}

// ---- RankItemRootEntity

std::optional<RankItemRootEntity> RankItemRootEntity::fromDictionary(const PlistDictionary& reply, const UserNameCipher& cipher)
{
    const PlistValue* verified = valueAtPath(reply, "result.profile.verified.content");
    // This one member decides whether the reply counts as a page; the other profile members may
    // all be missing and then read as empty, with the sex at -1.
    if (!verified || !verified->toString())
        return std::nullopt;
    RankItemRootEntity page;
    page.verified = *verified->toString();
    page.name = textAtPath(reply, "result.profile.name.content");
    const PlistValue* sex = valueAtPath(reply, "result.profile.sex.content");
    page.sex = sexOf(sex ? sex->toString() : std::nullopt);
    page.address = textAtPath(reply, "result.profile.address.content");
    page.smallAvatar = textAtPath(reply, "result.profile.small.content");
    page.largeAvatar = textAtPath(reply, "result.profile.large.content");
    page.birthday = textAtPath(reply, "result.profile.birthday.content");
    page.sign = textAtPath(reply, "result.profile.sign.content");
    page.lastmodified = textAtPath(reply, "result.lastmodified.content");
    // A person without a user id is skipped and the page kept, so buddysArray can be shorter than
    // the reply's list. The order of the rest stays as it came.
    for (const PlistDictionary* node : buddyNodes(reply))
        if (auto item = RankItemEntity::fromDictionary(*node, cipher))
            page.buddysArray.push_back(std::move(*item));
    return page;
}

// GCC 12 takes the moves of dictionaries into the array's values for reads
// of uninitialised variants.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
PlistDictionary RankItemRootEntity::toDictionary(const UserNameCipher& cipher) const
{
    PlistValue::Array buddies;
    for (const auto& item : buddysArray)
        buddies.push_back(item.toDictionary(cipher));
    PlistDictionary profile;
    profile["verified"] = contentNode(verified);
    profile["name"] = contentNode(name);
    profile["sex"] = contentNode(std::to_string(sex));
    profile["address"] = contentNode(address);
    profile["small"] = contentNode(smallAvatar);
    profile["large"] = contentNode(largeAvatar);
    profile["birthday"] = contentNode(birthday);
    profile["sign"] = contentNode(sign);
    PlistDictionary buddiesNode;
    // The people go under "buddysArray" even when there is one or none, so a page read back takes
    // the array branch of buddyNodes.
    buddiesNode["buddysArray"] = std::move(buddies);
    PlistDictionary result;
    // The tree is built from the inside out; each part is moved into its parent once complete and
    // must not be used afterwards.
    result["profile"] = std::move(profile);
    result["lastmodified"] = contentNode(lastmodified);
    result["buddies"] = std::move(buddiesNode);
    PlistDictionary root;
    root["result"] = std::move(result);
    return root;
}

#pragma GCC diagnostic pop

// ---- RandomChatEntity

std::optional<RandomChatEntity> RandomChatEntity::fromDictionary(const PlistDictionary& reply)
{
    // Title, desc and number are read straight from the "randomchat" node without a ".content"
    // step, and toDictionary therefore writes them as plain texts.
    const PlistValue* title = valueAtPath(reply, "result.randomchat.title");
    if (!title || !title->toString())
        return std::nullopt;
    RandomChatEntity entry;
    entry.title = *title->toString();
    entry.desc = textAtPath(reply, "result.randomchat.desc");
    entry.number = textAtPath(reply, "result.randomchat.number");
    return entry;
}

PlistDictionary RandomChatEntity::toDictionary() const
{
    PlistDictionary chat;
    chat["title"] = title;
    chat["desc"] = desc;
    chat["number"] = number;
    PlistDictionary result;
    result["randomchat"] = std::move(chat);
    PlistDictionary root;
    root["result"] = std::move(result);
    return root;
}

// ---- filters

FilterParameters searchListParameters(RankSearchListType type, const std::string& ownCity)
{
    // An empty value means no limit. With an empty ownCity, codes 3, 4 and 5 give the same
    // parameters as 0, 1 and 2, and searchListTypeOf then returns those lower codes.
    switch (type) {
    case 1: return { { "sex", "1" }, { "address", "" } };
    case 2: return { { "sex", "0" }, { "address", "" } };
    case 3: return { { "sex", "" }, { "address", ownCity } };
    case 4: return { { "sex", "1" }, { "address", ownCity } };
    case 5: return { { "sex", "0" }, { "address", ownCity } };
    default: return { { "sex", "" }, { "address", "" } };
    }
}

std::string searchListTitle(RankSearchListType type)
{
    switch (type) {
    case 1: return "搜索(男)";
    case 2: return "搜索(女)";
    case 3: return "搜索(同城)";
    case 4: return "搜索(同城,男)";
    case 5: return "搜索(同城,女)";
    default: return "搜索";
    }
}

RankSearchListType searchListTypeOf(const FilterParameters& filter)
{
    auto sexIt = filter.find("sex");
    auto addressIt = filter.find("address");
    std::string sex = sexIt == filter.end() ? std::string() : sexIt->second;
    // A missing key counts the same as an empty value, and other keys such as the position are
    // ignored.
    bool addressEmpty = addressIt == filter.end() || addressIt->second.empty();
    bool sexEmpty = sex.empty();
    // The sex is compared as a number, so "01" counts as 1. The -1 for an empty text matches
    // neither sex rule.
    int64_t sexValue = sexEmpty ? -1 : std::strtoll(sex.c_str(), nullptr, 10);
    if (sexEmpty && addressEmpty)
        return 0;
    if (!sexEmpty && sexValue == 1 && addressEmpty)
        return 1;
    if (!sexEmpty && sexValue == 0 && addressEmpty)
        return 2;
    if (sexEmpty && !addressEmpty)
        return 3;
    // For example, sex "0" with a city set fails the rules above, which want an empty address or
    // an empty sex, and gives 5.
    if (!sexEmpty && sexValue == 0 && !addressEmpty)
        return 5;
    if (!sexEmpty && sexValue == 1 && !addressEmpty)
        return 4;
    // A sex other than 0 or 1, such as "2", matches no rule and gives 0 even when an address is
    // set.
    return 0;
}

}
