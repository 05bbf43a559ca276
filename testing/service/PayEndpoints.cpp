// The stand-in's recharge, payment and store endpoints.
#include "testing/service/PayEndpoints.h"

#include "Classes/webapi/SigningConstants.h"
#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/SmsGateway.h"
#include "testing/service/TeaText.h"
#include "Classes/common/ServiceConfig.h"
#include "testing/service/TinyPng.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <ctime>

namespace murrex::testing {

namespace {

using namespace web;

// Two lowercase digits for each byte, high half first, so 0xAF gives "af" and the result is twice
// size long. Digests and keys are compared and signed in this text form, which makes the case and
// the digit order part of the format.
std::string hex(const unsigned char* bytes, size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// HMAC-SHA256 as 64 hex digits. The key goes in as the characters it holds: m_storeKey signs with
// its 64 hex digits, not with the 32 bytes they were made from.
std::string hmacHex(const std::string& key, const std::string& text)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &size);
    return hex(mac, size);
}

// A refusal usually travels inside the body with status 200. Only storePurchase passes another
// status, for a transaction or buyer it cannot take.
HttpResponse json(const nlohmann::json& value, int status = 200)
{
    return { status, "application/json; charset=utf-8", value.dump() };
}

// The inner text goes in as it is, so the caller must already have made it well-formed XML.
std::string resultDocument(const std::string& inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><result>" + inner + "</result>";
}

// The outcome sits in retVal while the HTTP status stays 200, refusals included. A client has to
// read the number: 100 is the answer to a request whose signature does not hold.
HttpResponse resultReply(int ret, const std::string& message)
{
    return { 200, kXml, resultDocument("<retVal>" + std::to_string(ret) + "</retVal><msg>" + attribute(message) + "</msg>") };
}

// The WeChat Pay constants shared with the client's configuration.
std::string weChatAppIdSetting() { return serviceConfigString("pay.weChatAppId", "wx5c2a8e1f90d3b471"); }
// The key weChatOrder seals the partner id, the merchant key and the prepay id with. It is read at
// the call, so sealer and opener must have the same setting at that moment.
std::string weChatOrderKeySetting() { return serviceConfigString("pay.weChatOrderKey", "Wx0rd3rK3y#2014!"); }
// Goes out sealed in weChatOrder and must come back in plain form as partnerid, or weChatPay finds
// no order.
constexpr const char* kWeChatPartner = "1900000109";

// Orders names with runs of digits taken as numbers: "a2" comes before "a10", although plain byte
// order puts "a10" first. Leading zeros do not count, so "a02" and "a2" are equal here and neither
// is less than the other.
bool digitLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie])))
                ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je])))
                ++je;
            std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
            // For a run of zeros alone find_first_not_of gives npos, and the min turns that into
            // erasing the whole run. "000" becomes empty, which is shorter than "1" and so sorts
            // before it.
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            // Without leading zeros the longer run is the larger number, and runs of one length
            // compare as text. Nothing is converted to an integer, so a run of whatever length
            // cannot overflow.
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            i = ie;
            j = je;
            continue;
        }
        // Compared as unsigned, so bytes above 127, such as those of UTF-8 text, sort after ASCII
        // even where char is signed.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One text has run out: the one with less left comes first, as "a" before "ab". Equal texts
    // give false, which std::sort requires of its comparison.
    return a.size() - i < b.size() - j;
}

std::string sha1Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
    return hex(digest, size);
}

// SHA-1 over the pairs as key=value, joined with "&" in digitLess order and without any escaping.
// The merchant key takes part as an ordinary pair named appkey, so both sides must put the same
// names and the same raw values in.
std::string weChatSign(const std::map<std::string, std::string>& pairs)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : pairs)
        keys.push_back(key);
    // The map hands its keys over in plain byte order, which differs from digitLess as soon as
    // names hold numbers of different length.
    std::sort(keys.begin(), keys.end(), digitLess);
    std::string text;
    for (const auto& key : keys)
        text += (text.empty() ? "" : "&") + key + "=" + pairs.at(key);
    return sha1Hex(text);
}

// Cuts "a=1&b=2" into a map. The first "=" ends the name, so a value may hold more of them; a
// piece without "=" is dropped, and of a repeated name the first value stays, because emplace does
// not overwrite.
std::map<std::string, std::string> orderPairs(const std::string& order)
{
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < order.size()) {
        size_t end = order.find('&', start);
        if (end == std::string::npos)
            end = order.size();
        std::string pair = order.substr(start, end - start);
        size_t eq = pair.find('=');
        if (eq != std::string::npos)
            fields.emplace(pair.substr(0, eq), pair.substr(eq + 1));
        // When no "&" is left, end is the text's size, so this steps past it and ends the loop.
        start = end + 1;
    }
    return fields;
}


}

