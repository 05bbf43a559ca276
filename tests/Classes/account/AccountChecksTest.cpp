// The sign-in screens' field checks, as tables of what the user typed and
// the exact text shown.
#include "Classes/account/AccountChecks.h"
#include "Classes/account/EntryView.h"

#include <gtest/gtest.h>

using namespace murrex;
namespace checks = murrex::AccountChecks;

namespace {

// A null message makes the loop expect an empty optional, which is how loginFields says that the
// fields may go on to the login itself.
struct LoginCase {
    bool network;
    const char* account;
    const char* password;
    const char* message; // nullptr: handed over
};

// Where a row breaks two rules, the text shows which check runs first. A 26-digit account is no
// mobile number either, yet it gets the length text, so length is examined before form. At 25
// digits the length passes and the form check answers.
TEST(AccountChecks, LoginFieldsInOrder)
{
    // The password rows keep two limits apart. Twenty-five characters pass and 26 are refused,
    // while twelve Chinese characters are well under 25 but take 36 bytes and get the other text.
    // A mixed password of 10 bytes passes, so Chinese characters alone are no reason to refuse.
    const LoginCase cases[] = {
        { false, "", "", "网络暂时不可用，请检查网络." }, // no field is examined without network
        { true, "", "123456", "请输入您的手机号码." },
        { true, "1380000000112345678901234", "x", "请输入正确的手机号码." }, // 25 characters pass the length check
        { true, "13800000001123456789012345", "x", "帐号长度不能超过25个数字." },
        { true, "1380000", "123456", "请输入正确的手机号码." },          // short
        { true, "12800000001", "123456", "请输入正确的手机号码." },      // not a mobile prefix
        { true, "013800000001", "123456", "请输入正确的手机号码." },     // leading 0, last 11 digits fine
        { true, "+13800000001", "123456", "请输入正确的手机号码." },     // any first character is not enough
        { true, "1380000000１", "123456", "请输入正确的手机号码." },     // full-width digit
        { true, "一三八００００００００１", "123456", "请输入正确的手机号码." }, // Chinese input
        { true, "13800000001\n", "123456", "请输入正确的手机号码." },    // a line break cannot reach a header line
        { true, "13800000001", "", "请输入您的密码！" },
        { true, "13800000001", "1234567890123456789012345", nullptr },
        { true, "13800000001", "12345678901234567890123456", "密码长度不能超过25个数字." },
        { true, "13800000001", "密码密码密码密码密码密码", "密码过长，请使用字母或数字." }, // 12 characters, 36 bytes
        { true, "13800000001", "密码ab12", nullptr },
        { true, "13800000001", "123456", nullptr },
    };
    for (const auto& c : cases) {
        auto message = checks::loginFields(c.network, c.account, c.password);
        // value_or turns an unexpected pass into "(handed over)", so the failure prints as a plain
        // mismatch and an empty optional is not dereferenced. In the other branch *message is
        // evaluated just when the expectation has failed, that is, when there is a text to print.
        if (c.message)
            EXPECT_EQ(message.value_or("(handed over)"), c.message) << c.account << " / " << c.password;
        else
            EXPECT_FALSE(message) << c.account << " / " << c.password << ": " << *message;
    }
}

// An empty field gets the same text as a malformed number here, whereas the login has a text of
// its own for it. "1380000000a" has the right length of 11, so its refusal comes from the letter.
// These texts end without the full stop that the login texts carry.
TEST(AccountChecks, RecoveryLinkNeedsAMobileNumber)
{
    EXPECT_EQ(checks::recoveryAccount("").value_or(""), "请输入正确的手机号码");
    EXPECT_EQ(checks::recoveryAccount("1380000").value_or(""), "请输入正确的手机号码");
    EXPECT_EQ(checks::recoveryAccount("1380000000a").value_or(""), "请输入正确的手机号码");
    EXPECT_FALSE(checks::recoveryAccount("13800000001"));
}

// Each refused row spoils one field and leaves the other valid, so the text names the field at
// fault. The underscore is allowed here, unlike in changeFields. Passwords of 6 and 12 characters
// pass, 3 and 13 do not; six Chinese characters have the right count but the wrong alphabet.
TEST(AccountChecks, ResetCodeAndPassword)
{
    struct Case {
        const char* code;
        const char* password;
        const char* message;
    } cases[] = {
        { "12345", "abc_123", "请输入正确的验证码" },
        { "12345a", "abc_123", "请输入正确的验证码" },
        { "1234567", "abc_123", "请输入正确的验证码" },
        { "", "abc_123", "请输入正确的验证码" },
        { "１２３４５６", "abc_123", "请输入正确的验证码" },
        { "123456", "abc", "请输入新密码\n(6-12位数字字母下划线)" },
        { "123456", "abc 123", "请输入新密码\n(6-12位数字字母下划线)" },
        { "123456", "abcdef1234567", "请输入新密码\n(6-12位数字字母下划线)" },
        { "123456", "密码密码密码", "请输入新密码\n(6-12位数字字母下划线)" },
        { "123456", "abc_12", nullptr },
        { "123456", "ABCdef123456", nullptr },
    };
    for (const auto& c : cases) {
        auto message = checks::resetFields(c.code, c.password);
        if (c.message)
            EXPECT_EQ(message.value_or("(sent)"), c.message) << c.code << " / " << c.password;
        else
            EXPECT_FALSE(message) << c.code << " / " << c.password;
    }
}

// The decision looks at the length before the edit, not after it. "12" plus a paste of "345678"
// gives 8 characters and is still accepted, so a field can end up over its limit. The refusal of a
// seven-digit code in resetFields is what catches that later.
TEST(AccountChecks, ResetFieldLimits)
{
    EXPECT_TRUE(checks::resetFieldAccepts("12345", "6", checks::kResetCodeLimit));
    EXPECT_FALSE(checks::resetFieldAccepts("123456", "7", checks::kResetCodeLimit));
    EXPECT_TRUE(checks::resetFieldAccepts("123456", "", checks::kResetCodeLimit)); // deleting
    EXPECT_TRUE(checks::resetFieldAccepts("12", "345678", checks::kResetCodeLimit)); // a paste below the limit is whole
    EXPECT_FALSE(checks::resetFieldAccepts("abcdefghijkl", "m", checks::kResetPasswordLimit));
    EXPECT_TRUE(checks::resetFieldAccepts("abcdefghijk", "l", checks::kResetPasswordLimit));
}

// The first argument is the password stored on the device, against which the typed old one is
// compared. The row with "abc123" and "abc12" gets the length text for the confirmation rather
// than the mismatch text, so both lengths are checked before the two are compared.
TEST(AccountChecks, PasswordChangeInOrder)
{
    // inAlert tells the screen how to show the text. The character rule is the one refusal here
    // with false. Its rows repeat the same password of valid length twice, so that they get past
    // the length and equality checks and reach it.
    struct Case {
        const char* current;
        const char* fresh;
        const char* repeated;
        const char* message;
        bool inAlert;
    } cases[] = {
        { "", "abc123", "abc123", "请输入Murrex旧密码.", true },
        { "Secret1", "abc123", "abc123", "您输入的Murrex旧密码不正确.", true }, // case differs
        { "secret1", "", "abc123", "请输入您的新密码.", true },
        { "secret1", "abc12", "abc12", "请输入6～12位的新密码.", true },
        { "secret1", "abcdefghi1234", "abcdefghi1234", "请输入6～12位的新密码.", true },
        { "secret1", "abc123", "abc12", "请输入6～12位的确认密码.", true },
        { "secret1", "abc123", "abc124", "新密码和确认密码不一致", true },
        { "secret1", "abc_123", "abc_123", "密码只能使用数字或字母.", false },
        { "secret1", "abc 123", "abc 123", "密码只能使用数字或字母.", false },
        { "secret1", "abc密码1", "abc密码1", "密码只能使用数字或字母.", false },
        { "secret1", "abc123", "abc123", nullptr, true },
    };
    for (const auto& c : cases) {
        auto result = checks::changeFields("secret1", c.current, c.fresh, c.repeated);
        // inAlert is compared just for refusals; the true in the accepted row has no meaning.
        if (c.message) {
            EXPECT_EQ(result.message.value_or("(sent)"), c.message) << c.current << " / " << c.fresh;
            EXPECT_EQ(result.inAlert, c.inAlert) << c.fresh;
        } else {
            EXPECT_FALSE(result.message) << c.fresh;
        }
    }
}

// An empty code and a short one have separate texts. Five digits are refused and six pass, but
// seven pass as well, so a wrong longer code is left for the service to refuse.
TEST(AccountChecks, BindCode)
{
    EXPECT_EQ(checks::bindCode("").value_or(""), "请输入验证码.");
    EXPECT_EQ(checks::bindCode("12345").value_or(""), "您输入验证码不正确.");
    EXPECT_FALSE(checks::bindCode("123456"));
    EXPECT_FALSE(checks::bindCode("1234567")); // no upper limit
}

// Each refused call breaks one rule, so these lines fix the texts but not the order of the checks.
// Passwords of 5 and 13 characters fall outside the range of 6 to 12.
TEST(AccountChecks, OlderRegistration)
{
    EXPECT_EQ(checks::registFields(false, "13800000001", "abc123").value_or(""), "必须同意使用条款才能注册.");
    EXPECT_EQ(checks::registFields(true, "1380000", "abc123").value_or(""), "请输入正确的手机号码.");
    EXPECT_EQ(checks::registFields(true, "13800000001", "abc12").value_or(""), "请输入6～12位的密码.");
    EXPECT_EQ(checks::registFields(true, "13800000001", "abcdefghi1234").value_or(""), "请输入6～12位的密码.");
    EXPECT_FALSE(checks::registFields(true, "13800000001", "abc123"));

    // The argument is the length before the edit: at 10 an eleventh digit may still come, at 11
    // nothing more.
    EXPECT_TRUE(checks::registNumberAccepts(10));
    EXPECT_FALSE(checks::registNumberAccepts(11));

    // location is where the edit starts. At 11 a twelfth character is accepted; at 12 the field is
    // full and refuses without a text. "ab" is refused although both are letters, because the edit
    // brings more than one character.
    struct Edit {
        size_t location;
        const char* replacement;
        bool accept;
        bool message;
    } edits[] = {
        { 0, "a", true, false }, { 11, "9", true, false }, { 5, "", true, false }, // a deletion
        { 12, "a", false, false },                                             // at the end of 12: no message
        { 3, "ab", false, true },                                               // two at once
        { 3, "_", false, true }, { 3, "密", false, true },
    };
    for (const auto& e : edits) {
        auto verdict = checks::registPasswordEdit(e.location, e.replacement);
        EXPECT_EQ(verdict.accept, e.accept) << e.location << " " << e.replacement;
        EXPECT_EQ(verdict.message.has_value(), e.message) << e.location << " " << e.replacement;
        // The guard is needed because a failed EXPECT does not end the test, and dereferencing an
        // empty optional would.
        if (verdict.message) {
            EXPECT_EQ(*verdict.message, "密码只能使用数字或字母.");
        }
    }
}

// The last argument picks the text for a name that is too short; the sex is checked after the
// name. "小" is three bytes but one character, so characters are counted. "0" is a real choice of
// sex, and the empty string means none was made.
TEST(AccountChecks, NameStep)
{
    EXPECT_EQ(checks::nameStep("小", "1", true).value_or(""), "请输入2个以上的字符.");
    EXPECT_EQ(checks::nameStep("小", "1", false).value_or(""), "请填写昵称.");
    EXPECT_EQ(checks::nameStep("小明", "", true).value_or(""), "请填写性别.");
    EXPECT_EQ(checks::nameStep("小明", "", false).value_or(""), "请填写性别.");
    EXPECT_FALSE(checks::nameStep("小明", "0", false));
}

// An empty setting gives the ways "1" and "2". Anything else is split at the commas with its order
// kept and its entries unchecked, so "3,1" stays in that order and "x" comes through as it is.
TEST(AccountChecks, RegistrationWaysFromTheServiceConfiguration)
{
    using Ways = std::vector<std::string>;
    EXPECT_EQ(EntryView::registWaysFrom(""), (Ways { "1", "2" }));
    EXPECT_EQ(EntryView::registWaysFrom("3,1"), (Ways { "3", "1" }));
    EXPECT_EQ(EntryView::registWaysFrom("2"), (Ways { "2" }));
    EXPECT_EQ(EntryView::registWaysFrom("x"), (Ways { "x" }));
}

}
