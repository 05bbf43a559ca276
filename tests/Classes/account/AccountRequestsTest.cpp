// The sign-in requests against the local service: each road's success and
// its refusals, with the codes read from what the service "texted".
#include "Classes/account/AccountRequests.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/HttpInterface.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TeaCipher.h"

#include "AccountFixture.h"

using namespace murrex;
namespace requests = murrex::AccountRequests;

namespace {

// gtest builds a new fixture for each test, so a password changed or a number registered in one
// test is not there in the next.
class AccountRequestsTest : public ::testing::Test {
protected:
    // start() uses ASSERT, which returns from start() alone. gtest then sees the fatal failure
    // after SetUp and skips the test body, so no request runs against a service that did not come
    // up.
    void SetUp() override { m_env.start(); }
    // stop() also puts back settings shared by the whole process, such as the reply pause, the
    // device facts and the host configuration, which the next test would otherwise inherit.
    void TearDown() override { m_env.stop(); }

    // The HTTP login: true when the service takes this password.
    static bool passwordWorks(const std::string& account, const std::string& password)
    {
        // This asks the login page directly instead of trusting the reply of the request under
        // test, so a reset that merely claims success is noticed. The host comes from the
        // configuration that start() has set, which is why the function can be static.
        RequestUrl url(HostKind::Application, "user/login.php");
        url.param("username", account).param("pwd", loginPasswordDigest({ account, password }));
        return_val record;
        HttpInterface::getMethodOfASI(url, record);
        return record.ret == 0;
    }

    test::AccountService m_env;
};

// Code and text fall back separately: a reply without a code still shows its own text, but counts
// as 500. No service is needed, so this is a plain TEST.
TEST(AccountReplies, MissingValuesReadAsFailure)
{
    auto none = requests::readReply(std::nullopt, "fallback");
    EXPECT_EQ(none.code, 500);
    EXPECT_EQ(none.text, "fallback");
    auto noCode = requests::readReply(std::string("<root><msg>已发送</msg></root>"), "fallback");
    EXPECT_EQ(noCode.code, 500);
    EXPECT_EQ(noCode.text, "已发送");
    // Empty tags count as missing. Read as a number, an empty retVal could pass for 0, which means
    // success.
    auto empty = requests::readReply(std::string("<root><retVal></retVal><msg></msg></root>"), "fallback");
    EXPECT_EQ(empty.code, 500);
    EXPECT_EQ(empty.text, "fallback");
    // A code that is not a number must become 500 as well, and not the 0 that a lenient conversion
    // would give. The next reply has no root element and is read all the same.
    auto junk = requests::readReply(std::string("<retVal>abc</retVal>"), "x");
    EXPECT_EQ(junk.code, 500);
    auto ok = requests::readReply(std::string("<retVal>0</retVal><msg>ok</msg>"), "x");
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.text, "ok");
}

TEST_F(AccountRequestsTest, CodeRequestTextsACodeToARegisteredNumber)
{
    auto sent = requests::sendVerificationCode("13800000001", "sms");
    EXPECT_EQ(sent.code, 0) << sent.text;
    // The record keeps the latest code per number, so this one is read before the voice request
    // replaces it. The count of 2 further down shows that the voice code was a second sending.
    std::string code = m_env.codeSentTo("13800000001");
    EXPECT_EQ(code.size(), 6u);
    auto audio = requests::sendVerificationCode("13800000001", "audio");
    EXPECT_EQ(audio.code, 0);
    EXPECT_EQ(audio.text, "请注意接听语音电话");
    EXPECT_EQ(m_env.codesSent(), 2);

    auto unknown = requests::sendVerificationCode("13900000009", "sms");
    EXPECT_NE(unknown.code, 0);
    EXPECT_EQ(unknown.text, "该号码未注册");
}

TEST_F(AccountRequestsTest, UnreachableServiceCountsAs500WithTheDefaultText)
{
    // The service keeps running; just the host setting is turned to a port where no answer is
    // expected. stop() resets the configuration, so the change ends with this test. Each request
    // falls back to its own text.
    setServiceConfigValue("host.application", "http://127.0.0.1:9");
    auto sent = requests::sendVerificationCode("13800000001", "sms");
    EXPECT_EQ(sent.code, 500);
    EXPECT_EQ(sent.text, "发送验证码失败，请稍候再试");
    auto reset = requests::setNewPassword("13800000001", "abc_123", "123456");
    EXPECT_EQ(reset.code, 500);
    EXPECT_EQ(reset.text, "设置密码失败，请稍后再试");
}

TEST_F(AccountRequestsTest, ResetWithTheTextedCodeChangesThePassword)
{
    ASSERT_EQ(requests::sendVerificationCode("13800000001", "sms").code, 0);
    std::string code = m_env.codeSentTo("13800000001");

    // The guess switches to "111111" should the real code happen to be "000000", so it is wrong in
    // every run. The same code is accepted afterwards, so one wrong try does not use it up.
    auto wrong = requests::setNewPassword("13800000001", "new_pass1", code == "000000" ? "111111" : "000000");
    EXPECT_EQ(wrong.code, 1);
    EXPECT_EQ(wrong.text, "验证码错误");
    EXPECT_TRUE(passwordWorks("13800000001", "123456"));

    auto done = requests::setNewPassword("13800000001", "new_pass1", code);
    EXPECT_EQ(done.code, 0) << done.text;
    EXPECT_TRUE(passwordWorks("13800000001", "new_pass1"));
    EXPECT_FALSE(passwordWorks("13800000001", "123456"));

    // A code works once.
    auto again = requests::setNewPassword("13800000001", "other_pass", code);
    EXPECT_EQ(again.code, 1);
}

