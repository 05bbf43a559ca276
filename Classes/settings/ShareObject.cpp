// Share rows and how they are made.
#include "Classes/settings/ShareObject.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/MurrexNewIconOperate.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/kits/share/ShareKit.h"
#include "platform/net/UrlEscape.h"

#include <algorithm>
#include <cstdlib>

namespace murrex {

namespace {

// The sharing platforms' registrations (values shared with the platforms,
// overridable in the service configuration).
std::string weixinAppId()
{
    // A non-empty "appid" in the user defaults wins over both the service configuration and the
    // built-in value.
    std::string stored = platform::UserDefaults::standard().string("appid");
    return stored.empty() ? serviceConfigString("share.weixinAppId", "wx5c1d8b2a7e9f3604") : stored;
}
std::string weixinSecret() { return serviceConfigString("share.weixinSecret", "6fc0c701600be2654c6d1eb2b9d4190d"); }
std::string qqAppId() { return serviceConfigString("share.qqAppId", "1101234567"); }
std::string qqAppKey() { return serviceConfigString("share.qqAppKey", "mX9qT1xF5sZ9wG6b"); }
std::string sinaRedirect() { return serviceConfigString("share.sinaRedirect", "http://web.murrex.com/sina/callback"); }
std::string qqSiteAddress() { return serviceConfigString("share.qqSite", "http://web.murrex.com/"); }

// One sharing kind: its key in the configuration dictionary, its ShareTarget number, the name
// shown on its row, and the key of its new-icon mark, empty when it has none.
struct KindInfo {
    const char* key;
    int kind;
    const char* name;
    const char* badge;
};

// Searched both ways: dicToArray finds an entry by key, badgeKey by kind. A kind missing here gets
// no row from a configuration and no mark.
constexpr KindInfo kKinds[] = {
    { "qzone", ShareTargetQzone, "QQ空间", "" },
    { "sinaweibo", ShareTargetSina, "新浪微博", "shareTypeSina" },
    { "tencwebo", ShareTargetTencentWeibo, "腾讯微博", "shareTypeTenX" },
    { "wxfavorite", ShareTargetWeixinFriend, "微信好友/微信群", "shareTypeWeixFriend" },
    { "weixin", ShareTargetWeixinTimeline, "微信朋友圈", "shareTypeWeix" },
    { "sms", ShareTargetSms, "短信分享", "shareTypeMessage" },
    { "qq", ShareTargetQQ, "移动QQ", "shareTypeQQ" },
};

// Null both for a missing key and for a value that is not a string, so a caller can keep what it
// already has.
const std::string* textOf(const platform::PlistValue::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.string();
}

// Unlike textOf, this also accepts numbers, since a field such as "sort" may come as either. An
// integer 3 gives "3", a real 3.7 is cut to "3", and a missing key or another type gives an empty
// text.
std::string valueText(const platform::PlistValue::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    if (it == d.end())
        return {};
    if (auto* s = it->second.string())
        return *s;
    if (it->second.type() == platform::PlistValue::Type::Integer)
        return std::to_string(*it->second.integer());
    if (it->second.type() == platform::PlistValue::Type::Real)
        return std::to_string(int64_t(*it->second.real()));
    return {};
}

// Hands the kit the application's registration for a kind, with the given link. The two Weixin
// kinds share one registration and the two QQ kinds another; for other kinds nothing happens.
void registerKind(int kind, const std::string& link)
{
    auto& kit = platform::ShareKit::shared();
    if (kind == ShareTargetWeixinFriend || kind == ShareTargetWeixinTimeline)
        kit.setWXAppId(weixinAppId(), weixinSecret(), link);
    else if (kind == ShareTargetQzone || kind == ShareTargetQQ)
        kit.setQQAppId(qqAppId(), qqAppKey(), link);
}

}

std::string defaultSharePageAddress()
{
    std::string base = serviceConfigString("host.web", "http://web.murrex.com");
    // Trailing slashes are dropped so the path joins with exactly one: a base ending in "//" still
    // gives "/index.php/share?id=4" after the host.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/index.php/share?id=4";
}

// Fills only the message, title and link. The caller still has to set the name and kind, as
// ShareAdapter::initArrayData does.
ShareObject ShareObject::initData()
{
    ShareObject row;
    row.msg = "还在充话费吗？快用Murrex免费电话吧！不仅支持好友间免费高清语音通话、视频通话，还支持真心话大冒险。有Murrex，不无聊";
    row.title = "Murrex";
    row.link = defaultSharePageAddress();
    return row;
}

// Overwrites just the fields present as strings. A value that is not a dictionary, or a key that
// is missing, leaves the row's former text standing, so a row can be given defaults first.
void ShareObject::toShareObjFromDic(const platform::PlistValue& value, ShareObject& row)
{
    const auto* d = value.dictionary();
    if (!d)
        return;
    if (auto* s = textOf(*d, "img"))
        row.img = *s;
    if (auto* s = textOf(*d, "msg"))
        row.msg = *s;
    if (auto* s = textOf(*d, "title"))
        row.title = *s;
    if (auto* s = textOf(*d, "link"))
        row.link = *s;
}

// Reads a query-like text into the row: "title=Hi&body=Yo" sets the title to "Hi" and the message
// to "Yo". Other keys are ignored, fields not named keep their text, and of a repeated key the
// last one counts.
void ShareObject::toShareObjFromNSString(const std::string& text, ShareObject& row)
{
    std::string plain = text;
    // Must come before the unescaping: "a+b%2Bc" becomes "a b%2Bc" and then "a b+c". The other way
    // round, the escaped plus would turn into a space as well.
    std::replace(plain.begin(), plain.end(), '+', ' ');
    plain = platform::unescapeQueryValue(plain, false);
    size_t from = 0;
    // `from` may equal the size after a closing '&'. That is still a valid start for substr and
    // gives one empty piece, which is skipped before the loop ends.
    while (from <= plain.size()) {
        size_t amp = plain.find('&', from);
        std::string piece = plain.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
        size_t eq = piece.find('=');
        if (eq != std::string::npos && piece.find('=', eq + 1) == std::string::npos) {
            std::string key = piece.substr(0, eq), value = piece.substr(eq + 1);
            if (key == "title")
                row.title = value;
            else if (key == "body")
                row.msg = value;
            else if (key == "url")
                row.link = value;
        }
        if (amp == std::string::npos)
            break;
        from = amp + 1;
    }
}

// Keeps the four texts only. The name, kind and sort value are not stored, so a row read back by
// unarchive has them at their defaults.
platform::PlistValue::Dictionary ShareObject::archive() const
{
    return { { "img", platform::PlistValue(img) }, { "msg", platform::PlistValue(msg) }, { "title", platform::PlistValue(title) },
        { "link", platform::PlistValue(link) } };
}

ShareObject ShareObject::unarchive(const platform::PlistValue::Dictionary& archived)
{
    ShareObject row;
    toShareObjFromDic(platform::PlistValue(archived), row);
    return row;
}

// The built-in list, in display order, with the same default message, title and link on each row.
// Making it also registers the application with the kit, so the call has an effect beyond its
// result.
std::vector<ShareObject> ShareAdapter::initArrayData()
{
    std::vector<ShareObject> rows;
    auto add = [&](const char* name, int kind) {
        ShareObject row = ShareObject::initData();
        row.shareName = name;
        row.snsType = kind;
        rows.push_back(row);
    };
    add("微信朋友圈", ShareTargetWeixinTimeline);
    // rows.back() is the row just added, so each registration has to follow its own add directly.
    registerKind(ShareTargetWeixinTimeline, rows.back().link);
    add("微信好友/微信群", ShareTargetWeixinFriend);
    registerKind(ShareTargetWeixinFriend, rows.back().link);
    add("QQ", ShareTargetQQ);
    // QQ is registered with the site's address, not with the link of its row.
    registerKind(ShareTargetQQ, qqSiteAddress());
    add("新浪微博", ShareTargetSina);
    platform::ShareKit::shared().openSSOWithRedirectURL(sinaRedirect());
    add("腾讯微博", ShareTargetTencentWeibo);
    add("短信分享", ShareTargetSms);
    return rows;
}

// Makes rows from a configuration whose keys are the kinds and whose values are dictionaries;
// other entries are passed over. Fields that are missing become empty here, with no defaults from
// initData.
std::vector<ShareObject> ShareAdapter::dicToArray(const platform::PlistValue::Dictionary& configuration)
{
    std::vector<ShareObject> rows;
    for (auto& [key, value] : configuration) {
        const auto* d = value.dictionary();
        if (!d)
            continue;
        // Only the kinds the sharing kit knows make a row.
        auto kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindInfo& k) { return key == k.key; });
        if (kind == std::end(kKinds))
            continue;
        ShareObject row;
        row.title = valueText(*d, "title");
        row.msg = valueText(*d, "msg");
        row.link = valueText(*d, "link");
        row.img = valueText(*d, "img");
        row.sort = valueText(*d, "sort");
        row.snsType = kind->kind;
        row.shareName = kind->name;
        // Done in the dictionary's order, before sorting. When two kinds share a registration, the
        // kit is called once for each, the later one with its own link.
        registerKind(row.snsType, row.link);
        rows.push_back(row);
    }
    // Compares as numbers, so "9" comes before "10". An empty or non-numeric sort value counts as
    // 0, and equal values keep the dictionary's order.
    std::stable_sort(rows.begin(), rows.end(),
        [](const ShareObject& a, const ShareObject& b) { return std::atoll(a.sort.c_str()) < std::atoll(b.sort.c_str()); });
    return rows;
}

