// The stand-in's recharge, payment and store endpoints.
#include "testing/service/PayEndpoints.h"

#include "Classes/webapi/SigningConstants.h"
#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/SmsGateway.h"
#include "testing/service/TinyPng.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <ctime>

namespace murrex::testing {

namespace {

using namespace web;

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

std::string hmacHex(const std::string& key, const std::string& text)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &size);
    return hex(mac, size);
}

std::string httpDate(int64_t seconds)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc {};
    gmtime_r(&t, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

std::string payXmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

HttpResponse json(const nlohmann::json& value, int status = 200)
{
    return { status, "application/json; charset=utf-8", value.dump() };
}

std::string resultDocument(const std::string& inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><result>" + inner + "</result>";
}

HttpResponse resultReply(int ret, const std::string& message)
{
    return { 200, kXml, resultDocument("<retVal>" + std::to_string(ret) + "</retVal><msg>" + payXmlEscape(message) + "</msg>") };
}

const char* kIconColours[] = { "zorbit_60", "zorbit_300", "zorbit_680", "zorbit_1280", "gold_100" };

}

PayEndpoints::PayEndpoints(AccountStore& store, SmsGateway& balances, Clock clock)
    : m_store(store)
    , m_balances(balances)
    , m_clock(std::move(clock))
{
    m_lastModified = httpDate(m_clock());
    unsigned char key[32];
    RAND_bytes(key, sizeof key);
    m_storeKey = hex(key, sizeof key);
    m_products = {
        { "1001", "com.murrex.zorbit.60", "60 Zorbit", "#FF8000", "送10", "#E03030", "6元可得70 Zorbit，可拨打约70分钟",
            "6", "1,2,3,4,6,7", 70, "充值6元得60 Zorbit，另送10 Zorbit。", "6", 0 },
        { "1002", "com.murrex.zorbit.300", "300 Zorbit", "#FF8000", "送60", "#E03030", "30元可得360 Zorbit，首选套餐",
            "30", "6,1,", 360, "充值30元得300 Zorbit，另送60 Zorbit；本次可使用优惠券。", "25", 3 },
        { "1003", "com.murrex.zorbit.680", "680 Zorbit", "#FF8000", "", "", "68元可得680 Zorbit",
            "68", "1,2,6,7", 680, "充值68元得680 Zorbit。", "68", 0 },
        { "1004", "com.murrex.zorbit.1280", "1280 Zorbit", "", "限时", "#E03030", "128元可得1280 Zorbit，仅支持苹果支付",
            "128", "appstore", 1280, "", "128", 0, false, true },
        { "2001", "com.murrex.gold.100", "100金币", "#C09000", "", "", "10元可得100金币", "10", "17", 100, "", "10", 0, true },
    };
}

PayEndpoints::~PayEndpoints() = default;

std::vector<std::string> PayEndpoints::paths()
{
    return { "pay/product_list.php", "pay/gold_list.php", "pay/product_detail.php", "pay/callback/appstore_notify_url.php",
        "store/products.php", "store/purchase.php", "commerce/icon.php", "index.php/directions/balance" };
}

std::optional<std::string> PayEndpoints::signedAccount(const Params& p, int family)
{
    return web::signedAccount(m_store, p, signingConstant(static_cast<SignFamily>(family)));
}

