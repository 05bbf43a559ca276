// The local service in-process with two accounts, the web-API client
// pointed at it, a temporary data root and a record of every code sent.
#pragma once

#include "Classes/account/AccountTask.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/DeviceFacts.h"
#include "Classes/webapi/HttpSync.h"
#include "platform/device/SmsComposer.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "testing/service/Service.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

namespace murrex::test {

class AccountService {
public:
    void start(const std::string& fixedCode = {})
    {
        resetServiceConfig();
        murrex::testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.fixedCode = fixedCode;
        // Texts the phone sends reach the service through this folder.
        options.smsInbox = m_inbox.path();
        platform::SmsComposer::shared().setCarrier(m_inbox.path());
        options.onCodeSent = [this](const std::string& number, const std::string& code) {
            std::lock_guard lock(m_mutex);
            m_sent[number] = code;
            ++m_count;
        };
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        std::string base = "http://127.0.0.1:" + std::to_string(m_service.ports().http);
        for (const char* key : { "host.application", "host.secondApplication", "host.registration" })
            setServiceConfigValue(key, base);
        for (const char* phone : { "13800000001", "13800000002" }) {
            if (!m_service.account(phone)) {
                ASSERT_TRUE(m_service.addAccount(phone, "123456", phone));
            }
        }
        setDeviceFactsSource([] {
            DeviceFacts facts;
            facts.deviceIdentifier = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
            return facts;
        });
        setHttpReplyPause(std::chrono::milliseconds(0));
    }
    void stop()
    {
        m_service.stop();
        auto& composer = platform::SmsComposer::shared();
        composer.setCarrier({});
        composer.setOwnNumber({});
        composer.setAutomaticResult(std::nullopt);
        composer.setCanSendText(true);
        composer.finish(platform::SmsResult::Cancelled);
        setHttpReplyPause(std::chrono::milliseconds(1000));
        setDeviceFactsSource({});
        resetServiceConfig();
    }
    std::string codeSentTo(const std::string& number)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sent.find(number);
        return it == m_sent.end() ? std::string() : it->second;
    }
    int codesSent()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    murrex::testing::Service& service() { return m_service; }

private:
    TempDir m_inbox;
    murrex::testing::Service m_service;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_sent;
    int m_count { 0 };
};

// One data root for the whole test program: the standard user defaults
// bind to the first one set.
inline const std::filesystem::path& accountDataRoot()
{
    static TempDir dir;
    static bool set = platform::setDataRoot(dir.path());
    (void)set;
    return dir.path();
}

// Spins the main loop until every account request has been answered and
// handed back (real time: the service answers on its own thread).
inline bool waitForRequests()
{
    return platform::RunLoop::main().runUntil([] { return AccountTask::pending() == 0; }, std::chrono::seconds(10));
}

}
