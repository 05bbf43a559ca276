// The media engine's free functions on the audio side: the codec capability
// text of the call signalling, a millisecond clock, the audio session with
// its interruption listener, the loudspeaker and microphone switches, and
// the entry through which the video sender puts datagrams on the running
// channel's socket. The switches live for the whole process, across calls.
#pragma once

#include "platform/media/AudioSession.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace murrex::core {

// What the engine-wide switches ask of the running channel (SoundChannel
// runs the calls).
class RunningAudioChannel {
public:
    virtual ~RunningAudioChannel() = default;
    virtual bool isStopped() const = 0;
    // Ends the call's media threads (the end of a run).
    virtual void stop() = 0;
    // Sends one datagram to the remote address under the output lock.
    virtual bool SendMediaDataOut(const uint8_t* bytes, size_t length) = 0;
    // Restarts the device stream (route or session changes).
    virtual void reStartStream() = 0;
    virtual bool streamRunning() const = 0;
    // Interruptions of the audio session (another app or a phone call).
    virtual void interruptionBegan() = 0;
    virtual void interruptionEnded() = 0;
    virtual void setSpeakerRoute(bool speaker) = 0;
};

// "ACODEC1,ACODEC0": SILK first, then G.729.
inline constexpr const char* CodecCapabilityString = "ACODEC1,ACODEC0";
std::string getAudioCodecCapability();

// Wall-clock milliseconds since 1970.
int64_t getCurrentMilliseconds();

// Initialises the audio session with the engine's interruption listener;
// an already initialised session counts as success (0).
int initCallAudioSession();
void audioSessionInterruptionListener(platform::AudioInterruption state);

// Loudspeaker on or off; returns the session's status of the route change.
// Turning it off on an old device restarts the running stream.
int setSpeakerOn(bool on);
bool isSpeakerOn();
// While off, the running channel sends encoded silence.
void setMicrophoneOn(bool on);
bool isMicrophoneOn();

// Puts a datagram on the running channel's socket; 1 when a channel runs
// (whatever the send did), 0 otherwise.
int sendMediaDatagram(const uint8_t* bytes, size_t length);

void seedRandomFromClock();

// Early devices (an iPhone up to "iPhone3,1", an iPod up to "iPod4,1", an
// iPad up to "iPad1,1") route the voice unit wrongly after the loudspeaker
// goes off unless its stream restarts. The flag is worked out from this
// device whenever a channel prepares its voice device.
bool isOldAudioDevice(const std::string& model, const std::string& machine);
void updateOldAudioDeviceFlag();
bool oldAudioDeviceFlag();
// Restarts the running channel's stream when the flag is set and it runs.
void restartStreamOnOldDevice();

// What the video side plugs into the audio channel: datagrams of video
// received on the call's socket, and the moments a call's media is prepared,
// stopped and released. The hooks are published whole and atomically: the
// video side may plug in while a call's receive thread already runs, and a
// reader keeps the set it took for as long as it holds it.
struct MediaVideoHooks {
    std::function<void(const uint8_t* bytes, uint16_t length)> pushToJitterBuffer;
    std::function<void()> prepareCall;
    std::function<void()> stopVideoChannel;
    std::function<void()> releaseCall;
};
void setMediaVideoHooks(MediaVideoHooks hooks);
std::shared_ptr<const MediaVideoHooks> mediaVideoHooks();

// Runs fn with the running channel (or nullptr) while it cannot go away.
void withRunningSoundChannel(const std::function<void(RunningAudioChannel*)>& fn);

namespace detail {
void setRunningSoundChannel(RunningAudioChannel* channel);
void clearRunningSoundChannel(RunningAudioChannel* channel);
}

}
