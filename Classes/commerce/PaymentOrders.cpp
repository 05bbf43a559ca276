// Orders of the payment kits.
#include "Classes/commerce/PaymentOrders.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XMLParser.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/payment/PaymentKits.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace murrex {

namespace {

using namespace platform::payment;

// Digit runs compare by their value, everything else by its bytes.
bool numericLess(const std::string& a, const std::string& b)
{
    // Both texts are walked in step, so "item2" sorts before "item10": the letters match, then the
    // digit runs 2 and 10 are compared as numbers, where plain byte order would put the 1 first.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie])))
                ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je])))
                ++je;
            std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
            // Leading zeros go first, so "007" counts as 7. A run of zeros alone becomes empty:
            // find_first_not_of gives npos, which std::min cuts to the run's length.
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // order by their bytes. Nothing is converted to an integer, so a long run cannot
            // overflow.
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one text is used up here, and the one with fewer bytes left comes first, so "key"
    // precedes "key1".
    return a.size() - i < b.size() - j;
}

class UnionPayListener : public UPPayPluginDelegate {
public:
    // The plug-in's result takes no action of the application's.
    void UPPayPluginResult(const std::string& result) override { platform::logInfo("commerce", "bank card plug-in: " + result); }
};

class WeChatResponder : public WXApiDelegate {
public:
    explicit WeChatResponder(std::function<void(const std::string&)> show) : m_show(std::move(show)) { }
    void onResp(const BaseResp& response) override
    {
        // Code 0 is success and -2 the user's own cancellation, so both stay silent; other codes
        // show the message, provided a callback was given.
        if (response.errCode != 0 && response.errCode != -2 && m_show)
            m_show("微信分享失败");
    }

private:
    std::function<void(const std::string&)> m_show;
};

void alipay(const PaymentOrderServices& services, const std::string& productId)
{
    // The account and the credentials are taken on the caller's thread before the work is queued,
    // so the order is requested and checked for whoever was signed in at the call, even if that
    // changes meanwhile.
    std::string account = services.account ? services.account() : std::string();
    platform::DispatchQueue::global().async([services, productId, account, credentials = currentCredentials()] {
        // A named object lives until the block ends and so covers the blocking request below; a
        // temporary would be gone before the request starts.
        CarriedCredentials carried(credentials);
        auto reply = services.alipayOrder ? services.alipayOrder(productId) : std::nullopt;
        // No order element: nothing to pay, and nothing to say.
        if (!reply || xmlTagValue(*reply, "<sign>", "</sign>").empty())
            return;
        // From here on a signed order did arrive, so its refusal is told to the user, unlike the
        // silent return above.
        auto order = alipayOrderOfReply(*reply, productId, account);
        platform::runOnMain([services, order] {
            if (!order) {
                if (services.showMessage)
                    services.showMessage("错误的签名！");
                return;
            }
            AlipaySDK::defaultService().payOrder(*order, "Murrex", [](const AlipaySDK::Result&) { });
        });
    });
}

void unionPay(const PaymentOrderServices& services, const std::string& productId, platform::ui::ViewController* presenter)
{
    // startPay gets this address in a block that runs later, so the listener must outlive the
    // call; being static, it also needs no capture.
    static UnionPayListener listener;
    platform::DispatchQueue::global().async([services, productId, presenter, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        auto reply = services.unionPayOrder ? services.unionPayOrder(productId) : std::nullopt;
        if (!reply)
            return;
        std::string tn = xmlTagValue(*reply, "<msg>", "</msg>");
        if (tn.empty())
            return;
        platform::runOnMain([tn, presenter] { UPPayPlugin::startPay(tn, "00", presenter, &listener); });
    });
}

void weChat(const PaymentOrderServices& services, const std::string& productId)
{
    // Both checks come before the request, so no order is asked of the service when the messenger
    // cannot take the payment.
    if (!WXApi::isWXAppInstalled()) {
        if (services.showTip)
            services.showTip("未安装微信客户端");
        return;
    }
    if (!WXApi::isWXAppSupportApi()) {
        if (services.showTip)
            services.showTip("该微信版本不支持微信支付");
        return;
    }
    platform::DispatchQueue::global().async([services, productId, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        auto reply = services.weChatOrder ? services.weChatOrder(productId) : std::nullopt;
        if (!reply || reply->empty())
            return;
        // Exactly "0", as the reply spells it ("00" or " 0" make no order).
        if (xmlTagValue(*reply, "<retVal>", "</retVal>") != "0")
            return;
        // The document must have exactly one top-level entry, and that entry must be a dictionary
        // with the order fields as its children; another shape ends the order without a message.
        auto tree = XMLParser::parseDocument(*reply);
        if (!tree || tree->entries.size() != 1)
            return;
        const auto* root = std::get_if<XmlDictionaryPtr>(&tree->entries.begin()->second);
        if (!root || !*root)
            return;
        // An absent child reads as empty text, which leaves it to the check before registerApp to
        // refuse an order without its partner id, prepay id or signing key.
        auto field = [&](const char* name) {
            auto child = (*root)->child(name);
            return child ? child->content() : std::string();
        };
        const std::string key = weChatOrderKey();
        PayReq request;
        request.partnerId = teaDecryptHexString(field("PARTNER_ID"), key);
        std::string appKey = teaDecryptHexString(field("APP_KEY"), key);
        request.prepayId = teaDecryptHexString(field("prepayId"), key);
        request.package = "Sign=WXPay";
        request.nonceStr = field("nonceStr");
        // The text is kept beside the number: the request carries a 32-bit integer, while the
        // signature covers the reply's own digits. strtoul gives 0 for text that does not begin
        // with a number.
        std::string stamp = field("timeStamp");
        request.timeStamp = static_cast<uint32_t>(std::strtoul(stamp.c_str(), nullptr, 10));
        if (request.partnerId.empty() || request.prepayId.empty() || appKey.empty())
            return;
        WXApi::registerApp(weChatAppId());
        // Signing comes last, once the covered fields are set; a field changed afterwards would no
        // longer match the signature. The appkey enters the signed text only and is not put into
        // the request.
        request.sign = genSign({ { "appid", weChatAppId() }, { "appkey", appKey }, { "noncestr", request.nonceStr },
            { "package", request.package }, { "partnerid", request.partnerId }, { "prepayid", request.prepayId }, { "timestamp", stamp } });
        platform::runOnMain([request] { WXApi::sendReq(request); });
    });
}

}

