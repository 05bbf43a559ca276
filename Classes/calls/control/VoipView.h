// The session of a relayed call: a direct call from the network to a
// telephone (call mode 2), or a TrueHeart call carried by the relay (mode
// 6). A worker thread waits until the IM client has its server list and has
// pinged the servers, connects a relay link to the first VoIP server and
// else to the second, and places the call; the link's events become status
// texts for the call screen ("NotifyToCallingUI" and onVoipCallStatus) and
// call tones; the call must be established within 60 s.
#pragma once

#include "Classes/calls/control/CallManager.h"
#include "Classes/webapi/AccountCredentials.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace murrex {
class IMProtocol;
}

namespace murrex::calls {

class VoipView;

class VoipCallDelegate {
public:
    virtual ~VoipCallDelegate() = default;
    virtual void onVoipCallCleared(VoipView&) { }
    // Every status text the session posts, as it posts it.
    virtual void onVoipCallStatus(VoipView&, const std::string& /*text*/) { }
};

// What the session asks of the IM client (any thread).
struct VoipRoute {
    std::function<bool()> serverListReady; // the list is there and the pings are done
    VoipServerSource server;
};
VoipRoute imVoipRoute(IMProtocol& im);

class VoipView {
public:
    explicit VoipView(VoipRoute route);
    ~VoipView();
    VoipView(const VoipView&) = delete;
    VoipView& operator=(const VoipView&) = delete;

    void setDelegate(VoipCallDelegate* delegate) { m_delegate = delegate; }
    void setCallMode(int mode) { m_callMode = mode; }
    int callMode() const { return m_callMode; }

    // Places the call (once while the worker runs).
    void MakeCall(const std::string& number);
    // The user (or the time-out) ends the call.
    void Hungup();
    // Keeps the first end-of-call message.
    void Stop(const std::string& text);
    void Close();
    void stopVoipTimeOutTimer() { m_timeOutTimer.invalidate(); }

    bool isStopped() const { return m_stop; }
    bool isRefused() const { return m_refused; }
    const std::string& serverMessage() const { return m_serverMsg; }
    CallManager* callManager();

private:
    // CREDENTIALS: the caller's, read as the call was placed.
    void ThreadCall(std::string number, AccountCredentials credentials);
    void onServerConnectFailed();
    void onUserAbort();
    void onRinging();
    void onRefused(const std::string& text);
    void onEstablished();
    void onCleared();
    void onClosed();
    void onCloseTimer();
    void startCloseTimer();
    void status(const std::string& text);
    void runOnMainWhileAlive(std::function<void()> work);

    VoipRoute m_route;
    VoipCallDelegate* m_delegate { nullptr };
    platform::ObserverScope m_observers;
    int m_callMode { 0 };
    std::mutex m_managerLock;
    std::unique_ptr<CallManager> m_callManager;
    std::atomic<bool> m_calling { false };
    std::atomic<bool> m_stop { false };
    bool m_refused { false };
    bool m_cleared { false };
    std::string m_serverMsg;
    platform::ScopedTimer m_closeTimer;
    platform::ScopedTimer m_timeOutTimer;
    ConnectCancel m_connectCancel;
    std::thread m_worker;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