PayEndpoints::PayEndpoints(AccountStore& store, SmsGateway& balances, Clock clock)
    : m_store(store)
    , m_balances(balances)
    , m_clock(std::move(clock))
{
    // One stamp for the life of the object. The product and privilege lists send it as
    // Last-Modified and answer 304 to a client that returns it, which holds only while the tables
    // below stay as they are set here.
    m_lastModified = httpDate(m_clock());
    // Two keys, each made afresh with the state it guards: the service's
    // own, which signs the store's receipts and the Alipay orders and never
    // leaves it, and the WeChat merchant key that every WeChat order hands
    // the phone to sign its pay request with.
    unsigned char key[32];
    RAND_bytes(key, sizeof key);
    m_storeKey = hex(key, sizeof key);
    // The buffer is used again only after the first key has been turned into text, so the two keys
    // share nothing.
    RAND_bytes(key, sizeof key);
    m_merchantKey = hex(key, sizeof key);
    // Rows are filled by position, so a new field belongs at the end or in every row. The payment
    // modes are one-character codes that payable() looks for in the text: 1 Alipay, 2 UnionPay, 3
    // and 4 the two phone cards, 5 the Zorbit balance, 6 WeChat. "appstore" holds none of them, so
    // that product can be bought through the store endpoints only. Price and payable amount are
    // separate columns: 1002 is listed at 30 and shows 25 in its detail.
    m_products = {
        { "1001", "com.murrex.zorbit.60", "60 Zorbit", "#FF8000", "送10", "#E03030", "6元可得70 Zorbit，可拨打约70分钟",
            "6", "1,2,3,4,6,7", 70, "充值6元得60 Zorbit，另送10 Zorbit。", "6", 0 },
        { "1002", "com.murrex.zorbit.300", "300 Zorbit", "#FF8000", "送60", "#E03030", "30元可得360 Zorbit，首选套餐",
            "30", "6,1,", 360, "充值30元得300 Zorbit，另送60 Zorbit；本次可使用优惠券。", "25", 3 },
        { "1003", "com.murrex.zorbit.680", "680 Zorbit", "#FF8000", "", "", "68元可得680 Zorbit",
            "68", "1,2,6,7", 680, "充值68元得680 Zorbit。", "68", 0 },
        // A store-only product names the store identifier as its id.
        { "com.murrex.zorbit.1280", "com.murrex.zorbit.1280", "1280 Zorbit", "", "限时", "#E03030", "128元可得1280 Zorbit，仅支持苹果支付",
            "128", "appstore", 1280, "", "128", 0, false, true },
        { "2001", "com.murrex.gold.100", "100金币", "#C09000", "", "", "10元可得100金币", "10", "17", 100, "", "10", 0, true },
        { "4001", "com.murrex.vip.1", "VIP会员一个月", "", "推荐", "#E03030", "免费通话时长加倍", "10", "1,2,5,6,7", 0,
            "开通VIP会员一个月。", "10", 0, false, false, "4", "开通VIP会员一个月将扣除100 Zorbit" },
        { "4002", "com.murrex.vip.3", "VIP会员三个月", "", "", "", "三个月更优惠", "28", "1,5,6,7", 0, "开通VIP会员三个月。", "28", 0, false,
            false, "4", "开通VIP会员三个月将扣除280 Zorbit" },
        { "1301", "com.murrex.touchuan.1", "去电显真号一个月", "", "", "", "对方来电显示您的号码", "6", "1,5,6", 0,
            "开通去电显真号一个月。", "6", 0, false, false, "13", "开通去电显真号一个月将扣除60 Zorbit" },
        { "1201", "com.murrex.red.1", "红钻一个月", "", "", "", "专属红钻标识", "5", "1,5,6", 0, "开通红钻一个月。", "5", 0, false, false, "12",
            "开通红钻一个月将扣除50 Zorbit" },
    };
    // The id ties a category to the products naming it, while the fourth column is the key
    // pointPay records for the account, "vip" for category 4. Category 2 has no products, so its
    // list comes back empty but with success.
    m_categories = {
        { "4", "VIP会员", "尊贵身份，通话更优惠", "vip", "VIP会员可享受通话时长加倍、专属标识等特权。" },
        { "12", "红钻", "点亮红钻，彰显个性", "red", "红钻用户在好友列表与名片中显示专属红钻标识。" },
        { "2", "蓝钻", "蓝钻特权", "blue", "蓝钻用户可使用更多聊天背景。" },
        { "13", "去电显真号", "拨出电话时对方看到您的真实号码", "touchuan", "开通后，您用Murrex拨出的电话将显示您的手机号码。需先验证本机号码。" },
    };
}

PayEndpoints::~PayEndpoints() = default;

// The same paths that handle() branches on; an endpoint added or renamed in one has to be changed
// in the other too.
std::vector<std::string> PayEndpoints::paths()
{
    return { "pay/product_list.php", "pay/gold_list.php", "pay/product_detail.php", "pay/callback/appstore_notify_url.php",
        "store/products.php", "store/purchase.php", "commerce/icon.php", "index.php/directions/balance", "pay/alipay_order.php",
        "pay/upmp_order.php", "pay/weixin_order.php", "pay/privilege_category.php", "pay/privilegeproduct_list.php", "pay/point_pay.php", "pay/yeepay_show.php", "pay/yeepay_order.php", "pay/myhb.php", "pay/hb_rules.php", "kit/alipay/pay.php", "kit/unionpay/pay.php", "kit/wechat/pay.php" };
}

// Picks the signing constant of the request's family and leaves the check to the free function of
// the same name, which needs its namespace written out because this member hides it. An empty
// result means the request must be refused; callers take the account from here and not from a
// parameter.
std::optional<std::string> PayEndpoints::signedAccount(const Params& p, int family)
{
    return web::signedAccount(m_store, p, signingConstant(static_cast<SignFamily>(family)));
}

