// Paid and account endpoints.
#include "Classes/webapi/WebApiCommerce.h"

#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/DeviceFacts.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/XmlReply.h"

#include "Classes/shell/GlobalSettings.h"

#include <cstdlib>

namespace murrex {

namespace {

// username and pwd (double digest) as most endpoints of this catalogue
// start.
RequestUrl signedUrl(HostKind host, const char* path, SignFamily family)
{
    // One copy of the credentials serves both parameters, so the name and the digest belong to the
    // same account even if another one signs in meanwhile.
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(host, path);
    // The digest is made from the family and the credentials alone. Callers can therefore append
    // further parameters to the returned address without signing again.
    url.param("username", credentials.account).param("pwd", signDoubleDigest(family, credentials));
    return url;
}

// A payment, a receipt or a card goes only to an https payment host, and
// is never redirected to a plain address; otherwise nothing is sent.
std::optional<RequestUrl> paymentUrl(const char* path, SignFamily family)
{
    if (!hostBaseAddress(HostKind::Pay).starts_with("https://"))
        return std::nullopt;
    return signedUrl(HostKind::Pay, path, family);
}

// Common path of the three order functions, which differ only in path and family. A nullopt can
// mean an empty product id, a refused host or a request that brought no reply; the caller can't
// tell them apart.
std::optional<std::string> productOrder(const char* path, SignFamily family, const std::string& productId)
{
    auto url = paymentUrl(path, family);
    if (productId.empty() || !url)
        return std::nullopt;
    url->param("proid", productId);
    return httpGetSync(*url, Redirects::HttpsOnly);
}

// Shared by the normal and the gold start. It returns the RequestUrl rather than text so that
// startGoldTrueHeart can still append its role. Two keys change their name on the way: netString
// travels as "network" and sceneID as "specialid".
RequestUrl trueHeartStart(const char* path, SignFamily family, const RequestFields& fields)
{
    RequestUrl url = signedUrl(HostKind::Application, path, family);
    url.param("usercity", requestField(fields, "usercity")).param("city", requestField(fields, "city")).param("sex", requestIntField(fields, "sex"))
        .param("pattern", requestIntField(fields, "pattern")).param("times", requestIntField(fields, "times")).literal("platform=ios")
        .param("ver", platformVersionTag()).param("network", requestField(fields, "netString")).param("specialid", requestField(fields, "sceneID"));
    return url;
}

// Common part of both ratings. The gold one is signed with the TrueHeart family as well and
// differs in its path and the added sex.
RequestUrl appraise(const char* path, const RequestFields& fields)
{
    RequestUrl url = signedUrl(HostKind::Application, path, SignFamily::TrueHeart);
    url.param("buddy", requestField(fields, "buddy")).param("action", requestField(fields, "action")).param("score", requestIntField(fields, "score"));
    return url;
}

// Turns a registration reply into a number and a message. A request without a reply is treated as
// an empty body, so it yields 500 and the fallback message. The fallback also fills in when a
// reply has a retVal but no msg, so callers must judge success by the number and not by the text.
int registrationResult(const std::optional<std::string>& reply, std::string& message, const char* fallbackMessage)
{
    std::string body = reply.value_or(std::string());
    message = xmlTag(body, "msg");
    if (message.empty())
        message = fallbackMessage;
    return xmlTagInt(body, "retVal", 500);
}

}

// Sends nothing, despite its name: the result is the signed address, which fetchTrueHeartCost then
// requests.
std::string fetchTrueHeartInitXml()
{
    return signedUrl(HostKind::Application, "sincerev3/init.php", SignFamily::TrueHeart);
}

std::optional<std::vector<std::string>> fetchTrueHeartCost()
{
    auto reply = httpGetSync(fetchTrueHeartInitXml());
    if (!reply || reply->empty())
        return std::nullopt;
    std::string yellow = xmlTag(*reply, "yellowVal");
    std::string time = xmlTag(*reply, "timeVal");
    std::string zorbit = xmlTag(*reply, "zorbitVal");
    // The three prices are required, as a partial set would be shown as if it were complete. The
    // remaining five values may be empty.
    if (yellow.empty() || time.empty() || zorbit.empty())
        return std::nullopt;
    // Callers read the values by position, so the order is fixed and differs from the order in
    // which the tags are read above. Missing optional tags stay as empty strings, which keeps the
    // length at eight.
    return std::vector<std::string> { time, zorbit, yellow, xmlTag(*reply, "userZorbitVal"), xmlTag(*reply, "SINCERE_TIPS_TEXT1"),
        xmlTag(*reply, "SINCERE_TIPS_TEXT2"), xmlTag(*reply, "SINCERE_TIPS_TEXT3"), xmlTag(*reply, "SINCERE_TIPS_TEXT4") };
}

std::string startTrueHeart(const RequestFields& fields)
{
    return trueHeartStart("sincerev3/start.php", SignFamily::TrueHeart, fields);
}

// Takes the address from trueHeartStart, signed with its own GoldStart family, and adds role at
// the end.
std::string startGoldTrueHeart(const RequestFields& fields)
{
    RequestUrl url = trueHeartStart("sincerev3/gold_start.php", SignFamily::GoldStart, fields);
    url.param("role", requestField(fields, "role"));
    return url;
}

// Does not use signedUrl, because the username comes from the fields while the digest is still
// made from the signed-in account's credentials.
std::string requestAdventure(const RequestFields& fields)
{
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "sincerev3/adventure.php");
    url.param("username", requestField(fields, "username")).param("pwd", signDoubleDigest(SignFamily::TrueHeart, credentials))
        .param("type", requestField(fields, "type")).param("buddy", requestField(fields, "buddy")).param("from", requestField(fields, "from"));
    return url;
}

