// The adaptive audio jitter buffer under arrival patterns: in order,
// reordered, lost, duplicated, late, bursts, restarts, and a long run of
// generated packets with loss and jitter.
#include "core/core_files/MurrexCore/AudioJitterBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace murrex::core;

namespace {

constexpr size_t kFrame = 327;

// The channel's buffer: 50 slots of one G.729 packet plus header, 20 ms.
AudioJitterBuffer channelBuffer()
{
    AudioJitterBuffer jb("audio jitter buffer", kFrame, 20, 50);
    jb.setAdaptive(12, 12, 15);
    return jb;
}

std::vector<uint8_t> frameFor(int64_t seq)
{
    std::vector<uint8_t> f(27, 0);
    f[0] = 134;
    f[2] = uint8_t(seq >> 24);
    f[3] = uint8_t(seq >> 16);
    f[4] = uint8_t(seq >> 8);
    f[5] = uint8_t(seq);
    f[6] = 20;
    f[7] = uint8_t(seq * 7);
    return f;
}

bool put(AudioJitterBuffer& jb, int64_t seq)
{
    const auto f = frameFor(seq);
    return jb.put(f.data(), f.size(), 0, seq, uint32_t(seq * 20));
}

// One script step: "p<seq>" puts, "g" gets. Gets are reported as text:
// "N<seq>" normal, "M<seq>" missing, "P" prefetching, "E" empty, "S" stretch.
std::string run(AudioJitterBuffer& jb, const std::vector<std::string>& script)
{
    std::string out;
    uint8_t frame[kFrame];
    for (const auto& step : script) {
        if (step[0] == 'p') {
            put(jb, std::stoll(step.substr(1)));
            continue;
        }
        const auto info = jb.get(frame);
        if (!out.empty())
            out += ' ';
        switch (info.type) {
        case JitterFrameType::Normal:
            out += 'N' + std::to_string(info.sequence);
            EXPECT_EQ(uint8_t(info.sequence * 7), frame[7]);
            EXPECT_EQ(27u, info.length);
            break;
        case JitterFrameType::Missing: out += 'M' + std::to_string(info.sequence); break;
        case JitterFrameType::Prefetching: out += 'P'; break;
        case JitterFrameType::Empty: out += 'E'; break;
        case JitterFrameType::Stretch: out += 'S'; break;
        default: out += '?';
        }
    }
    return out;
}

std::vector<std::string> puts(std::initializer_list<int64_t> seqs)
{
    std::vector<std::string> s;
    for (auto q : seqs)
        s.push_back("p" + std::to_string(q));
    return s;
}

std::vector<std::string> gets(int n) { return std::vector<std::string>(size_t(n), "g"); }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}

TEST(AudioJitterBuffer, ArrivalPatternsGiveTheExpectedPlayout)
{
    struct Case {
        const char* name;
        std::vector<std::string> script;
        const char* playout;
    };
    const Case cases[] = {
        { "filling until twelve frames are stored", puts({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }) + gets(1) + puts({ 11 }) + gets(2),
            "P N0 N1" },
        { "reordered arrivals play in order", puts({ 0, 2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 11 }) + gets(4), "N0 N1 N2 N3" },
        { "a frame before the very first one is refused as late", puts({ 1, 0 }) + puts({ 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }) + gets(2),
            "N1 N2" },
        { "a lost packet is reported missing once", puts({ 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13 }) + gets(6),
            "N0 N1 N2 N3 M4 N5" },
        { "a duplicate is refused and the first copy plays", puts({ 0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }) + gets(4),
            "N0 N1 N2 N3" },
        { "a late packet behind playout is refused",
            puts({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }) + gets(3) + puts({ 1 }) + gets(1), "N0 N1 N2 N3" },
        { "a late packet fills its hole before playout reaches it",
            puts({ 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12 }) + gets(2) + puts({ 5 }) + gets(5), "N0 N1 N2 N3 N4 N5 N6" },
        { "bursts of four every four packet times play without a gap",
            puts({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }) + gets(4) + puts({ 12, 13, 14, 15 }) + gets(4)
                + puts({ 19, 16, 18, 17 }) + gets(4),
            "N0 N1 N2 N3 N4 N5 N6 N7 N8 N9 N10 N11" },
        { "empty after the last frame, then filling again",
            puts({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }) + gets(13) + gets(1),
            "N0 N1 N2 N3 N4 N5 N6 N7 N8 N9 N10 N11 E P" },
    };
    for (const auto& c : cases) {
        auto jb = channelBuffer();
        EXPECT_EQ(c.playout, run(jb, c.script)) << c.name;
    }
}