// Pictures and the help page are answered first and need no https. Then paths of other prefixes
// are let go with nullopt, and only after that is a secure connection demanded, so a plain request
// for somebody else's path is not answered with 403 here.
std::optional<HttpResponse> PayEndpoints::handle(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    const std::string& path = request.path;
    if (path == "commerce/icon.php") {
        std::string name = param(p, "name");
        // Coupons are 124 x 48 point tickets of the coupon page's values.
        if (name.starts_with("coupon_")) {
            static const int kValues[] = { 5, 10, 3 };
            int index = std::atoi(name.c_str() + 7);
            // "coupon_2" gives index 2 and so the value 10. An index beyond the table is drawn as
            // its own number, and one below 1, which is also what atoi makes of a text without
            // digits, is drawn as 1.
            int value = index >= 1 && index <= int(std::size(kValues)) ? kValues[index - 1] : std::max(1, index);
            // Drawn at twice the ticket's point size.
            return HttpResponse { 200, "image/png", couponPng(248, 96, 0xff8a3d, 0xffb347, value) };
        }
        // Every product and privilege its own picture: the number of its
        // name on a colour of its own.
        return HttpResponse { 200, "image/png", markPng(100, markColour(name), name) };
    }
    if (path == "index.php/directions/balance")
        return HttpResponse { 200, "text/html; charset=utf-8",
            "<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\"><title>Zorbit充值说明</title></head><body style=\"font-family:sans-serif;padding:12px\">"
            "<h3>Zorbit充值说明</h3><p>Zorbit是Murrex的通话货币：直拨每分钟1 Zorbit，回拨每分钟1.5 Zorbit。</p>"
            "<p>充值后Zorbit立即到账；若长时间未到账，请在充值页面选择“充值问题反馈”。</p></body></html>" };
    if (!path.starts_with("pay/") && !path.starts_with("store/") && !path.starts_with("kit/"))
        return std::nullopt;
    // Stands before the whole dispatch below, so an endpoint added there is covered without a
    // check of its own. A path with one of the three prefixes but no branch also gets this 403
    // over plain http.
    if (!request.secure)
        return HttpResponse { 403, "text/plain; charset=utf-8", "payments are served over https only" };
    if (path == "pay/product_list.php")
        return productList(request, p, false, baseAddress);
    if (path == "pay/gold_list.php")
        return productList(request, p, true, baseAddress);
    if (path == "pay/product_detail.php")
        return productDetail(p, baseAddress);
    if (path == "pay/callback/appstore_notify_url.php")
        return receipt(p);
    if (path == "store/products.php")
        return storeProducts(p);
    if (path == "store/purchase.php")
        return storePurchase(p);
    if (path == "pay/privilege_category.php")
        return privilegeCategories(request, p, baseAddress);
    if (path == "pay/privilegeproduct_list.php")
        return privilegeProducts(request, p, baseAddress);
    if (path == "pay/point_pay.php")
        return pointPay(p);
    if (path == "pay/yeepay_show.php")
        return phoneCardNotice(p);
    if (path == "pay/yeepay_order.php")
        return phoneCardPay(p);
    if (path == "pay/myhb.php")
        return couponPage(p);
    if (path == "pay/hb_rules.php")
        return couponRules();
    if (path == "pay/alipay_order.php")
        return alipayOrder(p);
    if (path == "pay/upmp_order.php")
        return unionPayOrder(p);
    if (path == "pay/weixin_order.php")
        return weChatOrder(p);
    if (path == "kit/alipay/pay.php")
        return alipayPay(p);
    if (path == "kit/unionpay/pay.php")
        return unionPayPay(p);
    if (path == "kit/wechat/pay.php")
        return weChatPay(p);
    return std::nullopt;
}

// The store side knows products by this identifier: storeProducts, storePurchase and the receipts.
// The pointer leads into m_products and holds only while that vector is not changed; null means no
// such product.
const PayEndpoints::Product* PayEndpoints::byAppId(const std::string& appid) const
{
    for (const auto& product : m_products)
        if (product.appid == appid)
            return &product;
    return nullptr;
}

// The orders and the detail page name products by this id instead. For the store-only product both
// ids are the same text. The same rule for the pointer holds as in byAppId.
const PayEndpoints::Product* PayEndpoints::byProId(const std::string& proid) const
{
    for (const auto& product : m_products)
        if (product.proid == proid)
            return &product;
    return nullptr;
}

// Serves both the Zorbit and the gold list, under one signature family. The signature comes before
// the 304, so an unsigned request does not learn even that the list is unchanged.
HttpResponse PayEndpoints::productList(const HttpRequest& request, const Params& p, bool gold, const std::string& baseAddress)
{
    if (!signedAccount(p, int(SignFamily::ProductList)))
        return resultReply(100, kBadSignature);
    // Compared as text, not as a date: the client has to send back the exact Last-Modified it was
    // given, and another date, even a later one, gets the full list.
    if (auto since = request.headers.find("if-modified-since"); since != request.headers.end() && since->second == m_lastModified)
        return { 304, kXml, "" };
    std::string modes = param(p, "paymodes");
    std::string inner = "<retVal>0</retVal><msg>成功</msg><productlist>";
    for (const auto& product : m_products) {
        // VIP products are listed by their category only.
        if (product.gold != gold || !product.category.empty())
            continue;
        // No filter, "all" and the literal "(null)" let every product through, and gold ignores
        // the filter. Otherwise just a single code matches: "6" keeps 1001, 1002 and 1003, while
        // "1,6" has more than one character and keeps none.
        bool wanted = modes.empty() || modes == "all" || modes == "(null)" || gold
            || (modes.size() == 1 && product.payModes.find(modes) != std::string::npos);
        if (!wanted)
            continue;
        // The title's part before the first space names the picture, so "60 Zorbit" asks for
        // zorbit_60. A new title should keep its amount in front. Gold products share one picture.
        std::string icon = baseAddress + "commerce/icon.php?name=" + (gold ? std::string("gold_100") : "zorbit_" + product.title.substr(0, product.title.find(' ')));
        inner += element("product", { { "proid", product.proid }, { "appid", product.appid }, { "title", product.title },
                                        { "titlecolor", product.titleColor }, { "activit", product.activit },
                                        { "activitcolor", product.activitColor }, { "ico", icon }, { "describe", product.describe },
                                        { "price", product.price }, { "paymodes", product.payModes } });
    }
    inner += "</productlist>";
    // Only the literal "all" leaves this element out. An empty or "(null)" filter lists the same
    // products and still carries it.
    if (modes != "all")
        inner += "<morepay attribute=\"1\"/>";
    HttpResponse response { 200, kXml, resultDocument(inner) };
    response.headers.push_back({ "Last-Modified", m_lastModified });
    return response;
}

