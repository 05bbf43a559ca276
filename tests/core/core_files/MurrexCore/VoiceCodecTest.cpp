// The voice codecs behind the channel's one interface: round trips,
// payload shapes, concealment, recovery from a later packet, redundancy.
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "core/core_files/MurrexCore/VoiceCodec.h"
#include "tests/support/GeneratedAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

using namespace murrex;
using namespace murrex::core;

namespace {

// Runs G.729 and SILK through the interface that makeVoiceCodec returns, with generated speech as
// input. A codec is made by id, given its call settings by reset, and then fed 20 ms of samples
// per encode; the packets go back through decode, conceal and recover on the same object. A table
// holds what differs between the two codecs, so one test body serves both. Payload lengths and the
// repeated G.729 packet have tests of their own.
struct CodecCase {
    MediaCodecId id;
    AudioCallSettings settings;
    size_t packetSamples; // per 20 ms at the call's rate
    size_t decodedSamples;
    bool scrambled;
    int concealLimit;
};

// At 8 kHz, 20 ms is 160 samples; SILK's 320 samples make the same 20 ms at 16 kHz. INT_MAX means
// concealment without a practical limit, while SILK reports 5.
const CodecCase kCases[] = {
    { MediaCodecId::G729, AudioCallSettings::g729(false), 160, 160, false, INT_MAX },
    { MediaCodecId::Silk, AudioCallSettings::silk(), 320, 320, true, 5 },
};

}

TEST(VoiceCodec, EachCodecRoundTripsConcealsAndRecoversInItsOwnWay)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.id));
        auto codec = makeVoiceCodec(c.id);
        ASSERT_TRUE(codec);
        EXPECT_EQ(codec->id(), c.id);
        codec->reset(c.settings);
        EXPECT_EQ(codec->scrambled(), c.scrambled);
        EXPECT_EQ(codec->concealLimit(), c.concealLimit);
        const auto speech = test::speechLike(c.packetSamples * 12, c.settings.sampleRate);
        std::vector<std::vector<uint8_t>> packets;
        for (size_t p = 0; p < 12; ++p) {
            uint8_t out[255];
            const size_t n = codec->encode(speech.data() + p * c.packetSamples, out, sizeof out);
            ASSERT_GT(n, 0u);
            EXPECT_TRUE(codec->wholePayload(n));
            packets.emplace_back(out, out + n);
        }
        int16_t pcm[2048];
        double energy = 0;
        // Stops at packet 10, so the decoder has not yet taken packet 11 when recover looks into
        // it.
        for (size_t p = 0; p < 11; ++p) {
            const size_t n = codec->decode(packets[p].data(), packets[p].size(), pcm, std::size(pcm));
            ASSERT_EQ(n, c.decodedSamples);
            energy += test::meanEnergy(pcm, n);
        }
        EXPECT_GT(energy / 11, 1e5) << "speech comes back";
        EXPECT_EQ(codec->conceal(pcm, std::size(pcm)), c.decodedSamples);
        EXPECT_EQ(codec->decode(packets[0].data(), packets[0].size(), pcm, 10), 0u) << "no room";

        // Packet 10 lost: only SILK carries it in packet 11.
        const long recovered = codec->recover(packets[11].data(), packets[11].size(), 1, pcm, std::size(pcm));
        // One packet back from 11 is 10. SILK answers with its 320 samples, G.729 with -1, which
        // differs from decode's 0 for no room.
        EXPECT_EQ(recovered, c.id == MediaCodecId::Silk ? long(c.decodedSamples) : -1L);
    }
}

TEST(VoiceCodec, PayloadShapes)
{
    auto g729 = makeVoiceCodec(MediaCodecId::G729);
    auto silk = makeVoiceCodec(MediaCodecId::Silk);
    struct Case {
        size_t length;
        bool g729, silk;
    } cases[] = { { 0, false, false }, { 1, false, true }, { 19, false, true }, { 20, true, true }, { 21, false, true },
        { 40, true, true }, { 60, false, true }, { 255, false, true } };
    // G.729 takes 20 bytes, one packet, or 40, room for a packet and its repeat; 60 is refused, so
    // a multiple of 20 is not enough. SILK takes the listed lengths except 0.
    for (const auto& c : cases) {
        EXPECT_EQ(g729->wholePayload(c.length), c.g729) << c.length;
        EXPECT_EQ(silk->wholePayload(c.length), c.silk) << c.length;
    }
    EXPECT_FALSE(makeVoiceCodec(MediaCodecId::VP8));
}

TEST(VoiceCodec, G729RepeatsThePreviousPacketOnlyWhenAsked)
{
    const auto speech = test::speechLike(160 * 3, 8000);
    for (bool redundancy : { false, true }) {
        auto codec = makeVoiceCodec(MediaCodecId::G729);
        codec->reset(AudioCallSettings::g729(redundancy));
        uint8_t first[20], second[20], copy[20];
        ASSERT_EQ(codec->encode(speech.data(), first, sizeof first), 20u);
        ASSERT_EQ(codec->redundancy(copy, sizeof copy), redundancy ? 20u : 0u);
        if (redundancy) {
            EXPECT_TRUE(std::all_of(copy, copy + 20, [](uint8_t b) { return b == 0; })) << "nothing before the first";
        }
        ASSERT_EQ(codec->encode(speech.data() + 160, second, sizeof second), 20u);
        // The copy trails encode by one packet: after the second packet it holds the first.
        ASSERT_EQ(codec->redundancy(copy, sizeof copy), redundancy ? 20u : 0u);
        if (redundancy) {
            EXPECT_TRUE(std::equal(copy, copy + 20, first));
        }
        // A new call forgets the last one.
        codec->reset(AudioCallSettings::g729(redundancy));
        // Zeros after this encode show that reset dropped the history; otherwise the copy would be
        // the packet encoded before it.
        codec->encode(speech.data() + 320, second, sizeof second);
        if (redundancy) {
            ASSERT_EQ(codec->redundancy(copy, sizeof copy), 20u);
            EXPECT_TRUE(std::all_of(copy, copy + 20, [](uint8_t b) { return b == 0; }));
        }
    }
}
