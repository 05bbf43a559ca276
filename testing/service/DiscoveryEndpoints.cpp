/*
 * Answers the social discovery requests of the service from two fixed tables (scenes and rankings)
 * and a generated set of people. handle picks the handler by path: pictures, the scene page and
 * the coordinate conversion are answered at once, while the ranking, random-chat and scene
 * requests first pass through ensurePeople, which fills m_people once. The two people lists then
 * collect pointers into m_people, filter and sort them, and cut one page out of the result. A
 * person's position in m_people plus one is the id in their head picture's address, so the order
 * of that vector must not change once a list has been sent.
 */
#include "testing/service/DiscoveryEndpoints.h"

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/Friendships.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/TinyPng.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace murrex::testing {

namespace {

using namespace web;

// One row of the scene list. The id also selects the special cases in userList, so renumbering a
// scene changes which people it shows.
struct SceneEntry {
    int id;
    const char* name;
    const char* href;
    // When set, sceneList adds a "url" attribute with the address of scenePage.
    bool page;
    // Background colour handed to markPng for the scene's icon, as 0xRRGGBB.
    uint32_t colour;
    // Each tip becomes a nested <tip> element; an empty list leaves the scene element without
    // children.
    std::vector<const char*> tips;
};

// The scenes in the order the list shows them. Scenes 8 and 17 offer the
// city and sex filter, "ui_nearby" is the location scene, "webview" opens
// the scene's page, 22 is the gold room and 23 is the shake page.
const std::vector<SceneEntry>& scenes()
{
    // Built on the first call and kept until the program ends, so the pointers findScene returns
    // stay valid.
    static const std::vector<SceneEntry> list {
        { 1, "同城交友", "", false, 0xf6a04d, { "欢迎来到同城交友", "请文明聊天" } },
        { 2, "音乐达人", "", false, 0x5ec2f2, { "分享你喜欢的歌" } },
        { 8, "附近的人", "ui_nearby", false, 0x8fd46a, { "看看身边的人" } },
        { 17, "交友广场", "", false, 0xc38ef0, {} },
        { 30, "活动专题", "webview", true, 0xf2a0c4, {} },
        { 21, "真心话", "ui_truth", false, 0xe8504f, {} },
        { 22, "疯狂大咖秀", "", false, 0xc8902c, {} },
        { 23, "摇一摇", "", false, 0x3a6fd8, {} },
    };
    return list;
}

// Returns null for an unknown id; callers must test for it and answer with their own error.
const SceneEntry* findScene(int64_t id)
{
    for (const auto& scene : scenes())
        if (scene.id == id)
            return &scene;
    return nullptr;
}

// One ranking. name is both the key a ranklist request must match exactly and the key rankList
// uses to choose the sort order and the value text; a new row without its own branch there is
// sorted by newest member. The three flags go out as "1" or "0".
struct Ranking {
    const char* name;
    const char* title;
    bool randomChat;
    bool filter;
    bool top10;
};

const Ranking kRankings[] = {
    { "charm", "魅力榜", true, false, true },
    { "wealth", "土豪榜", false, false, true },
    { "nearby", "附近的人", false, true, false },
    { "newbie", "新人榜", false, true, false },
};

// Must stay spelled exactly like the entry in kCities, because scene 1 keeps people by comparing
// their city with this text.
constexpr const char* kOwnCity = "深圳市";
// Latitude first, then longitude. Row n is the centre of kCities[n], so the two arrays must keep
// the same order and length.
constexpr double kCentres[][2] = { { 22.5431, 114.0579 }, { 23.1291, 113.2644 }, { 39.9042, 116.4074 } };
constexpr const char* kCities[] = { "深圳市", "广州市", "北京市" };

// Metres between two positions on the globe.
double distanceMetres(double lat1, double lng1, double lat2, double lng2)
{
    // Mean earth radius in metres; the result of the function has the same unit.
    constexpr double kRadius = 6371000;
    constexpr double kDegree = M_PI / 180;
    double dLat = (lat2 - lat1) * kDegree;
    double dLng = (lng2 - lng1) * kDegree;
    // Haversine formula: a is the squared half chord between the points on a unit sphere, and the
    // atan2 below turns it into the central angle. It stays accurate for the short distances used
    // here: 0.002 degrees of latitude give about 222 m.
    double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat1 * kDegree) * std::cos(lat2 * kDegree) * std::sin(dLng / 2) * std::sin(dLng / 2);
    return 2 * kRadius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// Whole metres below one kilometre, otherwise kilometres with one decimal: 222.4 becomes "222m"
// and 1234 becomes "1.2km".
std::string distanceText(double metres)
{
    char text[32];
    if (metres < 1000)
        std::snprintf(text, sizeof text, "%.0fm", metres);
    else
        std::snprintf(text, sizeof text, "%.1fkm", metres / 1000);
    return text;
}

std::optional<double> coordinate(const std::string& text)
{
    // strtod reads an empty text as 0 and stops at its terminator, so without this test a missing
    // parameter would pass as the valid coordinate 0.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "22.5x" stops at the x and is refused. strtod also accepts
    // "nan" and "inf", which would upset the distance sorting, so they are refused too.
    if (*end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A person's head picture: the same one in the scenes and in the profile
// replies.
std::string headPng(const DiscoveryEndpoints::Person& person)
{
    // Computed from the two colours alone, so the picture needs no storage and comes out the same
    // wherever it is asked for.
    return blendPng(120, 120, person.colours[0], person.colours[1]);
}

}

DiscoveryEndpoints::DiscoveryEndpoints(AccountStore& store, Clock clock, Friendships* friendships)
    : m_store(store)
    , m_friendships(friendships)
    , m_clock(std::move(clock))
{
    // Taken once, so the rankings keep one modification time for the life of this object. The
    // parameter has been moved from by now, so the member has to be called, and the clock given
    // must be callable.
    m_rankModified = httpDate(m_clock());
}

// Kept separately from the comparisons in handle; a new path has to be added in both places.
std::vector<std::string> DiscoveryEndpoints::paths()
{
    return { "sns/rankinit.php", "sns/ranklist.php", "sns/randomchat.php", "sns/scene_list.php", "sns/userlist.php",
        "sns/scene_icon.php", "sns/scene_page.php", "sns/person_head.php", "geoconv/v1/" };
}

std::string DiscoveryEndpoints::personPhone(int index)
{
    // Two digits counted from one: index 0 ends in 01 and index 35 in 36. The remainder keeps the
    // number at eleven digits, but index 99 wraps to 00 and index 100 repeats index 0, so at most
    // 100 people can have numbers of their own.
    char text[32];
    std::snprintf(text, sizeof text, "139000000%02d", (index + 1) % 100);
    return text;
}

// Derives every person from the index i by fixed arithmetic, so apart from the join times, which
// count back from the clock, each run yields the same people. Each is entered in the account
// store, passed to m_friendships if there is one, and appended to m_people.
void DiscoveryEndpoints::ensurePeople()
{
    // A second pass would append the same people again and could move the vector's storage.
    if (m_made)
        return;
    m_made = true;
    static const char* kFamily[] = { "林", "陈", "王", "李", "张", "刘", "黄", "赵", "周" };
    static const char* kGiven[] = { "小雨", "子轩", "思琪", "浩然", "雨桐", "俊杰", "佳怡", "宇航", "欣然", "梓涵", "一鸣", "诗雅" };
    static const char* kSigns[] = { "喜欢旅行和摄影，周末常去爬山", "今天也要开心[/微笑]", "听歌、看书、喝咖啡",
        "找个能一起跑步的朋友", "", "工作认真，生活随意。偶尔下厨，做得一手好菜，欢迎来聊" };
    static const char* kSignsOfStars[] = { "白羊座", "金牛座", "双子座", "巨蟹座", "狮子座", "处女座", "天秤座", "天蝎座",
        "射手座", "摩羯座", "水瓶座", "双鱼座" };
    static const uint32_t kPalette[] = { 0xf6a04d, 0xe8504f, 0x5ec2f2, 0x3a6fd8, 0x8fd46a, 0x2f9e6e, 0xf7d36b, 0xf08a3c,
        0xc38ef0, 0x6a5ad8, 0xf2a0c4, 0xd8507e };
    int64_t now = m_clock();
    for (int i = 0; i < kPeople; ++i) {
        Person person;
        person.phone = personPhone(i);
        // The family name repeats after 9 people and the given name after 12, so the pairs first
        // repeat after 36, which is exactly kPeople; with more people, nicknames would occur
        // twice.
        person.nickname = std::string(kFamily[i % 9]) + kGiven[(i * 5) % 12];
        person.sex = i % 2 == 0 ? 0 : 1;
        // Ages run from 18 to 47; person 5 gets 18 + 35 % 30 = 23.
        person.age = 18 + (i * 7) % 30;
        // Cities take turns, which puts 12 of the 36 people in each.
        int city = i % 3 == 2 ? 2 : i % 3;
        person.city = kCities[city];
        // A spiral around the centre: the first ones close, the later farther.
        double radius = 0.002 * (i + 1);
        // The radius is in degrees and grows from 0.002 to 0.072, which is about 0.2 km to 8 km
        // north or south of the centre.
        person.latitude = kCentres[city][0] + radius * std::sin(i * 1.3);
        person.longitude = kCentres[city][1] + radius * std::cos(i * 1.3);
        person.sign = kSigns[i % 6];
        person.constellation = kSignsOfStars[i % 12];
        person.vip = i % 5 == 1 ? 1 : 0;
        person.blue = i % 4 == 0 ? 1 : 0;
        person.red = i % 6 == 3 ? 1 : 0;
        person.yellow = i % 7 == 2 ? 1 : 0;
        person.photo = i % 3 == 0 ? 1 : 0;
        // Falls steadily from 9800 to 595, so the charm ranking has the same order as m_people.
        person.charm = 9800 - i * 263;
        // The remainder takes each value from 0 to 35 once, so no two people tie: person 0 has
        // 52000, person 1 has 52000 - 35 * 1400 = 3000 and person 35 has 50600.
        person.wealth = 52000 - ((i * 7919) % 36) * 1400;
        // Three days apart, going back: person 0 joined just now, person 10 thirty days ago.
        person.joined = now - int64_t(i) * 86400 * 3;
        person.colours[0] = kPalette[i % 12];
        // Five places further round the palette of twelve, so the two colours of a person always
        // differ.
        person.colours[1] = kPalette[(i + 5) % 12];
        // An account that already exists keeps its nickname, sex and signature; these are written
        // only right after a successful create. The person joins m_people either way.
        if (!m_store.find(person.phone) && m_store.create(person.phone, kPeoplePassword, person.nickname)) {
            m_store.updateProfile(person.phone, person.nickname, person.sex);
            m_store.setSignature(person.phone, person.sign);
        }
        // Done for existing accounts too, so that their profile replies agree with the lists. It
        // has to come before the move into m_people below, which empties person.
        if (m_friendships) {
            m_friendships->setHeadImage(person.phone, headPng(person));
            m_friendships->setBadges(person.phone, { std::to_string(person.red), std::to_string(person.blue),
                                                        std::to_string(person.photo), person.yellow, person.vip });
            m_friendships->setRankValues(person.phone, std::to_string(person.charm), std::to_string(person.wealth));
        }
        m_people.push_back(std::move(person));
    }
}

// Tries the paths in order and returns nullopt for one it does not know, leaving it to the caller.
std::optional<HttpResponse> DiscoveryEndpoints::handle(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    const std::string& path = request.path;
    if (path == "geoconv/v1/" || path == "geoconv/v1")
        return mapConversion(p);
    // With position 0, rfind looks only at the start of the path, which makes this a prefix test.
    if (path.rfind("sns/", 0) != 0)
        return std::nullopt;
    if (path == "sns/scene_icon.php")
        return sceneIcon(p);
    if (path == "sns/person_head.php")
        return personHead(p);
    if (path == "sns/scene_page.php")
        return scenePage(p, baseAddress);
    // Unknown sns paths leave here, before any account is made. This also lets the last return
    // stand for userlist without a test, so a new people-based path must be added to this
    // condition and get its own branch below.
    if (path != "sns/rankinit.php" && path != "sns/ranklist.php" && path != "sns/randomchat.php" && path != "sns/scene_list.php"
        && path != "sns/userlist.php")
        return std::nullopt;
    ensurePeople();
    if (path == "sns/rankinit.php")
        return rankInit(request, p);
    if (path == "sns/ranklist.php")
        return rankList(p, baseAddress);
    if (path == "sns/randomchat.php")
        return randomChat(p);
    if (path == "sns/scene_list.php")
        return sceneList(p, baseAddress);
    return userList(p, baseAddress);
}

// The sns requests share the location report's constant.
std::optional<std::string> DiscoveryEndpoints::signedAccount(const Params& p)
{
    // The qualifier is needed: inside the class the plain name would find this member and not the
    // shared function in web.
    return web::signedAccount(m_store, p, signingConstant(SignFamily::TrueHeart));
}

// Builds the asking account's own entry, wrapped in <profile> for ranklist and bare for userlist.
// <lastmodified> follows outside the wrapper in both cases and carries the current time; userList
// compares a value of that name with the join times. If the account is not found, name, sex and
// sign are empty.
std::string DiscoveryEndpoints::ownProfile(const std::string& account, bool nested)
{
    auto own = m_store.find(account);
    Tags tags { { "verified", "1" }, { "name", own ? own->nickname : "" }, { "sex", own ? std::to_string(own->sex) : "" },
        { "address", kOwnCity }, { "small", "" }, { "large", "" }, { "birthday", "" }, { "sign", own ? own->signature : "" } };
    std::string out = nested ? "<profile>" + profileText(tags) + "</profile>" : profileText(tags);
    return out + "<lastmodified>" + std::to_string(m_clock()) + "</lastmodified>";
}

HttpResponse DiscoveryEndpoints::rankInit(const HttpRequest& request, const Params& p)
{
    // The signature is checked before the conditional header, so a badly signed request gets the
    // error and never a 304.
    if (!signedAccount(p))
        return { 200, kXml, "<result><retVal>100</retVal><msg>" + std::string(kBadSignature) + "</msg></result>" };
    auto since = request.headers.find("if-modified-since");
    // Compares the texts, not the times: only the exact value sent earlier as Last-Modified yields
    // the empty 304.
    if (since != request.headers.end() && since->second == m_rankModified)
        return { 304, kXml, "", false, { { "Last-Modified", m_rankModified } } };
    std::string out = "<result><retVal>0</retVal><msg></msg><ranklist>";
    for (const auto& rank : kRankings)
        out += element("rank", { { "name", rank.name }, { "title", rank.title }, { "sceneid", "1" },
                                   { "showrandchat", rank.randomChat ? "1" : "0" }, { "showfliter", rank.filter ? "1" : "0" },
                                   { "showtop10", rank.top10 ? "1" : "0" } });
    out += "</ranklist></result>";
    return { 200, kXml, out, false, { { "Last-Modified", m_rankModified } } };
}

// Finds the ranking by name, filters people by sex and city, sorts them by that ranking's value
// and writes one page of them. The sealed user names use the asking account's key, so the reply is
// specific to the asker.
HttpResponse DiscoveryEndpoints::rankList(const Params& p, const std::string& baseAddress)
{
    auto account = signedAccount(p);
    if (!account)
        return { 200, kXml, "<result><retVal>100</retVal><msg>" + std::string(kBadSignature) + "</msg></result>" };
    std::string name = param(p, "name");
    const Ranking* rank = nullptr;
    for (const auto& r : kRankings)
        if (name == r.name)
            rank = &r;
    if (!rank)
        return { 200, kXml, "<result><retVal>1</retVal><msg>榜单不存在</msg></result>" };
    std::string sex = param(p, "sex");
    std::string address = param(p, "address");
    auto latitude = coordinate(param(p, "latitude"));
    auto longitude = coordinate(param(p, "longitude"));
    std::vector<const Person*> chosen;
    for (const auto& person : m_people) {
        // Any value other than "0" or "1" means no filter; the comparison also guarantees that
        // stoi gets a digit and cannot throw.
        if ((sex == "0" || sex == "1") && person.sex != std::stoi(sex))
            continue;
        if (!address.empty() && person.city != address)
            continue;
        chosen.push_back(&person);
    }
    // Without both coordinates every distance is 0. The nearby ranking then compares all people as
    // equal, and the stable sort leaves them in the order of m_people.
    auto distanceOf = [&](const Person& person) {
        return latitude && longitude ? distanceMetres(*latitude, *longitude, person.latitude, person.longitude) : 0.0;
    };
    std::string key = rank->name;
    std::stable_sort(chosen.begin(), chosen.end(), [&](const Person* a, const Person* b) {
        if (key == "charm")
            return a->charm > b->charm;
        if (key == "wealth")
            return a->wealth > b->wealth;
        if (key == "nearby")
            return distanceOf(*a) < distanceOf(*b);
        // Reached for newbie: the latest to join come first.
        return a->joined > b->joined;
    });
    // A negative offset starts at the beginning and a page holds at most 100 people. With 36
    // chosen, offset 30 and limit 20 give the six at positions 30 to 35; an offset past the end
    // gives an empty list.
    int64_t offset = std::max<int64_t>(0, number(param(p, "offset")));
    int64_t limit = std::clamp<int64_t>(number(param(p, "limit")), 0, 100);
    auto accountKey = m_store.accountKey(*account);
    std::string out = "<result><timestamp>" + std::to_string(m_clock()) + "</timestamp>" + ownProfile(*account, true) + "<buddies>";
    int64_t now = m_clock();
    for (int64_t i = offset; i < offset + limit && i < int64_t(chosen.size()); ++i) {
        const Person& person = *chosen[size_t(i)];
        // The position in m_people, not in the sorted list: it forms the picture id, which
        // personHead resolves against m_people.
        auto index = &person - m_people.data();
        auto user = m_store.find(person.phone);
        // The text shown beside the person follows the sort key. For nearby it falls back to the
        // city when the request had no usable position; for newbie it is the number of whole days
        // since joining.
        std::string value = key == "charm" ? "魅力 " + std::to_string(person.charm)
            : key == "wealth"              ? "土豪 " + std::to_string(person.wealth)
            : key == "nearby"              ? (latitude && longitude ? distanceText(distanceOf(person)) : person.city)
                                           : std::to_string((now - person.joined) / 86400) + "天前加入";
        out += element("buddy",
            { { "username", accountKey ? teaSealHex(person.phone, *accountKey) : "" }, { "name", person.nickname },
                { "userid", user ? std::to_string(user->userId) : "" }, { "sex", std::to_string(person.sex) },
                { "small", baseAddress + "sns/person_head.php?id=" + std::to_string(index + 1) }, { "sign", person.sign },
                { "age", std::to_string(person.age) }, { "constellation", person.constellation },
                { "memberBlue", std::to_string(person.blue) }, { "membeRed", std::to_string(person.red) },
                { "photo", std::to_string(person.photo) }, { "memberYellow", std::to_string(person.yellow) },
                { "memberVip", std::to_string(person.vip) }, { "lastlogin", std::to_string(5 + index * 7 % 55) + "分钟前" },
                { "rankvalue", value } });
    }
    out += "</buddies></result>";
    return { 200, kXml, out };
}

HttpResponse DiscoveryEndpoints::randomChat(const Params& p)
{
    if (!signedAccount(p))
        return { 200, kXml, "<result><retVal>100</retVal><msg>" + std::string(kBadSignature) + "</msg></result>" };
    // The {num} in the description is sent as it stands, with the count beside it in "number".
    std::string out = "<result><retVal>0</retVal><msg></msg>"
        + element("randomchat", { { "title", "随机聊天" }, { "desc", "有{num}人正在等你聊天" }, { "number", std::to_string(m_people.size()) } })
        + "</result>";
    return { 200, kXml, out };
}

// Unsigned, as the client asks for it with the account alone.
HttpResponse DiscoveryEndpoints::sceneList(const Params& p, const std::string& baseAddress)
{
    // The account only has to exist.
    if (!m_store.find(param(p, "username")))
        return refused(1, kNoUser);
    std::string inner = "<retVal>0</retVal><msg></msg><verified>1</verified>";
    for (const auto& scene : scenes()) {
        Tags attributes { { "id", std::to_string(scene.id) }, { "name", scene.name },
            { "image", baseAddress + "sns/scene_icon.php?id=" + std::to_string(scene.id) }, { "href", scene.href } };
        if (scene.page)
            attributes.push_back({ "url", baseAddress + "sns/scene_page.php" });
        std::string open = element("scene", attributes);
        // element returns a closed tag; cutting its last two characters turns it into an opening
        // tag, so that the tips can be nested before </scene>.
        open.erase(open.size() - 2); // "/>"
        inner += open + ">";
        for (const char* tip : scene.tips)
            inner += "<tip>" + attribute(tip) + "</tip>";
        inner += "</scene>";
    }
    return { 200, kXml, document(inner) };
}

// Lists the people of one scene, with the same paging and sealed names as rankList. Only scene 8
// sorts, by distance; the others keep the order of m_people.
HttpResponse DiscoveryEndpoints::userList(const Params& p, const std::string& baseAddress)
{
    auto account = signedAccount(p);
    if (!account)
        return refused(100, kBadSignature);
    const SceneEntry* scene = findScene(number(param(p, "sceneid")));
    if (!scene)
        return refused(1, "场景不存在");
    std::string sex = param(p, "sex");
    std::string address = param(p, "address");
    auto latitude = coordinate(param(p, "latitude"));
    auto longitude = coordinate(param(p, "longitude"));
    std::string since = param(p, "lastmodified");
    bool located = scene->id == 8;
    // From here on located implies that both coordinates are present, which the sort and the
    // distance attribute rely on when they dereference them.
    if (located && (!latitude || !longitude))
        return refused(2, "缺少位置信息");
    std::vector<const Person*> chosen;
    for (const auto& person : m_people) {
        auto index = &person - m_people.data();
        if (scene->id == 1 && person.city != kOwnCity)
            continue;
        // Keeps the odd positions, 18 people. Since sex alternates with the position, all of them
        // have sex 1, and asking this scene for sex 0 gives an empty list.
        if (scene->id == 2 && index % 2 == 0)
            continue;
        if ((sex == "0" || sex == "1") && person.sex != std::stoi(sex))
            continue;
        if (!address.empty() && person.city != address)
            continue;
        // Keeps people who joined strictly after the given time. A value nine days before the
        // people were generated leaves persons 0, 1 and 2, as person 3 joined at exactly that
        // moment.
        if (!since.empty() && person.joined <= number(since))
            continue;
        chosen.push_back(&person);
    }
    if (located)
        std::stable_sort(chosen.begin(), chosen.end(), [&](const Person* a, const Person* b) {
            return distanceMetres(*latitude, *longitude, a->latitude, a->longitude)
                < distanceMetres(*latitude, *longitude, b->latitude, b->longitude);
        });
    int64_t offset = std::max<int64_t>(0, number(param(p, "offset")));
    int64_t limit = std::clamp<int64_t>(number(param(p, "limit")), 0, 100);
    auto accountKey = m_store.accountKey(*account);
    // The offset reported is the one actually used, after negative values were raised to 0.
    std::string inner = ownProfile(*account, false) + "<buddies offset=\"" + std::to_string(offset) + "\">";
    for (int64_t i = offset; i < offset + limit && i < int64_t(chosen.size()); ++i) {
        const Person& person = *chosen[size_t(i)];
        auto index = &person - m_people.data();
        auto user = m_store.find(person.phone);
        Tags attributes { { "username", accountKey ? teaSealHex(person.phone, *accountKey) : "" }, { "name", person.nickname },
            { "userid", user ? std::to_string(user->userId) : "" },
            { "small", baseAddress + "sns/person_head.php?id=" + std::to_string(index + 1) }, { "sign", person.sign },
            { "status", "1" }, { "sex", std::to_string(person.sex) }, { "age", std::to_string(person.age) },
            { "constellation", person.constellation }, { "memberBlue", std::to_string(person.blue) },
            { "membeRed", std::to_string(person.red) }, { "photo", std::to_string(person.photo) },
            { "memberYellow", std::to_string(person.yellow) }, { "memberVip", std::to_string(person.vip) } };
        if (located)
            attributes.push_back({ "distance", distanceText(distanceMetres(*latitude, *longitude, person.latitude, person.longitude)) });
        inner += element("buddy", attributes);
    }
    inner += "</buddies>";
    return { 200, kXml, document("<retVal>0</retVal>" + inner) };
}

// Draws the icon on request from the scene's colour and number; it needs neither an account nor
// the generated people.
HttpResponse DiscoveryEndpoints::sceneIcon(const Params& p) const
{
    const SceneEntry* scene = findScene(number(param(p, "id")));
    if (!scene)
        return { 404, "text/plain", "no such scene" };
    return { 200, "image/png", markPng(150, scene->colour, std::to_string(scene->id)) };
}

// The map provider's coordinate conversion, for the client's position
// reports: "coords=<longitude>,<latitude>" answered in JSON. The people's
// positions are plain device positions, so the conversion keeps the
// numbers; the reply has the provider's shape ("status" 0 and "result").
HttpResponse DiscoveryEndpoints::mapConversion(const Params& p) const
{
    std::string coords = param(p, "coords");
    size_t comma = coords.find(',');
    // The comma is tested before either half is cut out: without one, comma + 1 wraps round to 0
    // and the whole text would be read as the latitude. A second comma or a list of points fails
    // in coordinate, which accepts nothing after the number.
    auto longitude = comma == std::string::npos ? std::nullopt : coordinate(coords.substr(0, comma));
    auto latitude = comma == std::string::npos ? std::nullopt : coordinate(coords.substr(comma + 1));
    if (!longitude || !latitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
        return { 200, "application/json", R"({"status":24,"message":"param error:coords format error"})" };
    char body[160];
    // x is the longitude and y the latitude, in the order of the request: "114.0579,22.5431" gives
    // x 114.0579 and y 22.5431. The range check above limits each number to 20 characters, so the
    // text fits the buffer.
    std::snprintf(body, sizeof body, R"({"status":0,"result":[{"x":%.15f,"y":%.15f}]})", *longitude, *latitude);
    return { 200, "application/json", body };
}

HttpResponse DiscoveryEndpoints::personHead(const Params& p) const
{
    int64_t id = number(param(p, "id"));
    // Ids count from 1, matching the index + 1 in the lists. This handler does not generate
    // people, so until ensurePeople has run every id gets the 404.
    if (id < 1 || id > int64_t(m_people.size()))
        return { 404, "text/plain", "no such person" };
    const Person& person = m_people[size_t(id - 1)];
    return { 200, "image/png", headPng(person) };
}

// The scene's page: plain HTML with its own style sheet; the signed
// address names the account it was opened for.
HttpResponse DiscoveryEndpoints::scenePage(const Params& p, const std::string& baseAddress) const
{
    // Comes from the request and is only displayed; it passes through attribute before it goes
    // into the HTML, as does the base address.
    std::string account = param(p, "username");
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\"><title>活动专题</title><style>"
        "body{font-family:sans-serif;margin:0;background:#f7f3ee;color:#333}"
        "h1{background:#e8504f;color:#fff;font-size:20px;margin:0;padding:14px 16px}"
        ".card{background:#fff;margin:12px;padding:12px;border-radius:6px}"
        ".card h2{font-size:16px;margin:0 0 6px 0;color:#e8504f}p{font-size:14px;line-height:1.5;margin:4px 0}"
        "</style></head><body><h1>本周活动专题</h1>"
        "<div class=\"card\"><h2>周末同城聚会</h2><p>本周六下午三点，深圳湾公园见。报名即送 Zorbit 10 个。</p></div>"
        "<div class=\"card\"><h2>新人见面礼</h2><p>完善资料并上传头像的新用户，可领取 VIP 体验三天。</p></div>"
        "<div class=\"card\"><p>当前账号：" + attribute(account) + "</p>"
        "<p><a href=\"" + attribute(baseAddress) + "sns/scene_page.php\">刷新本页</a></p></div></body></html>";
    return { 200, "text/html; charset=utf-8", html };
}

}
