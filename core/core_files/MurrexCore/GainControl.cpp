// Gain control through webrtc-audio-processing's AudioProcessing with only
// the gain controller enabled (the experimental level manager off, so the
// adaptive-analog controller works on our simulated level).
#include "core/core_files/MurrexCore/GainControl.h"

#include "platform/foundation/Log.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace murrex::core {

struct GainControl::Impl {
    std::unique_ptr<webrtc::AudioProcessing> apm;
    webrtc::AudioFrame frame;
};

GainControl::GainControl(int sampleRate) : m_impl(std::make_unique<Impl>()), m_sampleRate(sampleRate)
{
    webrtc::Config config;
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    m_impl->apm.reset(webrtc::AudioProcessing::Create(config));
    if (!m_impl->apm)
        return;
    webrtc::GainControl* agc = m_impl->apm->gain_control();
    const bool ok = agc->set_mode(webrtc::GainControl::kAdaptiveAnalog) == 0
        && agc->set_analog_level_limits(0, 255) == 0 && agc->set_target_level_dbfs(3) == 0
        && agc->set_compression_gain_db(9) == 0 && agc->enable_limiter(true) == 0 && agc->Enable(true) == 0;
    if (!ok) {
        platform::logWarning("agc", "gain control set-up failed");
        m_impl->apm.reset();
    }
}

GainControl::~GainControl() = default;

bool GainControl::ready() const { return m_impl->apm != nullptr; }

bool GainControl::process(int16_t* samples, size_t count)
{
    if (!m_impl->apm || !samples)
        return false;
    const size_t block = size_t(m_sampleRate / 100);
    bool ok = true;
    for (size_t at = 0; at + block <= count; at += block) {
        webrtc::AudioFrame& f = m_impl->frame;
        f.UpdateFrame(0, 0, samples + at, block, m_sampleRate, webrtc::AudioFrame::kNormalSpeech,
            webrtc::AudioFrame::kVadUnknown, 1);
        m_impl->apm->gain_control()->set_stream_analog_level(m_analogLevel);
        if (m_impl->apm->ProcessStream(&f) != 0) {
            ok = false;
            continue;
        }
        m_analogLevel = m_impl->apm->gain_control()->stream_analog_level();
        std::copy(f.data_, f.data_ + block, samples + at);
    }
    return ok;
}

}
