// The root's narrow services: four pointers and the tab screen's queries, set and read on the main
// thread.
#include "Classes/root/RootAccess.h"

namespace murrex {

namespace {
// None of these pointers owns its object. Each stays null until its install function runs, and the
// getters hand it back unchecked.
ScreenRouter* g_router = nullptr;
AccountSession* g_account = nullptr;
platform::ui::ViewController* g_presenter = nullptr;
MainTabs* g_tabs = nullptr;
}

ScreenRouter* rootRouter() { return g_router; }
AccountSession* currentAccount() { return g_account; }
platform::ui::ViewController* rootPresenter() { return g_presenter; }
MainTabs* rootTabs() { return g_tabs; }

std::function<int32_t()>& TabScreenQueries::groupUnreadTotal()
{
    // Built on the first call and returned by reference, so the subsystem that assigns it and the
    // tab screen share one object. Until it is assigned it is empty, and calling an empty
    // std::function throws.
    static std::function<int32_t()> query;
    return query;
}

std::function<void(int index)>& TabScreenQueries::tabShown()
{
    static std::function<void(int index)> told;
    return told;
}

// Only the address is kept: replacing or clearing a service deletes nothing.
void installRootRouter(ScreenRouter* router) { g_router = router; }
void installAccountSession(AccountSession* session) { g_account = session; }
void installRootPresenter(platform::ui::ViewController* presenter) { g_presenter = presenter; }
void installRootTabs(MainTabs* tabs) { g_tabs = tabs; }

}
