// Generated speech-like audio for codec and call tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace murrex::test {

// Voiced syllables: a gliding pitch with formants under a 4 Hz envelope, so
// a delay search has one clear answer and codecs see something like speech.
std::vector<int16_t> speechLike(size_t samples, int rate, uint32_t seed = 7);

// Mean of the squared samples.
double meanEnergy(const int16_t* samples, size_t count);

}
