// The stand-in service for the payment tests: started with its demo
// accounts and its own certificate authority, the payment host pointed at
// its TLS port and that authority trusted, the signed-in account given;
// everything set back afterwards.
#pragma once

#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/net/HttpClient.h"
#include "testing/service/Service.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace murrex::test {

class PayServiceTest : public ::testing::Test {
protected:
    static constexpr const char* kPayAccount = "13800000001";

    void SetUp() override
    {
        using namespace std::chrono_literals;
        platform::setLogThreshold(platform::LogLevel::Warning);
        platform::setDataRoot(m_dir.path());
        setCredentialsSource([] { return AccountCredentials { kPayAccount, "123456" }; });
        setHttpReplyPause(0ms);
        resetServiceConfig();
        murrex::testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        options.caFile = m_dir / "service-ca.pem";
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        m_secure = "https://127.0.0.1:" + std::to_string(m_service.ports().https);
        setServiceConfigValue("host.pay", m_secure);
        platform::HttpClient::setExtraCaFile(m_service.caFile());
    }
    void TearDown() override
    {
        using namespace std::chrono_literals;
        m_service.stop();
        platform::HttpClient::setExtraCaFile({});
        setCredentialsSource({});
        setHttpReplyPause(1000ms);
        resetServiceConfig();
    }

    TempDir m_dir;
    murrex::testing::Service m_service;
    std::string m_secure; // the payment host's address
};

}