// Gives the amount after coupons rather than the list price, so 1002 shows 25 here against 30 in
// the list. It shares the signature family of productList.
HttpResponse PayEndpoints::productDetail(const Params& p, const std::string& baseAddress)
{
    if (!signedAccount(p, int(SignFamily::ProductList)))
        return resultReply(100, kBadSignature);
    const Product* product = byProId(param(p, "productid"));
    if (!product)
        return resultReply(1, "商品不存在");
    std::string inner = "<retVal>0</retVal><msg>成功</msg><detail>" + attribute(product->detail) + "</detail><price>" + product->payable
        + "</price><coupons>";
    // Counted from 1 to fit the icon endpoint: 1002 with three coupons names coupon_1 to coupon_3,
    // drawn as 5, 10 and 3.
    for (int i = 0; i < product->coupons; ++i)
        inner += "<coupon><logo_url>" + attribute(baseAddress + "commerce/icon.php?name=coupon_" + std::to_string(i + 1)) + "</logo_url></coupon>";
    inner += "</coupons>";
    return { 200, kXml, resultDocument(inner) };
}

namespace {

// What a receipt's signature covers: each field with its length before it,
// so no field's text can pass for the end of one field and the start of the
// next.
std::string receiptCanonical(std::initializer_list<std::string_view> fields)
{
    // The fields "ab" and "c" give "2:ab|1:c|", where "a" and "bc" give "1:a|2:bc|". Lengths are
    // in bytes. Order counts as well: makeReceipt and receipt() must list the same fields in the
    // same sequence.
    std::string canonical;
    for (std::string_view field : fields)
        canonical.append(std::to_string(field.size())).append(":").append(field).append("|");
    return canonical;
}

// Asked both before a receipt is issued and when one comes back, so a buyer or transaction that
// could not be redeemed is turned away at the purchase.
bool carriesSeparator(std::string_view text) { return text.find('|') != std::string_view::npos; }

}

// Builds the signed JSON that receipt() checks later. The product is named by its store
// identifier, and the buyer may be empty; if it is not, receipt() expects the MD5 hex of the
// account's name.
std::string PayEndpoints::makeReceipt(const std::string& transaction, const Product& product, int quantity, const std::string& buyer)
{
    // Read once, since the same text must go into the signature and into purchase_date; a second
    // reading could fall in the next second.
    std::string date = httpDate(m_clock());
    // The views may point at the temporary quantity text because it lives until the end of this
    // statement, and what comes back is a string of its own.
    std::string canonical = receiptCanonical({ transaction, product.appid, std::to_string(quantity), buyer, date });
    nlohmann::json receipt = { { "transaction_id", transaction }, { "product_id", product.appid }, { "quantity", quantity },
        { "application_username", buyer }, { "purchase_date", date }, { "signature", hmacHex(m_storeKey, canonical) } };
    return receipt.dump();
}

// Sorts the asked identifiers into known and unknown ones, in the order they came. An identifier
// named twice is answered twice.
HttpResponse PayEndpoints::storeProducts(const Params& p)
{
    nlohmann::json products = nlohmann::json::array();
    nlohmann::json invalid = nlohmann::json::array();
    std::string ids = param(p, "ids");
    size_t start = 0;
    // The "<=" allows one last empty piece, after a trailing comma or for an empty list, and the
    // check below skips it. Empty ids thus give two empty arrays.
    while (start <= ids.size()) {
        size_t end = ids.find(',', start);
        if (end == std::string::npos)
            end = ids.size();
        std::string id = ids.substr(start, end - start);
        if (!id.empty()) {
            if (const Product* product = byAppId(id))
                products.push_back({ { "id", product->appid }, { "title", product->title }, { "price", product->price } });
            else
                invalid.push_back(id);
        }
        start = end + 1;
    }
    return json({ { "products", products }, { "invalid", invalid } });
}

// Walks from refusal to receipt: an unusable transaction, one already answered, an unknown
// product, a purchase waiting for approval, and last the purchase itself. A remembered answer is
// returned before the product is looked at, so a repeat with another product or quantity still
// gets the first answer.
HttpResponse PayEndpoints::storePurchase(const Params& p)
{
    std::string transaction = param(p, "transaction");
    if (transaction.empty() || transaction.size() > 64)
        return json({ { "state", "failed" }, { "error", "no transaction" } }, 400);
    if (carriesSeparator(transaction) || carriesSeparator(param(p, "application_username")))
        return json({ { "state", "failed" }, { "error", "a transaction or buyer with \"|\" in it" } }, 400);
    // The store answers a transaction it knows the same way every time.
    if (auto known = m_storeAnswers.find(transaction); known != m_storeAnswers.end())
        return { 200, "application/json; charset=utf-8", known->second };
    const Product* product = byAppId(param(p, "product"));
    nlohmann::json answer = { { "transaction", transaction } };
    if (!product) {
        answer["state"] = "failed";
        answer["error"] = "no such product";
        // A failure is remembered too: the same transaction stays failed even if it later names a
        // product that exists.
        m_storeAnswers[transaction] = answer.dump();
        return json(answer);
    }
    // Held between 1 and 10, so 25 becomes 10 and 0 becomes 1. A receipt issued here therefore
    // passes the quantity check in receipt().
    int quantity = std::max<int>(1, std::min<int>(10, int(number(param(p, "quantity")))));
    std::string buyer = param(p, "application_username");
    if (product->deferred && !m_approveDeferred) {
        answer["state"] = "deferred";
        return json(answer); // not remembered: asked again after approval
    }
    answer["state"] = "purchased";
    answer["receipt"] = base64Encode(makeReceipt(transaction, *product, quantity, buyer));
    // The finished text is kept, not its parts, so a repeat returns the same receipt with the same
    // date and signature instead of a newly signed one.
    m_storeAnswers[transaction] = answer.dump();
    return json(answer);
}

