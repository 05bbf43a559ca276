// A voice device on the PulseAudio sound server: one record stream and one
// playback stream at the call's format, each served by its own thread that
// hands one packet period at a time to the callbacks. The server does any
// rate conversion to the hardware.
#pragma once

#include "platform/media/AudioDevice.h"

#include <atomic>
#include <thread>
#include <vector>

namespace murrex::platform {

class PulseAudioDevice final : public AudioDevice {
public:
    PulseAudioDevice() = default;
    ~PulseAudioDevice() override;

    // Whether a sound server answers (quick: one connection attempt).
    static bool serverAvailable();

    bool initialise(const AudioStreamFormat& format, CaptureCallback capture, PlayoutCallback playout) override;
    bool start() override;
    bool stop() override;
    bool isRunning() const override { return m_running; }
    void uninitialise() override;
    bool hearsItsOwnSpeaker() const override { return true; }

private:
    void recordLoop();
    void playbackLoop();

    AudioStreamFormat m_format;
    CaptureCallback m_capture;
    PlayoutCallback m_playout;
    void* m_record { nullptr };
    void* m_playback { nullptr };
    std::atomic<bool> m_running { false };
    std::thread m_recordThread;
    std::thread m_playbackThread;
};

}
