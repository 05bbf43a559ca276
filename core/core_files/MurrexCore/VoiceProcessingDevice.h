// The voice-processing unit on top of any duplex voice device: everything
// the speaker plays is the far end of webrtc-audio-processing's echo
// canceller, and the microphone's samples pass through it before the
// capture callback sees them, so with the loudspeaker on the peer does not
// hear itself. Works in 10 ms blocks inside (capture is handed on in whole
// blocks, up to one block later than it came); rates 8, 16, 32 or 48 kHz,
// mono. A device whose canceller cannot be set up passes audio unchanged.
#pragma once

#include "platform/media/AudioDevice.h"

#include <atomic>
#include <memory>
#include <vector>

namespace murrex::core {

class VoiceProcessingDevice final : public platform::AudioDevice {
public:
    explicit VoiceProcessingDevice(std::unique_ptr<platform::AudioDevice> device);
    ~VoiceProcessingDevice() override;

    bool initialise(const platform::AudioStreamFormat& format, CaptureCallback capture, PlayoutCallback playout) override;
    bool start() override;
    bool stop() override;
    bool isRunning() const override;
    void uninitialise() override;
    void setSpeakerRoute(bool speaker) override;

    // Time from a sample handed to the speaker to its echo reaching the
    // microphone callback; the canceller searches around it (default: four
    // packet periods, the device's buffering).
    void setEchoDelayMs(int ms) { m_delayMs = ms; }
    bool cancelling() const { return m_apm != nullptr; }
    platform::AudioDevice& device() { return *m_device; }

private:
    struct Processor;
    void onCapture(const int16_t* samples, size_t frames);
    void onPlayout(int16_t* samples, size_t frames);

    std::unique_ptr<platform::AudioDevice> m_device;
    std::unique_ptr<Processor> m_apm;
    platform::AudioStreamFormat m_format;
    CaptureCallback m_capture;
    PlayoutCallback m_playout;
    std::atomic<int> m_delayMs { -1 };
    // Capture thread: samples waiting for a whole block; playout thread:
    // played samples waiting for a whole block.
    std::vector<int16_t> m_captureBlock;
    size_t m_captureFill { 0 };
    std::vector<int16_t> m_renderBlock;
    size_t m_renderFill { 0 };
};

}
