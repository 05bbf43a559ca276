/*
 * Measures the round trip to a call's media host with numbered UDP probes and posts a signal level
 * from 0 to 5 on the main thread. CallingPing must succeed before startThreads, which runs one
 * thread that sends probes and reports the level and another that matches answers to their slots.
 * The two share the slot table under m_slotsLock, and either one ending clears m_pinging, which
 * ends the other. stop wakes and joins both before it closes the socket.
 */
#include "core/core_files/MurrexCore/CallingPing.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>

#include <cstdio>

namespace murrex::core {

namespace {

// Round trips are real time, whatever clock the rest of the process reads.
double secondsSince1970()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}

std::optional<size_t> pingAnswerSlot(std::span<const uint8_t> datagram)
{
    // The size check comes first, so byte 9 exists when it is read; its range check makes it
    // usable as a slot index.
    if (datagram.size() != kPingDatagramSize || datagram[9] >= kPingSlots)
        return std::nullopt;
    return datagram[9];
}

int pingSignalLevel(double sumSeconds, int count)
{
    if (count <= 0)
        return 0;
    const double averageMs = sumSeconds / count * 1000.0;
    // Written as a negation so that NaN gives 0 too. As an example, 0.9 s over 3 answers is 300
    // ms, level 4.
    if (!(averageMs > 0))
        return 0;
    if (averageMs < 200)
        return 5;
    if (averageMs < 400)
        return 4;
    if (averageMs < 700)
        return 3;
    if (averageMs < 1000)
        return 2;
    return 1;
}

void ChannelPing::GetSignal(double sumSeconds, int count)
{
    char text[32];
    std::snprintf(text, sizeof text, "1||%d", pingSignalLevel(sumSeconds, count));
    // The task gets its own string, since text is gone by the time the main thread runs it. The
    // report looks like "1||4".
    platform::runOnMain([report = std::string(text)] { platform::NotificationCenter::defaultCenter().post("callingSignalUpdate", report); });
}

// Destroying a std::thread that is still joinable would terminate the process.
ChannelPing::~ChannelPing() { stop(); }

bool ChannelPing::CallingPing(const std::string& host, uint16_t port)
{
    if (m_pinging)
        return false;
    // Probes go to the port after the given one.
    auto target = MediaAddress::parse(host, static_cast<uint16_t>(port + 1));
    if (!target || target->isIPv6())
        return false;
    auto socket = MediaSocket::openBound(false, std::chrono::milliseconds(300));
    if (!socket)
        return false;
    m_sockPing = std::move(*socket);
    m_pingAddr = *target;
    // Both flags must be set before the threads start, because their loops test them first.
    m_stopped = false;
    m_pinging = true;
    ClearPingPacketsList();
    return true;
}

bool ChannelPing::startThreads()
{
    if (!m_pinging || !m_sockPing.isOpen() || m_sender.joinable())
        return false;
    m_sender = std::thread([this] { ThreadPingSend(); });
    m_receiver = std::thread([this] { ThreadPingRecv(); });
    return true;
}

void ChannelPing::stop()
{
    {
        // Changing the flags under the lock the sender waits with keeps the wake-up from falling
        // between its check and its sleep.
        std::lock_guard lock(m_waitLock);
        m_stopped = true;
        m_pinging = false;
    }
    m_wake.notify_all();
    if (m_sockPing.isOpen())
        m_sockPing.shutdown();
    if (m_sender.joinable())
        m_sender.join();
    if (m_receiver.joinable())
        m_receiver.join();
    m_sockPing.close();
}

std::array<PingSlot, kPingSlots> ChannelPing::slots() const
{
    std::lock_guard lock(m_slotsLock);
    return m_slots;
}

void ChannelPing::ClearPingPacketsList()
{
    std::lock_guard lock(m_slotsLock);
    m_slots.fill(PingSlot {});
}

void ChannelPing::ThreadPingSend()
{
    size_t next = 0;
    while (!m_stopped && m_pinging) {
        const size_t i = next;
        next = (next + 1) % kPingSlots;
        {
            std::lock_guard lock(m_slotsLock);
            m_slots[i].sendTime = secondsSince1970();
            // Clears the answer from the slot's previous use, so it is not counted for the new
            // probe.
            m_slots[i].answered = false;
        }
        uint8_t probe[kPingDatagramSize] {};
        probe[9] = static_cast<uint8_t>(i);
        m_sockPing.sendTo(probe, sizeof probe, m_pingAddr);
        {
            std::unique_lock lock(m_waitLock);
            // Paces the probes and gives the answer time to arrive; stop cuts the wait short.
            m_wake.wait_for(lock, kProbeWaitStep * kProbeWaitSteps, [this] { return m_stopped || !m_pinging; });
        }
        if (m_stopped || !m_pinging)
            break;
        double sum = 0;
        int count = 0;
        {
            std::lock_guard lock(m_slotsLock);
            for (const PingSlot& slot : m_slots) {
                // Unanswered probes and round trips of a second or more stay out of the average.
                // If none remain, the count is 0 and so is the level.
                if (slot.answered && slot.roundTrip < 1.0) {
                    sum += slot.roundTrip;
                    ++count;
                }
            }
        }
        GetSignal(sum, count);
    }
    m_pinging = false;
}

void ChannelPing::ThreadPingRecv()
{
    uint8_t buffer[1024];
    while (!m_stopped && m_pinging && m_sockPing.isOpen()) {
        MediaAddress from;
        long received = m_sockPing.receiveFrom(buffer, sizeof buffer, from);
        // Goes round again to recheck the flags; datagrams from other addresses are ignored.
        if (received <= 0 || !(from == m_pingAddr))
            continue;
        auto slot = pingAnswerSlot(std::span<const uint8_t>(buffer, size_t(received)));
        if (!slot)
            continue;
        std::lock_guard lock(m_slotsLock);
        // The lock keeps the sender from summing a slot whose time and flag are half updated.
        m_slots[*slot].roundTrip = secondsSince1970() - m_slots[*slot].sendTime;
        m_slots[*slot].answered = true;
    }
    m_pinging = false;
}

}
