/*
 * Answers the settings screens' requests. handle() picks a private method by path, and each of
 * these except picture() establishes the account before doing anything else, by one of three
 * schemes: a plain name with a digest, signedAccount() with a constant, or a TEA-sealed name with
 * a salted key digest. What one request stores, another shows: takeFeedback() fills the list that
 * recordsPage() prints, and a purchase in largeImage() changes what backgrounds() offers. Money is
 * not held here but in the SMS gateway, so pictures and texts are paid from one balance.
 */
#include "testing/service/SettingsEndpoints.h"

#include "Classes/settings/SettingsConstants.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/SmsGateway.h"
#include "testing/service/TeaText.h"
#include "testing/service/TinyPng.h"

namespace murrex::testing {

using namespace web;
using settings::settingsValue;

namespace {

// An id outside gallery() that largeImage() gives away free and spells "default" in the picture's
// address.
constexpr int kBuiltInDefault = 10000;

// Meant for text between tags: quotes pass through unchanged, so the result does not suit an
// attribute value that may contain them.
std::string xmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// The record pages show under the app's bar, which already carries their
// title: only a page the bar does not name (a refusal) heads itself.
std::string htmlPage(const std::string& title, const std::string& body, bool heading = false)
{
    // The title is escaped here but the body goes in as markup, so callers must pass any account
    // or user text in it through xmlText() themselves.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\"><title>" + xmlText(title)
        + "</title><style>body{font-family:sans-serif;margin:0;background:#f2f3f5;color:#333}"
          "h1{font-size:18px;margin:0;padding:14px 16px;background:#fff;border-bottom:1px solid #ddd}"
          "li{list-style:none;background:#fff;margin:8px 12px;padding:10px 12px;border-radius:6px;font-size:15px}"
          "ul{padding:0;margin:8px 0}.note{color:#888;font-size:13px;margin:8px 16px}</style></head><body>"
        + (heading ? "<h1>" + xmlText(title) + "</h1>" : std::string()) + body + "</body></html>";
}

// The colours of the gallery's generated picture of an id.
std::pair<uint32_t, uint32_t> pictureColours(int id)
{
    static const std::pair<uint32_t, uint32_t> palettes[] = {
        { 0xe2ecf4, 0xc8dae8 }, { 0xffecd2, 0xfacea9 }, { 0xd6f0d6, 0xaadcb4 }, { 0xecdef8, 0xceb9ec },
        { 0xffe2e8, 0xf6bac8 }, { 0xd2ecf6, 0x96cee6 }, { 0xfff6c8, 0xf0d878 }, { 0xe0e0e8, 0xa8a8c0 },
    };
    // Ids wrap round the eight palettes: 101 % 8 is 5, and so is 109 % 8, so those two look alike.
    // The thumbnail and the large picture of an id share colours because both come through here.
    return palettes[size_t(id) % std::size(palettes)];
}

}

SettingsEndpoints::SettingsEndpoints(AccountStore& store, SmsGateway& balances)
    : m_store(store)
    , m_balances(balances)
{
}

std::vector<std::string> SettingsEndpoints::paths()
{
    // Has to be kept in step with the branches of handle() by hand. The open-ended "bg/" branch is
    // represented by a single picture.
    return { "mini/help.php", "mini/about.php", "user/feedback.php", "user/setreceive.php", "settings/background.php",
        "settings/get_bg.php", "bg/large_default.jpg", "call.php", "signin.php", "feedback.php" };
}

const std::vector<SettingsEndpoints::GalleryImage>& SettingsEndpoints::gallery()
{
    // The order matters: offset and limit in backgrounds() count positions in this list, not ids.
    static const std::vector<GalleryImage> images {
        { 101, 0 }, { 102, 5 }, { 103, 0 }, { 104, 50 }, { 105, 0 }, { 106, 8 }, { 107, 0 }, { 108, 0 }, { 109, 3 },
    };
    return images;
}

std::optional<int> SettingsEndpoints::receiveFlag(const std::string& account) const
{
    // An account that never set the switch gives nullopt, which differs from a stored 0; the "ads"
    // state check reports the two as "unset" and "refuse".
    auto it = m_receive.find(account);
    if (it == m_receive.end())
        return std::nullopt;
    return it->second;
}

std::optional<HttpResponse> SettingsEndpoints::handle(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    const std::string& path = request.path;
    if (path == "mini/help.php")
        return help(p);
    if (path == "mini/about.php")
        return about(p);
    if (path == "user/feedback.php")
        return takeFeedback(p);
    if (path == "user/setreceive.php")
        return setReceive(p);
    if (path == "settings/background.php")
        return backgrounds(p, baseAddress);
    if (path == "settings/get_bg.php")
        return largeImage(p, baseAddress);
    // The one prefix match. picture() answers 404 itself for a name it cannot read, so no path
    // under "bg/" reaches the nullopt below.
    if (path.starts_with("bg/"))
        return picture(path);
    if (path == "call.php" || path == "signin.php" || path == "feedback.php")
        return recordsPage(path, p);
    return std::nullopt;
}

// The help and about pages sign with md5(account + salt + password); the
// stand-in keeps no clear passwords, so it checks only that the account
// exists and a digest came with it.
std::optional<std::string> SettingsEndpoints::existingAccount(const Params& p)
{
    std::string account = param(p, "username");
    // 32 is the length of an MD5 digest written in hex.
    if (account.empty() || param(p, "pwd").size() != 32 || !m_store.find(account))
        return std::nullopt;
    return account;
}

HttpResponse SettingsEndpoints::help(const Params& p)
{
    if (!existingAccount(p))
        return refused(100, kBadSignature);
    static const std::pair<const char*, const char*> questions[] = {
        { "Murrex打电话要钱吗？", "Murrex用户之间的网络电话完全免费，只消耗少量流量；拨打普通电话按分钟扣除Zorbit。" },
        { "什么是Zorbit？", "Zorbit是Murrex的通话币，可以充值获得，也可以通过每日签到、分享和有奖反馈免费获取。" },
        { "为什么对方听不到我的声音？", "请检查网络是否通畅，并确认Murrex已获得使用麦克风的权限。在2G网络下建议使用回拨方式，通话质量更稳定。" },
        { "如何设置聊天背景？", "在聊天信息页面选择“设置当前聊天背景”，可以从在线背景库、手机相册或拍照中选择。" },
        { "忘记密码怎么办？", "在登录页面点击“忘记密码”，通过短信或语音验证码即可重新设置密码。" },
    };
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<faq>";
    // Both parts are escaped, so a new question may contain "&" or "<" without breaking the XML.
    for (const auto& [title, content] : questions)
        body += "<question><title>" + xmlText(title) + "</title><content>" + xmlText(content) + "</content></question>\n";
    body += "</faq>\n";
    return { 200, kXml, body };
}

HttpResponse SettingsEndpoints::about(const Params& p)
{
    if (!existingAccount(p))
        return refused(100, kBadSignature);
    // The version shown is the "ver" the client sent, echoed back; it is escaped because it is the
    // only part that is not fixed markup.
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<about>\n"
                       "<version><name>当前版本：</name><value>" + xmlText(param(p, "ver")) + "</value></version>\n"
                       "<murrexmishu><name>Murrex小秘书：</name><value>80000</value></murrexmishu>\n"
                       "<serviceqq><name>客服QQ：</name><value>800012345</value></serviceqq>\n"
                       "<copyright>Copyright © 2014-2026 Murrex. All Rights Reserved.</copyright>\n"
                       "<weibo><name>官方网站：</name><url>http://www.murrex.com/</url></weibo>\n"
                       "<weibo><name>官方微博：</name><url>http://weibo.murrex.com/</url></weibo>\n"
                       "</about>\n";
    return { 200, kXml, body };
}

// The account is checked before the fields, so an unsigned request gets 100 even when its text is
// empty. Every parameter of an accepted request is kept, though recordsPage() reads only the
// description.
HttpResponse SettingsEndpoints::takeFeedback(const Params& p)
{
    auto account = signedAccount(m_store, p, settingsValue(settings::kFeedbackConstant));
    if (!account)
        return tagged({ { "retVal", "100" }, { "msg", kBadSignature } });
    if (param(p, "describe").empty() || param(p, "qq").empty())
        return tagged({ { "retVal", "101" }, { "msg", "反馈内容不能为空" } });
    // The client ends the description with the device's mark ("||IDFA:"
    // and its id); the history shows what the user wrote.
    Params kept = p;
    std::string& describe = kept["describe"];
    // "Too quiet||IDFA:123" is kept as "Too quiet"; a text without the mark stays whole.
    if (auto mark = describe.find("||IDFA:"); mark != std::string::npos)
        describe.erase(mark);
    // The move has to come after the cut, since describe refers to a string inside kept.
    m_feedback.emplace_back(*account, std::move(kept));
    return tagged({ { "retVal", "200" }, { "msg", "感谢您的反馈，我们会尽快处理！" } });
}

HttpResponse SettingsEndpoints::setReceive(const Params& p)
{
    // The name arrives sealed with TEA and written in hex, so it must be opened before the
    // account's key can be looked up.
    auto account = teaOpenHex(param(p, "username"), settingsValue(settings::kSetReceiveKey));
    auto key = account ? m_store.accountKey(*account) : std::nullopt;
    // One test covers a name that does not open, an account without a key and a wrong digest, so
    // all three get the same answer. The order of the operands keeps the empty key from being
    // read.
    if (!key || !sameDigest(md5Hex(*key + settingsValue(settings::kSetReceiveSalt)), param(p, "pwd")))
        return refused(100, kBadSignature);
    const std::string status = param(p, "status");
    // Compared as text, so "01" or an empty status is refused instead of being read as a number.
    if (status != "0" && status != "1")
        return refused(101, "参数错误");
    m_receive[*account] = status == "1" ? 1 : 0;
    return tagged({ { "retVal", "0" }, { "msg", "修改成功" } });
}

// Lists one page of the gallery as this account sees it, with its own purchases counted as free.
HttpResponse SettingsEndpoints::backgrounds(const Params& p, const std::string& base)
{
    auto account = signedAccount(m_store, p, settingsValue(settings::kGalleryConstant));
    if (!account)
        return refused(100, kBadSignature);
    const auto& images = gallery();
    // Negative values become 0. An offset past the end gives an empty list that still states the
    // full total.
    int64_t offset = std::max<int64_t>(0, number(param(p, "offset")));
    int64_t limit = std::max<int64_t>(0, number(param(p, "limit")));
    // The list's one-line format: no white space between tags, four
    // attributes on "backgrounds", the first the total.
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><backgrounds total=\"" + std::to_string(images.size())
        + "\" offset=\"" + std::to_string(offset) + "\" limit=\"" + std::to_string(limit) + "\" ver=\"1\">";
    // Offset 6 with limit 5 stops at the end of the nine images and lists 107, 108 and 109.
    for (int64_t i = offset; i < int64_t(images.size()) && i < offset + limit; ++i) {
        const GalleryImage& image = images[size_t(i)];
        // Purchases are keyed by account and image together, so one account's purchase does not
        // open the image for another.
        const bool owned = image.price == 0 || m_bought.contains({ *account, image.id });
        const std::string id = std::to_string(image.id);
        // Until it is bought, image 104 has an empty "large" and a "vmoney" of 50; afterwards it
        // has its address and 0. A client that wants the full picture before that has to go
        // through largeImage().
        body += "<background id=\"" + id + "\" thumb=\"" + base + "bg/thumb_" + id + ".jpg\" large=\""
            + (owned ? base + "bg/large_" + id + ".jpg" : std::string()) + "\" vmoney=\"" + std::to_string(owned ? 0 : image.price)
            + "\"></background>";
    }
    body += "</backgrounds>";
    return { 200, kXml, body };
}

// Gives the address of a full picture, charging for it on the first request if it has a price.
HttpResponse SettingsEndpoints::largeImage(const Params& p, const std::string& base)
{
    auto account = signedAccount(m_store, p, settingsValue(settings::kGalleryConstant));
    if (!account)
        return refused(100, kBadSignature);
    const int id = int(number(param(p, "id")));
    // -1 stands for an id nobody knows, which keeps it apart from 0, a free picture.
    int price = -1;
    // These ids are not in gallery(), so the loop below would not find them; they are answered as
    // free.
    if (id == kBuiltInDefault || (id >= 1 && id <= 5))
        price = 0;
    for (const auto& image : gallery())
        if (image.id == id)
            price = image.price;
    if (price < 0)
        return refused(404, "背景不存在");
    // An image already bought skips the charge, so asking for it again costs nothing.
    if (price > 0 && !m_bought.contains({ *account, id })) {
        int64_t balance = m_balances.balance(*account);
        // With the starting balance of 20, image 104 at 50 is refused and nothing changes, while
        // image 106 at 8 leaves 12. A balance equal to the price is enough.
        if (balance < price)
            return tagged({ { "retVal", "203" }, { "msg", "Zorbit已不多,请充值Zorbit" } });
        m_balances.setBalance(*account, balance - price);
        // Recorded together with the charge: without this entry the next request would be charged
        // again and backgrounds() would go on showing the price.
        m_bought.insert({ *account, id });
    }
    // Id 10000 becomes "bg/large_default.jpg" and id 3 becomes "bg/large_3.jpg", both names that
    // picture() can read.
    const std::string large = base + "bg/large_" + (id == kBuiltInDefault ? std::string("default") : std::to_string(id)) + ".jpg";
    return tagged({ { "retVal", "0" }, { "msg", "" }, { "large", large } });
}

HttpResponse SettingsEndpoints::picture(const std::string& path) const
{
    // "bg/thumb_<id>.jpg", "bg/large_<id>.jpg", "bg/thumb_bj<i>.jpg",
    // "bg/..._default.jpg": generated pictures (PNG bytes; readers go by
    // content).
    std::string name = path.substr(3);
    const bool large = name.starts_with("large_");
    if (!large && !name.starts_with("thumb_"))
        return { 404, "text/plain", "no such picture" };
    // "large_" and "thumb_" are both six characters long, so one cut serves either.
    std::string id = name.substr(6);
    if (id.ends_with(".jpg"))
        id.resize(id.size() - 4);
    // "bg/thumb_bj3.jpg" is down to "bj3" here and becomes "3", so it gets the same colours as id
    // 3.
    if (id.starts_with("bj"))
        id = id.substr(2);
    int number = id == "default" ? 0 : std::atoi(id.c_str());
    // The number read above is used only after this check has shown that the id is "default" or
    // all digits.
    if (id != "default" && (id.empty() || id.find_first_not_of("0123456789") != std::string::npos))
        return { 404, "text/plain", "no such picture" };
    auto [from, to] = pictureColours(number);
    // The same two colours at either size; "default" counts as 0 and takes the first palette.
    std::string png = large ? blendPng(640, 1136, from, to) : blendPng(200, 200, from, to);
    return { 200, "image/png", png };
}

// Serves three pages that differ in how the account is proved: the sign-in page uses the plain
// name of the help and about pages, the other two a sealed name with a salted digest.
HttpResponse SettingsEndpoints::recordsPage(const std::string& path, const Params& p)
{
    std::optional<std::string> account;
    if (path == "signin.php") {
        account = existingAccount(p);
    } else {
        account = teaOpenHex(param(p, "username"), settingsValue(settings::kRecordsKey));
        auto key = account ? m_store.accountKey(*account) : std::nullopt;
        // Clearing the account lets the single test below refuse for both schemes.
        if (!key || !sameDigest(md5Hex(*key + settingsValue(settings::kRecordsSalt)), param(p, "pwd")))
            account.reset();
    }
    if (!account)
        return { 403, "text/html; charset=utf-8", htmlPage("无法验证", "<p class=\"note\">签名验证失败，请重新登录后再试。</p>", true) };
    // The records change with the account: a cache asks again each time.
    if (path == "call.php")
        return changingPage({ 200, "text/html; charset=utf-8",
            htmlPage("账户记录", "<ul><li>充值 20 Zorbit（注册赠送）</li><li>免费通话记录保存在本机</li></ul>"
                                 "<p class=\"note\">账户 " + xmlText(*account) + " 的余额：" + std::to_string(m_balances.balance(*account)) + " Zorbit</p>") });
    if (path == "signin.php")
        return changingPage({ 200, "text/html; charset=utf-8",
            htmlPage("每日签到", "<ul><li>今天已签到，明天再来吧！</li></ul><p class=\"note\">连续签到可获得更多Zorbit。</p>") });
    // handle() passes in three paths and two have returned by now, so this is the feedback
    // history. Entries appear in the order they were sent.
    std::string items;
    for (const auto& [who, fields] : m_feedback)
        if (who == *account)
            items += "<li>" + xmlText(param(fields, "describe")) + "</li>";
    if (items.empty())
        items = "<li>还没有反馈记录</li>";
    return changingPage({ 200, "text/html; charset=utf-8", htmlPage("历史反馈", "<ul>" + items + "</ul>") });
}

}
