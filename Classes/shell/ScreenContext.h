// What every screen maker is handed: the long-lived services of the run and
// the root, through which a screen opens and closes other screens.
//
// The pointers stay valid for the whole run (tests may leave the ones their
// screen does not use null). Everything here is main-thread only, except
// `web`, the queue on which blocking web-API calls run (their results come
// back with platform::runOnMain).
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Forward.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace murrex {

class DB;
class IMProtocol;
class ScreenArgs;
struct GlobalSettingsRecord;

// The root's operations that screens call. MurrexViewController implements
// it; tests may hand a fake.
class ScreenRouter {
public:
    virtual ~ScreenRouter() = default;

    // Runs a Show operation of the catalogue by name: precondition, event,
    // creation, set-up, push. False when nothing is registered under the
    // name or the precondition stopped it.
    virtual bool show(std::string_view showName, const ScreenArgs& args) = 0;
    // Runs a Hide operation: pops its screen when that screen is on top.
    virtual void hide(std::string_view hideName) = 0;
    // Builds a registered screen without showing it (tab roots, the login
    // screen, pages a screen embeds). Null when nothing is registered.
    virtual platform::ui::Ref<platform::ui::ViewController> make(std::string_view name, const ScreenArgs& args) = 0;
    // Pushes a screen that no Show lists onto the root's view stack (slide
    // kind and flag as in ScreenRules) and pops the top screen; the root
    // lets go of such a screen when it has been popped.
    virtual void push(platform::ui::Ref<platform::ui::ViewController> screen, int kind, bool flag) = 0;
    virtual void pop(bool animated) = 0;
    // The screen on top of the root's view stack (null before start-up).
    virtual platform::ui::ViewController* topScreen() const = 0;

    // A short message in an alert with one button ("ShowMessage:").
    virtual void showMessage(const std::string& text) = 0;
    // The buttonless waiting alert with a spinner, one at a time
    // ("ShowWaitting:" / "HideWaitting").
    virtual void showWaiting(const std::string& text) = 0;
    virtual void hideWaiting() = 0;

    // The next local message id ("getMsgID").
    virtual uint64_t getMsgID() = 0;
    // Whether the network is reachable ("getNetStatus").
    virtual bool getNetStatus() const = 0;

    // Pops every screen above the tab screen ("PopAllViews") and shows one
    // of its tabs (0 dial, 1 messages, 2 contacts, 3 discover, 4 more); a
    // negative tab leaves the shown tab as it is.
    virtual void showMainTab(int tab) { (void)tab; }
};

struct ScreenContext {
    DB* store { nullptr };                     // the local store (DB::shared())
    IMProtocol* im { nullptr };                // the IM client (IMProtocol::shared())
    ScreenRouter* router { nullptr };          // the root
    GlobalSettingsRecord* settings { nullptr }; // the global settings record (g_settings)
    platform::DispatchQueue* web { nullptr };  // where blocking web-API calls run

    // The queue a screen's web-API calls run on: `web`, or the process's
    // global queue where a test left it null.
    platform::DispatchQueue& webQueue() const { return web ? *web : platform::DispatchQueue::global(); }
};

}