TEST(AudioJitterBuffer, CountsWhatItRefusesAndLoses)
{
    auto jb = channelBuffer();
    run(jb, puts({ 0, 1, 2, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12 }) + gets(6));
    auto s = jb.state();
    EXPECT_EQ(1u, s.lost);
    EXPECT_EQ(1u, s.discarded);
    EXPECT_EQ(1u, s.duplicates);
    EXPECT_EQ(0u, s.empty);
    // 99 behind the playout position is late; 100 or more is a sender restart.
    put(jb, 6 - 99);
    EXPECT_EQ(1u, jb.state().late);
    EXPECT_TRUE(put(jb, 6 - 100 - 200));
}

TEST(AudioJitterBuffer, SenderRestartAndFarJumps)
{
    auto jb = channelBuffer();
    run(jb, puts({ 500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511 }) + gets(2));
    // A restart at 0 lands after the newest frame and plays after it.
    EXPECT_TRUE(put(jb, 0));
    uint8_t frame[kFrame];
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(JitterFrameType::Normal, jb.get(frame).type);
    auto last = jb.get(frame);
    EXPECT_EQ(JitterFrameType::Normal, last.type);
    EXPECT_EQ(0, last.sequence); // positions now count in the new sequence
    EXPECT_EQ(uint8_t(0), frame[7]);

    // More than 3000 ahead empties the ring and restarts it there.
    auto far = channelBuffer();
    run(far, puts({ 0, 1, 2, 3 }));
    EXPECT_TRUE(put(far, 4000));
    EXPECT_EQ(1, far.state().size);
    // 50 to 3000 ahead pushes the oldest positions out.
    auto ahead = channelBuffer();
    for (int s = 0; s < 40; ++s)
        put(ahead, s);
    EXPECT_TRUE(put(ahead, 60));
    EXPECT_EQ(11u, ahead.state().discarded);
    EXPECT_EQ(50, ahead.state().size);
    EXPECT_EQ(JitterFrameType::Normal, ahead.peek(0).type);
    EXPECT_EQ(11, ahead.peek(0).sequence);
}

TEST(AudioJitterBuffer, StretchesOncePerTwentyArrivalsWhileLow)
{
    auto jb = channelBuffer();
    uint8_t frame[kFrame];
    int64_t seq = 0;
    for (; seq < 12; ++seq)
        put(jb, seq);
    for (int i = 0; i < 8; ++i)
        jb.get(frame); // down to four frames
    int stretches = 0;
    int64_t firstArrival = seq;
    std::vector<int64_t> stretchAt;
    for (int i = 0; i < 200; ++i) {
        put(jb, seq++);
        if (jb.get(frame).type == JitterFrameType::Stretch) {
            ++stretches;
            stretchAt.push_back(seq);
        }
    }
    // Each stretch keeps a frame, so the buffer grows back above six and
    // the stretching stops.
    EXPECT_GE(stretches, 1);
    EXPECT_LE(stretches, 4);
    EXPECT_EQ(uint64_t(stretches), jb.state().stretched);
    for (size_t i = 1; i < stretchAt.size(); ++i)
        EXPECT_GE(stretchAt[i] - stretchAt[i - 1], 20);
    ASSERT_FALSE(stretchAt.empty());
    EXPECT_GE(stretchAt.front() - firstArrival, 19);
    EXPECT_GE(jb.state().size, 6);
}

