// The hold-to-talk rules of the input bars: press, the seconds counted by
// the recording overlay, the time-out at the limit and the release.
//
//   press ──> held ──(overlay counts c = 1, 2, ...)──> release
//                 └──(c reaches the limit m)──> time-out = release now
//
// At the release, with c the overlay's count:
//   1 <= c <= m  the host finishes and sends the recording, then (chat bar
//                only) the recording-stopped status goes to the peer;
//   c = 0        lifted within the first second: the recorder stops,
//                nothing is sent, no status;
//   c > m        the recording was already sent at the time-out.
// Every release then stops the overlay, sets its count to m + 1 and has
// the host remove it, so the real lift of the finger after a time-out finds
// c = m + 1 and sends nothing a second time.
//
// The chat bar sends the recording-started status at c = 1 and at every
// multiple of 10; the SMS bar sends no status at all.
#pragma once

#include <cstdint>

namespace murrex {

// The screen that records (the chat screen or the free-SMS screen).
class HoldToTalkHost {
public:
    virtual ~HoldToTalkHost() = default;
    // Shows the recording overlay and sets its limit (15 or 60 seconds).
    virtual void addAudioRecoreAnimateView() = 0;
    virtual void startRecordAudio() = 0;
    // Finishes the recording and sends it.
    virtual void stopRecordAudio() = 0;
    virtual void removeAudioRecoreAnimateView() = 0;
    // Stops the recorder without sending (a release within the first second).
    virtual void stopRecorderWithoutSending() = 0;
    // The recording input status to the peer (kind 3, start or stop).
    virtual void sendMyInputStatus(bool recording) = 0;
};

// The overlay's counter as the rules read it.
class HoldToTalkCounter {
public:
    virtual ~HoldToTalkCounter() = default;
    virtual int32_t currentCount() const = 0;
    virtual int32_t RecordTimeLength() const = 0;
    virtual void startAnimation() = 0;
    virtual void stopAnimation() = 0;
    virtual void setCurrentCountAfterSendAudio() = 0;
};

class HoldToTalk {
public:
    enum class Statuses { Sent, None };
    HoldToTalk(HoldToTalkHost& host, HoldToTalkCounter& counter, Statuses statuses)
        : m_host(host), m_counter(counter), m_statuses(statuses) { }

    // Finger down on the talk button.
    void press();
    // Finger up, inside or outside the button; also the time-out.
    void release();
    // The overlay counted c seconds.
    void countChanged(int32_t c);
    // The overlay reached its limit: release as if the finger were lifted.
    void timeOut() { release(); }

    // While true the other buttons of the bar do nothing.
    bool isHeld() const { return m_held; }

private:
    HoldToTalkHost& m_host;
    HoldToTalkCounter& m_counter;
    Statuses m_statuses;
    bool m_held { false };
};

}
