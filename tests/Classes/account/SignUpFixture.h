// The sign-up screens' fixture: the local service in-process, the root's
// operations recorded, a window with a navigation controller to push on.
#pragma once

#include "Classes/account/AccountHooks.h"
#include "Classes/account/RegisterSecondStepController.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include "AccountFixture.h"
#include "UiFixture.h"

#include <string>
#include <vector>

namespace murrex::test {

// Runs the local account service and a key window whose navigation stack starts with one plain
// root screen, so a stack of size one means the pushed screens are gone. The account hooks become
// lambdas that record into members. Tests push a screen, act on it, wait for the requests it
// started, then settle before they read the top screen or the records.
class SignUpTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        test::accountDataRoot();
        platform::UserDefaults::standard().remove(kRegisterSuccessToLogin);
        setGlobalSettingsDefaults(g_settings);
        m_env.start();
        auto& hooks = accountHooks();
        hooks = {};
        hooks.ShowMessage = [this](const std::string& text) { m_messages.push_back(text); };
        hooks.ShowWaitting = [this](const std::string& title) { m_waiting = title; };
        hooks.HideWaitting = [this] { m_waiting.clear(); };
        hooks.loginClick = [this] { ++m_loginClicks; };
        hooks.uploadABMain = [this](const std::string&, bool) { ++m_uploads; };
        // The counter belongs to the class, not to a screen, so turns left from an earlier test
        // would bring the tenth one too soon.
        RegisterSecondStepController::tipCounter() = 0;
        m_nav = platform::ui::make<platform::ui::NavigationController>(platform::ui::make<platform::ui::ViewController>());
        m_window = platform::ui::make<platform::ui::Window>();
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The lambdas capture this fixture, so they go first: nothing that runs while the window
        // closes can reach them.
        accountHooks() = {};
        m_window->close();
        m_window.reset();
        m_nav.reset();
        m_env.stop();
        UiTest::TearDown();
    }
    void push(platform::ui::Ref<platform::ui::ViewController> screen)
    {
        m_nav->pushViewController(std::move(screen), false);
        settle();
    }
    // Queued work runs before the clock moves. The half second counts for running countdowns too,
    // so tests that check exact seconds must allow for it.
    void settle()
    {
        platform::RunLoop::main().drain();
        advance(0.5);
        m_window->layoutIfNeeded();
    }
    template<typename T>
    T* top() { return dynamic_cast<T*>(m_nav->topViewController()); }
    std::string lastMessage() const { return m_messages.empty() ? std::string() : m_messages.back(); }

    AccountService m_env;
    platform::ui::Ref<platform::ui::Window> m_window;
    platform::ui::Ref<platform::ui::NavigationController> m_nav;
    std::vector<std::string> m_messages;
    std::string m_waiting;
    int m_loginClicks { 0 };
    int m_uploads { 0 };
};

}