// Null stands for an unknown product as well as for one not sold by this mode; callers give both
// the same refusal.
const PayEndpoints::Product* PayEndpoints::payable(const Params& p, char mode)
{
    const Product* product = byProId(param(p, "proid"));
    if (!product || product->payModes.find(mode) == std::string::npos)
        return nullptr;
    return product;
}

// Adds without asking whether the order was paid before. Callers have to look in m_credited first,
// or, for phone cards, in m_usedCards. The shown name replaces the order in the log line only; the
// set and the credit log keep the full one.
void PayEndpoints::credit(const std::string& order, const std::string& account, const Product& product, const std::string& shown)
{
    m_credited.insert(order);
    m_creditLog.emplace_back(order, account);
    m_balances.setBalance(account, m_balances.balance(account) + product.zorbit);
    platform::logInfo("service", "order " + (shown.empty() ? order : shown) + " credited " + std::to_string(product.zorbit) + " Zorbit to " + account);
}

// The keys pointPay has recorded, such as "vip". Looking up with find leaves m_privileges as it is
// for an account without any, which gets an empty list.
std::vector<std::string> PayEndpoints::privileges(const std::string& account) const
{
    auto it = m_privileges.find(account);
    return it == m_privileges.end() ? std::vector<std::string>() : std::vector<std::string>(it->second.begin(), it->second.end());
}

HttpResponse PayEndpoints::privilegeCategories(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    if (!signedAccount(p, int(SignFamily::PrivilegeCategory)))
        return resultReply(100, kBadSignature);
    if (auto since = request.headers.find("if-modified-since"); since != request.headers.end() && since->second == m_lastModified)
        return { 304, kXml, "" };
    std::string inner = "<retVal>0</retVal><msg>成功</msg><privilegelist>";
    for (const auto& category : m_categories)
        inner += element("privilege", { { "title", category.title }, { "describe", category.describe }, { "categoryid", category.id },
                                          { "ico", baseAddress + "commerce/icon.php?name=privilege_" + category.id } });
    inner += "</privilegelist>";
    HttpResponse response { 200, kXml, resultDocument(inner) };
    response.headers.push_back({ "Last-Modified", m_lastModified });
    return response;
}

// The category is checked before the date, so an unknown cid is told so and does not get a 304
// even with a current stamp. The products are those whose category equals cid, with the tips that
// name the cost in Zorbit.
HttpResponse PayEndpoints::privilegeProducts(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    if (!signedAccount(p, int(SignFamily::PrivilegeProducts)))
        return resultReply(100, kBadSignature);
    const std::string cid = param(p, "cid");
    const Category* category = nullptr;
    for (const auto& c : m_categories)
        if (c.id == cid)
            category = &c;
    if (!category)
        return resultReply(1, "该特权不存在");
    if (auto since = request.headers.find("if-modified-since"); since != request.headers.end() && since->second == m_lastModified)
        return { 304, kXml, "" };
    // The category element first, its key the start tag's last attribute.
    std::string inner = "<retVal>0</retVal><privilege ico=\"" + attribute(baseAddress + "commerce/icon.php?name=privilege_" + cid)
        + "\" pageval=\"" + category->key + "\">" + attribute(category->explanation) + "</privilege><productlist>";
    for (const auto& product : m_products) {
        if (product.category != cid)
            continue;
        inner += element("product", { { "proid", product.proid }, { "appid", product.appid }, { "title", product.title },
                                        { "activit", product.activit }, { "activitcolor", product.activitColor },
                                        { "describe", product.describe }, { "price", product.price }, { "paymodes", product.payModes },
                                        { "tips", product.tips } });
    }
    inner += "</productlist>";
    HttpResponse response { 200, kXml, resultDocument(inner) };
    response.headers.push_back({ "Last-Modified", m_lastModified });
    return response;
}

// Buys a privilege out of the balance. Nothing is changed until signature, product and balance
// have all passed, so a refusal leaves the account as it was.
HttpResponse PayEndpoints::pointPay(const Params& p)
{
    auto account = signedAccount(p, int(SignFamily::PointPay));
    if (!account)
        return resultReply(100, kBadSignature);
    const Product* product = payable(p, '5');
    // Mode 5 alone is not enough: without a category there would be no privilege to record after
    // the money is taken.
    if (!product || product->category.empty())
        return resultReply(1, "该商品不能用Zorbit支付");
    // Ten Zorbit make one yuan.
    int64_t cost = number(product->price) * 10;
    int64_t balance = m_balances.balance(*account);
    // A balance equal to the cost is enough. Product 4001 at 10 yuan costs 100 Zorbit, as its tip
    // says, and 100 in hand ends at 0.
    if (balance < cost)
        return resultReply(2, "您的Zorbit不足，请先充值");
    m_balances.setBalance(*account, balance - cost);
    // The product knows its category by id, but the privilege is stored under the category's key:
    // "4" becomes "vip".
    for (const auto& category : m_categories)
        if (category.id == product->category)
            m_privileges[*account].insert(category.key);
    return resultReply(0, "购买成功，已为您开通" + product->title);
}