std::string weChatAppId() { return serviceConfigString("pay.weChatAppId", "wx5c2a8e1f90d3b471"); }
std::string weChatAppSecret() { return serviceConfigString("pay.weChatAppSecret", "3f0773bc46b0cce311a07be4d10ebaa2"); }
std::string weChatOrderKey() { return serviceConfigString("pay.weChatOrderKey", "Wx0rd3rK3y#2014!"); }

std::string weChatSignText(const std::map<std::string, std::string>& pairs)
{
    // The map's own order is by bytes, so the keys are sorted again: a10=x and a2=y give
    // "a2=y&a10=x", where the map alone would put a10 first.
    std::vector<std::string> keys;
    for (const auto& [key, value] : pairs)
        keys.push_back(key);
    std::sort(keys.begin(), keys.end(), numericLess);
    std::string text;
    for (const auto& key : keys)
        text += (text.empty() ? "" : "&") + key + "=" + pairs.at(key);
    return text;
}

std::string genSign(const std::map<std::string, std::string>& pairs)
{
    // The signature authorises the payment: it is never logged.
    return sha1HexString(weChatSignText(pairs).c_str());
}

std::map<std::string, std::string> orderFields(const std::string& order)
{
    // An order such as proid="p1"&total_fee="6" becomes proid → p1 and total_fee → 6. A part
    // without "=" is skipped.
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < order.size()) {
        size_t end = order.find('&', start);
        if (end == std::string::npos)
            end = order.size();
        std::string pair = order.substr(start, end - start);
        // The first "=" splits the pair, so a value may contain more of them, as Base64 padding
        // does.
        size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            std::string value = pair.substr(eq + 1);
            // The length test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // emplace keeps the first value when a key comes twice.
            fields.emplace(pair.substr(0, eq), value);
        }
        start = end + 1;
    }
    return fields;
}

std::optional<std::string> alipayOrderOfReply(const std::string& reply, const std::string& productId, const std::string& account)
{
    auto decoded = platform::base64Decode(xmlTagValue(reply, "<sign>", "</sign>"));
    if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    // The order must be for this product and this buyer: the kit pays
    // whatever it is given.
    auto fields = orderFields(*decoded);
    auto field = [&](const char* key) {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    };
    // An absent field reads as empty, so an order without a total_fee is refused, and so is one
    // without a proid, since runPaymentOrder lets no empty product id through.
    if (field("proid") != productId || field("buyer") != account || field("total_fee").empty())
        return std::nullopt;
    return decoded;
}

PaymentOrderServices PaymentOrderServices::standard(std::function<void(const std::string&)> showMessage)
{
    // account and showTip stay unset here. An unset account makes alipay compare the buyer with
    // empty text, so a caller who wants Alipay orders for a signed-in user has to fill it in.
    PaymentOrderServices services;
    services.alipayOrder = [](const std::string& id) { return requestAlipayOrder(id); };
    services.unionPayOrder = [](const std::string& id) { return requestUnionPayOrder(id); };
    services.weChatOrder = [](const std::string& id) { return requestWeChatPayOrder(id); };
    services.showMessage = std::move(showMessage);
    return services;
}

void runPaymentOrder(const PaymentOrderServices& services, int method, const std::string& productId, platform::ui::ViewController* presenter)
{
    if (productId.empty())
        return;
    switch (method) {
    case 1:
        alipay(services, productId);
        break;
    case 2:
        // The bank card plug-in is started on a view controller, so without one no order is even
        // requested.
        if (presenter)
            unionPay(services, productId, presenter);
        break;
    case 4:
        weChat(services, productId);
        break;
    // Other methods do nothing here, among them 0, the store purchase.
    default:
        break;
    }
}

void installWeChatResponder(std::function<void(const std::string& text)> showMessage)
{
    // setDelegate gets a bare pointer, so the static keeps the responder alive after this function
    // returns. A later call replaces the responder and points the delegate at the new one.
    static std::unique_ptr<WeChatResponder> responder;
    responder = std::make_unique<WeChatResponder>(std::move(showMessage));
    WXApi::setDelegate(responder.get());
}

}
