/*
 * Serves one endpoint that reads or changes an account's profile, with the data spread over three
 * owners: the account store, the friendships and two maps kept here. A request enters through
 * handle, which picks get or update by "op"; both check the signature before anything else and act
 * on the account it names. The reading side merges the three sources into one XML reply and blanks
 * some fields when the asker is somebody else. The changing side works on copies, refuses at the
 * first bad field and stores after the checks have passed. The age and star sign are not stored
 * but worked out from the birthday at each reading.
 */
#include "testing/service/ProfileEndpoints.h"

#include "Classes/webapi/SigningConstants.h"
#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Friendships.h"
#include "testing/service/ServiceReplies.h"

namespace murrex::testing {

using namespace web;

namespace {

// Values other than the signature go out unescaped (see profileText), so
// they may not carry tag marks.
bool plainText(const std::string& text)
{
    return text.find_first_of("<>&") == std::string::npos;
}

int utf8Characters(const std::string& text)
{
    // Continuation bytes in UTF-8 have the form 10xxxxxx; counting the other bytes counts the
    // characters. "昵称" is 6 bytes and gives 2.
    int n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

}

// The store and the friendships are held by reference and must outlive this object. An empty
// currentYear is allowed: ages then stay blank.
ProfileEndpoints::ProfileEndpoints(AccountStore& store, Friendships& friendships, std::function<int()> currentYear)
    : m_store(store)
    , m_friendships(friendships)
    , m_currentYear(std::move(currentYear))
{
}

std::optional<HttpResponse> ProfileEndpoints::handle(const std::string& path, const Params& p, const std::string& baseAddress)
{
    // No value means that the path belongs to another endpoint, while an unknown "op" on this path
    // does get a reply, a refusal.
    if (path != "user/info.php")
        return std::nullopt;
    std::string op = param(p, "op");
    if (op == "get")
        return get(p, baseAddress);
    if (op == "update")
        return update(p);
    return refused(1, "不支持的操作");
}

bool ProfileEndpoints::isDay(const std::string& text)
{
    // The length is tested first, so the fixed positions read below exist; an empty text ends
    // here.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (size_t i : { 0, 1, 2, 3, 5, 6, 8, 9 })
        if (text[i] < '0' || text[i] > '9')
            return false;
    // The eight positions are known to be digits by now, so std::stoi cannot throw on these
    // pieces.
    int year = std::stoi(text.substr(0, 4));
    int month = std::stoi(text.substr(5, 2));
    int day = std::stoi(text.substr(8, 2));
    // The longest length of each month, with no regard to the year: 02-29 passes and 02-30 does
    // not.
    static const int lengths[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= lengths[month - 1];
}

Friendships::PublicDetails ProfileEndpoints::publicDetails(const std::string& account) const
{
    ProfileDetails details = m_details.contains(account) ? m_details.at(account) : ProfileDetails {};
    Friendships::PublicDetails shown;
    // The age is the difference of the years alone: born 2000-12-31 and asked in 2024 gives "24"
    // on each day of that year. Without a valid birthday it stays empty.
    if (isDay(details.birthday) && m_currentYear)
        shown.age = std::to_string(m_currentYear() - std::stoi(details.birthday.substr(0, 4)));
    shown.address = details.address;
    shown.constellation = constellation(details.birthday);
    return shown;
}

std::string ProfileEndpoints::constellation(const std::string& day)
{
    if (!isDay(day))
        return {};
    int month = std::stoi(day.substr(5, 2));
    int date = std::stoi(day.substr(8, 2));
    // The sign that starts in each month and the day it starts.
    static const char* const signs[] = { "摩羯座", "水瓶座", "双鱼座", "白羊座", "金牛座", "双子座", "巨蟹座", "狮子座",
        "处女座", "天秤座", "天蝎座", "射手座", "摩羯座" };
    // Each entry is the first day of the month's later sign. On 03-21 the day reaches starts[2] =
    // 21, so signs[3] is taken; on 03-20 it is signs[2]. The list of signs has 13 entries because
    // 12-22 and later reach index 12, the same sign as index 0 for early January.
    static const int starts[] = { 20, 19, 21, 20, 21, 22, 23, 23, 23, 24, 23, 22 };
    return signs[date >= starts[month - 1] ? month : month - 1];
}

void ProfileEndpoints::setHeadAddresses(const std::string& account, std::string small, std::string large)
{
    // A later upload replaces both addresses. Until the first one, get sends the friendships'
    // address for both sizes.
    m_heads[account] = { std::move(small), std::move(large) };
}

std::optional<ProfileDetails> ProfileEndpoints::details(const std::string& account) const
{
    auto it = m_details.find(account);
    if (it == m_details.end())
        return std::nullopt;
    return it->second;
}

HttpResponse ProfileEndpoints::get(const Params& p, const std::string& baseAddress)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::Profile));
    if (!account)
        return refused(100, kBadSignature);
    // From here on "account" is who asks and "user" is whose profile is shown; they differ only
    // when "buddy" names someone else.
    std::string user = *account;
    if (p.contains("buddy")) {
        auto peer = openPeer(m_store, param(p, "buddy"), *account);
        if (!peer)
            return refused(1, kNoUser);
        user = *peer;
    }
    auto info = m_store.find(user);
    if (!info)
        return refused(1, kNoUser);
    // An account with nothing recorded here shows empty fields; that is not an error. The lookup
    // adds no entry to the map.
    ProfileDetails details = m_details.contains(user) ? m_details.at(user) : ProfileDetails {};
    std::string small, large;
    if (auto head = m_heads.find(user); head != m_heads.end()) {
        small = head->second.first;
        large = head->second.second;
    } else {
        small = large = m_friendships.headImageUrl(baseAddress, user);
    }
    Friendships::PublicDetails shown = publicDetails(user);
    // An account may name itself as "buddy" and still counts as the owner, with its e-mail and QQ
    // shown.
    bool own = user == *account;
    bool isFriend = !own && m_friendships.areFriends(*account, user);
    MemberBadges badges = m_friendships.badges(user);
    auto [charm, tyrant] = m_friendships.rankValues(user);
    // The same tags go out to owner and visitor alike, and what a visitor may not see is sent
    // empty. "status" is "3" for a friend and "0" otherwise, the owner included.
    Tags tags { { "retVal", "0" }, { "verified", "1" }, { "name", info->nickname }, { "sign", info->signature },
        { "small", small }, { "sexes", std::to_string(info->sex) }, { "age", shown.age }, { "birthday", details.birthday },
        { "address", shown.address }, { "email", own ? details.email : "" }, { "qq", own ? details.qq : "" },
        { "userid", std::to_string(info->userId) }, { "large", large }, { "status", isFriend ? "3" : "0" },
        { "membeRed", badges.red }, { "memberBlue", badges.blue }, { "memberYellow", std::to_string(badges.yellow) },
        { "memberVip", std::to_string(badges.vip) }, { "constellation", shown.constellation },
        { "hidden_mobile", "0" }, { "remarks", own ? "" : m_friendships.remark(*account, user) }, { "meili", charm },
        { "tuhao", tyrant }, { "star", "0" }, { "audioprice", "" }, { "videoprice", "" } };
    return { 200, kXml, document(profileText(tags)) };
}

