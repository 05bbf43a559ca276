// The main screen: five tabs (dial pad, messages, contacts, discover, more)
// above the drawn tab bar. Each tab's root is made on its first show
// through the screen registry ("DialControllerView", "MessageController",
// "ContactsController", "ScenePersonalsController", "MoreController") and
// its InitUI-like refresh runs on every show; a tab whose subsystem has not
// registered yet shows a plain page with the tab's name. The messages tab
// carries the unread count of conversations, SMS, new-friend requests and
// groups; the time spent on each tab is an analytics page.
#pragma once

#include "Classes/root/MyNavController.h"
#include "Classes/root/RootAccess.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/TabPanel.h"

#include "platform/foundation/NotificationCenter.h"

#include <array>
#include <functional>
#include <vector>

namespace murrex {

class ScreenRegistry;

class TabController final : public MyNavController, public MainTabs {
public:
    static constexpr int kTabCount = 5;
    static constexpr const char* kTabNotify = "tabsldjkfew12";

    explicit TabController(ScreenContext context);
    ~TabController() override;

    static TabController* shared();

    void viewDidLoad() override;
    void ShowTabView(int index);
    void showMainView(int index) override;
    void onMessageUpdate();
    void ShowMessageUp(const std::string& text);
    void showMessageUp(const std::string& text) override { ShowMessageUp(text); }
    void setTabFrame();
    // A switch of account: every tab's root goes, with the screens pushed
    // on it, the page it showed and where it was scrolled, and the bar
    // starts again (forgetAccountTabs, before the leaving account's folder
    // closes); the
    // first tab is shown, made again for the next account (showAccountTabs),
    // the others on their first showing, as after a fresh start.
    void forgetAccountTabs();
    void showAccountTabs();

    // conversations + SMS + new-friend requests + groups.
    int32_t messageBadgeCount() const;
    TabPanel* tabPanel() const { return m_tab.get(); }
    ViewController* tabRoot(int index) const { return m_roots[size_t(index)].get(); }
    int shownTab() const { return m_shown; }
    const std::string& pageName() const { return m_className; }

    // The screens the tab bar makes through the registry: each tab's root
    // and the pages its hosts hold (a name nobody registers shows a plain
    // page, so the wiring check asks for every one).
    static std::vector<std::string> rootScreenNames();

    // Whether the signed-in user has just signed up (the root's sign-in
    // answers): a new user's tab showings are counted as analytics events.
    static std::function<bool()>& newUserQuery();

private:
    void PageStayTime(int index);

    ScreenContext m_context;
    std::shared_ptr<TabPanel> m_tab;
    std::array<Ref<ViewController>, kTabCount> m_roots;
    int m_shown { -1 };
    std::string m_className;
    platform::ObserverScope m_observers;
};

// Registers the tab screen and the three tab hosts (messages, contacts,
// more) that wrap their subsystems' pages.
void registerShellScreens(ScreenRegistry& registry);

}
