// Payment kits in the shape the application's payment code calls:
//
//   AlipaySDK::payOrder(order, scheme, callback)     the order string the
//       seller signed; the callback gets the result ("resultStatus" "9000"
//       paid, "6001" cancelled, "4000" failed, "6002" no network).
//   UPPayPlugin::startPay(tn, mode, presenter, delegate)   a trade number;
//       the delegate hears "success", "fail" or "cancel".
//   WXApi::isWXAppInstalled / isWXAppSupportApi / sendReq(PayReq)   the
//       answer comes to the delegate set with handleOpenURL-like
//       registration (WXApi::setDelegate) as a PayResp with errCode 0
//       (paid), -1 (failed) or -2 (cancelled).
//
// Each pays murrex-service's stand-in at the address given to
// PaymentKits::configure over HTTPS (certificates verified against the
// process's trusted authorities). Answers come on the main thread.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace murrex::platform::ui {
class ViewController;
}

namespace murrex::platform::payment {

namespace PaymentKits {
// "https://host:port"; empty, or any address that is not https: the kits
// answer every payment with a failure.
void configure(std::string server);
std::string server();
}

class AlipaySDK {
public:
    using Result = std::map<std::string, std::string>; // "resultStatus", "memo", "result"
    static AlipaySDK& defaultService();
    void payOrder(const std::string& orderString, const std::string& fromScheme, std::function<void(const Result&)> callback);
    // The result URL the wallet opens the application with after a payment.
    // This kit answers every payment through payOrder's callback, so the URL
    // adds nothing: the completion is never called.
    void processOrderWithPaymentResult(const std::string& resultUrl, std::function<void(const Result&)> completion);
};

class UPPayPluginDelegate {
public:
    virtual ~UPPayPluginDelegate() = default;
    virtual void UPPayPluginResult(const std::string& result) = 0;
};

namespace UPPayPlugin {
// False (and nothing sent) without a trade number or a presenter.
bool startPay(const std::string& tn, const std::string& mode, platform::ui::ViewController* presenter, UPPayPluginDelegate* delegate);
}

struct PayReq {
    std::string partnerId;
    std::string prepayId;
    std::string package;
    std::string nonceStr;
    uint32_t timeStamp { 0 };
    std::string sign;
};

struct BaseResp {
    int errCode { 0 };
    std::string errStr;
    int type { 0 }; // 5: a pay response
};

class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onResp(const BaseResp& response) = 0;
};

namespace WXApi {
bool registerApp(const std::string& appId);
bool isWXAppInstalled();
bool isWXAppSupportApi();
void setDelegate(WXApiDelegate* delegate);
// A URL the messenger opened the application with, for the delegate; true
// when it was the messenger's. This kit answers through the delegate set
// with setDelegate, never through URLs, so no URL is its own: false.
bool handleOpenURL(const std::string& url, WXApiDelegate* delegate);
// Sends the pay request; false when it could not be handed over.
bool sendReq(const PayReq& request);
// Tests: whether the messenger counts as installed and new enough.
void setInstalled(bool installed, bool supportsPay = true);
}

}
