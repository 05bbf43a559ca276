// The signalling link of a relayed call: one TCP connection to a VoIP
// relay, masked text messages both ways (VoipRelayMessage.h). It writes the
// call request, DTMF digits, the hang-up and a ping every 16 s, reads the
// relay's replies on a listener thread and handles them on the main thread:
// when the relay accepts the call it starts the call's audio channel
// towards the relay's media port, when the call clears it stops it. Every
// step is posted for the relayed call session ("nfVoipRing", "nfVoiRefused",
// "nfVoipEsta", "nfVoipCleared", "nfVoipClosed").
//
// Threads: connect and the call request run on the caller's thread (the
// session's worker), the listener on its own, everything else on the main
// thread. Every write masks its own copy and sends it with one send.
#pragma once

#include "core/core_files/MurrexCore/SoundChannel.h"
#include "platform/foundation/ScopedTimer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace murrex::calls {

// A relay server as the IM client's lists name it.
struct VoipServerAddress {
    std::string host;
    uint16_t port { 0 };
};
// The first (1) or second (2) VoIP server of the IM client's lists.
using VoipServerSource = std::function<std::optional<VoipServerAddress>(int which)>;

// Ends a connect that waits for the relay, from another thread (the owner
// of the connecting worker, which must not wait out the time-out).
class ConnectCancel {
public:
    ConnectCancel();
    ~ConnectCancel();
    ConnectCancel(const ConnectCancel&) = delete;
    ConnectCancel& operator=(const ConnectCancel&) = delete;

    void cancel();
    bool cancelled() const { return m_cancelled; }
    // Runs work (a host lookup, which nothing else can end) on a thread of
    // its own and waits for it or for the cancel, whichever comes first.
    // True when the work finished uncancelled; a cancel returns false at
    // once and leaves the work to end by itself, so what it writes must be
    // its own (held by a shared pointer), never the caller's locals.
    bool runUnlessCancelled(std::function<void()> work) const;
    // Readable once cancelled (an eventfd), for poll().
    int fd() const { return m_fd; }

private:
    int m_fd { -1 };
    std::atomic<bool> m_cancelled { false };
    std::stop_source m_stop;
};

class CallManager {
public:
    explicit CallManager(VoipServerSource servers = {});
    ~CallManager();
    CallManager(const CallManager&) = delete;
    CallManager& operator=(const CallManager&) = delete;

    // The most recently created link while it lives (the keypad's DTMF).
    static CallManager* running();

    // Connects to the relay at host (IPv4 text) and port; false at once
    // when the link is up already, or when no connection is made in 4 s or
    // before cancel (when given) is cancelled.
    bool ConnectToVoipServer(const std::string& host, uint16_t port, const ConnectCancel* cancel = nullptr);
    // Writes the call request (nothing while the link is down).
    void MakeCall(const std::string& account, const std::string& password, const std::string& calledNumber, int callMode);
    void SendDTMFSignal(char key);
    // Writes "Hungup" while up; 1 s later the audio stops, "nfVoipCleared"
    // ("主叫挂断") is posted and the link closes.
    void Hungup();
    // Masks and sends the text; false when nothing went out.
    bool WriteCommand(const std::string& text);
    // Takes the link down and waits for the listener to end.
    void CloseFromVoipServer();

    bool connected() const { return m_connected; }
    const std::string& voipHost() const { return m_voipHost; }
    core::SoundChannel* soundChannel();

private:
    void ThreadListen(platform::SteadyTime connectedAt);
    void onProcessAck(const std::string& message);
    void onCallAccepted(int port);
    void onCallRefused(const std::string& text);
    void onCleared(const std::string& text);
    void OnTimer();
    void post(const char* name, std::string text = {}, bool withText = false);
    void stopSoundChannel();

    VoipServerSource m_servers;
    std::atomic<int> m_sockfd { -1 };
    std::atomic<bool> m_connected { false };
    std::atomic<int> m_threads { 0 };
    std::string m_voipHost;
    // Looked up with the link, on the connecting worker, for the media of
    // an accepted call (the main thread looks nothing up): the relay's
    // IPv6 address as text when it has one, and the ping's host and port.
    std::string m_relayIPv6;
    std::string m_pingHost;
    uint16_t m_pingPort { 0 };
    std::thread m_listener;
    platform::ScopedTimer m_timerHungup;
    bool m_hungupScheduled { false };
    std::mutex m_soundLock;
    std::condition_variable m_soundGone;
    std::unique_ptr<core::SoundChannel> m_soundChannel;
    // Work handed to the main thread runs only while the link lives.
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