std::string buildTrueHeartAppraiseUrl(const RequestFields& fields)
{
    return appraise("sincerev3/appraise.php", fields);
}

std::string buildGoldAppraiseUrl(const RequestFields& fields)
{
    RequestUrl url = appraise("sincerev3/gold_appraise.php", fields);
    int isMale;
    {
        // The shared settings are read under their mutex, and the inner block releases it before
        // the address is completed.
        std::lock_guard lock(globalSettingsMutex());
        isMale = g_settings.isMale ? 1 : 0;
    }
    url.param("sex", isMale);
    return url;
}

std::optional<std::string> payTrueHeartCurrency(const std::string& peer)
{
    RequestUrl url = signedUrl(HostKind::Application, "sincerev2/upzorbit.php", SignFamily::TrueHeart);
    url.param("buddy", peer);
    return httpGetSync(url);
}

// Signs and sends in one go with the account of this moment. A caller that must send the quit
// later, after the account may have changed, can take endTrueHeartUrl beforehand instead.
std::optional<std::string> endTrueHeart()
{
    return httpGetSync(endTrueHeartUrl());
}

// The result is finished text that already holds the name and digest, so a later account change
// does not alter it.
std::string endTrueHeartUrl()
{
    return signedUrl(HostKind::Application, "sincerev3/end.php", SignFamily::TrueHeart).str();
}

// Unlike fetchTrueHeartInitXml this one does send the request, and so blocks until it ends.
std::optional<std::string> fetchGoldTrueHeartInit()
{
    return httpGetSync(signedUrl(HostKind::Application, "sincerev3/gold_init.php", SignFamily::GoldInit));
}

std::string buildCountQueryUrl()
{
    return signedUrl(HostKind::Application, "user/getcount_api.php", SignFamily::Count);
}

// The reply text is handed back unparsed, as in the two order functions below; reading the order
// out of it is the caller's part.
std::optional<std::string> requestAlipayOrder(const std::string& productId)
{
    return productOrder("pay/alipay_order.php", SignFamily::AlipayOrder, productId);
}