std::optional<HttpResponse> PayEndpoints::handle(const HttpRequest& request, const Params& p, const std::string& baseAddress)
{
    const std::string& path = request.path;
    if (path == "commerce/icon.php") {
        std::string name = param(p, "name");
        // Coupons are 124 x 48 point tickets.
        if (name.starts_with("coupon_"))
            return HttpResponse { 200, "image/png", blendPng(248, 96, 0xff8a3d, 0xffc069) };
        uint32_t colour = 0xF5A623;
        for (size_t i = 0; i < std::size(kIconColours); ++i)
            if (name == kIconColours[i])
                colour = 0xF5A623 - uint32_t(i) * 0x101008;
        return HttpResponse { 200, "image/png", badgePng(100, colour) };
    }
    if (path == "index.php/directions/balance")
        return HttpResponse { 200, "text/html; charset=utf-8",
            "<html><head><meta charset=\"utf-8\"><title>Zorbit充值说明</title></head><body style=\"font-family:sans-serif;padding:12px\">"
            "<h3>Zorbit充值说明</h3><p>Zorbit是Murrex的通话货币：直拨每分钟1 Zorbit，回拨每分钟1.5 Zorbit。</p>"
            "<p>充值后Zorbit立即到账；若长时间未到账，请在充值页面选择“充值问题反馈”。</p></body></html>" };
    if (!path.starts_with("pay/") && !path.starts_with("store/"))
        return std::nullopt;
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
    return std::nullopt;
}

const PayEndpoints::Product* PayEndpoints::byAppId(const std::string& appid) const
{
    for (const auto& product : m_products)
        if (product.appid == appid)
            return &product;
    return nullptr;
}

const PayEndpoints::Product* PayEndpoints::byProId(const std::string& proid) const
{
    for (const auto& product : m_products)
        if (product.proid == proid)
            return &product;
    return nullptr;
}

HttpResponse PayEndpoints::productList(const HttpRequest& request, const Params& p, bool gold, const std::string& baseAddress)
{
    if (!signedAccount(p, int(SignFamily::ProductList)))
        return resultReply(100, kBadSignature);
    if (auto since = request.headers.find("if-modified-since"); since != request.headers.end() && since->second == m_lastModified)
        return { 304, kXml, "" };
    std::string modes = param(p, "paymodes");
    std::string inner = "<retVal>0</retVal><msg>成功</msg><productlist>";
    for (const auto& product : m_products) {
        if (product.gold != gold)
            continue;
        bool wanted = modes.empty() || modes == "all" || modes == "(null)" || gold
            || (modes.size() == 1 && product.payModes.find(modes) != std::string::npos);
        if (!wanted)
            continue;
        std::string icon = baseAddress + "commerce/icon.php?name=" + (gold ? std::string("gold_100") : "zorbit_" + product.title.substr(0, product.title.find(' ')));
        inner += element("product", { { "proid", product.proid }, { "appid", product.appid }, { "title", product.title },
                                        { "titlecolor", product.titleColor }, { "activit", product.activit },
                                        { "activitcolor", product.activitColor }, { "ico", icon }, { "describe", product.describe },
                                        { "price", product.price }, { "paymodes", product.payModes } });
    }
    inner += "</productlist>";
    if (modes != "all")
        inner += "<morepay attribute=\"1\"/>";
    HttpResponse response { 200, kXml, resultDocument(inner) };
    response.headers.push_back({ "Last-Modified", m_lastModified });
    return response;
}

HttpResponse PayEndpoints::productDetail(const Params& p, const std::string& baseAddress)
{
    if (!signedAccount(p, int(SignFamily::ProductList)))
        return resultReply(100, kBadSignature);
    const Product* product = byProId(param(p, "productid"));
    if (!product)
        return resultReply(1, "商品不存在");
    std::string inner = "<retVal>0</retVal><msg>成功</msg><detail>" + payXmlEscape(product->detail) + "</detail><price>" + product->payable
        + "</price><coupons>";
    for (int i = 0; i < product->coupons; ++i)
        inner += "<coupon><logo_url>" + payXmlEscape(baseAddress + "commerce/icon.php?name=coupon_" + std::to_string(i + 1)) + "</logo_url></coupon>";
    inner += "</coupons>";
    return { 200, kXml, resultDocument(inner) };
}

