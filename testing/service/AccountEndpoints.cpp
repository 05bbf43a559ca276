/*
 * Answers the account pages of the web API, each request ending in a small XML reply that carries
 * a result code and a message. Control enters through handle, which picks a handler by exact path.
 * The handlers first check an MD5 signature over the request's fields, then the account and the
 * input, and touch the store last. Two of them also use up a texted code through the callback
 * given at construction. Accounts and digests live in the AccountStore, so nothing is kept here
 * between requests.
 */
#include "testing/service/AccountEndpoints.h"

#include "Classes/webapi/SigningConstants.h"
#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/TeaText.h"


namespace murrex::testing {

using web::kBadSignature;
using web::param;
using web::sameDigest;

namespace {

constexpr const char* kWrongCode = "验证码错误";

// The HTTP status is 200 even for refusals, so the outcome is in retVal: 0 for success, 1 for
// refused input, 100 for a bad signature or an unregistered account, 500 when the store fails to
// write.
HttpResponse answer(int code, const std::string& message)
{
    return { 200, "text/xml; charset=utf-8",
        taggedReply({ { "retVal", std::to_string(code) }, { "cmd", "0" }, { "msg", message } }) };
}

// 6 to 12 characters from the set the client allows for that road.
bool isPassword(const std::string& text, bool underscore)
{
    if (text.size() < 6 || text.size() > 12)
        return false;
    for (char c : text) {
        // Explicit ranges keep the test independent of the locale and reject bytes of multi-byte
        // characters. With underscore set "abc_12" passes; without it the same text is refused.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (underscore && c == '_');
        if (!ok)
            return false;
    }
    return true;
}

// md5(account + fields + stamp + constant) of the code-check requests.
bool stampSigned(const AccountEndpoints::Params& p, const std::vector<std::string>& fields)
{
    // The parts are joined without separators, so the order of fields must match what the sender
    // hashed. For username "10001", one field "4321" and stamp "77", the hashed text is
    // "10001432177" followed by the constant.
    std::string text = param(p, "username");
    for (const auto& field : fields)
        text += field;
    text += param(p, "stamp") + signingConstant(SignFamily::CodeCheck);
    return sameDigest(md5Hex(text), param(p, "pwd"));
}

}

// The store is held by reference and must outlive this object.
AccountEndpoints::AccountEndpoints(AccountStore& store, CodeCheck takeCode)
    : m_store(store)
    , m_takeCode(std::move(takeCode))
{
}

// Keep this list in step with the comparisons in handle.
std::vector<std::string> AccountEndpoints::paths()
{
    return { "user/set_password.php", "user/modifpass_api.php", "user/authenmobile.php",
        "checkuser_api.asp", "register.asp" };
}

std::optional<HttpResponse> AccountEndpoints::handle(const std::string& path, const Params& p)
{
    if (path == "user/set_password.php")
        return setPassword(p);
    if (path == "user/modifpass_api.php")
        return changePassword(p);
    if (path == "user/authenmobile.php")
        return bindNumber(p);
    if (path == "checkuser_api.asp")
        return checkUser(p);
    if (path == "register.asp")
        return registerOlder(p);
    return std::nullopt;
}

// The new password travels TEA-enciphered under the shared set-password key.
HttpResponse AccountEndpoints::setPassword(const Params& p)
{
    std::string account = param(p, "username");
    std::string sealed = param(p, "passwd");
    std::string code = param(p, "code");
    // The signature covers the enciphered text as received, so it can be checked before anything
    // is deciphered.
    if (!stampSigned(p, { sealed, code }))
        return answer(100, kBadSignature);
    if (!m_store.find(account))
        return answer(100, "该号码未注册");
    auto password = teaOpenHex(sealed, signingSecret(SigningSecret::SetPasswordKey));
    if (!password || !isPassword(*password, true))
        return answer(1, "密码为6到12位字母、数字或下划线");
    // Taking the code uses it up, so it comes after the password checks: a malformed password
    // leaves the code good for another try.
    if (!m_takeCode(account, code))
        return answer(1, kWrongCode);
    if (!m_store.setPassword(account, *password))
        return answer(500, "设置密码失败，请稍后再试");
    platform::logInfo("service", "web: password of " + account + " reset");
    return answer(0, "密码设置成功");
}

// The service checks the current password itself; the client's own check
// against its stored copy is only a convenience.
HttpResponse AccountEndpoints::changePassword(const Params& p)
{
    std::string account = param(p, "username");
    // The signing key is the account's own stored digest. An unknown or empty account has none and
    // gets the same reply as a wrong signature.
    auto key = account.empty() ? std::nullopt : m_store.accountKey(account);
    if (!key || !sameDigest(md5Hex(*key + signingConstant(SignFamily::PasswordChange)), param(p, "data[pwd]")))
        return answer(100, kBadSignature);
    if (!m_store.checkPassword(account, param(p, "data[oldpwd]")))
        return answer(1, "旧密码错误");
    std::string fresh = param(p, "data[newpwd]");
    if (!isPassword(fresh, false))
        return answer(1, "密码由6～12位字符或数字组成");
    if (!m_store.setPassword(account, fresh))
        return answer(500, "修改失败");
    platform::logInfo("service", "web: password of " + account + " changed");
    return answer(0, "修改成功");
}

HttpResponse AccountEndpoints::bindNumber(const Params& p)
{
    std::string account = param(p, "username");
    std::string code = param(p, "code");
    if (!stampSigned(p, { code }))
        return answer(100, kBadSignature);
    if (!m_store.find(account))
        return answer(100, "该号码未注册");
    // As in setPassword, the code is spent only once the signature and the account have passed.
    if (!m_takeCode(account, code))
        return answer(1, kWrongCode);
    return answer(0, "手机认证成功，您获得了20个Zorbit奖励");
}

// A free number answers with the text "200", a taken one with a refusal.
HttpResponse AccountEndpoints::checkUser(const Params& p)
{
    std::string number = param(p, "username");
    std::string expected = md5Hex(signingSecret(SigningSecret::UserCheckPrefix) + number
        + signingSecret(SigningSecret::UserCheckSuffix));
    if (!sameDigest(expected, param(p, "pwd")))
        return answer(100, kBadSignature);
    if (auto refused = refusedUserNumber(number))
        return answer(1, *refused);
    if (m_store.find(number))
        return answer(1, "该号码已注册，请直接登录");
    return answer(0, "200");
}

// sid = Base64("password#device#device#md5(password + device + device + word)").
HttpResponse AccountEndpoints::registerOlder(const Params& p)
{
    std::string number = param(p, "username");
    std::string sid = param(p, "sid");
    auto plain = base64Decode(sid);
    if (!plain) {
        // A sid sent unescaped has lost its "+" to the form decoding.
        for (char& c : sid)
            if (c == ' ')
                c = '+';
        plain = base64Decode(sid);
    }
    std::vector<std::string> fields;
    if (plain) {
        size_t start = 0;
        // The bound includes the end of the text, so an empty last field still counts: "a#b#"
        // gives "a", "b" and "". After the last field start is size + 1, which ends the loop.
        while (start <= plain->size()) {
            size_t end = plain->find('#', start);
            if (end == std::string::npos)
                end = plain->size();
            fields.push_back(plain->substr(start, end - start));
            start = end + 1;
        }
    }
    // The count is tested first, which makes the indexing valid. A password containing "#" yields
    // more than four fields and is refused here.
    if (fields.size() != 4
        || !sameDigest(md5Hex(fields[0] + fields[1] + fields[2] + signingSecret(SigningSecret::RegistrationWord)), fields[3]))
        return answer(100, kBadSignature);
    if (auto refused = refusedUserNumber(number))
        return answer(1, *refused);
    if (m_store.find(number))
        return answer(1, "该号码已注册，请直接登录");
    if (!isPassword(fields[0], false))
        return answer(1, "请输入6～12位的密码.");
    // The number doubles as the first nickname.
    if (!m_store.create(number, fields[0], number))
        return answer(500, "注册失败");
    platform::logInfo("service", "web: registered " + number + " (older registration)");
    return answer(0, "注册成功，欢迎使用Murrex");
}

}
