// What picture and voice messages need of later parts of the application:
// the media engine's audio-session set-up, the root's proximity switch,
// the user's voice playback mode and the sound player's end-of-voice
// sound. Start-up fills the hooks; an empty hook falls back to the
// platform directly (a session without the engine's interruption
// listener, the sensor itself, the settings record) or plays nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace murrex {

struct ChatMediaHooks {
    // The media engine's initCallAudioSession (its interruption listener
    // must own the session: a call may follow a voice message).
    std::function<int()> initCallAudioSession;
    // MurrexViewController::disableProximityMonitor.
    std::function<void()> disableProximityMonitor;
    // The voice playback mode: 0 speaker, 1 earpiece.
    std::function<int32_t()> voicePlaybackMode;
    // SoundPlay::talkViewAudioFinish: a voice message played to its end.
    std::function<void()> playAudioFinishSound;
};

// The process's hooks (main thread only).
ChatMediaHooks& chatMediaHooks();

// Start-up: the root's proximity switch, where nothing else was installed.
// The application fills initCallAudioSession with the call engine's.
void installChatMediaHooks();

// Runs the hook, else initialises the session without a listener.
void initVoiceMessageAudioSession();

}
