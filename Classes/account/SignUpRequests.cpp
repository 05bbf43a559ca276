/*
 * Each request here runs synchronously on the caller's thread and returns its outcome as a value.
 * The number-based code request and check pass through requestRegisterCode and verifyRegisterCode,
 * whose result and message become a Reply. The other three build a RequestUrl, sign it, fetch it
 * with httpGetSync and let readReply interpret the body, each with its own fallback text. No state
 * is kept between calls, so the caller carries the registration code from one step to the next.
 */
#include "Classes/account/SignUpRequests.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/DeviceFacts.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XmlReply.h"

namespace murrex::SignUpRequests {

namespace {

// The register request's constant: 7 characters shared with the service,
// read from the service configuration like every other signing constant.
constexpr std::string_view kRegisterKey = "sign.register";
constexpr std::string_view kRegisterDefault = "rg5mx0q";
// The SMS check's constant: 9 characters shared with the service.
constexpr std::string_view kSmsVerifyKey = "sign.smsVerify";
constexpr std::string_view kSmsVerifyDefault = "sv3mx9k2p";

AccountRequests::Reply fromResult(int code, const std::string& message)
{
    return { code, message };
}

}

AccountRequests::Reply requestCode(const std::string& number, const std::string& type)
{
    std::string message;
    int code = requestRegisterCode(number, message, type);
    return fromResult(code, message);
}

OneKeyCode requestOneKeyCode()
{
    // The plain device identifier here, and no number: the service learns
    // the number from the text the phone sends.
    std::string udid = deviceIdentifier();
    std::string mac = deviceMacAddress();
    RequestUrl url(HostKind::SecondApplication, "usernew/reg_send_code.php");
    // The signed list follows the order udid, imei, mac, imsi, type, with the MAC address standing
    // in three places. The empty username is sent but not signed.
    url.param("username", "").param("udid", udid).param("imei", mac).param("mac", mac).param("imsi", mac).param("type", "akey")
        .param("pwd", signRegistration(SignFamily::RegistrationCode, { udid, mac, mac, mac, "akey" }));
    auto body = httpGetSync(url);
    OneKeyCode result;
    result.reply = AccountRequests::readReply(body, "注册失败，请稍候重试");
    // Without a body an empty string is searched instead, so the code comes out empty and the
    // caller has to test it as well as the reply.
    result.code = xmlTag(body.value_or(std::string()), "randcode");
    return result;
}

SmsCheck checkSmsArrived(const std::string& code)
{
    // The stamp is taken once because the digest and the "stamp" parameter must carry the same
    // text.
    std::string stamp = currentStamp();
    std::string pwd = md5HexString(code + stamp + serviceConfigString(kSmsVerifyKey, kSmsVerifyDefault));
    RequestUrl url(HostKind::SecondApplication, "user/sms_verify.php");
    url.param("randcode", code).param("stamp", stamp).param("pwd", pwd).param("type", "1");
    auto body = httpGetSync(url);
    SmsCheck result;
    result.reply = AccountRequests::readReply(body, "检验验证码失败,请重试");
    result.userName = xmlTag(body.value_or(std::string()), "username");
    return result;
}

AccountRequests::Reply checkCode(const std::string& number, const std::string& code)
{
    std::string message;
    int result = verifyRegisterCode(number, message, code);
    return fromResult(result, message);
}

AccountRequests::Reply registerNumber(const std::string& number, const std::string& password,
    const std::string& referrer, bool allowContacts)
{
    std::string allowed = allowContacts ? "1" : "0";
    std::string stamp = currentStamp();
    // Number, password, choice, stamp and constant are joined in this order without separators.
    // The referrer and the empty "sex" parameter travel outside the digest.
    std::string pwd = md5HexString(number + password + allowed + stamp + serviceConfigString(kRegisterKey, kRegisterDefault));
    RequestUrl url(HostKind::Application, "user/register.php");
    url.param("username", number).param("passwd", password).param("fid", referrer).param("sex", "")
        .param("allowed_contacts", allowed).param("stamp", stamp).param("pwd", pwd);
    return AccountRequests::readReply(httpGetSync(url), "注册失败");
}

}
