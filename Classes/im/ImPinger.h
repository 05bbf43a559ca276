// Relay pings: the server ping that orders the VoIP list at start-up, and
// the pre-call ping that tells the call screen whether the data network is
// good enough. One area of the IM client (IMProtocol forwards to it).
//
// Both pings measure real network time on threads of their own while the
// main thread asks whether one runs, so one mutex guards the fields below.
#pragma once

#include "platform/foundation/Clock.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace murrex {

class ImContext;

class ImPinger {
public:
    explicit ImPinger(ImContext& im) : m_im(im) { }
    ImPinger(const ImPinger&) = delete;
    ImPinger& operator=(const ImPinger&) = delete;

    // Starts the server ping of the VoIP list (once the list is loaded).
    void Ping();
    bool IsPinging() const;
    // Blocks the calling worker thread about one second; a stop request
    // ends it within a few milliseconds (false, nothing judged).
    bool CallPing(int32_t* count, std::stop_token stop = {});
    // Length of one of the server ping's 22 ticks per pass (tests shorten it).
    void setPingTick(platform::Duration tick);
    // Ends the ping threads' waits (the client stops or goes).
    void stop();

    // The jump threshold of the call ping, shared by every client.
    static void setPingBoundary(int32_t step);
    static int32_t pingBoundary();

private:
    bool stopped() const;
    platform::Duration pingTick() const;

    ImContext& m_im;
    mutable std::mutex m_lock;
    bool m_pinging { false };
    bool m_callPinging { false };
    bool m_stop { false };
    int32_t m_recvPing { 0 };
    int32_t m_diffCount { 0 };
    platform::Duration m_pingTick { std::chrono::milliseconds(50) };
};

}
