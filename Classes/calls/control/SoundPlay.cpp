/*
 * Turns sound names into system sounds and plays them in two slots, the call tone and the
 * background sound, each a SoundPlayer record paired with the handle of what is sounding. Starting
 * a sound in a slot stops the one there, and an end report is matched by handle in soundEnded. The
 * incoming ring takes two steps: p2p_playWavSound(1) just prepares it, then detectMuteSwitch leads
 * to isMuted, which rings or vibrates. m_p2pCallDir carries the wanted tone between these steps,
 * so it must be set before the check is answered.
 */
#include "Classes/calls/control/SoundPlay.h"

#include "Classes/calls/control/CallTypes.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <utility>

namespace murrex::calls {

using namespace std::chrono_literals;

namespace {

// Any dot counts as an extension: "call_ended" becomes "call_ended.mp3", while "ring.wav" stays as
// it is.
std::string withType(const std::string& name, const char* type)
{
    return name.find('.') == std::string::npos ? name + "." + type : name;
}

}

void registerCallSounds()
{
    auto& art = ArtworkTable::shared();
    static const std::pair<const char*, const char*> kSounds[] = {
        { "sendmessageok.wav", "message" },
        { "msg_recv.wav", "message-new-instant" },
        { "play_completed.mp3", "complete" },
        { "gift_send.mp3", "bell" },
        { "gift_receive.mp3", "bell" },
        { "ringback.mp3", "phone-outgoing-calling" },
        { "tureheartbk.mp3", "alarm-clock-elapsed" },
        { "wanisha.mp3", "alarm-clock-elapsed" },
        { "call_start.mp3", "service-login" },
        { "call_ended.mp3", "service-logout" },
        { "call_busy.mp3", "phone-outgoing-busy" },
        { "no_connect.mp3", "dialog-error" },
        { "no_answer.mp3", "dialog-warning" },
        { "net_bad.mp3", "network-connectivity-lost" },
        { "trueheart_voice_01.mp3", "window-attention" },
    };
    for (auto [name, theme] : kSounds)
        art.sound(name, theme);
}

SoundPlay& SoundPlay::sharedInstance()
{
    static SoundPlay instance;
    return instance;
}

SoundPlay::SoundPlay() = default;

// The sound id of a name is created once and kept for the life of the program. A failed creation
// is kept too, as 0, so that name stays silent without another try.
uint64_t SoundPlay::play(const std::string& name, float volume, int loops, std::function<void(uint64_t)> ended)
{
    auto& sounds = platform::SystemSounds::shared();
    static std::map<std::string, platform::SystemSoundId> ids;
    auto it = ids.find(name);
    if (it == ids.end())
        it = ids.emplace(name, sounds.createSound(ArtworkTable::shared().soundFile(name))).first;
    if (!it->second)
        return 0;
    std::function<void(uint64_t)> onMain;
    // The end report is passed on to the main thread, because soundEnded changes the slots without
    // a lock.
    if (ended)
        onMain = [ended = std::move(ended)](uint64_t id) { platform::runOnMain([ended, id] { ended(id); }); };
    return sounds.play(it->second, volume, loops, std::move(onMain));
}

// Needs m_player filled in first. Its playing flag is then corrected from the handle, so a tone
// that could not start does not count as playing.
void SoundPlay::playTone()
{
    platform::SystemSounds::shared().stop(m_toneSound);
    m_toneSound = play(m_player.file, m_player.volume, m_player.loops, [this](uint64_t id) { soundEnded(id); });
    m_player.playing = m_toneSound != 0;
}

void SoundPlay::soundEnded(uint64_t id)
{
    // A sound we stopped or replaced is no longer ours to forget.
    if (id == 0)
        return;
    if (id == m_toneSound) {
        std::printf("p2p:release player.\n");
        // Cleared first, so that releaseTone does not stop a sound that has already ended.
        // m_p2pCallDir stays set, which lets a later isMuted ring again.
        m_toneSound = 0;
        releaseTone();
    } else if (id == m_backgroundSound) {
        m_backgroundSound = 0;
        m_background = {};
    }
}

void SoundPlay::playSound_sendMessagedOK()
{
    if (g_settings.messageSound)
        play("sendmessageok.wav");
}

void SoundPlay::playSound_receiveMessagedOK()
{
    if (g_settings.messageSound)
        play("msg_recv.wav");
    // Vibration has its own setting and works with the message sound switched off.
    if (g_settings.messageVibrate)
        playSound_vibrate();
}

void SoundPlay::talkViewAudioFinish() { play("play_completed.mp3"); }

void SoundPlay::playSound_gift(bool sent) { playSound_WithId(sent ? "gift_send" : "gift_receive"); }

void SoundPlay::playSound_vibrate() { platform::SystemSounds::shared().vibrate(); }

void SoundPlay::playSound_WithId(const std::string& name, float volume)
{
    auto& session = platform::AudioSession::shared();
    // A session already set to PlayAndRecord keeps that category, so a one-shot sound during a
    // call does not take recording away from it.
    if (session.category() != platform::AudioCategory::PlayAndRecord)
        session.setCategory(platform::AudioCategory::MediaPlayback);
    const std::string file = withType(name, "mp3");
    if (ArtworkTable::shared().soundFile(file).empty())
        return; // a missing resource plays nothing
    // Comes after the check for a missing file, so an unknown name leaves the current background
    // sound playing.
    platform::SystemSounds::shared().stop(m_backgroundSound);
    m_backgroundSound = play(file, volume, 0, [this](uint64_t id) { soundEnded(id); });
    m_background = { file, volume, 0, m_backgroundSound != 0 };
}

void SoundPlay::setBackgroundVolume(const std::string& name, float volume)
{
    // The name gets the same extension as in playSound_WithId, so "call_ended" matches the stored
    // "call_ended.mp3".
    if (!m_background.playing || m_background.file != withType(name, "mp3"))
        return;
    m_background.volume = volume;
    platform::SystemSounds::shared().setVolume(m_backgroundSound, volume);
}

void SoundPlay::stopBackgroundSound()
{
    m_background = {};
    // The handle is zeroed before the stop, so a late end report for this sound matches no slot.
    platform::SystemSounds::shared().stop(std::exchange(m_backgroundSound, 0));
}

void SoundPlay::p2p_playWavSound(int kind)
{
    std::printf("#### p2p_playWavSound\n");
    // Must come before the kind is stored, since stopping resets m_p2pCallDir to 0.
    p2p_stopWavSound();
    m_p2pCallDir = kind;
    auto& session = platform::AudioSession::shared();
    switch (kind) {
    case 1:
        m_player = { "ring.wav", 1.0f, 0, false }; // starts after the ringer check
        session.setCategory(platform::AudioCategory::MediaPlayback);
        // Returns without playTone: the ring waits for isMuted, which fills in m_player again with
        // its repeats.
        return;
    case 2:
        // Ten repeats after the first play make eleven in all, at half volume.
        m_player = { "ringback.mp3", 0.5f, 10, true };
        session.setCategory(platform::AudioCategory::PlayAndRecord);
        break;
    case 3:
        // Without tip music the tune starts at volume 0 but still runs, so setLoop_playerVolume
        // can raise it later without a restart. Two repeats make three plays.
        m_player = { m_goldTrueHeart ? "tureheartbk.mp3" : "wanisha.mp3",
            m_hooks.tipMusicPlaying && m_hooks.tipMusicPlaying() ? 0.4f : 0.0f, 2, true };
        session.setCategory(platform::AudioCategory::MediaPlayback);
        break;
    default:
        return;
    }
    playTone();
}

void SoundPlay::p2p_stopWavSound()
{
    // A ringer check already on its way finds no ring to start again.
    m_p2pCallDir = 0;
    releaseTone();
}

// The tone ended by itself: the next ringer check may ring again.
void SoundPlay::releaseTone()
{
    m_player = {};
    platform::SystemSounds::shared().stop(std::exchange(m_toneSound, 0));
    // The vibration re-arms its own timer, so it goes on until this timer is cancelled.
    m_vibrateTimer.invalidate();
    m_vibrating = false;
}

// Names come back without an extension, which playSound_WithId adds. An empty result means that no
// sound is played for the reason.
std::string SoundPlay::soundOfReply(int reason)
{
    switch (reason) {
    case P2PClearNoMediaPath:
        return "net_bad";
    case P2PClearBusy:
        return "call_busy";
    case P2PClearRefusedByPeer:
    case P2PClearNoConnection:
        return "no_connect";
    case P2PClearNoAnswer:
        return "no_answer";
    case P2PClearStoppedByPeer:
    case P2PClearRefusedHere:
    case P2PClearHungUpHere:
        return "call_ended";
    default:
        return "";
    }
}

void SoundPlay::p2p_playSoundByReply(int reason)
{
    const std::string name = soundOfReply(reason);
    if (!name.empty())
        playSound_WithId(name);
}

void SoundPlay::setLoop_playerVolume(float volume)
{
    // The waiting tune goes on at the new volume.
    if (m_p2pCallDir == 3 && m_player.volume != volume) {
        m_player.volume = volume;
        platform::SystemSounds::shared().setVolume(m_toneSound, volume);
    }
}

bool SoundPlay::isPlaying() const { return m_vibrating || m_player.playing || m_background.playing; }

void SoundPlay::detectMuteSwitch()
{
    // A second request is dropped while nothing plays. With something playing, another check is
    // posted, and isMuted copes with the repeat by leaving a running ring or vibration alone.
    if (m_detecting && !isPlaying()) {
        std::printf("### duplicate detecting\n");
        return;
    }
    m_detecting = true;
    // The completion comes on the main loop, as the phone reports it.
    platform::runOnMain([this] {
        m_detecting = false;
        // An unset hook counts as not muted, so the phone rings.
        isMuted(m_hooks.ringerMuted && m_hooks.ringerMuted());
    });
}

void SoundPlay::isMuted(bool muted)
{
    if (m_hooks.soundChannelRunning && m_hooks.soundChannelRunning())
        return;
    // The check is answered later than it was asked. If the call was answered or its tone changed
    // meanwhile, the kind is no longer 1 and nothing starts.
    if (m_p2pCallDir != 1)
        return;
    if (muted) {
        if (m_vibrating)
            return;
        m_player = {};
        startVibrationLoop();
        return;
    }
    if (m_player.playing)
        return;
    // The switch may have been turned on since the last check, so the vibration ends before the
    // ring starts.
    m_vibrateTimer.invalidate();
    m_vibrating = false;
    std::printf("####   isMuted _player setNumberOfLoops:%d\n", 3);
    // Three repeats make four plays. After them soundEnded empties the slot, and the next check
    // can start the ring again.
    m_player = { "ring.wav", 1.0f, 3, true };
    playTone();
}

void SoundPlay::startVibrationLoop()
{
    m_vibrating = true;
    vibrateCycle();
}

void SoundPlay::vibrateCycle()
{
    // Vibrate, 0.6 s, vibrate, 2.0 s, again until stopped.
    playSound_vibrate();
    // Both waits are kept in m_vibrateTimer, so one invalidate stops the cycle at either step.
    // Vibrations start at 0, 0.6, 2.6 and 3.2 s, a period of 2.6 s.
    m_vibrateTimer = platform::RunLoop::main().runAfter(600ms, [this] {
        playSound_vibrate();
        m_vibrateTimer = platform::RunLoop::main().runAfter(2000ms, [this] { vibrateCycle(); });
    });
}

}