// Returns a small HTML page as Base64 inside msg, which keeps its markup out of the XML around it.
HttpResponse PayEndpoints::phoneCardNotice(const Params& p)
{
    if (!signedAccount(p, int(SignFamily::PhoneCard)))
        return resultReply(100, kBadSignature);
    const std::string type = param(p, "payType");
    const char* card = type == "SZX" ? "神州行" : type == "UNICOM" ? "联通卡" : nullptr;
    const Product* product = byProId(param(p, "proid"));
    if (!card || !product)
        return resultReply(1, "不支持的充值卡");
    // The product and its price head the notice: the card must be worth at
    // least that much.
    auto escaped = [](const std::string& text) {
        // One pass over the characters, so the "&" of an entity written here is not escaped again.
        std::string out;
        for (char c : text)
            out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
        return out;
    };
    std::string html = "<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\"></head><body style=\"margin:0;font-family:sans-serif;font-size:13px;color:#666\">"
        "<p>" + escaped(product->title) + "：<b style=\"color:#fe7630\">" + escaped(product->price) + "元</b></p>"
        "<p>请使用面值不小于" + escaped(product->price) + "元的" + std::string(card) + "充值卡；多出的面额不退还。充值卡只能使用一次。</p></body></html>";
    return { 200, kXml, resultDocument("<retVal>0</retVal><msg>" + base64Encode(html) + "</msg>") };
}

// Opens the card numbers with the account's own key, finds the card, and only then tests whether
// it is used and worth enough. A card refused for its value is not marked as used and can still
// pay for a cheaper product.
HttpResponse PayEndpoints::phoneCardPay(const Params& p)
{
    auto account = signedAccount(p, int(SignFamily::PhoneCard));
    if (!account)
        return resultReply(100, kBadSignature);
    auto key = m_store.accountKey(*account);
    const std::string type = param(p, "payType");
    // Zero marks an unknown card type; payable() is then not called at all and the request ends in
    // the same refusal as a product that takes no cards.
    const char mode = type == "SZX" ? '3' : type == "UNICOM" ? '4' : 0;
    const Product* product = mode ? payable(p, mode) : nullptr;
    if (!product || !key)
        return resultReply(1, "该商品不支持此充值卡");
    auto serial = teaOpenHex(param(p, "cardNo"), *key);
    auto password = teaOpenHex(param(p, "cardPwd"), *key);
    struct Card {
        const char* type;
        const char* serial;
        const char* password;
        int value;
    };
    static const Card cards[] = { { "SZX", "12345678901234567", "123456789012345678", 50 },
        { "UNICOM", "123456789012345", "1234567890123456789", 50 } };
    const Card* card = nullptr;
    // Both numbers must have opened before they are dereferenced. The comparisons are of text, as
    // the left side of each is a std::string; a number that could not be opened ends as a wrong
    // card.
    for (const auto& c : cards)
        if (serial && password && type == c.type && *serial == c.serial && *password == c.password)
            card = &c;
    if (!card)
        return resultReply(1, "卡号或密码错误");
    if (m_usedCards.contains(card->serial))
        return resultReply(2, "该卡已使用");
    // A card of 50 covers product 1001 at 6 yuan, and the remaining 44 are not kept anywhere, as
    // the notice tells the buyer.
    if (card->value < number(product->price))
        return resultReply(3, "卡面额不足");
    // Marked by serial before the credit. This set is what stops a second use, as credit() itself
    // does not check.
    m_usedCards.insert(card->serial);
    // The log names the card by its last four digits only.
    std::string serialText = card->serial;
    // The 17-digit serial becomes 13 stars and its last four digits. The subtraction needs a
    // serial of at least four characters, which both cards in the table have.
    std::string masked = std::string(serialText.size() - 4, '*') + serialText.substr(serialText.size() - 4);
    credit("card-" + serialText, *account, *product, "card-" + masked);
    return resultReply(0, "充值成功，" + product->title + "已到账");
}

