// What the subsystems use of the root controller: the few narrow services
// they need, so that none reaches for the whole controller.
//   - `rootRouter()`: show and hide screens, the message and waiting alerts,
//     the next message id, the network state, the main tabs ("PopAllViews"
//     is `showMainTab(-1)`);
//   - `currentAccount()`: the signed-in account's session (new user, sign
//     in, sign out);
//   - `rootPresenter()`: the controller that presents alert controllers and
//     sheets (the root itself);
//   - `rootTabs()`: the tab screen (show a tab, the update alert over it),
//     and `TabScreenQueries`, what the tab screen asks of later subsystems.
// The root installs them when it is made and takes them back when it goes;
// before that, and in tests that make a screen alone, each is null.
#pragma once

#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "platform/ui/Forward.h"

#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

class AccountSession {
public:
    virtual ~AccountSession() = default;
    // The account was made in this run and has not finished its profile.
    virtual bool isNewUser() const = 0;
    // The login button of the login screen ("loginClick").
    virtual void loginClick() = 0;
    // The login screen, with a way back or as the only screen.
    virtual void showLoginView(bool goBack) = 0;
    // Signs the account out and shows the login screen ("SignOut").
    virtual void signOut() = 0;
    // The sign-in that follows comes from the sign-up screens.
    virtual void setFromRegisterView() = 0;
    // Takes the entry screen away once signed in.
    virtual void hideEntryView() = 0;
};

class MainTabs {
public:
    static constexpr int kDiscoverTab = 3;

    virtual ~MainTabs() = default;
    // Shows tab `index` of the tab screen (0 dial ... 4 more).
    virtual void showMainView(int index) = 0;
    // An alert over the tab screen ("ShowMessageUp").
    virtual void showMessageUp(const std::string& text) = 0;
};

// What the tab screen asks of later subsystems; the subsystem that knows
// fills its own when it registers its screens.
class TabScreenQueries {
public:
    // The groups' unread total, part of the messages tab's badge.
    static std::function<int32_t()>& groupUnreadTotal();
    // Told of every showing of a tab, the tab on display included (the
    // chat's scene context follows the discover tab).
    static std::function<void(int index)>& tabShown();
};

ScreenRouter* rootRouter();
AccountSession* currentAccount();
platform::ui::ViewController* rootPresenter();
MainTabs* rootTabs();

// The root's own calls: each sets one service, or clears it with null.
void installRootRouter(ScreenRouter* router);
void installAccountSession(AccountSession* session);
void installRootPresenter(platform::ui::ViewController* presenter);
void installRootTabs(MainTabs* tabs);

}