// Every field given is checked before any is kept: a bad one changes
// nothing.
HttpResponse ProfileEndpoints::update(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::Profile));
    if (!account)
        return refused(100, kBadSignature);
    auto current = m_store.find(*account);
    if (!current)
        return refused(1, kNoUser);
    std::string name = p.contains("data[truename]") ? param(p, "data[truename]") : current->nickname;
    // Both limits are needed: 20 characters of three bytes make 60 bytes and pass, while 16
    // characters of four bytes make 64 and are refused. A name that is not sent is taken from the
    // store and goes through the same test.
    if (name.empty() || utf8Characters(name) > 20 || name.size() > 63 || !plainText(name))
        return refused(1, "昵称长度不正确");
    int sex = current->sex;
    if (p.contains("data[sexes]")) {
        std::string code = param(p, "data[sexes]");
        if (code != "0" && code != "1")
            return refused(1, "性别不正确");
        sex = code == "1";
    }
    // A copy, so that a refusal further down leaves the stored birthday, address, e-mail and QQ as
    // they were.
    ProfileDetails details = m_details[*account];
    std::string sign = p.contains("data[sign]") ? param(p, "data[sign]") : current->signature;
    if (p.contains("data[birthday]")) {
        details.birthday = param(p, "data[birthday]");
        if (!isDay(details.birthday))
            return refused(1, "生日格式不正确");
    }
    // The pointers lead into the copy. A key sent with an empty value clears its field; a key not
    // sent leaves it alone.
    for (auto [key, field] : { std::pair { "data[address]", &details.address }, { "data[email]", &details.email },
             { "data[qq]", &details.qq } })
        if (p.contains(key))
            *field = param(p, key);
    // These limits count bytes: an address of 100 bytes holds 33 Chinese characters of three
    // bytes. The signature is tested for length only, since it is the one value that goes out
    // escaped.
    if (details.address.size() > 100 || details.email.size() > 64 || details.qq.size() > 16 || sign.size() > 400
        || !plainText(details.address) || !plainText(details.email) || !plainText(details.qq))
        return refused(1, "资料内容不正确");
    // The store is written first; when it refuses, the details kept here are not replaced.
    if (!m_store.updateProfile(*account, name, sex) || !m_store.setSignature(*account, sign))
        return refused(500, "修改失败");
    details.sign = sign;
    m_details[*account] = details;
    platform::logInfo("service", "web: profile of " + *account + " changed");
    return done("修改成功");
}

}
