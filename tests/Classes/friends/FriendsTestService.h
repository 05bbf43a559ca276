// The stand-in service for the friends tests: started in-process with the
// demo accounts (friends of each other) and one new account, the web-API
// hosts pointed at it, signed in as the first demo account.
#pragma once

#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "testing/service/Service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace murrex::test {

inline constexpr const char* kMing = "13800000001";
inline constexpr const char* kHong = "13800000002";
inline constexpr const char* kGang = "13800000003";
inline constexpr const char* kNew = "13900000077";

inline void signInAs(std::string account, std::string password)
{
    setFixedText(g_settings.account, account);
    setCredentialsSource([=] { return AccountCredentials { account, password }; });
}

class FriendsTestService {
public:
    // Call from SetUp (it asserts).
    void start(const std::filesystem::path& dataRoot)
    {
        platform::setLogThreshold(platform::LogLevel::Warning);
        platform::setDataRoot(dataRoot);
        resetServiceConfig();
        testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        std::string error;
        ASSERT_TRUE(service.start(options, &error)) << error;
        std::string base = "http://127.0.0.1:" + std::to_string(service.ports().http);
        setServiceConfigValue("host.application", base);
        setServiceConfigValue("host.secondApplication", base);
        ASSERT_TRUE(service.addAccount(kNew, "654321", "新来的"));
        setHttpReplyPause(std::chrono::milliseconds(0));
        setGlobalSettingsDefaults(g_settings);
        signInAs(kMing, "123456");
    }
    void stop()
    {
        service.stop();
        setHttpReplyPause(std::chrono::milliseconds(1000));
        setCredentialsSource({});
        resetServiceConfig();
    }

    testing::Service service;
};

}
