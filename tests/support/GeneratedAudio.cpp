// Generated speech-like audio.
#include "tests/support/GeneratedAudio.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace murrex::test {

std::vector<int16_t> speechLike(size_t samples, int rate, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pitchJitter(-20, 20);
    std::vector<int16_t> out(samples);
    double phase = 0;
    double pitch = 150;
    // A quarter of a second, so 2000 samples at 8000 Hz; a rate below 4 would make this zero and
    // the modulo below divide by it.
    const size_t syllable = size_t(rate) / 4;
    for (size_t i = 0; i < samples; ++i) {
        if (i % syllable == 0)
            pitch = 150 + pitchJitter(rng);
        const double t = double(i) / rate;
        const double inSyllable = double(i % syllable) / double(syllable);
        // Half a sine brings each syllable up from silence and back; syllables 1, 4, 7 and so on
        // peak at 0.5 + 0.5 * 0.4 = 0.7.
        const double env = std::sin(M_PI * inSyllable) * (0.5 + 0.5 * ((i / syllable) % 3 == 1 ? 0.4 : 1.0));
        // Summed step by step rather than computed from t, so a new pitch bends the wave without a
        // jump.
        phase += 2 * M_PI * (pitch + 30 * std::sin(2 * M_PI * 1.3 * t)) / rate;
        double v = 0;
        for (int h = 1; h <= 12; ++h) {
            const double f = h * pitch;
            const double formant = std::exp(-std::pow((f - 600) / 300, 2)) + 0.6 * std::exp(-std::pow((f - 1500) / 400, 2));
            v += formant * std::sin(h * phase) / h;
        }
        out[i] = int16_t(std::clamp(12000 * env * v, -32000.0, 32000.0));
    }
    return out;
}

double meanEnergy(const int16_t* samples, size_t count)
{
    if (count == 0)
        return 0;
    double e = 0;
    for (size_t i = 0; i < count; ++i)
        e += double(samples[i]) * samples[i];
    return e / double(count);
}

}