namespace {

// Shared by the two coupon pages and placed inside their head. It is a plain C string, so the text
// it is joined to must be a std::string first.
const char* const kCouponStyle = R"(<meta name="viewport" content="width=device-width"><style>
body { margin: 0; font-family: sans-serif; font-size: 15px; color: #333; background: #f2f4f7; }
.who { background: #ff7e3d; color: white; padding: 10px 12px; }
.coupon { display: block; margin: 10px 12px 0; padding: 10px 12px; background: white; border-left: 6px solid #ff8a3d;
  border-radius: 4px; color: #333; text-decoration: none; }
.coupon b { color: #ff6a00; font-size: 20px; margin-right: 8px; }
.coupon small { display: block; color: #999; margin-top: 4px; }
.rules { display: block; margin: 16px 12px; color: #1a6fd6; text-decoration: none; }
</style>)";

}

// Made for display, so even a failed signature is answered with an HTML page, under status 403,
// and not with the XML reply of the other signed endpoints.
HttpResponse PayEndpoints::couponPage(const Params& p)
{
    auto account = signedAccount(p, int(SignFamily::CouponPage));
    if (!account)
        return { 403, "text/html; charset=utf-8", "<html><head><meta name=\"viewport\" content=\"width=device-width\"></head><body><p>登录已失效，请重新登录</p></body></html>" };
    struct Coupon {
        const char* amount;
        const char* title;
        const char* until;
    };
    // The amounts stand in the same order as the values of the icon endpoint, 5, 10 and 3; change
    // both together or pictures and page disagree.
    static const Coupon coupons[] = { { "¥5", "充值满30元可用", "2027-01-31" }, { "¥10", "充值满60元可用", "2027-02-28" },
        { "¥3", "开通特权可用", "2027-01-15" } };
    std::string body = "<div class=\"who\">" + attribute(*account) + " 的优惠券（" + std::to_string(std::size(coupons)) + "张）</div>";
    for (const auto& c : coupons)
        body += std::string("<a class=\"coupon\" href=\"murrex://ui_recharge\"><b>") + c.amount + "</b>" + c.title + "<small>有效期至 "
            + c.until + " · 点击去充值</small></a>";
    // A relative link: from pay/myhb.php it leads to pay/hb_rules.php.
    body += "<a class=\"rules\" href=\"hb_rules.php\">优惠券使用规则</a>";
    return { 200, "text/html; charset=utf-8",
        std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>我的优惠券</title>") + kCouponStyle + "</head><body>" + body
            + "</body></html>\n" };
}

// The same text for everyone, so it asks for no signature, though handle() still demands https.
HttpResponse PayEndpoints::couponRules()
{
    return { 200, "text/html; charset=utf-8",
        std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>优惠券使用规则</title>") + kCouponStyle
            + "</head><body><div class=\"who\">优惠券使用规则</div><p style=\"margin:12px\">每笔充值可用一张优惠券，满额即减；"
              "优惠券过期作废，不能兑换现金。</p></body></html>\n" };
}

// Keeps no record of the order. The text itself carries trade number, product, buyer and amount,
// and the signature lets alipayPay accept it later without a look into m_orders.
HttpResponse PayEndpoints::alipayOrder(const Params& p)
{
    auto account = signedAccount(p, int(SignFamily::AlipayOrder));
    if (!account)
        return resultReply(100, kBadSignature);
    const Product* product = payable(p, '1');
    if (!product)
        return resultReply(1, "该商品不支持此支付方式");
    // The counter keeps two orders of the same second apart.
    std::string trade = "A" + std::to_string(m_clock()) + std::to_string(m_nextOrder++);
    // The ".00" presumes prices in whole yuan: "6" becomes "6.00", and alipayPay builds the same
    // text to compare with.
    std::string order = "out_trade_no=" + trade + "&proid=" + product->proid + "&buyer=" + *account + "&subject=" + product->title
        + "&total_fee=" + product->price + ".00";
    // The digest is taken before the text grows, so it covers what stands in front of "&sign=".
    // The signature has to stay the last field, since alipayPay cuts there.
    order += "&sign=" + hmacHex(m_storeKey, order);
    return { 200, kXml, resultDocument("<retVal>0</retVal><sign>" + base64Encode(order) + "</sign>") };
}

// Unlike Alipay's, this order is just a number for the phone. Account and product stay in m_orders
// under it, where unionPayPay finds them.
HttpResponse PayEndpoints::unionPayOrder(const Params& p)
{
    auto account = signedAccount(p, int(SignFamily::UnionPayOrder));
    if (!account)
        return resultReply(100, kBadSignature);
    const Product* product = payable(p, '2');
    if (!product)
        return resultReply(1, "该商品不支持此支付方式");
    std::string tn = "2014" + std::to_string(m_clock()) + std::to_string(100 + m_nextOrder++);
    m_orders[tn] = { *account, product->proid };
    return { 200, kXml, resultDocument("<retVal>0</retVal><msg>" + tn + "</msg>") };
}

// Stores the order under its prepay id and hands the phone what it needs to sign the pay request.
// Partner, merchant key and prepay id are sealed; time and nonce go in plain form. The root
// element is "root" here, not the "result" of the other replies.
HttpResponse PayEndpoints::weChatOrder(const Params& p)
{
    auto account = signedAccount(p, int(SignFamily::WeChatOrder));
    if (!account)
        return resultReply(100, kBadSignature);
    const Product* product = payable(p, '6');
    if (!product)
        return resultReply(1, "该商品不支持此支付方式");
    std::string prepay = "wx" + std::to_string(m_clock()) + std::to_string(1000 + m_nextOrder++);
    m_orders[prepay] = { *account, product->proid };
    unsigned char nonce[8];
    RAND_bytes(nonce, sizeof nonce);
    const std::string key = weChatOrderKeySetting();
    std::string inner = "<retVal>0</retVal><timeStamp>" + std::to_string(m_clock()) + "</timeStamp><PARTNER_ID>"
        + teaSealHex(kWeChatPartner, key) + "</PARTNER_ID><APP_KEY>" + teaSealHex(m_merchantKey, key) + "</APP_KEY><prepayId>"
        + teaSealHex(prepay, key) + "</prepayId><nonceStr>" + hex(nonce, sizeof nonce) + "</nonceStr>";
    return { 200, kXml, "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>" + inner + "</root>" };
}

// Checks the signature first, then the fields, then credits. Paying the same order again reports
// success as well but adds nothing.
HttpResponse PayEndpoints::alipayPay(const Params& p)
{
    std::string order = param(p, "order");
    // Searched from the end, because the signature is appended last; the 6 below is the length of
    // "&sign=".
    auto at = order.rfind("&sign=");
    if (at == std::string::npos || !sameDigest(hmacHex(m_storeKey, order.substr(0, at)), order.substr(at + 6)))
        return json({ { "resultStatus", "4000" }, { "memo", "订单签名错误" } });
    // Not const, as indexing adds an empty entry for an absent name. An order without proid thus
    // looks up the empty id and finds no product.
    auto fields = orderPairs(order.substr(0, at));
    const Product* product = byProId(fields["proid"]);
    // The amount paid is the product's price, whatever else the order says.
    if (!product || fields["total_fee"] != product->price + ".00" || !m_store.find(fields["buyer"]))
        return json({ { "resultStatus", "4000" }, { "memo", "订单信息有误" } });
    const std::string trade = fields["out_trade_no"];
    if (!m_credited.contains(trade))
        credit(trade, fields["buyer"], *product);
    return json({ { "resultStatus", "9000" }, { "memo", "支付成功" }, { "result", "out_trade_no=" + trade } });
}

// Account and product come from the stored order, not from the request. The order stays in
// m_orders after payment, so a repeat still finds it and gets success without a second credit.
HttpResponse PayEndpoints::unionPayPay(const Params& p)
{
    auto order = m_orders.find(param(p, "tn"));
    if (order == m_orders.end() || param(p, "mode") != "00")
        return json({ { "result", "fail" } });
    const Product* product = byProId(order->second.second);
    if (!product)
        return json({ { "result", "fail" } });
    if (!m_credited.contains(order->first))
        credit(order->first, order->second.first, *product);
    return json({ { "result", "success" } });
}

// Finds the order, then builds the signature anew from the request's values and the merchant key
// held here; the key is not read from the request. As with UnionPay, a repeat succeeds and is
// credited once.
HttpResponse PayEndpoints::weChatPay(const Params& p)
{
    auto order = m_orders.find(param(p, "prepayid"));
    if (order == m_orders.end() || param(p, "partnerid") != kWeChatPartner || param(p, "appid") != weChatAppIdSetting())
        return json({ { "errCode", -1 }, { "errStr", "订单不存在" } });
    // The seven names hold no digits, so digitLess puts them in plain alphabetical order, from
    // appid and appkey to timestamp. A client must sign under exactly these names.
    std::string sign = weChatSign({ { "appid", param(p, "appid") }, { "appkey", m_merchantKey }, { "noncestr", param(p, "noncestr") },
        { "package", param(p, "package") }, { "partnerid", param(p, "partnerid") }, { "prepayid", param(p, "prepayid") },
        { "timestamp", param(p, "timestamp") } });
    if (!sameDigest(sign, param(p, "sign")))
        return json({ { "errCode", -1 }, { "errStr", "签名错误" } });
    const Product* product = byProId(order->second.second);
    if (!product)
        return json({ { "errCode", -1 }, { "errStr", "商品不存在" } });
    if (!m_credited.contains(order->first))
        credit(order->first, order->second.first, *product);
    return json({ { "errCode", 0 } });
}

// Redeems a store receipt. The outage and silence switches come first, then the account, the
// receipt's form and signature, its order id, product and buyer, and last whether it was credited
// before. Each refusal has its own number, 205 being the one that says the credit has already been
// made.
HttpResponse PayEndpoints::receipt(const Params& p)
{
    // Counted before everything else, so uploads met with an error or with silence are included.
    ++m_receiptUploads;
    if (m_receiptsDown)
        return { 500, "text/html", "<html><body>Internal Server Error</body></html>" };
    HttpResponse silent;
    silent.silent = true;
    // Nothing has been checked or changed yet, so the same receipt can still be credited when it
    // is sent again.
    if (m_receiptSilence == ReceiptSilence::BeforeCredit)
        return silent;
    auto account = signedAccount(p, int(SignFamily::StoreReceipt));
    if (!account)
        return resultReply(100, kBadSignature);
    auto bytes = base64Decode(param(p, "receiptdata"));
    // With false as its last argument parse returns a discarded value for broken text and throws
    // nothing; the next check catches that, and also valid JSON that is not an object.
    auto receipt = bytes ? nlohmann::json::parse(*bytes, nullptr, false) : nlohmann::json();
    if (!bytes || receipt.is_discarded() || !receipt.is_object())
        return resultReply(101, "无效的购买凭证");
    // A field that is absent or not a string reads as empty. An absent signature therefore cannot
    // equal the 64 digits computed below.
    auto text = [&](const char* key) {
        auto it = receipt.find(key);
        return it != receipt.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // A quantity that is not a whole number (a text, a fraction) is no
    // receipt of ours: it reads as none.
    auto count = receipt.find("quantity");
    int64_t quantity = count != receipt.end() && count->is_number_integer() ? count->get<int64_t>() : 0;
    std::string transaction = text("transaction_id");
    std::string buyer = text("application_username");
    // Rebuilt from the receipt's own fields in makeReceipt's order. The quantity is written out
    // from the integer again, giving the same digits that were signed.
    std::string canonical = receiptCanonical({ transaction, text("product_id"), std::to_string(quantity), buyer, text("purchase_date") });
    bool separated = carriesSeparator(transaction) || carriesSeparator(text("product_id")) || carriesSeparator(buyer)
        || carriesSeparator(text("purchase_date"));
    if (transaction.empty() || separated || !sameDigest(hmacHex(m_storeKey, canonical), text("signature")))
        return resultReply(101, "无效的购买凭证");
    // The order the client names must be the one in the receipt, and that is compared only once
    // the signature has shown the receipt's fields to be the signed ones.
    if (param(p, "orderid") != transaction)
        return resultReply(102, "订单号与凭证不符");
    const Product* product = byAppId(text("product_id"));
    if (!product || quantity < 1)
        return resultReply(103, "凭证中的商品不存在");
    // A receipt without a buyer may be redeemed by whichever account sends it first; one with a
    // buyer only by the account whose MD5 it holds.
    if (!buyer.empty() && buyer != md5Hex(*account))
        return resultReply(104, "该凭证不属于此帐户");
    if (m_credited.contains(transaction))
        return resultReply(205, "订单重复已成功处理");
    // Done here and not through credit(), which knows no quantity: three of product 1001 add 3
    // times 70, so 210 Zorbit. The transaction is recorded in the same set, so it counts as
    // credited from here on.
    m_credited.insert(transaction);
    m_creditLog.emplace_back(transaction, *account);
    m_balances.setBalance(*account, m_balances.balance(*account) + product->zorbit * quantity);
    platform::logInfo("service", "store receipt credited " + std::to_string(product->zorbit * quantity) + " Zorbit to " + *account);
    // The credit stands although the client hears nothing. When it sends the receipt again it gets
    // 205, not a second credit.
    if (m_receiptSilence == ReceiptSilence::AfterCredit)
        return silent;
    return resultReply(200, "充值成功");
}

}
