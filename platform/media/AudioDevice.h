// A duplex voice device with the voice-processing unit's shape: one stream
// format for capture and playout (16-bit linear PCM), a capture callback that
// receives what the microphone took and a playout callback that fills what
// the speaker needs, both on the device's own real-time thread(s), any number
// of frames per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace murrex::platform {

struct AudioStreamFormat {
    int sampleRate = 8000;
    int channels = 1;
    int packetMs = 20; // preferred I/O period
    size_t framesPerPacket() const { return size_t(sampleRate) * size_t(packetMs) / 1000; }
};

class AudioDevice {
public:
    using CaptureCallback = std::function<void(const int16_t* samples, size_t frames)>;
    using PlayoutCallback = std::function<void(int16_t* samples, size_t frames)>;

    virtual ~AudioDevice() = default;

    // Prepares both directions; false when the device cannot run the format.
    virtual bool initialise(const AudioStreamFormat& format, CaptureCallback capture, PlayoutCallback playout) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool isRunning() const = 0;
    // Releases what initialise took (stops first).
    virtual void uninitialise() = 0;
    // Routes playout to the loudspeaker or the receiver; devices without
    // such a choice just remember it.
    virtual void setSpeakerRoute(bool speaker) { m_speaker = speaker; }
    // Whether the microphone hears the speaker (a real loudspeaker and
    // microphone): the voice path then needs an echo canceller.
    virtual bool hearsItsOwnSpeaker() const { return false; }
    bool speakerRoute() const { return m_speaker; }

private:
    bool m_speaker { false };
};

}
