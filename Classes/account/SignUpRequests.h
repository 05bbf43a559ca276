// The sign-up requests: a code to a new number (by SMS, voice call or the
// one-key way), its check, and the registration itself; each a blocking
// call for a worker thread, read with the sign-up screens' defaults.
#pragma once

#include "Classes/account/AccountRequests.h"

#include <string>

namespace murrex::SignUpRequests {

// The one-key sign-up's registration code ("<randcode>", empty when
// missing) with the reply's result and text.
struct OneKeyCode {
    AccountRequests::Reply reply;
    std::string code;
};
// Whether the service has had the text carrying a registration code, and
// the account it reports for it ("<username>", empty when missing).
struct SmsCheck {
    AccountRequests::Reply reply;
    std::string userName;
};

// usernew/reg_send_code.php; "注册失败,请稍后再试" when the reply has no text.
AccountRequests::Reply requestCode(const std::string& number, const std::string& type);
// usernew/reg_send_code.php of type "akey" with no number; "注册失败，请稍候重试"
// when the reply has no text.
OneKeyCode requestOneKeyCode();
// user/sms_verify.php for a registration code; "检验验证码失败,请重试" when the
// reply has no text.
SmsCheck checkSmsArrived(const std::string& code);
// usernew/verify.php; "检验验证码失败,请重试" when the reply has no text.
AccountRequests::Reply checkCode(const std::string& number, const std::string& code);
// user/register.php with the password, the referrer and the address-book
// choice; "注册失败" when the reply has no text.
AccountRequests::Reply registerNumber(const std::string& number, const std::string& password,
    const std::string& referrer, bool allowContacts);

}