std::string PayEndpoints::makeReceipt(const std::string& transaction, const Product& product, int quantity, const std::string& buyer)
{
    std::string date = httpDate(m_clock());
    std::string canonical = transaction + "|" + product.appid + "|" + std::to_string(quantity) + "|" + buyer + "|" + date;
    nlohmann::json receipt = { { "transaction_id", transaction }, { "product_id", product.appid }, { "quantity", quantity },
        { "application_username", buyer }, { "purchase_date", date }, { "signature", hmacHex(m_storeKey, canonical) } };
    return receipt.dump();
}

HttpResponse PayEndpoints::storeProducts(const Params& p)
{
    nlohmann::json products = nlohmann::json::array();
    nlohmann::json invalid = nlohmann::json::array();
    std::string ids = param(p, "ids");
    size_t start = 0;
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

HttpResponse PayEndpoints::storePurchase(const Params& p)
{
    std::string transaction = param(p, "transaction");
    if (transaction.empty() || transaction.size() > 64)
        return json({ { "state", "failed" }, { "error", "no transaction" } }, 400);
    // The store answers a transaction it knows the same way every time.
    if (auto known = m_storeAnswers.find(transaction); known != m_storeAnswers.end())
        return { 200, "application/json; charset=utf-8", known->second };
    const Product* product = byAppId(param(p, "product"));
    nlohmann::json answer = { { "transaction", transaction } };
    if (!product) {
        answer["state"] = "failed";
        answer["error"] = "no such product";
        m_storeAnswers[transaction] = answer.dump();
        return json(answer);
    }
    int quantity = std::max<int>(1, std::min<int>(10, int(number(param(p, "quantity")))));
    std::string buyer = param(p, "application_username");
    if (product->deferred && !m_approveDeferred) {
        answer["state"] = "deferred";
        return json(answer); // not remembered: asked again after approval
    }
    answer["state"] = "purchased";
    answer["receipt"] = base64Encode(makeReceipt(transaction, *product, quantity, buyer));
    m_storeAnswers[transaction] = answer.dump();
    return json(answer);
}

HttpResponse PayEndpoints::receipt(const Params& p)
{
    if (m_receiptsDown)
        return { 500, "text/html", "<html><body>Internal Server Error</body></html>" };
    auto account = signedAccount(p, int(SignFamily::StoreReceipt));
    if (!account)
        return resultReply(100, kBadSignature);
    auto bytes = base64Decode(param(p, "receiptdata"));
    auto receipt = bytes ? nlohmann::json::parse(*bytes, nullptr, false) : nlohmann::json();
    if (!bytes || receipt.is_discarded() || !receipt.is_object())
        return resultReply(101, "无效的购买凭证");
    auto text = [&](const char* key) {
        auto it = receipt.find(key);
        return it != receipt.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    int quantity = receipt.value("quantity", 0);
    std::string transaction = text("transaction_id");
    std::string buyer = text("application_username");
    std::string canonical = transaction + "|" + text("product_id") + "|" + std::to_string(quantity) + "|" + buyer + "|" + text("purchase_date");
    if (transaction.empty() || !sameDigest(hmacHex(m_storeKey, canonical), text("signature")))
        return resultReply(101, "无效的购买凭证");
    if (param(p, "orderid") != transaction)
        return resultReply(102, "订单号与凭证不符");
    const Product* product = byAppId(text("product_id"));
    if (!product || quantity < 1)
        return resultReply(103, "凭证中的商品不存在");
    if (!buyer.empty() && buyer != md5Hex(*account))
        return resultReply(104, "该凭证不属于此帐户");
    if (m_credited.contains(transaction))
        return resultReply(205, "订单重复已成功处理");
    m_credited.insert(transaction);
    m_creditLog.emplace_back(transaction, *account);
    m_balances.setBalance(*account, m_balances.balance(*account) + product->zorbit * quantity);
    platform::logInfo("service", "store receipt credited " + std::to_string(product->zorbit * quantity) + " Zorbit to " + *account);
    return resultReply(200, "充值成功");
}

}
