// Gain control through webrtc-audio-processing's AudioProcessing with only
// the gain controller enabled (the experimental level manager off, so the
// adaptive-analog controller works on our simulated level).
#include "core/core_files/MurrexCore/GainControl.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>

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

namespace {

// Processed blocks with one gain before it is carried; blocks carried in a
// row at most; how far the gain may move and still count as the same
// (about 0.5 dB); the quietest level carried (mean square, about -60 dBFS:
// below it the controller's gain moves a lot); the loudest peak a carried
// gain may reach (about -3.5 dBFS, under the target level where the limiter
// begins to act: loud speech at a gain near 1 is carried too).
constexpr int kSteadyBlocks = 3;
constexpr int kCarriedInRow = 8;
constexpr double kSameGain = 1.06;
constexpr int64_t kQuietMeanSquare = 1;
constexpr int kCarriedPeakMax = 22000;

}

GainControl::Level GainControl::measure(const int16_t* samples, size_t count)
{
    Level level;
    for (size_t i = 0; i < count; ++i) {
        const int v = samples[i];
        level.energy += int64_t(v) * v;
        level.peak = std::max(level.peak, v < 0 ? -v : v);
    }
    return level;
}

bool GainControl::carries(const Level& level) const
{
    return m_carry && m_steadyBlocks >= kSteadyBlocks && m_carriedInRow < kCarriedInRow
        && level.energy * 2 >= m_lastEnergy && level.energy <= m_lastEnergy * 2
        && double(level.peak) * m_gain < double(kCarriedPeakMax);
}

void GainControl::learn(const Level& in, const Level& out, bool analogMoved)
{
    m_carriedInRow = 0;
    const int64_t block = m_sampleRate / 100;
    if (analogMoved || in.energy <= kQuietMeanSquare * block || out.energy == 0) {
        m_steadyBlocks = 0;
        return;
    }
    const double gain = std::sqrt(double(out.energy) / double(in.energy));
    const bool same = m_steadyBlocks > 0 && gain <= m_gain * kSameGain && gain * kSameGain >= m_gain;
    m_steadyBlocks = same ? m_steadyBlocks + 1 : 1;
    m_gain = gain;
    m_gainQ14 = int32_t(std::lround(gain * 16384.0));
    m_lastEnergy = in.energy;
}

bool GainControl::process(int16_t* samples, size_t count)
{
    if (!m_impl->apm || !samples)
        return false;
    const size_t block = size_t(m_sampleRate / 100);
    bool ok = true;
    for (size_t at = 0; at + block <= count; at += block) {
        int16_t* s = samples + at;
        const Level in = measure(s, block);
        if (in.energy == 0)
            continue; // digital silence: any gain leaves it silent
        if (carries(in)) {
            for (size_t i = 0; i < block; ++i)
                s[i] = int16_t(std::clamp<int32_t>((int32_t(s[i]) * m_gainQ14 + (1 << 13)) >> 14, -32768, 32767));
            ++m_carriedInRow;
            ++m_carried;
            continue;
        }
        webrtc::AudioFrame& f = m_impl->frame;
        f.UpdateFrame(0, 0, s, block, m_sampleRate, webrtc::AudioFrame::kNormalSpeech,
            webrtc::AudioFrame::kVadUnknown, 1);
        m_impl->apm->gain_control()->set_stream_analog_level(m_analogLevel);
        if (m_impl->apm->ProcessStream(&f) != 0) {
            ok = false;
            m_steadyBlocks = 0;
            continue;
        }
        const int analog = m_impl->apm->gain_control()->stream_analog_level();
        std::copy(f.data_, f.data_ + block, s);
        ++m_processed;
        learn(in, measure(s, block), analog != m_analogLevel);
        m_analogLevel = analog;
    }
    return ok;
}

}