TEST_F(AccountRequestsTest, ResetRefusesAForgedSignatureAndAnUnreadablePassword)
{
    ASSERT_EQ(requests::sendVerificationCode("13800000001", "sms").code, 0);
    std::string code = m_env.codeSentTo("13800000001");
    // Building the request by hand lets the enciphered password and the signature be spoiled
    // independently, which setNewPassword offers no way to do. passwd carries the password and pwd
    // the signature.
    auto send = [&](const std::string& sealed, const std::string& pwd) {
        RequestUrl url(HostKind::Application, "user/set_password.php");
        url.param("username", "13800000001").param("passwd", sealed).param("code", code).param("stamp", "1400000000")
            .param("pwd", pwd);
        return requests::readReply(httpGetSync(url), "");
    };
    std::string sealed = teaEncryptHexString("new_pass1", signingSecret(SigningSecret::SetPasswordKey));
    // The password and the code are good here, so 100 is the answer to the signature alone.
    EXPECT_EQ(send(sealed, std::string(32, '0')).code, 100);
    // Enciphered under another key the password cannot be read.
    std::string foreign = teaEncryptHexString("new_pass1", "0000000000000000");
    // The signature is made over the same foreign text, code and stamp that the request carries,
    // so it matches. The refusal is therefore 1, about the password, and not 100.
    EXPECT_EQ(send(foreign, signStampFields(SignFamily::CodeCheck, "13800000001", { foreign, code }, "1400000000")).code, 1);
    EXPECT_TRUE(passwordWorks("13800000001", "123456"));
    // The code was not spent by the refusals.
    EXPECT_EQ(send(sealed, signStampFields(SignFamily::CodeCheck, "13800000001", { sealed, code }, "1400000000")).code, 0);
    EXPECT_TRUE(passwordWorks("13800000001", "new_pass1"));
}

// The second argument goes into the signature and the third is the old password as typed. A wrong
// third gives 1 with a text about the old password; a wrong second gives 100, the code that a
// forged signature gets in the reset.
TEST_F(AccountRequestsTest, PasswordChangeIsCheckedByTheService)
{
    auto wrongOld = requests::modifyPassword("13800000001", "123456", "654321", "abc123");
    EXPECT_EQ(wrongOld.ret, 1);
    EXPECT_EQ(wrongOld.msg, "旧密码错误");
    auto badSignature = requests::modifyPassword("13800000001", "stale1", "123456", "abc123");
    EXPECT_EQ(badSignature.ret, 100);
    auto done = requests::modifyPassword("13800000001", "123456", "123456", "abc123");
    EXPECT_EQ(done.ret, 0) << done.msg;
    EXPECT_TRUE(passwordWorks("13800000001", "abc123"));
}

// A wrong code leaves the texted one valid, so the second attempt succeeds without a new request.
TEST_F(AccountRequestsTest, BindingChecksTheTextedCode)
{
    auto sent = requests::requestBindCode("13800000002");
    EXPECT_EQ(sent.ret, 0) << sent.msg;
    std::string code = m_env.codeSentTo("13800000002");
    auto wrong = requests::authenMobile("13800000002", code == "000000" ? "111111" : "000000");
    EXPECT_EQ(wrong.ret, 1);
    auto done = requests::authenMobile("13800000002", code);
    EXPECT_EQ(done.ret, 0) << done.msg;
}

// The spaces in the name must survive the trip through the URL, and the sex goes out as the string
// "0" and is stored as the number 0. A wrong password gives 100, as a bad signature does.
TEST_F(AccountRequestsTest, NameAndSexUpdate)
{
    auto done = requests::updateNameAndSex("13800000002", "123456", "0", "小 红 花");
    EXPECT_EQ(done.ret, 0) << done.msg;
    auto account = m_env.service().account("13800000002");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->nickname, "小 红 花");
    EXPECT_EQ(account->sex, 0);
    EXPECT_EQ(requests::updateNameAndSex("13800000002", "wrong1", "1", "x").ret, 100);
}

// For a free number checkUser gives ret 0 with "200" as its text; a taken one gives 1. The service
// itself refuses the five-character password, and that refusal does not claim the number, since
// the next call registers it.
TEST_F(AccountRequestsTest, OlderRegistrationChecksAndRegisters)
{
    auto free = requests::checkUser("13900000005");
    EXPECT_EQ(free.ret, 0);
    EXPECT_EQ(free.msg, "200");
    auto taken = requests::checkUser("13800000001");
    EXPECT_EQ(taken.ret, 1);

    auto refused = requests::registerOlder("13900000005", "abc12", true);
    EXPECT_EQ(refused.ret, 1);
    auto registered = requests::registerOlder("13900000005", "abc123", false);
    EXPECT_EQ(registered.ret, 0) << registered.msg;
    EXPECT_TRUE(passwordWorks("13900000005", "abc123"));
    EXPECT_EQ(requests::checkUser("13900000005").ret, 1);
}

TEST_F(AccountRequestsTest, AFixedCodeIsSentEveryTime)
{
    // SetUp has already started the service without a fixed code, so it is stopped and started
    // again. TearDown then stops the second run.
    m_env.stop();
    m_env.start("246810");
    ASSERT_EQ(requests::sendVerificationCode("13800000001", "sms").code, 0);
    EXPECT_EQ(m_env.codeSentTo("13800000001"), "246810");
    EXPECT_EQ(requests::setNewPassword("13800000001", "abc_123", "246810").code, 0);
}

}
