// The requests of the sign-in screens, each a blocking call for a worker
// thread: the texted or spoken code, the password reset and change, the
// number binding, the name-and-sex update and the older registration's
// user check and registration.
//
// Every value is escaped into the query; passwords never reach a log.
#pragma once

#include "Classes/webapi/ReplyRecords.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace murrex::AccountRequests {

// A reply read with the screens' own defaults: a missing or empty
// "<retVal>" counts as 500, a missing or empty "<msg>" as the fallback.
struct Reply {
    int code { 500 };
    std::string text;
};
Reply readReply(const std::optional<std::string>& body, const std::string& fallbackText);

inline constexpr const char* kSendCodeFailed = "发送验证码失败，请稍候再试";
inline constexpr const char* kSetPasswordFailed = "设置密码失败，请稍后再试";

// user/login_send_rcode.php: a code to the account by "sms" or "audio".
Reply sendVerificationCode(const std::string& account, const std::string& type);
// user/set_password.php: the new password, TEA-enciphered, with the code.
Reply setNewPassword(const std::string& account, const std::string& password, const std::string& code);
// user/modifpass_api.php, signed with the stored password.
return_val modifyPassword(const std::string& account, const std::string& storedPassword, const std::string& current,
    const std::string& fresh);
// The binding screen's code request (sms) and check (user/authenmobile.php).
return_val requestBindCode(const std::string& account);
return_val authenMobile(const std::string& account, const std::string& code);
// user/info.php?op=update with the nickname and sex ("0" female, "1" male).
return_val updateNameAndSex(const std::string& account, const std::string& password, const std::string& sex,
    const std::string& name);
// user/info.php?op=update with the given "data[...]" fields, in order.
return_val updateProfileFields(const std::string& account, const std::string& password,
    const std::vector<std::pair<std::string, std::string>>& fields);
// The older registration host.
return_val checkUser(const std::string& number);
return_val registerOlder(const std::string& number, const std::string& password, bool useAddressBook);

}
