// The gain control on playout: silence stays silence, a steady level gets
// the controller's own gain without the controller on many blocks, and a
// rise of level or a large drop goes through the controller at once.
#include "core/core_files/MurrexCore/GainControl.h"
#include "tests/support/GeneratedAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace murrex;
using namespace murrex::core;

namespace {

double blockDb(const int16_t* samples, size_t count)
{
    return 10.0 * std::log10(std::max(test::meanEnergy(samples, count), 1e-9));
}

std::vector<int16_t> scaled(std::vector<int16_t> samples, double factor)
{
    for (auto& s : samples)
        s = int16_t(std::clamp(std::lround(s * factor), -32768L, 32767L));
    return samples;
}

// Runs `input` through a controller that carries steady gains and one that
// runs on every block, packet by packet, and returns both outputs.
struct Outputs {
    std::vector<int16_t> carried, full;
    uint64_t carriedBlocks = 0, processedBlocks = 0;
};

Outputs runBoth(const std::vector<int16_t>& input, int rate)
{
    GainControl carrying(rate), everyBlock(rate);
    everyBlock.setCarrySteadyGain(false);
    Outputs out { input, input };
    const size_t packet = size_t(rate / 50);
    for (size_t at = 0; at + packet <= input.size(); at += packet) {
        EXPECT_TRUE(carrying.process(out.carried.data() + at, packet));
        EXPECT_TRUE(everyBlock.process(out.full.data() + at, packet));
    }
    out.carriedBlocks = carrying.carriedBlocks();
    out.processedBlocks = carrying.processedBlocks();
    EXPECT_EQ(0u, everyBlock.carriedBlocks());
    return out;
}

}

TEST(GainControlTest, DigitalSilenceStaysSilentWithoutTheController)
{
    GainControl agc(8000);
    ASSERT_TRUE(agc.ready());
    std::vector<int16_t> silence(160 * 50, 0);
    for (size_t at = 0; at < silence.size(); at += 160)
        EXPECT_TRUE(agc.process(silence.data() + at, 160));
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(0u, agc.processedBlocks());
    EXPECT_EQ(0u, agc.carriedBlocks());
}

// Speech at three levels, then a jump of 20 dB and a drop of 30 dB: the
// carrying controller stays close to the one that runs on every block
// (within 1 dB on average, 3 dB in the worst block), never clips, and leaves
// half of the blocks to the carried gain.
TEST(GainControlTest, SteadyLevelsGetTheControllersGainAndChangesGoThroughIt)
{
    struct Case {
        int rate;
        double level; // factor on the generated speech
    };
    for (const Case c : { Case { 8000, 1.0 }, Case { 16000, 1.0 }, Case { 8000, 0.1 }, Case { 16000, 0.03 } }) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, level " << c.level);
        const size_t second = size_t(c.rate);
        auto input = scaled(test::speechLike(second * 4, c.rate), c.level);
        auto loud = scaled(test::speechLike(second, c.rate, 11), std::min(c.level * 10.0, 1.0));
        auto quiet = scaled(test::speechLike(second, c.rate, 13), c.level * 0.03);
        input.insert(input.end(), loud.begin(), loud.end());
        input.insert(input.end(), quiet.begin(), quiet.end());

        const Outputs out = runBoth(input, c.rate);
        const size_t block = second / 100;
        double worst = 0, sum = 0;
        int blocks = 0;
        for (size_t at = second / 2; at + block <= input.size(); at += block) {
            if (test::meanEnergy(out.full.data() + at, block) < 100.0)
                continue; // too quiet for a level to mean anything
            const double apart = std::abs(blockDb(out.carried.data() + at, block) - blockDb(out.full.data() + at, block));
            worst = std::max(worst, apart);
            sum += apart;
            ++blocks;
        }
        ASSERT_GT(blocks, 0);
        EXPECT_LT(sum / blocks, 1.0) << "dB apart on average";
        EXPECT_LT(worst, 3.0) << "dB apart in the worst 10 ms block";
        const int peak = *std::max_element(out.carried.begin(), out.carried.end(),
            [](int16_t a, int16_t b) { return std::abs(int(a)) < std::abs(int(b)); });
        EXPECT_LT(std::abs(peak), 32767) << "the carried gain never clips";
        EXPECT_GT(out.carriedBlocks * 2, out.processedBlocks + out.carriedBlocks) << "half of the blocks skip the controller";
    }
}

