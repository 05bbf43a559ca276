/*
 * Answers the service's own HTML pages and builds the page shown in a banner. handle() checks the
 * path against paths(), counts the request, asks headerAccount() whether its header fields hold,
 * and then builds the matching page. The signature changes only the greeting and the signed count:
 * an unsigned request gets the same page. page() and links() put the HTML together; page() passes
 * its title and greeting through web::attribute but inserts the body as it is, so whoever builds a
 * body must do that for request text.
 */
#include "testing/service/WebPageEndpoints.h"

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/ServiceReplies.h"

#include <algorithm>
#include <cstdio>

namespace murrex::testing {

namespace {

// Works byte by byte, so a UTF-8 character becomes several escapes: "你" gives "%E4%BD%A0" and "?"
// gives "%3F". The bytes are read as unsigned char because std::isalnum is undefined for negative
// values. Letters, digits and "-_.~" pass unchanged.
std::string percentEscape(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            // Room for "%", two hex digits and the closing zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

const char* const kStyle = R"(<meta name="viewport" content="width=device-width"><style>
body { margin: 0; font-size: 15px; color: #333; background: #f2f4f7; }
.who { background: #2a8cff; color: white; padding: 10px 12px; }
h3 { font-size: 14px; color: #888; margin: 12px 12px 4px; font-weight: normal; }
.links { background: white; margin: 0; padding: 0; list-style: none; border-top: 1px solid #e3e5e8; }
.links li { border-bottom: 1px solid #e3e5e8; }
.links a { display: block; padding: 10px 12px; color: #1a6fd6; text-decoration: none; }
form { background: white; padding: 10px 12px; }
input { font-size: 15px; }
</style>)";

// A page; `who` names the account it greets ("": a page for everyone,
// which greets nobody).
std::string page(const std::string& title, const std::string& who, const std::string& body)
{
    // The body goes in unescaped because it already holds markup. An empty `who` leaves out the
    // whole greeting bar, not just its text.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + web::attribute(title) + "</title>" + kStyle + "</head><body>"
        + (who.empty() ? std::string() : "<div class=\"who\">" + web::attribute(who) + "</div>") + body + "</body></html>\n";
}

// Both halves of an item go through web::attribute here, so callers hand over plain addresses and
// texts. The plain pages are linked by bare name, such as "home.php", which a browser resolves
// against the "web/" folder the pages share.
std::string links(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string out = "<ul class=\"links\">";
    for (auto& [href, text] : items)
        out += "<li><a href=\"" + web::attribute(href) + "\">" + web::attribute(text) + "</a></li>";
    return out + "</ul>";
}

struct PointsGoods {
    const char* id;
    const char* name;
    int points;
};

// The list page and the goods page both read this table, so a new row shows up in both. The id is
// text because it is compared directly with the request's parameter and joined into the link.
const PointsGoods kPointsGoods[] = { { "1", "10 Zorbit", 100 }, { "2", "红钻特权7天", 300 }, { "3", "话费充值卡10元", 1000 } };

// Serves two paths. For the goods page it looks up the row whose id equals `id` and answers 404,
// with a link back, when no row matches; for the other path it ignores `id` and lists the table. A
// row { "1", "10 Zorbit", 100 } becomes a link to "points_goods.php?id=1".
HttpResponse pointsPage(const std::string& path, const std::string& id, const std::string& who)
{
    if (path == "web/points_goods.php") {
        for (const auto& goods : kPointsGoods)
            if (id == goods.id)
                return HttpResponse { 200, "text/html; charset=utf-8",
                    page(goods.name, who, "<h3>" + std::string(goods.name) + "：" + std::to_string(goods.points) + " 积分</h3>"
                        + links({ { "points.php", "回到积分首页" } })) };
        return HttpResponse { 404, "text/html; charset=utf-8", page("没有这件商品", who, links({ { "points.php", "回到积分首页" } })) };
    }
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& goods : kPointsGoods)
        items.emplace_back(std::string("points_goods.php?id=") + goods.id, std::string(goods.name) + "（" + std::to_string(goods.points) + "积分）");
    return HttpResponse { 200, "text/html; charset=utf-8", page("积分商城", who, "<h3>积分可兑换</h3>" + links(items)) };
}

}

WebPageEndpoints::WebPageEndpoints(AccountStore& store)
    : m_store(store)
{
}

// handle() refuses a path that is not listed here, so a new page needs an entry as well as its own
// branch. An entry without a branch would be answered with the home page, which is what remains at
// the end of handle().
std::vector<std::string> WebPageEndpoints::paths()
{
    return { "web/home.php", "web/second.php", "web/form.php", "web/points.php", "web/points_goods.php", "web/news.php" };
}

// Recomputes the token from the account's stored key and compares it with the one sent. A missing
// field, an account without a key and a wrong token all give nullopt, so the caller cannot tell
// them apart. It leaves the counters alone, so calling it from elsewhere does not disturb them.
std::optional<std::string> WebPageEndpoints::headerAccount(const HttpRequest& request)
{
    auto user = request.headers.find("x-api-userid");
    auto token = request.headers.find("x-api-token");
    if (user == request.headers.end() || token == request.headers.end())
        return std::nullopt;
    auto key = m_store.accountKey(user->second);
    if (!key || !web::sameDigest(md5Hex(*key + signingConstant(SignFamily::Count)), token->second))
        return std::nullopt;
    return user->second;
}

std::optional<HttpResponse> WebPageEndpoints::handle(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    const std::string& path = request.path;
    auto known = paths();
    if (std::find(known.begin(), known.end(), path) == known.end())
        return std::nullopt;
    // Counted after the path check, so requests for other paths do not show in the totals. The
    // signed count rises at most once for each request counted here and so never exceeds it.
    ++m_requests;
    auto account = headerAccount(request);
    if (account)
        ++m_signed;
    std::string who = account ? "已登录：" + *account : "未登录";
    if (path == "web/news.php") {
        // The announcement a push links to: the application opens a push's
        // page without the service's headers, so it is one page for
        // everyone and greets nobody.
        return HttpResponse { 200, "text/html; charset=utf-8",
            page("活动公告", "",
                "<h3>活动公告</h3><p style=\"margin:0 12px\">活动期间充值送双倍Zorbit，每邀请一位好友再得20个Zorbit。</p>") };
    }
    if (path == "web/second.php") {
        return HttpResponse { 200, "text/html; charset=utf-8",
            page("第二页", who,
                "<h3>第二页</h3>"
                    + links({ { "home.php", "回到首页" },
                        // Handed over by the plain pages (the public page shows this one), not by the service page.
                        { "itms-services://?action=download-manifest&url=murrex://apps/demo.plist;murrexdemo://;"
                                + percentEscape("要下载Murrex演示应用吗？"),
                            "安装应用" },
                        { "murrex://CLOSEPAGE", "关闭本页" } })) };
    }
    if (path == "web/points.php" || path == "web/points_goods.php")
        return pointsPage(path, web::param(p, "id"), who);
    if (path == "web/form.php") {
        // The note comes from the request, so it passes through web::attribute below before it
        // joins the body, which page() inserts unescaped. The method is treated the same way.
        std::string note = web::param(p, "note");
        return HttpResponse { 200, "text/html; charset=utf-8",
            page("留言已收到", who, "<h3>留言（" + web::attribute(request.method) + "）</h3><p style=\"margin:0 12px\">" + web::attribute(note) + "</p>"
                + links({ { "home.php", "回到首页" } })) };
    }
    // Only "web/home.php" gets this far, since the other listed paths have returned above. The
    // links into the application need a full address, not a relative one, and `baseAddress` must
    // end in "/" for the join to work. The address is escaped twice, "/" becoming "%2F" and then
    // "%252F", so that it is still escaped after one decoding; the "targeturl" link carries it
    // unescaped.
    std::string second = baseAddress + "web/second.php";
    std::string body = "<h3>打开应用的页面</h3>"
        + links({ { "murrex://ui_recharge", "充值" }, { "murrex://ui_openprivilege", "开通特权" }, { "murrex://invite", "邀请好友" },
            { "murrex://ui_feedback", "意见反馈" }, { "murrex://ui_selectmoney", "我的余额" }, { "murrex://ui_create_msg", "写短信" },
            { "murrex://ui_truth", "真心话" }, { "murrex://ui_exchange", "兑换中心" }, { "murrex://ui_adwalllist", "赚Zorbit" } })
        + "<h3>切换标签</h3>"
        + links({ { "murrex://ui_dial", "拨号" }, { "murrex://ui_msg", "消息" }, { "murrex://ui_contact", "联系人" },
            { "murrex://ui_dating", "发现" }, { "murrex://ui_setting", "更多" } })
        + "<h3>其他网页</h3>"
        + links({ { "second.php", "第二页" }, { "murrex://ui_gotoweb%7C公告%7C" + percentEscape(percentEscape(second)), "公告（公共网页）" },
            { "murrex://ui_webview?url=" + percentEscape(percentEscape(second)), "服务页" },
            { "murrex://targeturl%7C" + baseAddress + "web/second.php", "用浏览器打开" },
            { "tel:10086", "电话（不打开）" },
            { "murrex://closepage", "关闭本页" } })
        + "<h3>留言</h3><form method=\"post\" action=\"form.php\"><input name=\"note\" value=\"你好\"> <input type=\"submit\" value=\"提交\"></form>";
    return HttpResponse { 200, "text/html; charset=utf-8", page("Murrex 服务页", who, body) };
}

std::string bannerPageBody(const std::string& position, const std::string& baseAddress)
{
    // Escaped twice in the link below, as on the home page, so the address is still in escaped
    // form after the link has been decoded once.
    std::string home = baseAddress + "web/home.php";
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\"><style>"
           "body { margin: 0; background: #ff9a2e; color: white; font-size: 14px; }"
           "a { color: white; text-decoration: none; } .ad { display: block; height: 50px; line-height: 50px; padding: 0 12px; }"
           "b { font-size: 16px; } span { float: right; font-size: 12px; }"
           "</style></head><body><a class=\"ad\" href=\"murrex://ui_webview?url="
        + percentEscape(percentEscape(home)) + "\"><b>Murrex 广告位 " + web::attribute(position) + "</b><span>看看服务页 &gt;</span></a></body></html>\n";
}

}
