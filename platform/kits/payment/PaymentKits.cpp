// The payment kits' talk with the stand-in service.
#include "platform/kits/payment/PaymentKits.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace murrex::platform::payment {

namespace {

// Guards the globals below. It is not recursive, so it is released before network requests and
// delegate calls.
std::mutex g_mutex;
std::string g_server;
std::string g_appId;
// Borrowed, not owned: whoever sets it must keep it alive or set another (or null) before it goes.
WXApiDelegate* g_wxDelegate = nullptr;
bool g_installed = true;
bool g_supportsPay = true;

// POSTs the form to the kit's path; the JSON answer, or an empty object.
nlohmann::json post(const std::string& path, const FormFields& fields)
{
    // Works on a copy, so no lock is held while the request runs.
    std::string server = PaymentKits::server();
    if (server.empty())
        return nlohmann::json::object();
    HttpClient client;
    client.setUserAgent("PaymentKit");
    client.setTimeout(std::chrono::seconds(20));
    HttpReply reply = client.postForm(server + path, fields);
    if (!reply.ok())
        return nlohmann::json::object();
    // Exceptions are switched off: a malformed body gives a discarded value, which is not an
    // object and so becomes the empty one. Callers can always look up keys in what they get.
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    return json.is_object() ? json : nlohmann::json::object();
}

// A key that is missing or holds something other than a string gives the fallback, so {"memo":5}
// reads as an empty memo.
std::string text(const nlohmann::json& json, const char* key, const std::string& fallback = {})
{
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}

void PaymentKits::configure(std::string server)
{
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    if (!server.starts_with("https://"))
        server.clear();
    std::lock_guard lock(g_mutex);
    g_server = std::move(server);
}

std::string PaymentKits::server()
{
    std::lock_guard lock(g_mutex);
    return g_server;
}

AlipaySDK& AlipaySDK::defaultService()
{
    static AlipaySDK service;
    return service;
}

void AlipaySDK::payOrder(const std::string& orderString, const std::string& fromScheme, std::function<void(const Result&)> callback)
{
    // The request blocks, so it leaves the caller's thread. The strings are captured by value
    // because the caller's references may be gone by then.
    DispatchQueue::global().async([orderString, fromScheme, callback = std::move(callback)] {
        auto answer = post("/kit/alipay/pay.php", { { "order", orderString }, { "scheme", fromScheme } });
        // An empty answer from post, whatever the cause, ends up as "6002" with empty memo and
        // result.
        Result result { { "resultStatus", text(answer, "resultStatus", "6002") }, { "memo", text(answer, "memo") },
            { "result", text(answer, "result") } };
        runOnMain([result, callback] {
            if (callback)
                callback(result);
        });
    });
}

void AlipaySDK::processOrderWithPaymentResult(const std::string&, std::function<void(const Result&)>)
{
}

bool UPPayPlugin::startPay(const std::string& tn, const std::string& mode, platform::ui::ViewController* presenter, UPPayPluginDelegate* delegate)
{
    // On false the delegate hears nothing, so the caller has to deal with the refusal itself.
    if (tn.empty() || !presenter)
        return false;
    // This delegate pointer is captured now and used later on the main thread, so it must outlive
    // the payment. WXApi differs: it looks its delegate up when the answer arrives.
    DispatchQueue::global().async([tn, mode, delegate] {
        auto answer = post("/kit/unionpay/pay.php", { { "tn", tn }, { "mode", mode } });
        std::string result = text(answer, "result", "fail");
        runOnMain([result, delegate] {
            if (delegate)
                delegate->UPPayPluginResult(result);
        });
    });
    return true;
}

bool WXApi::registerApp(const std::string& appId)
{
    std::lock_guard lock(g_mutex);
    // An empty id is stored too and replaces the earlier one; only the return value tells.
    g_appId = appId;
    return !appId.empty();
}

bool WXApi::isWXAppInstalled()
{
    std::lock_guard lock(g_mutex);
    return g_installed;
}

bool WXApi::isWXAppSupportApi()
{
    std::lock_guard lock(g_mutex);
    // Support depends on installation: after setInstalled(false) this is false although
    // supportsPay defaults to true.
    return g_installed && g_supportsPay;
}

void WXApi::setDelegate(WXApiDelegate* delegate)
{
    std::lock_guard lock(g_mutex);
    g_wxDelegate = delegate;
}

bool WXApi::handleOpenURL(const std::string&, WXApiDelegate*)
{
    return false;
}

void WXApi::setInstalled(bool installed, bool supportsPay)
{
    std::lock_guard lock(g_mutex);
    g_installed = installed;
    g_supportsPay = supportsPay;
}

bool WXApi::sendReq(const PayReq& request)
{
    std::string appId;
    {
        std::lock_guard lock(g_mutex);
        if (!g_installed)
            return false;
        // The id is fixed at the time of sending; a later registerApp does not change a request
        // under way.
        appId = g_appId;
    }
    DispatchQueue::global().async([request, appId] {
        auto answer = post("/kit/wechat/pay.php", { { "appid", appId }, { "partnerid", request.partnerId }, { "prepayid", request.prepayId },
                                                      { "package", request.package }, { "noncestr", request.nonceStr },
                                                      { "timestamp", std::to_string(request.timeStamp) }, { "sign", request.sign } });
        BaseResp response;
        response.type = 5;
        auto code = answer.find("errCode");
        // Only a JSON integer counts: a missing code or the string "0" is reported as -1, a
        // failure.
        response.errCode = code != answer.end() && code->is_number_integer() ? code->get<int>() : -1;
        response.errStr = text(answer, "errStr");
        runOnMain([response] {
            // Read at delivery, so a delegate set while the payment ran gets the answer, and one
            // cleared meanwhile is not called. The inner scope drops the lock before onResp, which
            // may itself call sendReq or setDelegate; with the lock held that would deadlock.
            WXApiDelegate* delegate;
            {
                std::lock_guard lock(g_mutex);
                delegate = g_wxDelegate;
            }
            if (delegate)
                delegate->onResp(response);
        });
    });
    return true;
}

}
