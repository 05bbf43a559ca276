/*
 * Runs one relayed call from dialling to closing. MakeCall starts a worker thread that waits for
 * the server list, tries two servers and stores the connected CallManager under m_managerLock;
 * from then on the call's progress arrives as notifications, which become status texts and tones.
 * The worker hands its own results to the main thread through runOnMainWhileAlive. Failure, abort
 * and closing all lead to one short close timer, whose handler acts only once.
 */
#include "Classes/calls/control/VoipView.h"

#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/CallTypes.h"
#include "Classes/common/FixedText.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/NetworkHelpers.h"
#include "Classes/webapi/PhoneNumber.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/analytics/Analytics.h"

#include <chrono>

namespace murrex::calls {

using namespace std::chrono_literals;

namespace {

constexpr auto kTimeOut = 60s;
constexpr auto kCloseDelay = 100ms;
constexpr auto kLookInterval = 50ms;
constexpr const char* kServerConnectFailedMessage = "服务器连接失败.";
constexpr const char* kUserAbortMessage = "用户终止呼叫";

// Folds only ASCII letters. The bytes of Chinese characters in UTF-8 lie outside A to Z, so they
// pass unchanged and must match exactly.
bool containsIgnoringCase(const std::string& text, const std::string& part)
{
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

}

// The route keeps a reference to the client, so the client must outlive every copy of the route.
VoipRoute imVoipRoute(IMProtocol& im)
{
    return {
        .serverListReady = [&im] { return im.IsServerInit() && !im.IsPinging(); },
        .server = [&im](int which) -> std::optional<VoipServerAddress> {
            auto server = im.GetVoipServer(which);
            // An unusable entry is reported as no server, which makes ThreadCall go on to the next
            // one.
            if (!server || fixedText(server->host).empty() || server->port <= 0)
                return std::nullopt;
            return VoipServerAddress { fixedString(server->host), static_cast<uint16_t>(server->port) };
        },
    };
}

VoipView::VoipView(VoipRoute route)
    : m_route(std::move(route))
{
    // The usage statistics time every relayed call, from its session's
    // start to its release.
    platform::Analytics::shared().beginEvent("VoipCall");
    m_observers.observe(CallNotificationNames::VoipRing, [this](const platform::Notification&) { onRinging(); });
    m_observers.observe(CallNotificationNames::VoipRefused, [this](const platform::Notification& n) { onRefused(n.text()); });
    m_observers.observe(CallNotificationNames::VoipEstablished, [this](const platform::Notification&) { onEstablished(); });
    m_observers.observe(CallNotificationNames::VoipClosed, [this](const platform::Notification&) { onClosed(); });
    m_observers.observe(CallNotificationNames::VoipCleared, [this](const platform::Notification&) { onCleared(); });
}

VoipView::~VoipView()
{
    platform::Analytics::shared().endEvent("VoipCall");
    // The observers and the close timer capture this, so they are stopped before the worker and
    // the manager are taken down.
    m_observers.stopObserving();
    m_closeTimer.invalidate();
    // The worker may be waiting for the relay to answer its connect: that
    // wait ends now, so going away never waits out the time-out.
    m_stop = true;
    m_connectCancel.cancel();
    if (m_worker.joinable())
        m_worker.join();
    // The manager is moved out under the lock but destroyed after it is released, so its
    // destructor does not run with m_managerLock held.
    std::unique_ptr<CallManager> manager;
    {
        std::lock_guard lock(m_managerLock);
        manager = std::move(m_callManager);
    }
    manager.reset();
    m_timeOutTimer.invalidate();
}

// The pointer stays valid until the view is destroyed: a stored manager is never replaced, and
// only the destructor releases it.
CallManager* VoipView::callManager()
{
    std::lock_guard lock(m_managerLock);
    return m_callManager.get();
}

// Work still queued when the view goes is dropped, because m_alive dies with the view. The check
// runs on the main thread, so the view has to be destroyed there as well.
void VoipView::runOnMainWhileAlive(std::function<void()> work)
{
    std::weak_ptr<int> alive = m_alive;
    platform::runOnMain([alive, work = std::move(work)] {
        if (alive.lock())
            work();
    });
}

void VoipView::status(const std::string& text)
{
    postCallStatus(text);
    if (m_delegate)
        m_delegate->onVoipCallStatus(*this, text);
}

void VoipView::MakeCall(const std::string& number)
{
    // One call per view: the worker clears m_calling once it has handed the
    // call to its manager, so a live call is also known by its manager
    // (stored before m_calling clears). Only a call that never reached a
    // server may be placed again.
    if (m_calling || callManager())
        return;
    m_calling = true;
    // A worker that has finished is still joinable, and assigning a new thread over it would
    // terminate the program. The wait is short, since clearing m_calling is the worker's last
    // step.
    if (m_worker.joinable())
        m_worker.join();
    // The call is the account's signed in as it is placed: the worker may
    // reach a server long after, when another may have signed in.
    m_worker = std::thread([this, number, credentials = currentCredentials()] { ThreadCall(number, credentials); });
    // The 60 s start here, so they include the wait for the server list and the connecting.
    // onEstablished stops the timer.
    if (!m_timeOutTimer.isValid()) {
        m_timeOutTimer = platform::RunLoop::main().runAfter(kTimeOut, [this] {
            m_timeOutTimer.invalidate();
            Hungup();
        });
    }
}

void VoipView::ThreadCall(std::string number, AccountCredentials credentials)
{
    // A route without serverListReady counts as not ready, so only m_stop ends the wait then.
    while (!m_stop && !(m_route.serverListReady && m_route.serverListReady()))
        std::this_thread::sleep_for(kLookInterval);
    if (m_stop) {
        runOnMainWhileAlive([this] { onUserAbort(); });
        m_calling = false;
        return;
    }
    auto manager = std::make_unique<CallManager>(m_route.server);
    bool connected = false;
    for (int which = 1; which <= 2 && !connected && !m_stop; ++which) {
        auto server = m_route.server ? m_route.server(which) : std::nullopt;
        if (!server)
            continue;
        platform::logInfo("calls", "VOIP Server0" + std::to_string(which) + ":" + server->host + ":" + std::to_string(server->port));
        // The lookup ends at the cancel too: leaving the screen never waits
        // for a resolver.
        auto numeric = std::make_shared<std::string>();
        // The lookup owns its copy of the host and shares the result string, so it uses no local
        // variable of this function. A cancel leaves the loop without trying the second server.
        if (!m_connectCancel.runUnlessCancelled([numeric, host = server->host] { *numeric = resolveHostIPv4(host); }))
            break;
        connected = manager->ConnectToVoipServer(*numeric, server->port, &m_connectCancel);
    }
    if (!connected) {
        manager.reset();
        runOnMainWhileAlive([this] { onServerConnectFailed(); });
    } else {
        // The call is placed through a plain pointer with the lock released, so Hungup can reach
        // the manager meanwhile. The pointer holds because the destructor joins this thread before
        // it takes the manager.
        CallManager* link = manager.get();
        {
            std::lock_guard lock(m_managerLock);
            m_callManager = std::move(manager);
        }
        link->MakeCall(credentials.account, credentials.password, normalizeDialNumber(number), m_callMode);
    }
    if (m_stop)
        runOnMainWhileAlive([this] { onUserAbort(); });
    m_calling = false;
}

// With a manager, the hang-up goes to the link and the end of the call comes back as
// notifications. Before that, setting m_stop makes the worker give up. The manager's Hungup runs
// under m_managerLock, so nothing it calls on this thread may use callManager().
void VoipView::Hungup()
{
    {
        std::lock_guard lock(m_managerLock);
        if (m_callManager) {
            m_callManager->Hungup();
            return;
        }
    }
    if (m_calling)
        m_stop = true;
}

// Only records the text and ends nothing. The first non-empty message wins: after a refusal, a
// later abort text is ignored.
void VoipView::Stop(const std::string& text)
{
    if (!text.empty() && m_serverMsg.empty())
        m_serverMsg = text;
}

void VoipView::Close() { m_closeTimer.invalidate(); }

void VoipView::startCloseTimer()
{
    // Several events can ask for the close. A running timer is not restarted, and once
    // onCloseTimer has run no new one starts.
    if (!m_closeTimer.isValid() && !m_cleared)
        m_closeTimer = platform::RunLoop::main().runAfter(kCloseDelay, [this] { onCloseTimer(); });
}

void VoipView::onServerConnectFailed()
{
    status(CallStatusTexts::ServerConnectFailed);
    Stop(kServerConnectFailedMessage);
    stopVoipTimeOutTimer();
    startCloseTimer();
}

void VoipView::onUserAbort()
{
    status(CallStatusTexts::Ended);
    Stop(kUserAbortMessage);
    stopVoipTimeOutTimer();
    startCloseTimer();
}

void VoipView::onRinging()
{
    if (m_callMode != 6 && callHooks().stopCallTone)
        callHooks().stopCallTone();
    status(CallStatusTexts::Ringing);
}

// Only notes the refusal and its reason; the close timer waits for onClosed.
void VoipView::onRefused(const std::string& text)
{
    m_refused = true;
    status(text);
    Stop(text);
}

void VoipView::onEstablished()
{
    stopVoipTimeOutTimer();
    if (m_callMode != 6) {
        if (callHooks().stopCallTone)
            callHooks().stopCallTone();
        if (callHooks().playSound)
            callHooks().playSound("call_start");
    }
    status(CallStatusTexts::Connected);
}

void VoipView::onCleared()
{
    // m_stop is tested before it is set below, so the end tone is left out when the call was
    // already stopped.
    if (!m_stop && m_callMode != 6 && callHooks().playSound)
        callHooks().playSound("call_ended");
    status(CallStatusTexts::Ended);
    m_stop = true;
}

void VoipView::onClosed()
{
    m_stop = true;
    startCloseTimer();
}

void VoipView::onCloseTimer()
{
    if (m_cleared)
        return;
    m_cleared = true;
    m_closeTimer.invalidate();
    if (isReviewAccount(signedInAccount())) {
        if (m_delegate)
            m_delegate->onVoipCallCleared(*this);
        return;
    }
    auto& tips = callHooks().callFailedTips;
    // The tips are chosen by the wording of the server's message, so these phrases must match what
    // the server sends. The second one also needs a refused call.
    if (tips && containsIgnoringCase(m_serverMsg, "蓝钻用户"))
        tips(m_serverMsg, "直拨非蓝钻用户");
    if (tips && containsIgnoringCase(m_serverMsg, "Zorbit已不多") && m_refused)
        tips(m_serverMsg, "直拨Zorbit不足");
}

}
