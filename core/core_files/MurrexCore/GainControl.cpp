// Gain control through webrtc-audio-processing's AudioProcessing with only
// the gain controller enabled (the experimental level manager off, so the
// adaptive-analog controller works on our simulated level).
#include "core/core_files/MurrexCore/GainControl.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// A carried block may be up to 3 dB louder than the last processed one (the
// controller's envelope follows a rise at once) and up to 3 dB quieter; once
// the controller has settled (kSettledBlocks processed blocks with its
// analog level still) up to 12 dB quieter, as its envelope falls slowly and
// its gain stays where the louder block put it.
constexpr int kSteadyBlocks = 3;
constexpr int kCarriedInRow = 8;
constexpr double kSameGain = 1.06;
constexpr int64_t kQuietMeanSquare = 1;
constexpr int kCarriedPeakMax = 22000;
constexpr int kSettledBlocks = 50;
constexpr int64_t kQuieterFactor = 2;
constexpr int64_t kSettledQuieterFactor = 16;

}

GainControl::Level GainControl::measure(const int16_t* samples, size_t count)
{
    Level level;
    size_t i = 0;
#if defined(__SSE2__)
    // Eight samples at a time. A pair of squares fits 32 bits when read as
    // unsigned (two full-scale negative samples make exactly 2^31); the pairs
    // add up in 64 bits. The peak comes from the largest and the smallest
    // sample, so a full-scale negative one counts as 32768.
    const __m128i zero = _mm_setzero_si128();
    __m128i energy = zero, high = zero, low = zero;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        const __m128i pairs = _mm_madd_epi16(v, v);
        energy = _mm_add_epi64(energy, _mm_unpacklo_epi32(pairs, zero));
        energy = _mm_add_epi64(energy, _mm_unpackhi_epi32(pairs, zero));
        high = _mm_max_epi16(high, v);
        low = _mm_min_epi16(low, v);
    }
    alignas(16) int64_t energies[2];
    alignas(16) int16_t highs[8], lows[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(energies), energy);
    _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
    _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
    level.energy = energies[0] + energies[1];
    for (int lane = 0; lane < 8; ++lane)
        level.peak = std::max({ level.peak, int(highs[lane]), -int(lows[lane]) });
#endif
    for (; i < count; ++i) {
        const int v = samples[i];
        level.energy += int64_t(v) * v;
        level.peak = std::max(level.peak, v < 0 ? -v : v);
    }
    return level;
}

void GainControl::applyGain(int16_t* samples, size_t count, int32_t gainQ14)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Eight samples at a time while the gain fits a signed 16-bit factor
    // (below 2): the exact 32-bit products, rounded, shifted and packed with
    // the same saturation as the clamp below.
    if (gainQ14 >= 0 && gainQ14 <= 32767) {
        const __m128i gain = _mm_set1_epi16(int16_t(gainQ14));
        const __m128i half = _mm_set1_epi32(1 << 13);
        for (; i + 8 <= count; i += 8) {
            __m128i* at = reinterpret_cast<__m128i*>(samples + i);
            const __m128i v = _mm_loadu_si128(at);
            const __m128i productLow = _mm_mullo_epi16(v, gain);
            const __m128i productHigh = _mm_mulhi_epi16(v, gain);
            const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(productLow, productHigh), half), 14);
            const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(productLow, productHigh), half), 14);
            _mm_storeu_si128(at, _mm_packs_epi32(first, second));
        }
    }
#endif
    for (; i < count; ++i)
        samples[i] = int16_t(std::clamp<int64_t>((int64_t(samples[i]) * gainQ14 + (1 << 13)) >> 14, -32768, 32767));
}

bool GainControl::carries(const Level& level) const
{
    const int64_t quieter = m_analogStill >= kSettledBlocks ? kSettledQuieterFactor : kQuieterFactor;
    return m_carry && m_steadyBlocks >= kSteadyBlocks && m_carriedInRow < kCarriedInRow
        && level.energy * quieter >= m_lastEnergy && level.energy <= m_lastEnergy * 2
        && double(level.peak) * m_gain < double(kCarriedPeakMax);
}

void GainControl::learn(const Level& in, const Level& out, bool analogMoved)
{
    m_carriedInRow = 0;
    m_analogStill = analogMoved ? 0 : std::min(m_analogStill + 1, kSettledBlocks);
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
            applyGain(s, block, m_gainQ14);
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
