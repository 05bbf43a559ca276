#include "Classes/account/SignUpRequests.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/WebApiCommerce.h"

namespace murrex::SignUpRequests {

namespace {

// The register request's constant: 7 characters shared with the service,
// read from the service configuration like every other signing constant.
constexpr std::string_view kRegisterKey = "sign.register";
constexpr std::string_view kRegisterDefault = "rg5mx0q";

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
    std::string pwd = md5HexString(number + password + allowed + stamp + serviceConfigString(kRegisterKey, kRegisterDefault));
    RequestUrl url(HostKind::Application, "user/register.php");
    url.param("username", number).param("passwd", password).param("fid", referrer).param("sex", "")
        .param("allowed_contacts", allowed).param("stamp", stamp).param("pwd", pwd);
    return AccountRequests::readReply(httpGetSync(url), "注册失败");
}

}
