// The audio channel's ping facility: ten-byte probes on a socket of its own
// to the media server's ping port + 1, whose echoes rate the round trip as a
// signal level 0 to 5 ("callingSignalUpdate" with "1||%d"). The channel
// prepares the socket when its call starts; the sender and receiver threads
// run only when asked for (calls rate their audio by concealment instead).
#pragma once

#include "core/core_files/MurrexCore/MediaSocket.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

namespace murrex::core {

struct PingSlot {
    double roundTrip { 1.0 }; // seconds
    double sendTime { 0 };    // seconds since 1970
    bool answered { false };
};

inline constexpr size_t kPingDatagramSize = 10;
inline constexpr size_t kPingSlots = 10;

// The slot an answer names: a 10-byte datagram whose byte 9 is 0 to 9.
std::optional<size_t> pingAnswerSlot(std::span<const uint8_t> datagram);
// The level for a sum of round-trip times (seconds) over count answers:
// 0 without answers; by the average in ms: below 200 → 5, 400 → 4,
// 700 → 3, 1000 → 2, else 1 (0 when not above 0).
int pingSignalLevel(double sumSeconds, int count);

class ChannelPing {
public:
    ChannelPing() = default;
    ~ChannelPing();
    ChannelPing(const ChannelPing&) = delete;
    ChannelPing& operator=(const ChannelPing&) = delete;

    // Prepares the socket towards host (IPv4 dotted text) at port + 1 and
    // the ten slots; false when pinging already or no socket could be had.
    bool CallingPing(const std::string& host, uint16_t port);
    // Starts the sender and the receiver on the prepared socket.
    bool startThreads();
    // Ends both threads and closes the socket. Safe to call more than once.
    void stop();
    bool isPinging() const { return m_pinging; }
    uint16_t localPort() const { return m_sockPing.localPort(); }
    const MediaAddress& target() const { return m_pingAddr; }
    std::array<PingSlot, kPingSlots> slots() const;
    void ClearPingPacketsList();

    // Posts "callingSignalUpdate" with "1||level" on the main thread.
    static void GetSignal(double sumSeconds, int count);

    // Pause between probes, in steps that end early on stop.
    static constexpr int kProbeWaitSteps = 3;
    static constexpr std::chrono::milliseconds kProbeWaitStep { 333 };

private:
    void ThreadPingSend();
    void ThreadPingRecv();

    MediaSocket m_sockPing;
    MediaAddress m_pingAddr;
    std::atomic<bool> m_pinging { false };
    std::atomic<bool> m_stopped { false };
    mutable std::mutex m_slotsLock;
    std::array<PingSlot, kPingSlots> m_slots {};
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    std::thread m_sender;
    std::thread m_receiver;
};

}
