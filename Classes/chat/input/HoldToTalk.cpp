// The hold-to-talk rules (see the header's table).
#include "Classes/chat/input/HoldToTalk.h"

namespace murrex {

void HoldToTalk::press()
{
    m_held = true;
    // The overlay comes first because showing it also sets the limit its counter runs to.
    m_host.addAudioRecoreAnimateView();
    m_counter.startAnimation();
    m_host.startRecordAudio();
}

void HoldToTalk::countChanged(int32_t c)
{
    // The test c > 0 keeps out zero, which is also a multiple of 10.
    if (m_statuses == Statuses::Sent && (c == 1 || (c > 0 && c % 10 == 0)))
        m_host.sendMyInputStatus(true);
}

void HoldToTalk::release()
{
    m_held = false;
    // Both values are read before the end of this method sets the count to m + 1.
    int32_t c = m_counter.currentCount();
    int32_t m = m_counter.RecordTimeLength();
    if (c >= 1 && c <= m) {
        m_host.stopRecordAudio();
        if (m_statuses == Statuses::Sent)
            m_host.sendMyInputStatus(false);
    } else if (c == 0) {
        m_host.stopRecorderWithoutSending();
    }
    m_counter.stopAnimation();
    m_counter.setCurrentCountAfterSendAudio();
    m_host.removeAudioRecoreAnimateView();
}

}
