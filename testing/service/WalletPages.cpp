// The stand-in's pages for free Zorbit and exchanges.
#include "testing/service/WalletPages.h"

#include "testing/service/AccountStore.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/WebApiCatalogue.h"

#include "platform/net/UrlEscape.h"

#include <algorithm>
#include <ctime>

namespace murrex::testing {

using namespace web;

namespace {

// Escapes text for HTML content and for attributes in double quotes. Each input character is
// handled once, so the "&" of an entity just written is not escaped again: "a&b<c" becomes
// "a&amp;b&lt;c".
std::string text(const std::string& raw)
{
    std::string out;
    for (char c : raw) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// Escapes the title but inserts the body as it is. Callers build the body from row() and literal
// markup, and pass other values through text() first.
std::string page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\"><title>" + text(title)
        + "</title><style>body{font-family:sans-serif;margin:0;background:#f2f3f5;color:#333}"
          ".head{background:#fff;padding:14px 16px;border-bottom:1px solid #ddd;font-size:15px}"
          ".big{font-size:22px;color:#00a5e0;font-weight:bold}"
          "a.row{display:block;background:#fff;margin:8px 12px;padding:12px;border-radius:6px;font-size:15px;color:#333;text-decoration:none}"
          ".note{color:#888;font-size:13px;margin:8px 16px}</style></head><body>"
        + body + "</body></html>";
}

// The address is escaped as well, because the "&" between query parameters has to be written as
// "&amp;" in an attribute; the browser turns it back before following the link.
std::string row(const std::string& href, const std::string& label)
{
    return "<a class=\"row\" href=\"" + text(href) + "\">" + text(label) + "</a>";
}

HttpResponse html(const std::string& body) { return { 200, "text/html; charset=utf-8", body }; }

// A page that acts when it is asked (a sign-in, an exchange): no cache may
// keep it and show it again for a second asking.
HttpResponse acting(HttpResponse response)
{
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

}

WalletPages::WalletPages(AccountStore& store, WebApiCatalogue& catalogue, std::function<int64_t()> clock)
    : m_store(store)
    , m_catalogue(catalogue)
    , m_clock(std::move(clock))
{
}

std::vector<std::string> WalletPages::paths()
{
    return { "index.php", "zorbit/signin_day.php", "zorbit/invite.php", "share.php", "exchange/index.php", "exchange/points.php" };
}

std::optional<std::string> WalletPages::signedAccount(const Params& p) const
{
    std::string account = param(p, "username");
    if (account.empty() || param(p, "pwd").size() != 32 || !m_store.find(account))
        return std::nullopt;
    return account;
}

// The day in the machine's local time zone, so a new sign-in day begins at local midnight. The
// result, such as "2024-03-05", is the key stored in m_signInDays.
std::string WalletPages::today() const
{
    std::time_t now = std::time_t(m_clock());
    std::tm day {};
    localtime_r(&now, &day);
    char out[16];
    std::strftime(out, sizeof out, "%Y-%m-%d", &day);
    return out;
}

std::set<std::string> WalletPages::signInDays(const std::string& account) const
{
    auto it = m_signInDays.find(account);
    return it == m_signInDays.end() ? std::set<std::string> {} : it->second;
}

// Serves the paths in paths() and returns nothing for others. The account is checked once for all
// pages, ahead of any branch. The last part has no path test of its own: whatever is listed but
// not handled earlier gets the exchange page, so a new path needs its branch above it.
std::optional<HttpResponse> WalletPages::handle(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    const std::string& path = request.path;
    // Built on the first call and reused afterwards, as the list does not change while the program
    // runs.
    static const std::vector<std::string> served = paths();
    if (std::find(served.begin(), served.end(), path) == served.end())
        return std::nullopt;
    auto account = signedAccount(p);
    if (!account)
        return HttpResponse { 403, "text/html; charset=utf-8", page("无法验证", "<p class=\"note\">签名验证失败，请重新登录后再试。</p>") };
    // The signed pair every link of these pages carries on.
    const std::string sign = "username=" + platform::escapeQueryValue(*account) + "&pwd=" + platform::escapeQueryValue(param(p, "pwd"));
    // Goes straight after the signed pair, hence the leading "&". The value is escaped for the
    // query here, and row() then escapes the finished address for HTML.
    auto titled = [](const std::string& title) { return "&head_title=" + platform::escapeQueryValue(title); };
    auto& sms = m_catalogue.smsGateway();
    if (path == "index.php") {
        std::string body = "<div class=\"head\">我的Zorbit：<span class=\"big\">" + std::to_string(sms.balance(*account)) + "</span></div>"
            + row(baseAddress + "zorbit/signin_day.php?" + sign + titled("每日签到"), "每日签到，领5个Zorbit")
            + row(baseAddress + "zorbit/invite.php?" + sign + titled("邀请好友"), "邀请好友，得Zorbit")
            + row(baseAddress + "share.php?" + sign + titled("分享"), "分享Murrex得Zorbit")
            + row("murrex://ui_exchange", "积分兑换Zorbit") + row("murrex://ui_openprivilege", "开通特权")
            + row("murrex://ui_recharge", "充值Zorbit") + "<p class=\"note\">完成任务即可免费获取Zorbit。</p>";
        return changingPage(html(page("获取更多Zorbit", body)));
    }
    if (path == "zorbit/signin_day.php") {
        // A reference into the map, created empty on the first sign-in, so the insert below is
        // remembered.
        auto& days = m_signInDays[*account];
        // The insert reports true just for a day not yet in the set. Opening the page again on the
        // same day therefore grants nothing and shows the other message.
        bool first = days.insert(today()).second;
        if (first) {
            sms.setBalance(*account, sms.balance(*account) + kSignInZorbit);
            m_catalogue.setPoints(*account, m_catalogue.points(*account) + kSignInPoints);
        }
        // The balance is read again here, so it includes the grant. The day count is the total of
        // different days, today included, and not an unbroken run. The amounts are spelled out in
        // the message, so a change to the constants needs a change here too.
        std::string body = "<div class=\"head\">" + std::string(first ? "签到成功，获得5个Zorbit和100积分！" : "今天已签到，明天再来吧！")
            + "</div><p class=\"note\">已累计签到 " + std::to_string(days.size()) + " 天，当前Zorbit：" + std::to_string(sms.balance(*account))
            + "</p>" + row(baseAddress + "index.php?" + sign, "返回获取更多Zorbit");
        return acting(html(page("每日签到", body)));
    }
    if (path == "zorbit/invite.php") {
        // The account is escaped as part of the path. The copy link below escapes the whole
        // address once more because it travels inside another address, while the note shows it as
        // built here.
        std::string link = baseAddress + "d/" + platform::escapeQueryValue(*account) + ".html";
        std::string body = "<div class=\"head\">邀请好友安装Murrex，双方各得Zorbit</div>"
            + row("murrex://againinvite|13800000002", "短信邀请 13800000002") + row("murrex://copypast|" + platform::escapeQueryValue(link), "复制邀请链接")
            + "<p class=\"note\">邀请链接：<br>" + text(link) + "</p>";
        // This page depends on the account and the base address and changes nothing when opened,
        // so it can be kept for a while, unlike the pages that show a balance.
        return lastingPage(html(page("邀请好友", body)), 600);
    }
    if (path == "share.php") {
        std::string body = "<div class=\"head\">分享Murrex给好友，每天可得Zorbit</div>" + row("murrex://shareweixin", "分享到微信")
            + row("murrex://invite", "邀请列表")
            + row("murrex://copypast|" + platform::escapeQueryValue(baseAddress + "d/" + *account + ".html"), "复制邀请链接");
        return lastingPage(html(page("分享", body)), 600);
    }
    // The exchange site: 100 points make 10 Zorbit.
    int64_t points = m_catalogue.points(*account);
    std::string note;
    if (path == "exchange/points.php") {
        // Exactly kExchangePoints is enough and leaves zero points. With fewer, neither points nor
        // Zorbit change and the page just gives the reason.
        if (points >= kExchangePoints) {
            m_catalogue.setPoints(*account, points - kExchangePoints);
            sms.setBalance(*account, sms.balance(*account) + 10);
            note = "兑换成功，获得10个Zorbit！";
        } else {
            note = "积分不足，无法兑换";
        }
        // Read again so that the heading shows what is left after the exchange.
        points = m_catalogue.points(*account);
    }
    std::string body = "<div class=\"head\">我的积分：<span class=\"big\">" + std::to_string(points) + "</span></div>"
        + (note.empty() ? std::string() : "<p class=\"note\">" + note + "</p>")
        + row(baseAddress + "exchange/points.php?" + sign, "100积分兑换10个Zorbit") + row("murrex://ui_recharge", "充值Zorbit")
        + "<p class=\"note\">积分可通过每日签到获得。</p>";
    HttpResponse centre = html(page("兑换中心", body));
    // Opening the points page performs the exchange, so it takes the no-store header; a repeat
    // served from a cache would show success without exchanging anything. The index page merely
    // shows the points.
    return path == "exchange/points.php" ? acting(std::move(centre)) : changingPage(std::move(centre));
}

}
