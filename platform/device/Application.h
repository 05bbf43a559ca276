// The application's life on the phone: launch, background, foreground,
// opened URLs, push payloads and memory warnings, plus the small pieces of
// application-wide state the phone keeps (badge number, idle timer,
// background keep-alive handler, URLs handed to other applications).
//
// Every life-cycle event is a notification on the default centre, posted
// on the calling thread (the main thread in the application). On Linux
// nothing raises them by itself: the app's driver, a script or a test
// injects them through the methods below.
#pragma once

#include "platform/device/LocalNotificationCenter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex::platform {

// Notification names (objects in brackets).
inline constexpr const char* kApplicationDidFinishLaunching = "murrex.app.didFinishLaunching"; // [LaunchOptions]
inline constexpr const char* kApplicationWillResignActive = "murrex.app.willResignActive";
inline constexpr const char* kApplicationDidEnterBackground = "murrex.app.didEnterBackground";
inline constexpr const char* kApplicationWillEnterForeground = "murrex.app.willEnterForeground";
inline constexpr const char* kApplicationDidBecomeActive = "murrex.app.didBecomeActive"; // [Activation]
inline constexpr const char* kApplicationWillTerminate = "murrex.app.willTerminate";
inline constexpr const char* kApplicationOpenURL = "murrex.app.openURL"; // [OpenURLRequest]
inline constexpr const char* kApplicationDidReceiveRemoteNotification = "murrex.app.remoteNotification"; // [PlistValue]
inline constexpr const char* kApplicationDidReceiveMemoryWarning = "murrex.app.memoryWarning";

struct OpenURLRequest {
    std::string url;
    std::string sourceApplication;
};

struct LaunchOptions {
    std::optional<OpenURLRequest> url;
    // The push payload the application was started with.
    std::optional<PlistValue> remoteNotification;
};

// What made the application active: the local notification the user opened
// it through, when that is how it came to the front.
struct Activation {
    std::optional<LocalNotification> notification;
};

enum class ApplicationState { NotRunning, Active, Inactive, Background };

class Application {
public:
    static Application& shared();

    Application() = default;
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    ApplicationState state() const;

    // Life-cycle events.
    void launch(const LaunchOptions& options = {});
    void enterBackground();
    // Back to the front: by the application's icon, or (openedFrom) by a
    // tap on one of its local notifications.
    void enterForeground(std::optional<LocalNotification> openedFrom = std::nullopt);
    void terminate();
    void openURL(const OpenURLRequest& request);
    // A push payload ("aps" with "alert", "sound", "badge"...).
    void receiveRemoteNotification(const PlistValue& payload);
    void receiveMemoryWarning();

    int badgeNumber() const;
    void setBadgeNumber(int number);

    // The screen stays on while the idle timer is disabled (during calls).
    bool isIdleTimerDisabled() const;
    void setIdleTimerDisabled(bool disabled);

    // A handler the system runs every `interval` while the application is in
    // the background (the IM keep-alive). Intervals under 600 s are
    // refused, as the phone does. Timed by the main run loop.
    bool setKeepAliveTimeout(Duration interval, RunLoop::Task handler);
    void clearKeepAliveTimeout();

    // Work that asks for time to finish after the application left the
    // foreground. The expiration handler runs when the time is up
    // (expireBackgroundTasks(): the driver or a test decides when).
    uint64_t beginBackgroundTask(RunLoop::Task expirationHandler);
    void endBackgroundTask(uint64_t id);
    size_t backgroundTaskCount() const;
    void expireBackgroundTasks();

    // Handing a URL to another application (a store page, a payment app, a
    // phone call). Schemes that no installed application serves are
    // refused; the URLs handed over are recorded.
    bool canOpenURL(const std::string& url) const;
    bool openExternalURL(const std::string& url);
    std::vector<std::string> openedExternalURLs() const;
    // Schemes of the "installed" applications (http, https, tel and sms
    // always are).
    void setInstalledSchemes(std::vector<std::string> schemes);

private:
    void setState(ApplicationState state);
    void updateKeepAliveTimer();

    mutable std::mutex m_mutex;
    ApplicationState m_state { ApplicationState::NotRunning };
    bool m_idleTimerDisabled { false };
    Duration m_keepAliveInterval {};
    RunLoop::Task m_keepAliveHandler;
    ScopedTimer m_keepAliveTimer;
    uint64_t m_nextTask { 1 };
    std::map<uint64_t, RunLoop::Task> m_backgroundTasks;
    std::vector<std::string> m_installedSchemes;
    std::vector<std::string> m_openedURLs;
};

}
