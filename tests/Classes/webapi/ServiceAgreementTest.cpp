// The web-API client against the local stand-in service: both ends read
// the same signing configuration, so every signature must be accepted.
#include "Classes/webapi/HttpInterface.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/DeviceFacts.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/WebApiCommerce.h"

#include "testing/service/Service.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

class ServiceAgreementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetServiceConfig();
        testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        setServiceConfigValue("host.application", "http://127.0.0.1:" + std::to_string(m_service.ports().http));
        ASSERT_TRUE(m_service.addAccount("13800000009", "secret", "测试"));
        setCredentialsSource([] { return AccountCredentials { "13800000009", "secret" }; });
        setDeviceFactsSource([] {
            DeviceFacts facts;
            facts.deviceIdentifier = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
            return facts;
        });
        setHttpReplyPause(std::chrono::milliseconds(0));
    }
    void TearDown() override
    {
        m_service.stop();
        setHttpReplyPause(std::chrono::milliseconds(1000));
        setCredentialsSource({});
        setDeviceFactsSource({});
        resetServiceConfig();
    }

    testing::Service m_service;
};

TEST_F(ServiceAgreementTest, HttpLoginDigestIsAccepted)
{
    RequestUrl url(HostKind::Application, "user/login.php");
    url.param("username", "13800000009").param("pwd", loginPasswordDigest());
    return_val record;
    HttpInterface::getMethodOfASI(url, record);
    EXPECT_EQ(record.ret, 0) << record.msg;

    RequestUrl wrong(HostKind::Application, "user/login.php");
    wrong.param("username", "13800000009").param("pwd", loginPasswordDigest({ "13800000009", "other" }));
    HttpInterface::getMethodOfASI(wrong, record);
    EXPECT_EQ(record.ret, 1);
}

TEST_F(ServiceAgreementTest, RegistrationCodeAndVerificationAreAccepted)
{
    std::string message;
    ASSERT_EQ(requestRegisterCode("13900000077", message, "sms"), 0) << message;
    auto code = m_service.lastVerificationCode("13900000077");
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(verifyRegisterCode("13900000077", message, "000000"), 1);
    EXPECT_EQ(verifyRegisterCode("13900000077", message, *code), 0) << message;
}

TEST_F(ServiceAgreementTest, VoiceCodeStampSignatureIsAccepted)
{
    return_val record;
    requestVoiceVerifyCode(record);
    EXPECT_EQ(record.ret, 0) << record.msg;
}

}
}