// The block level and the carried gain work eight samples at a time; they
// must give exactly what the sample-by-sample arithmetic gives, at full scale
// both ways, on lengths that leave a tail, and on gains on either side of 2.
TEST(GainControlTest, BlockLevelAndGainMatchTheSampleArithmetic)
{
    struct Block {
        const char* name;
        std::vector<int16_t> samples;
    };
    std::vector<Block> blocks {
        { "full-scale negative", std::vector<int16_t>(160, -32768) },
        { "full-scale positive", std::vector<int16_t>(80, 32767) },
        { "alternating full scale, with a tail", {} },
        { "speech, 13 samples", {} },
        { "speech, 160 samples", {} },
        { "one negative peak in the tail", std::vector<int16_t>(87, 5) },
    };
    for (int i = 0; i < 90; ++i)
        blocks[2].samples.push_back(i % 2 ? int16_t(32767) : int16_t(-32768));
    const auto speech = scaled(test::speechLike(4000, 8000), 3.0);
    blocks[3].samples.assign(speech.begin() + 1200, speech.begin() + 1213);
    blocks[4].samples.assign(speech.begin() + 2000, speech.begin() + 2160);
    blocks[5].samples.back() = -32768;

    for (const auto& b : blocks) {
        SCOPED_TRACE(b.name);
        int64_t energy = 0;
        int peak = 0;
        for (const int16_t s : b.samples) {
            energy += int64_t(s) * s;
            peak = std::max(peak, std::abs(int(s)));
        }
        const auto level = GainControl::measure(b.samples.data(), b.samples.size());
        EXPECT_EQ(energy, level.energy);
        EXPECT_EQ(peak, level.peak);

        for (const int32_t gain : { 0, 1, 16384, 30474, 32767, 32768, 49152 }) {
            SCOPED_TRACE(gain);
            auto applied = b.samples;
            GainControl::applyGain(applied.data(), applied.size(), gain);
            for (size_t i = 0; i < applied.size(); ++i) {
                const int64_t want = std::clamp<int64_t>((int64_t(b.samples[i]) * gain + (1 << 13)) >> 14, -32768, 32767);
                ASSERT_EQ(want, applied[i]) << "sample " << i;
            }
        }
    }
}

// Once the controller has settled on a steady tone, a block a little quieter
// than the last one it processed gets the carried gain, and a block far
// quieter (20 dB) goes through the controller at once.
TEST(GainControlTest, OnceSettledASmallDropIsCarriedAndALargeOneProcessed)
{
    const int rate = 8000;
    const size_t block = size_t(rate / 100);
    auto tone = [&](double amplitude) {
        std::vector<int16_t> samples(block);
        for (size_t i = 0; i < block; ++i)
            samples[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * 440.0 * double(i) / rate)));
        return samples;
    };
    GainControl agc(rate);
    auto feed = [&](double amplitude) {
        auto samples = tone(amplitude);
        EXPECT_TRUE(agc.process(samples.data(), block));
    };
    // Settled: a long steady tone, of which the controller takes one
    // block in nine.
    for (int i = 0; i < 1000; ++i)
        feed(3000);
    ASSERT_GT(agc.processedBlocks(), 100u);
    // Steady blocks until the controller takes one (at most a few carried
    // in a row): the next block is measured against that one.
    auto untilProcessed = [&] {
        const uint64_t before = agc.processedBlocks();
        for (int i = 0; i < 20 && agc.processedBlocks() == before; ++i)
            feed(3000);
        ASSERT_GT(agc.processedBlocks(), before);
    };

    untilProcessed();
    const uint64_t carried = agc.carriedBlocks();
    feed(3000 / 2.0); // 6 dB down
    EXPECT_EQ(agc.carriedBlocks(), carried + 1);

    untilProcessed();
    const uint64_t processed = agc.processedBlocks();
    feed(300); // 20 dB down
    EXPECT_EQ(agc.processedBlocks(), processed + 1);
}
