/*
 * Builds the account requests, sends them and returns the service's answer. A function gathers its
 * values, signs them, puts both into a RequestUrl and waits for the reply, so it blocks the
 * calling thread. Two of them read the body through readReply, which supplies default values; the
 * others let httpGetReply fill a return_val. The signature has to be made from the same values
 * that are sent, which is why stamps and enciphered texts are held in locals.
 */
#include "Classes/account/AccountRequests.h"

#include "Classes/webapi/Base64.h"
#include "Classes/webapi/DeviceFacts.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/XmlReply.h"

namespace murrex::AccountRequests {

Reply readReply(const std::optional<std::string>& body, const std::string& fallbackText)
{
    // No body is treated like an empty one, so it ends as code 500 with the fallback text.
    std::string text = body ? *body : std::string();
    Reply reply;
    std::string code = xmlTagValue(text, "<retVal>", "</retVal>");
    reply.code = 500;
    if (!code.empty()) {
        try {
            // std::stoi throws on text that does not begin with a number and on one too large for
            // int; both give 500. It reads the leading number, so "200 " still gives 200.
            reply.code = std::stoi(code);
        } catch (...) {
            reply.code = 500;
        }
    }
    reply.text = xmlTagValue(text, "<msg>", "</msg>");
    if (reply.text.empty())
        reply.text = fallbackText;
    return reply;
}

Reply sendVerificationCode(const std::string& account, const std::string& type)
{
    // Taken once, because the stamp is both sent and signed; a second call could give another
    // value and the two would no longer agree.
    std::string stamp = currentStamp();
    std::string udid = deviceIdentifier();
    RequestUrl url(HostKind::Application, "user/login_send_rcode.php");
    url.param("username", account).param("type", type).param("stamp", stamp).param("udid", udid)
        .param("pwd", signStampFields(SignFamily::VoiceCode, account, { udid, type }, stamp));
    return readReply(httpGetSync(url), kSendCodeFailed);
}

Reply setNewPassword(const std::string& account, const std::string& password, const std::string& code)
{
    std::string stamp = currentStamp();
    // The enciphered text goes into both the "passwd" parameter and the signature. Signing the
    // plain password instead would give a different signature.
    std::string sealed = teaEncryptHexString(password, signingSecret(SigningSecret::SetPasswordKey));
    RequestUrl url(HostKind::Application, "user/set_password.php");
    url.param("username", account).param("passwd", sealed).param("code", code).param("stamp", stamp)
        .param("pwd", signStampFields(SignFamily::CodeCheck, account, { sealed, code }, stamp));
    return readReply(httpGetSync(url), kSetPasswordFailed);
}

return_val modifyPassword(const std::string& account, const std::string& storedPassword, const std::string& current,
    const std::string& fresh)
{
    // The two old passwords have separate roles: what the user typed goes out as data[oldpwd],
    // while the stored one goes into the signature.
    RequestUrl url(HostKind::Application, "user/modifpass_api.php");
    url.param("username", account).param("data[oldpwd]", current).param("data[newpwd]", fresh)
        .param("data[pwd]", signDoubleDigest(SignFamily::PasswordChange, { account, storedPassword }));
    return_val reply;
    // The call's own result is not looked at here, so the caller has to judge the outcome by the
    // record.
    httpGetReply(url, reply);
    return reply;
}

return_val requestBindCode(const std::string& account)
{
    std::string stamp = currentStamp();
    std::string udid = deviceIdentifier();
    // The same address and signature as sendVerificationCode, with the type fixed to "sms"; the
    // answer comes back as a return_val, without the fallback text.
    RequestUrl url(HostKind::Application, "user/login_send_rcode.php");
    url.param("username", account).param("type", "sms").param("stamp", stamp).param("udid", udid)
        .param("pwd", signStampFields(SignFamily::VoiceCode, account, { udid, "sms" }, stamp));
    return_val reply;
    httpGetReply(url, reply);
    return reply;
}

return_val authenMobile(const std::string& account, const std::string& code)
{
    std::string device = deviceMacAddress();
    // An empty address is replaced by the word "null", so that "imei" and "imsi", which both carry
    // this value, are not sent empty.
    if (device.empty())
        device = "null";
    std::string stamp = currentStamp();
    RequestUrl url(HostKind::Application, "user/authenmobile.php");
    url.param("username", account).param("code", code).param("stamp", stamp)
        .param("pwd", signStampFields(SignFamily::CodeCheck, account, { code }, stamp))
        .param("imei", device).param("imsi", device);
    return_val reply;
    httpGetReply(url, reply);
    return reply;
}

return_val updateNameAndSex(const std::string& account, const std::string& password, const std::string& sex,
    const std::string& name)
{
    // The account and its password are signed, but the sex and name are not part of the signature.
    RequestUrl url(HostKind::Application, "user/info.php");
    url.literal("op=update").param("username", account)
        .param("pwd", signDoubleDigest(SignFamily::Profile, { account, password }))
        .param("data[sexes]", sex).param("data[truename]", name);
    return_val reply;
    httpGetReply(url, reply);
    return reply;
}

return_val updateProfileFields(const std::string& account, const std::string& password,
    const std::vector<std::pair<std::string, std::string>>& fields)
{
    RequestUrl url(HostKind::Application, "user/info.php");
    url.literal("op=update").param("username", account).param("pwd", signDoubleDigest(SignFamily::Profile, { account, password }));
    // The keys go out as given, so the caller must pass the full parameter name, such as
    // "data[sexes]". An empty list sends the request without profile fields.
    for (const auto& [key, value] : fields)
        url.param(key, value);
    return_val reply;
    httpGetReply(url, reply);
    return reply;
}

return_val checkUser(const std::string& number)
{
    // The digest covers prefix, number and suffix joined without separators, in this order.
    std::string pwd = md5HexString(signingSecret(SigningSecret::UserCheckPrefix) + number
        + signingSecret(SigningSecret::UserCheckSuffix));
    RequestUrl url(HostKind::Registration, "checkuser_api.asp");
    url.param("username", number).param("pwd", pwd);
    return_val reply;
    httpGetReply(url, reply);
    return reply;
}

return_val registerOlder(const std::string& number, const std::string& password, bool useAddressBook)
{
    std::string device = deviceMacAddress();
    // The device address stands twice in both the digest and the sid. An empty address is not
    // replaced here: the sid is then built from the password, "###" and the digest.
    std::string digest = md5HexString(password + device + device + signingSecret(SigningSecret::RegistrationWord));
    // The four parts are joined by "#" before encoding, in the order password, device, device,
    // digest.
    std::string sid = base64EncodeString(password + "#" + device + "#" + device + "#" + digest);
    RequestUrl url(HostKind::Registration, "register.asp");
    url.param("ver", appVersionString()).param("username", number).literal("platform=iPhone").literal("linkid=8")
        .param("sid", sid).param("marke", useAddressBook ? 1 : 0);
    return_val reply;
    httpGetReply(url, reply);
    return reply;
}

}
