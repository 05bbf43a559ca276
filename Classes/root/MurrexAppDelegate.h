// The application delegate: launch order, life cycle, network changes,
// remote pushes and opened URLs.
//
// Launch, in this order (launchSteps() records it):
//   "backgroundTask"  a background task whose expiry ends it
//   "pushRegistration" badge, sound and alert
//   "root"            the root controller registers its observers
//   "store", "im", "lists"  initAppData: the long-lived services
//   "startLogin"      the automatic login of a signed-in account
//   "analytics"       the usage-analytics kit
//   "reachability"    the network monitor
//   "window"          the window shows the root (inside a navigation
//                     controller whose bar stays hidden)
//   "loadContactInfo" a signed-in account's contacts start loading
//   "volumeListener"  the call audio session, and the volume keys: a
//                     change of the output volume stops a free call's ring
//   "push"            a push the application was started with
//
// The platform's Application notifications drive the rest: background
// (IM Sleep, the 600 s keep-alive handler), foreground (scheduled local
// notifications cleared except the month reminder, contacts added outside
// taken in, the own position reported), active (WakeUp),
// opened URLs. Network changes restart the IM connection once per change.
//
// Pushes: the device token's text is kept for the HTTP login; an
// announcement shows the push overlay (backdrop tag 1124, panel tag 1125)
// while the tab screen is in front; a call push ("ring.wav") silences the
// in-app ring for 6 s. Links open only as web pages (http, https) — never a
// file, a command or another application.
#pragma once

#include "Classes/shell/ScreenRegistry.h"
#include "Classes/root/RootHooks.h"
#include "Classes/root/RootImClient.h"
#include "Classes/webapi/ReplyRecords.h"

#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Forward.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class DB;
class IMProtocol;
class MurrexViewController;

class MurrexAppDelegate {
public:
    struct Services {
        const ScreenRegistry* registry { nullptr };
        RootHooks* hooks { nullptr };
        // initAppData's services. makeImClient overrides the adapter over
        // makeIm's client (tests hand a fake and no IMProtocol).
        std::function<std::unique_ptr<DB>()> makeStore;
        std::function<std::unique_ptr<IMProtocol>()> makeIm;
        std::function<std::unique_ptr<RootImClient>()> makeImClient;
        // The contacts list and friend roster of later subsystems, made and
        // loaded from what is stored (before any sign-in).
        std::function<void()> makeLists;
        // Coming to the foreground signed in: the address book's persons
        // added (or changed) outside the application are taken in.
        std::function<void()> detectNewContacts;
        // The own position is reported to the service (the discovery
        // location manager's report, which keeps to its ten-minute rule):
        // when the network becomes reachable, and on coming to the
        // foreground signed in with the location allowed.
        std::function<void()> reportMyLocation;
        // The sign-in's outside calls (tests); empty: the real ones.
        std::function<std::string(const std::string& url, return_val& record)> httpGet;
        std::function<void(std::function<void()>)> runInBackground;
        // "Network changed,networkStatus=%d" and the other console lines.
        std::function<void(const std::string&)> say;
    };

    explicit MurrexAppDelegate(Services services);
    ~MurrexAppDelegate();

    static MurrexAppDelegate* shared();

    // The platform's callbacks (also reached through the Application
    // notifications: the launch's from the delegate's making, the others
    // once launched). A launch runs once.
    void didFinishLaunching(const platform::LaunchOptions& options);
    void reachabilityChanged(int status);
    void willResignActive();
    void didEnterBackground();
    void willEnterForeground();
    void didBecomeActive(const platform::Activation& activation = {});
    // A URL another application opened this one with. The service's item
    // host is ours (its verification code, if any, goes to the sign-up);
    // without a source application a "safepay" URL is the wallet's payment
    // result; everything else is the messenger's, whose answer is returned.
    bool openURL(const std::string& url);
    bool openURL(const std::string& url, const std::string& sourceApplication);
    // The host of "SCHEME://HOST[/...][?...]", lowercased; nullopt without
    // a scheme.
    static std::optional<std::string> hostOfURL(const std::string& url);
    // The verification code of an opened URL: only of the item host, only
    // the "id" parameter, only digits (4 to 8); nullopt for anything else.
    static std::optional<std::string> verificationCodeOfURL(const std::string& url, const std::string& itemHost);
    void didRegisterForRemoteNotifications(const std::string& tokenDescription);
    void didReceiveRemoteNotification(const platform::PlistValue& payload);

    void showRemotePushView(const std::string& link, const std::string& message);
    void pushShutDown();
    void jumpUrlLink();
    void doSendKeepAlive();
    void addHardKeyVolumeListener();

    const std::vector<std::string>& launchSteps() const { return m_launchSteps; }
    MurrexViewController* root() const { return m_root.get(); }
    platform::ui::Window* window() const { return m_window.get(); }
    DB* store() const { return m_store.get(); }
    IMProtocol* imProtocol() const { return m_imProtocol.get(); }
    // What start-up handed in (the wiring check reads it).
    const Services& services() const { return m_services; }
    RootImClient* im() const { return m_im.get(); }
    bool pushViewIsShow() const { return m_pushViewIsShow; }
    const std::string& remotePushUrl() const { return m_remotePushUrl; }

private:
    void initAppData();
    void startTcpLogin();
    void say(const std::string& line) const;

    Services m_services;
    std::vector<std::string> m_launchSteps;
    std::unique_ptr<DB> m_store;
    std::unique_ptr<IMProtocol> m_imProtocol;
    std::unique_ptr<RootImClient> m_im;
    std::shared_ptr<MurrexViewController> m_root;
    std::shared_ptr<platform::ui::NavigationController> m_nav;
    std::shared_ptr<platform::ui::Window> m_window;
    platform::ObserverScope m_observers;
    platform::ScopedTimer m_ringTimer;
    bool m_launched { false };
    bool m_pushViewIsShow { false };
    std::string m_remotePushUrl;
    uint64_t m_launchTask { 0 };
    uint64_t m_volumeListener { 0 };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
