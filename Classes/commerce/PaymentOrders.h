// The service's orders for the three payment kits (methods 1, 2 and 4 of
// PaymentMethodBundle): the order is fetched from the payment host, checked
// and handed to its kit.
//
//   Alipay     "<sign>" holds the Base64 of the signed order string; an
//              order that does not decode, or that names another product
//              or another buyer than asked, is refused ("错误的签名！").
//   UnionPay   "<msg>" holds the trade number; the plug-in runs in mode "00".
//   WeChat Pay retVal exactly "0", the partner id, signing key and prepay
//              id deciphered with the order key of the configuration, the
//              request signed over its sorted pairs with SHA-1.
//
// The requests block, so they run on a worker; the hand-over to the kit
// happens on the main thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace murrex {

namespace platform::ui {
class ViewController;
}

struct PaymentOrderServices {
    // Blocking order requests (a worker); the web API by default.
    std::function<std::optional<std::string>(const std::string& productId)> alipayOrder;
    std::function<std::optional<std::string>(const std::string& productId)> unionPayOrder;
    std::function<std::optional<std::string>(const std::string& productId)> weChatOrder;
    std::function<std::string()> account;
    std::function<void(const std::string& text)> showMessage;
    // An alert titled "提示" with "取消" and "确定".
    std::function<void(const std::string& text)> showTip;

    static PaymentOrderServices standard(std::function<void(const std::string&)> showMessage);
};

// The WeChat app id, app secret and the key of the order fields.
std::string weChatAppId();
std::string weChatAppSecret();
std::string weChatOrderKey();

// "key=value" pairs of the keys in numeric-aware order joined by "&", and
// the SHA-1 of that text.
std::string weChatSignText(const std::map<std::string, std::string>& pairs);
std::string genSign(const std::map<std::string, std::string>& pairs);

// The fields of an order string "k=v&k=v" (values may be quoted).
std::map<std::string, std::string> orderFields(const std::string& order);
// The Alipay order of a reply: the decoded order when it names the product
// and the buyer asked; nullopt otherwise.
std::optional<std::string> alipayOrderOfReply(const std::string& reply, const std::string& productId, const std::string& account);

// Runs the order of one method (1, 2, 4) for a product.
void runPaymentOrder(const PaymentOrderServices& services, int method, const std::string& productId, platform::ui::ViewController* presenter);

// The application's answer to the messenger's pay responses: a failure
// other than the user's cancellation shows "微信分享失败".
void installWeChatResponder(std::function<void(const std::string& text)> showMessage);

}