TEST(AudioJitterBuffer, ShrinksWhenHoldingFarMoreThanTheBurst)
{
    auto jb = channelBuffer();
    uint8_t frame[kFrame];
    int64_t seq = 0;
    for (; seq < 12; ++seq)
        put(jb, seq);
    // Steady arrivals: the buffer leaves its initialising state with a small burst.
    for (int i = 0; i < 40; ++i) {
        put(jb, seq++);
        jb.get(frame);
    }
    // Then two arrivals per playout: without shrinking the buffer would
    // overflow its 50 slots within 40 packet times.
    for (int i = 0; i < 40; ++i) {
        put(jb, seq++);
        put(jb, seq++);
        jb.get(frame);
    }
    const auto s = jb.state();
    EXPECT_GE(s.shrunk, 2u);
    // Marked frames are skipped, not played.
    int64_t previous = -1;
    int skipped = 0;
    for (int i = 0; i < 60; ++i) {
        const auto info = jb.get(frame);
        if (info.type != JitterFrameType::Normal)
            break;
        if (previous >= 0 && info.sequence != previous + 1)
            ++skipped;
        previous = info.sequence;
    }
    EXPECT_GE(skipped, 1);
}

TEST(AudioJitterBuffer, PeekLooksWithoutChanging)
{
    auto jb = channelBuffer();
    run(jb, puts({ 0, 1, 3 }));
    const auto before = jb.state();
    const auto a = jb.peek(0);
    EXPECT_EQ(JitterFrameType::Normal, a.type);
    EXPECT_EQ(0, a.sequence);
    ASSERT_NE(nullptr, a.frame);
    EXPECT_EQ(134, a.frame[0]);
    EXPECT_EQ(JitterFrameType::Missing, jb.peek(2).type);
    EXPECT_EQ(JitterFrameType::Normal, jb.peek(3).type);
    EXPECT_EQ(JitterFrameType::Empty, jb.peek(4).type);
    EXPECT_EQ(JitterFrameType::Empty, jb.peek(-1).type);
    const auto after = jb.state();
    EXPECT_EQ(before.size, after.size);
    EXPECT_EQ(before.lost, after.lost);
    EXPECT_EQ(before.empty, after.empty);
}

TEST(AudioJitterBuffer, OversizedFramesAreCutToTheSlot)
{
    auto jb = channelBuffer();
    std::vector<uint8_t> big(5000, 0xAB);
    EXPECT_TRUE(jb.put(big.data(), big.size(), 0, 0, 0));
    for (int s = 1; s < 12; ++s)
        put(jb, s);
    uint8_t frame[kFrame];
    const auto info = jb.get(frame);
    EXPECT_EQ(kFrame, info.length);
}

// A long call: one packet every 20 ms, 10 % lost, the rest delayed by 0 to
// 60 ms (so up to three packets arrive out of order), one get per 20 ms.
TEST(AudioJitterBuffer, ConcealmentStaysBoundedUnderLossAndJitter)
{
    auto jb = channelBuffer();
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> coin(0, 1);
    std::uniform_int_distribution<int> delay(0, 3);
    std::multimap<int, int64_t> inFlight; // arrival tick -> sequence
    uint8_t frame[kFrame];
    int normal = 0, missing = 0, other = 0;
    int64_t lastPlayed = -1;
    int sent = 0, dropped = 0;
    const int ticks = 3000; // one minute
    for (int tick = 0; tick < ticks; ++tick) {
        if (coin(rng) < 0.10)
            ++dropped;
        else
            inFlight.emplace(tick + delay(rng), sent);
        ++sent;
        for (auto it = inFlight.begin(); it != inFlight.end() && it->first <= tick;) {
            put(jb, it->second);
            it = inFlight.erase(it);
        }
        const auto info = jb.get(frame);
        if (tick < 100)
            continue; // settling
        if (info.type == JitterFrameType::Normal) {
            ++normal;
            EXPECT_GT(info.sequence, lastPlayed);
            lastPlayed = info.sequence;
        } else if (info.type == JitterFrameType::Missing) {
            ++missing;
        } else {
            ++other;
        }
    }
    const int played = normal + missing + other;
    // Concealment (missing, stretch, underrun) stays near the loss itself.
    EXPECT_GT(double(normal) / played, 0.80);
    EXPECT_LT(double(missing + other) / played, 0.20);
    EXPECT_LT(jb.state().size, 30);
}
