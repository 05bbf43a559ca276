// G.729 frames on a generated speech-like signal.
#include "core/G729ForIphone/G729Codec.h"
#include "tests/support/GeneratedAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace murrex::core;

namespace {

// Best normalised correlation of b against a over small delays.
double bestCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxDelay)
{
    // Starting at 0 means a signal that only correlates negatively scores 0, as does one with no
    // overlap.
    double best = 0;
    for (int d = 0; d <= maxDelay; ++d) {
        double ab = 0, aa = 0, bb = 0;
        // The first 800 samples are left out so that the codec's settling from its empty state
        // doesn't count. The bound on i + d keeps the shifted read inside b: with 8000 samples and
        // d = 80, i runs from 800 to 7919.
        for (size_t i = 800; i + size_t(d) < b.size() && i < a.size(); ++i) {
            ab += double(a[i]) * b[i + size_t(d)];
            aa += double(a[i]) * a[i];
            bb += double(b[i + size_t(d)]) * b[i + size_t(d)];
        }
        // Silence on either side would make the divisor zero, so such a delay is passed over.
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

}

TEST(G729Codec, RoundTripKeepsTheSignal)
{
    const auto input = murrex::test::speechLike(8000, 8000);
    G729Encoder encoder;
    G729Decoder decoder;
    std::vector<int16_t> output(input.size());
    // Both codecs carry state from one frame to the next, so frames must go through in order, and
    // only whole ones are taken.
    for (size_t at = 0; at + kG729FrameSamples <= input.size(); at += kG729FrameSamples) {
        uint8_t frame[kG729FrameBytes];
        encoder.encode(input.data() + at, frame);
        decoder.decode(frame, output.data() + at, false);
    }
    const double inE = murrex::test::meanEnergy(input.data(), input.size());
    const double outE = murrex::test::meanEnergy(output.data() + 800, output.size() - 800);
    EXPECT_GT(outE, inE * 0.3);
    EXPECT_LT(outE, inE * 3.0);
    // The decoded signal lags the input because G.729 looks ahead, so delays up to 80 samples are
    // tried. The codec is lossy, hence a similarity threshold rather than equal samples.
    EXPECT_GT(bestCorrelation(input, output, 80), 0.6);
}

TEST(G729Codec, ErasureConcealsFromTheDecoderState)
{
    const auto input = murrex::test::speechLike(1600, 8000);
    G729Encoder encoder;
    G729Decoder decoder;
    int16_t out[kG729FrameSamples];
    // These good frames build up the history that concealment draws on; each overwrites out.
    for (size_t at = 0; at + kG729FrameSamples <= input.size(); at += kG729FrameSamples) {
        uint8_t frame[kG729FrameBytes];
        encoder.encode(input.data() + at, frame);
        decoder.decode(frame, out, false);
    }
    // A lost frame right after voiced speech continues it rather than going silent.
    decoder.decode(nullptr, out, true);
    EXPECT_GT(murrex::test::meanEnergy(out, kG729FrameSamples), 1000.0);
}

TEST(G729Codec, FramesAreTenBytesAndDeterministic)
{
    const auto input = murrex::test::speechLike(800, 8000);
    G729Encoder a;
    G729Encoder b;
    for (size_t at = 0; at + kG729FrameSamples <= input.size(); at += kG729FrameSamples) {
        uint8_t fa[kG729FrameBytes] {};
        uint8_t fb[kG729FrameBytes] {};
        a.encode(input.data() + at, fa);
        b.encode(input.data() + at, fb);
        EXPECT_EQ(0, std::memcmp(fa, fb, kG729FrameBytes));
    }
    // After a reset the encoder starts over and repeats its first frame.
    uint8_t first[kG729FrameBytes];
    uint8_t again[kG729FrameBytes];
    // A fresh encoder is needed here, as a and b have already moved on through the input.
    G729Encoder c;
    c.encode(input.data(), first);
    c.reset();
    c.encode(input.data(), again);
    EXPECT_EQ(0, std::memcmp(first, again, kG729FrameBytes));
}
