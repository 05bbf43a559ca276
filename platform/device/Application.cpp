/*
 * Moves the application through its states and announces launches, switches, opened URLs and
 * system events through the notification center. State changes go through setState, which also
 * starts or stops the keep-alive timer; that timer runs only in the background and only while a
 * handler is set. One mutex guards the state, the handler, the background tasks and the URL lists.
 * Handlers are copied out and run without it, so they may call back in.
 */
#include "platform/device/Application.h"

#include "platform/device/AppBadge.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cctype>

namespace murrex::platform {

using namespace std::chrono_literals;

namespace {
void post(const char* name, std::any object = {}) { NotificationCenter::defaultCenter().post(name, std::move(object)); }

std::string schemeOf(const std::string& url)
{
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}
}

Application& Application::shared()
{
    static auto* app = new Application();
    return *app;
}

Application::~Application() = default;

ApplicationState Application::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Application::setState(ApplicationState state)
{
    {
        std::lock_guard lock(m_mutex);
        m_state = state;
    }
    // Called after the block has released the mutex, which it locks itself.
    updateKeepAliveTimer();
}

void Application::launch(const LaunchOptions& options)
{
    // Launching is announced while inactive; only then does the state become Active. The empty
    // Activation says that no notification opened the application.
    setState(ApplicationState::Inactive);
    post(kApplicationDidFinishLaunching, options);
    setState(ApplicationState::Active);
    post(kApplicationDidBecomeActive, Activation {});
}

void Application::enterBackground()
{
    // A repeated call posts nothing, so observers see each switch once.
    if (state() == ApplicationState::Background)
        return;
    post(kApplicationWillResignActive);
    setState(ApplicationState::Background);
    post(kApplicationDidEnterBackground);
}

void Application::enterForeground(std::optional<LocalNotification> openedFrom)
{
    if (state() != ApplicationState::Background)
        return;
    post(kApplicationWillEnterForeground);
    setState(ApplicationState::Active);
    // Carries the notification the user opened, if there was one.
    post(kApplicationDidBecomeActive, Activation { std::move(openedFrom) });
}

void Application::terminate()
{
    post(kApplicationWillTerminate);
    setState(ApplicationState::NotRunning);
}

void Application::openURL(const OpenURLRequest& request) { post(kApplicationOpenURL, request); }

void Application::receiveRemoteNotification(const PlistValue& payload) { post(kApplicationDidReceiveRemoteNotification, payload); }

void Application::receiveMemoryWarning() { post(kApplicationDidReceiveMemoryWarning); }

int Application::badgeNumber() const { return appBadgeNumber(); }

void Application::setBadgeNumber(int number) { setAppBadgeNumber(number); }

bool Application::isIdleTimerDisabled() const
{
    std::lock_guard lock(m_mutex);
    return m_idleTimerDisabled;
}

void Application::setIdleTimerDisabled(bool disabled)
{
    std::lock_guard lock(m_mutex);
    m_idleTimerDisabled = disabled;
}

bool Application::setKeepAliveTimeout(Duration interval, RunLoop::Task handler)
{
    // Exactly 600 s is accepted. A missing handler is refused too, and a refusal leaves an earlier
    // handler and timer in place.
    if (interval < 600s || !handler) {
        logWarning("application", "keep-alive interval under 600 s refused");
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_keepAliveInterval = interval;
        m_keepAliveHandler = std::move(handler);
    }
    // Without this, updateKeepAliveTimer would find the old timer valid and keep its old interval.
    m_keepAliveTimer.invalidate();
    updateKeepAliveTimer();
    return true;
}

void Application::clearKeepAliveTimeout()
{
    {
        std::lock_guard lock(m_mutex);
        m_keepAliveHandler = nullptr;
    }
    updateKeepAliveTimer();
}

void Application::updateKeepAliveTimer()
{
    Duration interval;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != ApplicationState::Background || !m_keepAliveHandler) {
            m_keepAliveTimer.invalidate();
            return;
        }
        // A running timer is left alone, so entering the same state again does not restart its
        // period.
        if (m_keepAliveTimer.isValid())
            return;
        interval = m_keepAliveInterval;
    }
    m_keepAliveTimer = RunLoop::main().scheduleTimer(interval, true, [this] {
        RunLoop::Task handler;
        {
            std::lock_guard lock(m_mutex);
            // Looked up at each firing rather than captured, so a handler replaced or cleared
            // meanwhile takes effect at once.
            handler = m_keepAliveHandler;
        }
        if (handler)
            handler();
    });
}

uint64_t Application::beginBackgroundTask(RunLoop::Task expirationHandler)
{
    std::lock_guard lock(m_mutex);
    uint64_t id = m_nextTask++;
    m_backgroundTasks.emplace(id, std::move(expirationHandler));
    return id;
}

void Application::endBackgroundTask(uint64_t id)
{
    std::lock_guard lock(m_mutex);
    m_backgroundTasks.erase(id);
}

size_t Application::backgroundTaskCount() const
{
    std::lock_guard lock(m_mutex);
    return m_backgroundTasks.size();
}

void Application::expireBackgroundTasks()
{
    std::map<uint64_t, RunLoop::Task> tasks;
    {
        std::lock_guard lock(m_mutex);
        // Handlers work from this copy: they may call endBackgroundTask, which needs the mutex and
        // changes the original map.
        tasks = m_backgroundTasks;
    }
    // A handler usually ends its own task; one that does not is ended here.
    for (auto& [id, handler] : tasks)
        if (handler)
            handler();
    std::lock_guard lock(m_mutex);
    // Erases just the copied ids, so a task begun by one of the handlers survives. Erasing an id
    // already ended does nothing.
    for (auto& [id, handler] : tasks)
        m_backgroundTasks.erase(id);
}

bool Application::canOpenURL(const std::string& url) const
{
    std::string scheme = schemeOf(url);
    if (scheme.empty())
        return false;
    if (scheme == "http" || scheme == "https" || scheme == "tel" || scheme == "sms")
        return true;
    std::lock_guard lock(m_mutex);
    // An exact match works because both sides are in lower case.
    return std::find(m_installedSchemes.begin(), m_installedSchemes.end(), scheme) != m_installedSchemes.end();
}

bool Application::openExternalURL(const std::string& url)
{
    // Comes before the lock because canOpenURL takes the same mutex.
    if (!canOpenURL(url))
        return false;
    std::lock_guard lock(m_mutex);
    // The URL is only recorded for openedExternalURLs; nothing is started here.
    m_openedURLs.push_back(url);
    return true;
}

std::vector<std::string> Application::openedExternalURLs() const
{
    std::lock_guard lock(m_mutex);
    return m_openedURLs;
}

void Application::setInstalledSchemes(std::vector<std::string> schemes)
{
    for (auto& s : schemes)
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::lock_guard lock(m_mutex);
    m_installedSchemes = std::move(schemes);
}

}
