/*
 * Decides whether the texts typed into the sign-in screens may be sent, and which message to show
 * if not. The functions keep no state: the caller passes in the field texts, the network state and
 * the stored password. Checks run in a fixed order and the first failure returns, so later ones
 * may rely on earlier ones. Two kinds are offered: tests of a whole form before it is sent, and
 * tests of a single edit while the user types.
 */
#include "Classes/account/AccountChecks.h"

#include "Classes/webapi/PhoneNumber.h"
#include "platform/foundation/Regex.h"
#include "platform/ui/Unicode.h"

namespace murrex::AccountChecks {

namespace {

// The whole text is the first match of the pattern (the phone's "first
// match equals the text" test).
bool firstMatchIsWhole(std::string_view pattern, std::string_view text)
{
    // A pattern that does not compile counts as no match, so the field is refused.
    auto regex = platform::Regex::compile(pattern);
    if (!regex)
        return false;
    auto match = regex->firstMatch(text);
    // For "[0-9]{6,6}", the text "1234567" matches at offset 0 with length 6, not 7, and fails;
    // "x123456" fails because its match starts at 1.
    return match && match->range().offset == 0 && match->range().length == text.size();
}

// The settings record keeps 63 bytes of password; the IM client keeps 31
// for its relogin, so a longer password would sign in once and then fail
// every relogin.
constexpr size_t kPasswordBytes = 31;

}

size_t characterCount(std::string_view text) { return platform::ui::utf16Length(text); }

bool isDigits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    // The empty text is not a number, although the loop finds nothing wrong with it.
    return !text.empty();
}

bool isAcceptedMobile(std::string_view text)
{
    // isDigits must stand before front(): it refuses the empty text, on which front() is
    // undefined.
    return isMobileNumber(text) && isDigits(text) && text.front() != '0';
}

Message loginFields(bool networkAvailable, std::string_view account, std::string_view password)
{
    if (!networkAvailable)
        return "网络暂时不可用，请检查网络.";
    if (account.empty())
        return "请输入您的手机号码.";
    if (characterCount(account) > 25)
        return "帐号长度不能超过25个数字.";
    if (!isMobileNumber(account))
        return "请输入正确的手机号码.";
    // front() may be read here because an empty account has already returned above.
    if (account.front() == '0' || !isDigits(account))
        return "请输入正确的手机号码.";
    if (password.empty())
        return "请输入您的密码！";
    if (characterCount(password) > 25)
        return "密码长度不能超过25个数字.";
    // The limit above counts UTF-16 units, this one bytes. Eleven Chinese characters of three
    // bytes pass the first but make 33 bytes and stop here; 25 ASCII characters pass both.
    if (password.size() > kPasswordBytes)
        return "密码过长，请使用字母或数字.";
    return std::nullopt;
}

// Repeats the password checks of loginFields with the same texts and limits, so a change to one
// belongs in the other.
Message loginPassword(bool networkAvailable, std::string_view password)
{
    if (!networkAvailable)
        return "网络暂时不可用，请检查网络.";
    if (password.empty())
        return "请输入您的密码！";
    if (characterCount(password) > 25)
        return "密码长度不能超过25个数字.";
    if (password.size() > kPasswordBytes)
        return "密码过长，请使用字母或数字.";
    return std::nullopt;
}

Message recoveryAccount(std::string_view account)
{
    if (!isMobileNumber(account) || !isDigits(account))
        return "请输入正确的手机号码";
    return std::nullopt;
}

Message resetFields(std::string_view code, std::string_view password)
{
    if (!firstMatchIsWhole("[0-9]{6,6}", code))
        return "请输入正确的验证码";
    if (!firstMatchIsWhole("[a-zA-Z0-9_]{6,12}", password))
        return "请输入新密码\n(6-12位数字字母下划线)";
    return std::nullopt;
}

bool resetFieldAccepts(std::string_view current, std::string_view replacement, size_t limit)
{
    // An empty replacement is a deletion and passes even in a full field. The replacement's own
    // length is not looked at; resetFields tests the final length.
    return replacement.empty() || characterCount(current) < limit;
}

bool IsNumAndLetter(std::string_view text)
{
    // Accepting the empty text is what lets a deletion through in registPasswordEdit.
    if (text.empty())
        return true;
    if (text.size() != 1)
        return false;
    char c = text.front();
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

ChangeResult changeFields(std::string_view stored, std::string_view current, std::string_view fresh,
    std::string_view repeated)
{
    auto outOfRange = [](std::string_view text) {
        size_t n = characterCount(text);
        return n < 6 || n > 12;
    };
    if (current.empty())
        return { "请输入Murrex旧密码." };
    // The typed old password is compared with the stored one before the new one is looked at, so a
    // wrong old password is reported first.
    if (current != stored)
        return { "您输入的Murrex旧密码不正确." };
    if (fresh.empty())
        return { "请输入您的新密码." };
    if (outOfRange(fresh))
        return { "请输入6～12位的新密码." };
    if (outOfRange(repeated))
        return { "请输入6～12位的确认密码." };
    if (repeated != fresh)
        return { "新密码和确认密码不一致" };
    // Byte by byte: any byte of a multi-byte character fails the test too.
    for (char c : fresh)
        if (!IsNumAndLetter(std::string_view(&c, 1)))
            return { "密码只能使用数字或字母.", false };
    // No message means that the change may be sent; inAlert then has no meaning.
    return {};
}

Message bindCode(std::string_view code)
{
    if (code.empty())
        return "请输入验证码.";
    if (characterCount(code) < 6)
        return "您输入验证码不正确.";
    return std::nullopt;
}

Message registFields(bool agreed, std::string_view number, std::string_view password)
{
    if (!agreed)
        return "必须同意使用条款才能注册.";
    if (!isMobileNumber(number) || !isDigits(number))
        return "请输入正确的手机号码.";
    size_t n = characterCount(password);
    if (n < 6 || n > 12)
        return "请输入6～12位的密码.";
    return std::nullopt;
}

bool registNumberAccepts(size_t location) { return location < 11; }

EditVerdict registPasswordEdit(size_t location, std::string_view replacement)
{
    // Positions count from 0, so an edit at 11 can still add the twelfth character.
    if (location >= 12)
        return { false, std::nullopt };
    if (IsNumAndLetter(replacement))
        return { true, std::nullopt };
    return { false, "密码只能使用数字或字母." };
}

Message nameStep(std::string_view name, std::string_view sex, bool fromBarItem)
{
    // An empty name ends here too. The count is in UTF-16 units, so one emoji outside the basic
    // plane already counts as 2.
    if (characterCount(name) < 2)
        return fromBarItem ? "请输入2个以上的字符." : "请填写昵称.";
    if (sex.empty())
        return "请填写性别.";
    return std::nullopt;
}

std::vector<std::string> registWays(const std::string& authentication)
{
    if (authentication.empty())
        return { "1", "2" };
    std::vector<std::string> ways;
    size_t start = 0;
    // The <= lets a trailing comma yield a last, empty entry. For "1,3" the loop takes "1", goes
    // on at 2, takes "3" and stops at start = 4.
    while (start <= authentication.size()) {
        size_t end = authentication.find(',', start);
        if (end == std::string::npos)
            end = authentication.size();
        ways.push_back(authentication.substr(start, end - start));
        start = end + 1;
    }
    return ways;
}

}