std::optional<std::string> requestUnionPayOrder(const std::string& productId)
{
    return productOrder("pay/upmp_order.php", SignFamily::UnionPayOrder, productId);
}

std::optional<std::string> requestWeChatPayOrder(const std::string& productId)
{
    return productOrder("pay/weixin_order.php", SignFamily::WeChatOrder, productId);
}

// Hands lastModified on to the conditional request, so the caller has to keep the value that
// belongs to its stored list. That list also depends on payModes, so a stored value should be
// reused only with the same modes.
std::optional<ConditionalReply> fetchProductListIfModified(const std::string& lastModified, const std::string& payModes)
{
    RequestUrl url = signedUrl(HostKind::Pay, "pay/product_list.php", SignFamily::ProductList);
    url.param("paymodes", payModes);
    return httpGetIfModified(url, lastModified);
}

// Same path and family as fetchProductListIfModified, but with the fixed mode "all" and no
// condition, so it does not depend on a stored copy.
std::optional<std::string> fetchAllProducts()
{
    RequestUrl url = signedUrl(HostKind::Pay, "pay/product_list.php", SignFamily::ProductList);
    url.literal("paymodes=all");
    return httpGetSync(url);
}

// The product id is named "productid" here, while the order and payment requests call it "proid".
// The signature family is the one of the product lists.
std::optional<std::string> fetchProductDetail(const std::string& productId)
{
    RequestUrl url = signedUrl(HostKind::Pay, "pay/product_detail.php", SignFamily::ProductList);
    url.param("productid", productId).literal("apitype=xml");
    return httpGetSync(url);
}

std::optional<ConditionalReply> fetchGoldProductList(const std::string& lastModified, const std::string& payModes)
{
    RequestUrl url = signedUrl(HostKind::Pay, "pay/gold_list.php", SignFamily::ProductList);
    url.param("paymodes", payModes);
    return httpGetIfModified(url, lastModified);
}

// Other values pass through unchanged, so "SZX" stays "SZX" and a second pass does no harm. An
// empty type stays empty, which is why both callers reject it beforehand.
std::string phoneCardPayType(const std::string& cardType)
{
    if (cardType == "3")
        return "SZX";
    if (cardType == "4")
        return "UNICOM";
    return cardType;
}

void payWithPhoneCard(const std::string& productId, const std::string& cardNumber, const std::string& cardPassword,
    const std::string& cardType, const std::string& command, return_val& reply)
{
    // On an early return reply is left untouched. Callers must set it to a failure state first, or
    // an old result would look like the answer to this payment.
    auto url = paymentUrl("pay/yeepay_order.php", SignFamily::PhoneCard);
    if (productId.empty() || cardType.empty() || !url)
        return;
    // Uses the same type mapping as fetchPhoneCardPage, so the page shown and the payment sent
    // name the card alike.
    url->param("proid", productId).param("cardNo", cardNumber).param("cardPwd", cardPassword)
        .param("payType", phoneCardPayType(cardType)).param("cmd", command);
    httpGetReply(*url, reply, Redirects::HttpsOnly);
}

std::string buildCouponPageUrl()
{
    return signedUrl(HostKind::Pay, "pay/myhb.php", SignFamily::CouponPage).str();
}

std::optional<ConditionalReply> fetchPhoneCardPage(const std::string& lastModified, const std::string& page,
    const std::string& cardType, const std::string& productId)
{
    // Both values become part of the address; without either one the result is nullopt, the same
    // as for a request that failed.
    if (cardType.empty() || productId.empty())
        return std::nullopt;
    RequestUrl url = signedUrl(HostKind::Pay, "pay/yeepay_show.php", SignFamily::PhoneCard);
    url.param("pageval", page).param("payType", phoneCardPayType(cardType)).param("proid", productId);
    return httpGetIfModified(url, lastModified);
}

std::optional<ConditionalReply> fetchPrivilegeCategories(const std::string& lastModified)
{
    return httpGetIfModified(signedUrl(HostKind::Pay, "pay/privilege_category.php", SignFamily::PrivilegeCategory), lastModified);
}

