// The application's sound player: the short message sounds, the looping
// call tones (incoming ring, ringback, the TrueHeart waiting tune) with
// their volumes and repeats, the one-shot call sounds by name, the
// end-of-call sound of a clear reason and the vibration. Sound names go
// through the artwork table to the sound theme; playing goes through the
// platform's system sounds (the speaker, with the tones' volumes and
// repeats; a stopped tone stops sounding), which tell when a sound has
// ended: a call tone or background sound that played out is forgotten, so
// the next ringer check of a call that still rings starts the ring again.
// The incoming ring starts only after the ringer-switch check says the phone
// is not muted; muted, the phone vibrates (0.6 s, 2.0 s) instead. Main
// thread only.
#pragma once

#include "platform/foundation/ScopedTimer.h"
#include "platform/device/SystemSounds.h"

#include <functional>
#include <string>

namespace murrex::calls {

// What the sound player asks of the device and of the later subsystems;
// start-up fills every field.
struct SoundPlayHooks {
    // Whether the ringer switch is on mute (the phone times the detection
    // sound for it).
    std::function<bool()> ringerMuted;
    // Whether the call's audio channel runs (no ring then).
    std::function<bool()> soundChannelRunning;
    // Whether the TrueHeart tip music is on (the waiting tune's volume).
    std::function<bool()> tipMusicPlaying;
};

// What the call-tone or background player holds.
struct SoundPlayer {
    std::string file;   // the sound name ("ring.wav", "call_ended.mp3")
    float volume { 1.0f };
    int loops { 0 };    // repetitions after the first play
    bool playing { false };
};

class SoundPlay {
public:
    static SoundPlay& sharedInstance();

    // Message sounds (by the settings' sound and vibrate flags).
    void playSound_sendMessagedOK();
    void playSound_receiveMessagedOK();
    void talkViewAudioFinish();
    void playSound_gift(bool sent);
    void playSound_vibrate();

    // A named one-shot sound ("call_start", "call_ended", ...); replaces the
    // background sound that plays. Played at full volume unless told.
    void playSound_WithId(const std::string& name, float volume = 1.0f);
    // Changes the volume of the background sound when it is that name.
    void setBackgroundVolume(const std::string& name, float volume);
    void stopBackgroundSound();

    // Call tones: 1 incoming ring, 2 ringback, 3 TrueHeart waiting tune.
    void p2p_playWavSound(int kind);
    void p2p_stopWavSound();
    void p2p_playSoundByReply(int reason);
    void setLoop_playerVolume(float volume);
    void setTrueHeartMode(bool gold) { m_goldTrueHeart = gold; }
    // True while a call tone, the background sound or the vibration plays.
    bool isPlaying() const;

    // The ringer-switch check: answers isMuted from the ringerMuted hook; "###
    // duplicate detecting" while one runs with nothing playing. The phone
    // times a short probe sound for it; here the probe is silent, since the
    // answer does not come from hearing it.
    void detectMuteSwitch();
    void isMuted(bool muted);

    SoundPlayHooks& hooks() { return m_hooks; }
    const SoundPlayHooks& hooks() const { return m_hooks; }

    const SoundPlayer& callTone() const { return m_player; }
    const SoundPlayer& background() const { return m_background; }
    int callToneKind() const { return m_p2pCallDir; }
    bool vibrating() const { return m_vibrating; }

    // The file name of an end-of-call reason ("" for none).
    static std::string soundOfReply(int reason);

private:
    SoundPlay();
    // Plays a sound name; the handle of the playing sound (0: none).
    // `ended` runs on the main thread once that sound has ended.
    uint64_t play(const std::string& name, float volume = 1.0f, int loops = 0, std::function<void(uint64_t)> ended = {});
    // A call tone or background sound came to its end.
    void soundEnded(uint64_t id);
    // (Re)starts the call tone of m_player.
    void playTone();
    void releaseTone();
    void startVibrationLoop();
    void vibrateCycle();

    SoundPlayHooks m_hooks;
    SoundPlayer m_player;
    SoundPlayer m_background;
    int m_p2pCallDir { 0 };
    bool m_goldTrueHeart { false };
    bool m_vibrating { false };
    bool m_detecting { false };
    platform::ScopedTimer m_vibrateTimer;
    uint64_t m_toneSound { 0 };
    uint64_t m_backgroundSound { 0 };
};

// Registers the call sounds' names with the sound theme (start-up).
void registerCallSounds();

}
