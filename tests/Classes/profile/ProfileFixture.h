// The local service in-process with the two demo accounts (friends of each
// other), the web-API client pointed at it, one data root for the program
// and the first account signed in; the interface fixture's manual clock.
#pragma once

#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "testing/service/Service.h"
#include "tests/support/TempDir.h"

#include "UiFixture.h"

#include <functional>
#include <string>

namespace murrex::test {

inline constexpr const char* kOwn = "13800000001";
inline constexpr const char* kPeer = "13800000002";

// Removes a folder of the application's from outside, as another program
// would: what the file writer still holds for it lands first, else a copy
// on its way (a thumbnail kept a moment before) would still be read back,
// or written, after the removal.
inline void removeFromOutside(const std::filesystem::path& folder)
{
    platform::flushFileWriter();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

inline const std::filesystem::path& profileDataRoot()
{
    static TempDir dir;
    static bool set = platform::setDataRoot(dir.path());
    (void)set;
    return dir.path();
}

class ProfileServiceTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        profileDataRoot();
        resetServiceConfig();
        murrex::testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        std::string base = "http://127.0.0.1:" + std::to_string(m_service.ports().http);
        for (const char* key : { "host.application", "host.secondApplication", "host.registration" })
            setServiceConfigValue(key, base);
        for (const char* phone : { kOwn, kPeer })
            ASSERT_TRUE(m_service.addAccount(phone, "123456", phone == std::string(kOwn) ? "小明" : "小红"));
        m_service.makeFriends(kOwn, kPeer);
        setHttpReplyPause(std::chrono::milliseconds(0));
        setGlobalSettingsDefaults(g_settings);
        signInAs(kOwn);
        m_nav = platform::ui::make<platform::ui::NavigationController>(platform::ui::make<platform::ui::ViewController>());
        m_window = platform::ui::make<platform::ui::Window>();
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        m_window->close();
        m_window.reset();
        m_nav.reset();
        setCredentialsSource({});
        m_service.stop();
        setHttpReplyPause(std::chrono::milliseconds(1000));
        resetServiceConfig();
        UiTest::TearDown();
    }
    void signInAs(const std::string& account)
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, account);
        setFixedText(g_settings.password, "123456");
    }
    // Spins the main loop (real time: the service answers on its thread).
    static bool waitFor(const std::function<bool()>& done)
    {
        return platform::RunLoop::main().runUntil(done, std::chrono::seconds(10));
    }

    void push(platform::ui::Ref<platform::ui::ViewController> screen)
    {
        m_nav->pushViewController(std::move(screen), false);
        settle();
    }
    void settle()
    {
        platform::RunLoop::main().drain();
        advance(0.5);
        m_window->layoutIfNeeded();
    }

    murrex::testing::Service m_service;
    platform::ui::Ref<platform::ui::Window> m_window;
    platform::ui::Ref<platform::ui::NavigationController> m_nav;
};

}
