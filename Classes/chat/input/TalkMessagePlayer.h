// Plays one voice message at a time: its G.729 pairs decoded to 8000 Hz and
// pulled by the session's voice device in 20 ms buffers, four of them
// filled ahead as the phone's output queue did. The user's voice mode (the
// settings record: 0 speaker, 1 earpiece) picks the start route; in speaker
// mode the proximity sensor moves playback to the earpiece near the ear
// and back, restarting the file from its start each time. A headset always
// wins over the speaker. "appentbg" stops playback without notice.
//
//   idle --Play--> playing --end of file / onStop--> idle (+ onAudioFinished)
//   playing --Play--> playing, the same message (the other is not started)
//   playing --Stop / "appentbg"--> idle (no notice)
//   playing --proximity change (speaker mode)--> playing, from the start
//
// The device thread runs the fill step and the shared decoder; Play, Stop
// and the handlers run on the main thread, and Stop stops the device
// synchronously before the file closes.
#pragma once

#include "Classes/chat/input/VoiceMessageFile.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioDevice.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace murrex {

class TalkMessagePlayer;

class TalkMessagePlayerDelegate {
public:
    virtual ~TalkMessagePlayerDelegate() = default;
    virtual void onAudioStart(TalkMessagePlayer&) = 0;
    virtual void onAudioFinished(TalkMessagePlayer&) = 0;
};

class TalkMessagePlayer {
public:
    static constexpr int kBufferCount = 4;

    TalkMessagePlayer();
    ~TalkMessagePlayer();
    TalkMessagePlayer(const TalkMessagePlayer&) = delete;
    TalkMessagePlayer& operator=(const TalkMessagePlayer&) = delete;

    // Starts a file (a name relative to Documents, or a path inside it) for
    // a message. While one plays nothing changes: its id stays the one whose
    // end is told, so the end never names a message that did not play.
    void Play(const std::string& path, uint64_t msgId);
    void InternalPlay(const std::string& path, bool speaker);
    // Stops, then tells the delegate onAudioFinished (also when idle).
    void onStop();
    // Stops without notice.
    void Stop();
    void onProximityChanged();
    static bool hasHeadset();

    // The fill step (device thread): one 320-byte buffer.
    void readPalyerData(int16_t samples[kVoicePairSamples]);

    uint64_t msgID() const { return m_msgID; }
    void setMsgID(uint64_t id) { m_msgID = id; }
    bool mPlaying() const { return m_playing; }
    void setMPlaying(bool playing) { m_playing = playing; }
    int32_t playMode() const { return m_playMode; }
    const std::string& localFile() const { return mLocalFile; }
    void setDelegate(TalkMessagePlayerDelegate* delegate) { m_delegate = delegate; }
    TalkMessagePlayerDelegate* delegate() const { return m_delegate; }

private:
    struct Buffer {
        std::array<int16_t, kVoicePairSamples> samples {};
        bool last { false }; // filled at the end of the file
    };
    void fill(Buffer& buffer);
    void postEnd();
    void playout(int16_t* samples, size_t frames);
    void stopDevice();

    std::unique_ptr<platform::AudioDevice> m_device;
    std::mutex m_fillMutex; // the file and the queued buffers, device thread vs main
    VoiceMessageReader mFile;
    std::deque<Buffer> m_queued;
    size_t m_queuedAt { 0 };
    bool m_hitEnd { false };
    bool m_endPosted { false };
    std::string mLocalFile;
    bool m_playing { false };
    uint64_t m_msgID { 0 };
    int32_t m_playMode { 0 };
    TalkMessagePlayerDelegate* m_delegate { nullptr };
    platform::ObserverScope m_observers;
    platform::ObserverId m_proximityObserver { 0 };
    std::shared_ptr<TalkMessagePlayer*> m_self;
};

}