std::optional<ConditionalReply> fetchPrivilegeProducts(const std::string& lastModified, const std::string& categoryId)
{
    // Without a category there is nothing to list, so no request is made and the caller gets
    // nullopt.
    if (categoryId.empty())
        return std::nullopt;
    RequestUrl url = signedUrl(HostKind::Pay, "pay/privilegeproduct_list.php", SignFamily::PrivilegeProducts);
    url.param("cid", categoryId);
    return httpGetIfModified(url, lastModified);
}

void payWithPoints(const std::string& productId, return_val& reply)
{
    auto url = paymentUrl("pay/point_pay.php", SignFamily::PointPay);
    // As in payWithPhoneCard, a refusal here leaves reply as it was passed in.
    if (productId.empty() || !url)
        return;
    url->param("proid", productId);
    httpGetReply(*url, reply, Redirects::HttpsOnly);
}

void verifyAppStoreReceipt(const std::string& receipt, return_val& reply, const std::string& orderId)
{
    auto url = paymentUrl("pay/callback/appstore_notify_url.php", SignFamily::StoreReceipt);
    // A receipt is sent only together with its order id. With either one missing, reply stays
    // unchanged, so the caller must not take the return of this function as a confirmed purchase.
    if (receipt.empty() || orderId.empty() || !url)
        return;
    url->param("receiptdata", receipt).param("orderid", orderId);
    httpGetReply(*url, reply, Redirects::HttpsOnly);
}

std::optional<ConditionalReply> fetchBannerAds(int position, const std::string& lastModified)
{
    RequestUrl url = signedUrl(HostKind::Application, "mini/ad_list.php", SignFamily::AdList);
    // The brackets are the PHP way of passing an array; this call fills it with a single position.
    url.param("position[]", position);
    return httpGetIfModified(url, lastModified);
}

std::optional<std::string> fetchGameUpdateTime(const std::string& lastTime)
{
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "mini/get_game_uptime.php");
    // This endpoint takes a single digest over the account name, not the double digest over the
    // credentials, so signedUrl can't be used here.
    url.param("username", credentials.account).param("pwd", signSingleDigest(SignFamily::GameTime, credentials.account))
        .param("last_modified", lastTime);
    return httpGetSync(url);
}

void uploadOpenId(return_val& reply)
{
    AccountCredentials credentials = currentCredentials();
    // Read once, because the identifier is both sent as "openid" and part of the signature, and
    // the two must be the same text.
    std::string device = deviceIdentifier();
    RequestUrl url(HostKind::Addressed, "mobileapi/mini/up_openid.php");
    url.param("username", credentials.account).param("openid", device)
        .param("pwd", signDevice(SignFamily::OpenId, credentials.account, device));
    httpGetReplyWithName(url, reply);
}

void queryNumberDisplayStatus(return_val& reply)
{
    AccountCredentials credentials = currentCredentials();
    // The stamp is taken once and used twice, as the parameter and inside the signature. Asking
    // for it again while signing could give a different value, and the digest would no longer fit
    // the stamp sent. The other stamped requests below follow the same rule.
    std::string stamp = currentStamp();
    RequestUrl url(HostKind::Application, "user/touchuan_verify_status.php");
    url.param("username", credentials.account).param("stamp", stamp)
        .param("pwd", signStamp(SignFamily::DisplayStatus, credentials.account, stamp));
    httpGetReply(url, reply);
}

void requestVoiceVerifyCode(return_val& reply)
{
    AccountCredentials credentials = currentCredentials();
    std::string stamp = currentStamp();
    RequestUrl url(HostKind::Application, "user/login_send_rcode.php");
    // The word "audio" stands both in the address and among the signed fields, so a change to one
    // needs the same change to the other.
    url.literal("type=audio").param("stamp", stamp)
        .param("pwd", signStampFields(SignFamily::VoiceCode, credentials.account, { "", "audio" }, stamp))
        .literal("udid=").literal("op=apptouchuan").param("username", credentials.account);
    httpGetReply(url, reply);
}

