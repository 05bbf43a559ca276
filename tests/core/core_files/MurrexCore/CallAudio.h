// Helpers of the engine tests: a voice device
// that the test drives by hand, a plain UDP peer, and the correlation of a
// received signal with the sent one.
#pragma once

#include "core/core_files/MurrexCore/MediaSocket.h"
#include "platform/media/AudioDevice.h"
#include "tests/support/GeneratedAudio.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace murrex::test {

// The best normalised correlation of `received` against `sent`, searched
// over delays 0..maxDelaySamples, measured window by window (playout may
// stretch by a frame now and then); returns the median of the windows'
// best values and, in delay, the most common best delay.
double windowedCorrelation(const std::vector<int16_t>& sent, const std::vector<int16_t>& received, int rate,
    size_t maxDelaySamples, size_t* delay = nullptr);

// A voice device whose callbacks the test calls with any frame count.
class ScriptedDevice final : public platform::AudioDevice {
public:
    bool initialise(const platform::AudioStreamFormat& format, CaptureCallback capture, PlayoutCallback playout) override
    {
        m_format = format;
        m_capture = std::move(capture);
        m_playout = std::move(playout);
        return true;
    }
    bool start() override { m_running = true; ++m_starts; return true; }
    bool stop() override { m_running = false; return true; }
    bool isRunning() const override { return m_running; }
    void uninitialise() override { m_running = false; }

    void capture(const int16_t* samples, size_t frames) { m_capture(samples, frames); }
    std::vector<int16_t> play(size_t frames)
    {
        std::vector<int16_t> out(frames);
        m_playout(out.data(), frames);
        return out;
    }
    const platform::AudioStreamFormat& format() const { return m_format; }
    int starts() const { return m_starts; }

private:
    platform::AudioStreamFormat m_format;
    CaptureCallback m_capture;
    PlayoutCallback m_playout;
    bool m_running { false };
    int m_starts { 0 };
};

// A plain UDP socket on 127.0.0.1 standing in for the far end.
struct RawPeer {
    core::MediaSocket socket;
    core::MediaAddress address;
    explicit RawPeer(bool ipv6 = false);
    bool ok() const { return socket.isOpen(); }
    // Receives one datagram (waits up to the socket's time-out).
    std::optional<std::vector<uint8_t>> receive(core::MediaAddress* from = nullptr);
    void sendTo(const std::vector<uint8_t>& bytes, const core::MediaAddress& to) const;
};

}
