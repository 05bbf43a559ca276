// The business numbers directory of the stand-in service.
#include "testing/service/Directory.h"

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/HttpServer.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/TinyPng.h"

#include <algorithm>

namespace murrex::testing {

using namespace web;

namespace {

// Texts hold no blanks: the search reply's readers end a value at a blank.
struct Business {
    // Also names the picture in its address, so it has to lie within 1 to 100000, the range handle
    // serves, and apart from the generated 500 to 519.
    int id;
    // Compared whole with the city asked for, not searched in.
    const char* city;
    const char* name;
    const char* address;
    const char* description;
    const char* numbers; // "&"-separated
    const char* rate;
    const char* cost;
    // Only get_businesses.php looks at this; the search finds a business either way.
    bool featured;
};

constexpr Business kBusinesses[] = {
    { 101, "北京", "北京出租车调度", "北京市朝阳区", "二十四小时叫车", "01096106", "4.5", "0", true },
    { 102, "北京", "北京餐厅订座", "北京市东城区", "餐厅订座服务", "01065001234", "4", "50", true },
    { 201, "上海", "上海出租车调度", "上海市黄浦区", "二十四小时叫车", "021-96965", "4", "0", true },
    { 301, "广州", "广州出租车调度", "广州市天河区", "二十四小时叫车", "020-96900", "3.5", "0", true },
    { 401, "深圳", "深圳出租车调度中心", "深圳市福田区深南大道1001号", "二十四小时电话叫车，全市出租车统一调度，"
        "机场、火车站、口岸接送，预约用车请提前三十分钟来电，夜间服务不加价。"
        "另有商务包车、长途包车和无障碍用车服务，欢迎来电咨询。", "0755-83228000&0755-83228111", "4.5", "0", true },
    { 402, "深圳", "深圳机场问询", "深圳市宝安区机场", "航班问询", "0755-23456789", "5", "0", true },
    { 403, "深圳", "海鲜酒家", "深圳市南山区蛇口", "粤菜海鲜", "0755-26881234", "4", "120", true },
};

// Taxi companies of Shenzhen: enough for two pages of a search.
struct Generated {
    int id;
    std::string name;
    std::string address;
    std::string number;
    std::string rate;
};

// Makes the same 20 rows on each call, so the pages of a search fit together. The row for i = 1 is
// "罗湖出租车2队" with number 0755-83300111 and rate 4.5 (3 + 1, with ".5" for an odd i).
std::vector<Generated> shenzhenTaxis()
{
    static const char* const kDistricts[] = { "福田", "罗湖", "南山", "宝安", "龙岗", "盐田", "龙华", "坪山", "光明", "大鹏" };
    std::vector<Generated> out;
    for (int i = 0; i < 20; ++i) {
        std::string district = kDistricts[i % 10];
        out.push_back({ 500 + i, district + "出租车" + std::to_string(i + 1) + "队", "深圳市" + district + "区",
            "0755-8" + std::to_string(3300000 + i * 111), std::to_string(3 + i % 3) + (i % 2 ? ".5" : "") });
    }
    return out;
}

constexpr std::pair<int, const char*> kCategories[] = { { 1, "出行" }, { 2, "餐饮" }, { 3, "酒店" }, { 4, "快递" }, { 5, "银行" } };
constexpr std::pair<int, const char*> kHotCities[] = { { 1, "北京" }, { 2, "上海" }, { 3, "广州" }, { 4, "深圳" }, { 5, "杭州" },
    { 6, "成都" }, { 7, "武汉" }, { 8, "南京" } };

constexpr uint32_t kPictureColours[] = { 0xe8603c, 0x2f9bd6, 0x3fae5a, 0xf0a020, 0x8a5cc7, 0xd64f8c };

// Shared by pictureUrl and handle, so the addresses handed out are the ones served.
constexpr std::string_view kPictures = "merchant/picture/";

// The address of a picture of this service: "b" (business) or "c"
// (category) and an id, in the path (the search reply's reader drops "="
// and "&" would need an entity).
std::string pictureUrl(const HttpRequest& request, const char* kind, int id)
{
    // The host the client itself used goes into the address, so the client can reach the picture
    // the same way; without a Host header the picture address stays empty.
    auto host = request.headers.find("host");
    if (host == request.headers.end() || host->second.empty())
        return {};
    return "http://" + host->second + "/" + std::string(kPictures) + kind + std::to_string(id) + ".png";
}

std::string phoneElements(const std::string& numbers)
{
    std::string out;
    size_t start = 0;
    // The test is <= so that an empty list, or one ending in "&", still gives a last element with
    // an empty name. "0755-83228000&0755-83228111" gives two elements.
    while (start <= numbers.size()) {
        size_t amp = numbers.find('&', start);
        out += element("phone", { { "name", numbers.substr(start, amp == std::string::npos ? std::string::npos : amp - start) },
            { "type", "1" }, { "mdn", "0" } });
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return out;
}

}

Directory::Directory(AccountStore& store)
    : m_store(store)
{
}

std::vector<std::string> Directory::paths()
{
    return { "merchant/get_businesses.php", "merchant/hot_city.php", "merchant/businesses_search.php" };
}

bool Directory::signedRequest(const Params& p) const
{
    // pwd has to be the MD5 of the account name directly followed by the Directory constant. An
    // empty or unknown account fails before any digest is compared.
    std::string account = param(p, "username");
    return !account.empty() && m_store.find(account)
        && sameDigest(md5Hex(account + signingConstant(SignFamily::Directory)), param(p, "pwd"));
}

std::optional<HttpResponse> Directory::handle(const HttpRequest& request, const Params& p)
{
    const std::string& path = request.path;
    // The pictures ("merchant/picture/b401.png") are public, as a picture
    // host's are.
    if (path.starts_with(kPictures)) {
        std::string name = path.substr(kPictures.size());
        // "b401.png" has 8 characters, and the 8 - 5 = 3 after the letter are the id, 401. Names
        // too short to hold a digit give id 0 and so the 404.
        int64_t id = name.size() > 5 && name.ends_with(".png") ? number(name.substr(1, name.size() - 5)) : 0;
        if ((name[0] != 'b' && name[0] != 'c') || id <= 0 || id > 100000)
            return HttpResponse { 404, "text/plain; charset=utf-8", "no such picture" };
        // The id needs no matching business or category: the colour follows from it alone, 401 % 6
        // = 5 taking the last one.
        uint32_t colour = kPictureColours[static_cast<size_t>(id) % std::size(kPictureColours)];
        return HttpResponse { 200, "image/png", badgePng(name[0] == 'c' ? 96 : 192, colour) };
    }
    // Other paths are turned away before the signature check, so that a request meant for another
    // endpoint gets nullopt and no refusal.
    const std::vector<std::string> served = paths();
    if (std::find(served.begin(), served.end(), path) == served.end())
        return std::nullopt;
    if (!signedRequest(p))
        return refused(100, kBadSignature);
    if (path == "merchant/hot_city.php") {
        std::string inner = "<retVal>0</retVal>";
        for (auto [id, name] : kHotCities)
            inner += "<city cityId=\"" + std::to_string(id) + "\" name=\"" + attribute(name) + "\" ></city>";
        return HttpResponse { 200, "text/xml; charset=utf-8", document(inner) };
    }
    if (path == "merchant/get_businesses.php") {
        // The city name arrives escaped twice: the form decoding undoes one pass.
        std::string city = percentDecode(param(p, "cityname"), true);
        std::string inner = "<retVal>0</retVal><categories>";
        for (auto [id, name] : kCategories)
            inner += element("category", { { "cid", std::to_string(id) }, { "cname", name }, { "icon", pictureUrl(request, "c", id) } });
        inner += "</categories><businesses>";
        for (const auto& biz : kBusinesses) {
            if (city != biz.city || !biz.featured)
                continue;
            inner += "<biz id=\"" + std::to_string(biz.id) + "\" name=\"" + attribute(biz.name) + "\" addr=\"" + attribute(biz.address)
                + "\" desc=\"" + attribute(biz.description) + "\" lat=\"\" img_url=\"" + attribute(pictureUrl(request, "b", biz.id)) + "\">"
                + phoneElements(biz.numbers) + "</biz>";
        }
        return HttpResponse { 200, "text/xml; charset=utf-8", document(inner + "</businesses>") };
    }
    // What remains is the search. Its cityname gets no second decoding here, unlike the one of
    // get_businesses.php.
    std::string city = param(p, "cityname");
    std::string key = param(p, "key");
    int64_t offset = std::max<int64_t>(0, number(param(p, "offset")));
    // However much is asked for, one reply carries at most 100 rows, and a negative limit gives
    // none.
    int64_t limit = std::clamp<int64_t>(number(param(p, "limit")), 0, 100);
    // Rows own their texts, because the generated taxis are gone once their loop ends.
    struct Row { std::string name, address, description, numbers, rate, cost; int id; };
    std::vector<Row> matches;
    // An empty key matches nothing, so a search without one gives an empty result rather than the
    // whole city.
    auto matchesKey = [&](const std::string& text) { return !key.empty() && text.find(key) != std::string::npos; };
    for (const auto& biz : kBusinesses) {
        if (city == biz.city && (matchesKey(biz.name) || matchesKey(biz.description) || matchesKey(biz.numbers)))
            matches.push_back({ biz.name, biz.address, biz.description, biz.numbers, biz.rate, biz.cost, biz.id });
    }
    // The generated rows follow the fixed ones. This order has to stay the same between requests,
    // or pages would repeat or miss rows.
    if (city == "深圳") {
        for (const auto& taxi : shenzhenTaxis()) {
            if (matchesKey(taxi.name) || matchesKey(taxi.number))
                matches.push_back({ taxi.name, taxi.address, "电话叫车", taxi.number, taxi.rate, "10", taxi.id });
        }
    }
    std::string inner = "<retVal>0</retVal>";
    // A page past the end is empty, not an error. Searching 深圳 for "出租车" matches business 401 and
    // 20 taxis, so offset 20 with limit 20 returns just the last one, taxi 519.
    for (int64_t i = offset; i < static_cast<int64_t>(matches.size()) && i < offset + limit; ++i) {
        const Row& row = matches[static_cast<size_t>(i)];
        inner += "<biz name=\"" + attribute(row.name) + "\" addr=\"" + attribute(row.address) + "\" desc=\"" + attribute(row.description)
            + "\" rate=\"" + row.rate + "\" cost=\"" + row.cost + "\" img_url=\"" + attribute(pictureUrl(request, "b", row.id)) + "\" ><phones>";
        size_t start = 0;
        // The same split as in phoneElements, with each number written as a plain name attribute.
        // It needs no escaping: after the split the numbers hold only digits and hyphens.
        while (start <= row.numbers.size()) {
            size_t amp = row.numbers.find('&', start);
            inner += "<phone name=\"" + row.numbers.substr(start, amp == std::string::npos ? std::string::npos : amp - start) + "\" />";
            if (amp == std::string::npos)
                break;
            start = amp + 1;
        }
        inner += "</phones></biz>";
    }
    return HttpResponse { 200, "text/xml; charset=utf-8", document(inner) };
}

}