void verifyNumberDisplayCode(const std::string& code, return_val& reply)
{
    // With no code nothing is sent and reply keeps what the caller put there.
    if (code.empty())
        return;
    AccountCredentials credentials = currentCredentials();
    std::string stamp = currentStamp();
    RequestUrl url(HostKind::Application, "user/verify_touchuan.php");
    url.param("stamp", stamp).param("code", code)
        .param("pwd", signStampFields(SignFamily::DisplayVerify, credentials.account, { code }, stamp)).literal("op=app")
        .param("username", credentials.account);
    httpGetReply(url, reply);
}

bool setNumberDisplay(bool show, return_val& reply)
{
    AccountCredentials credentials = currentCredentials();
    std::string stamp = currentStamp();
    // Kept in a variable because the same word is sent and signed: true gives "show" in both
    // places, false gives "hide".
    std::string status = show ? "show" : "hide";
    RequestUrl url(HostKind::Application, "user/set_touchuan.php");
    url.param("username", credentials.account).param("stamp", stamp).param("status", status)
        .param("pwd", signStampFields(SignFamily::DisplaySet, credentials.account, { status }, stamp)).literal("op=app");
    // True only says that the service answered. Whether the display was really switched stands in
    // reply, so callers need to check both.
    return httpGetReply(url, reply);
}

// Signed with a stamp like queryNumberDisplayStatus, but sent to the second application host and
// returned as raw text instead of a filled record.
std::optional<std::string> fetchUserStatus()
{
    AccountCredentials credentials = currentCredentials();
    std::string stamp = currentStamp();
    RequestUrl url(HostKind::SecondApplication, "user/get_status_api.php");
    url.param("username", credentials.account).param("stamp", stamp)
        .param("pwd", signStamp(SignFamily::UserStatus, credentials.account, stamp));
    return httpGetSync(url);
}

// The number being registered takes the place of the account name, and no stored credentials are
// read. Version "V6.3.3" compares as 0 and so enciphers the identifier, while "V6.3.2" gives -1
// and sends it plain.
int requestRegisterCode(const std::string& number, std::string& message, const std::string& type)
{
    std::string device = deviceIdentifier();
    // Versions compare number by number, so V10.0 is above V6.3.3 and keeps
    // the identifier enciphered.
    std::string udid = compareVersionTexts(appVersionString(), "V6.3.3") >= 0
        ? teaEncryptHexString(device, signingSecret(SigningSecret::RegistrationKey))
        : device;
    // One fixed text serves as imei, mac and imsi, which is why it appears three times in both the
    // parameters and the signed list.
    std::string mac = deviceMacAddress();
    RequestUrl url(HostKind::Application, "usernew/reg_send_code.php");
    // The signature covers udid in the form in which it is sent, enciphered or plain, so the
    // choice above has to be made before signing. The signed values stand in the same order as the
    // parameters.
    url.param("username", number).param("udid", udid).param("imei", mac).param("mac", mac).param("imsi", mac).param("type", type)
        .param("pwd", signRegistration(SignFamily::RegistrationCode, { number, udid, mac, mac, mac, type }));
    return registrationResult(httpGetSync(url), message, "注册失败,请稍后再试");
}

int verifyRegisterCode(const std::string& number, std::string& message, const std::string& code)
{
    std::string device = deviceIdentifier();
    RequestUrl url(HostKind::Application, "usernew/verify.php");
    // The number, identifier and code are signed with exactly the values sent. The identifier goes
    // as read from the device, with no version check as in requestRegisterCode.
    url.param("username", number).param("udid", device).param("code", code)
        .param("pwd", signRegistration(SignFamily::RegistrationVerify, { number, device, code }));
    return registrationResult(httpGetSync(url), message, "检验验证码失败,请重试");
}

}