// Of the kinds in kKinds, this leaves the two microblogs. It works by exclusion, so a kind added
// later stays in the result unless it is named here too.
std::vector<ShareObject> ShareAdapter::arrayRemoveSNS(const std::vector<ShareObject>& rows)
{
    std::vector<ShareObject> out;
    for (auto& row : rows)
        if (row.snsType != ShareTargetSms && row.snsType != ShareTargetWeixinFriend && row.snsType != ShareTargetWeixinTimeline
            && row.snsType != ShareTargetQQ && row.snsType != ShareTargetQzone)
            out.push_back(row);
    return out;
}

// Empty for a kind that has no mark, such as Qzone, and for a kind not in the table;
// arraySaveShareType skips both.
std::string ShareAdapter::badgeKey(int snsType)
{
    for (auto& k : kKinds)
        if (k.kind == snsType)
            return k.badge;
    return {};
}

// Sets the mark of each listed kind to false and saves. An empty list returns first, leaving the
// stored marks as they are.
void ShareAdapter::arraySaveShareType(const std::vector<ShareObject>& rows)
{
    if (rows.empty())
        return;
    auto& badges = MurrexNewIconOperate::sharedMurrexNewIconOperate();
    // Comes before the loop, so the false values set for the listed kinds are the ones that stand
    // when the data is written.
    badges.setAllShareType();
    for (auto& row : rows) {
        std::string key = badgeKey(row.snsType);
        if (!key.empty())
            badges.setDictSignValue(platform::PlistValue(false), key);
    }
    // Written once after the loop, so a single save covers all the rows.
    badges.wrietNewIconData();
}

}
