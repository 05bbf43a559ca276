// The SILK layer: sizes, initialise, encode, decode, concealment and the
// in-band redundancy search, on a generated voiced signal at 16000 Hz.
#include "platform/kits/silk/SilkCodec.h"
#include "tests/support/GeneratedAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace murrex::platform;

namespace {

// An encoder and a decoder set up alike for the tests. The library's states are plain byte buffers
// here, each sized by asking the library first and then initialised in place.
struct Codec {
    std::vector<uint8_t> enc;
    std::vector<uint8_t> dec;
    SilkEncoderControl control;
    Codec()
    {
        int32_t size = 0;
        EXPECT_EQ(kSilkOk, silkEncoderSize(&size));
        enc.resize(size_t(size));
        EXPECT_EQ(kSilkOk, silkInitEncoder(enc.data(), &control));
        EXPECT_EQ(kSilkOk, silkDecoderSize(&size));
        dec.resize(size_t(size));
        EXPECT_EQ(kSilkOk, silkInitDecoder(dec.data(), 16000));
        // Set after silkInitEncoder has been handed the struct, so these values stand whatever the
        // call stores there. The packet size counts samples: 16000 Hz * 0.020 s = 320.
        control.apiSampleRate = 16000;
        control.maxInternalSampleRate = 16000;
        control.packetSize = 320;
        control.bitRate = 35000;
        control.packetLossPercentage = 25;
        control.complexity = 0;
        control.useInBandFEC = 1;
        control.useDTX = 0;
    }
    std::vector<uint8_t> encode(const int16_t* pcm)
    {
        std::vector<uint8_t> out(1500);
        // Goes in as the room in the buffer and comes back as the bytes written, to which the
        // packet is then cut.
        int16_t n = int16_t(out.size());
        EXPECT_EQ(kSilkOk, silkEncode(enc.data(), control, pcm, 320, out.data(), &n));
        out.resize(size_t(n));
        return out;
    }
};

}

TEST(SilkCodec, EncodesWidebandSilkPacketsOfTwentyMilliseconds)
{
    Codec codec;
    const auto pcm = murrex::test::speechLike(320 * 50, 16000);
    for (size_t p = 0; p < 50; ++p) {
        const auto packet = codec.encode(pcm.data() + p * 320);
        ASSERT_GT(packet.size(), 1u);
        // SILK-only, wideband, 20 ms, one frame.
        EXPECT_EQ(9, packet[0] >> 3);
        // Together with the check above this fixes seven of the eight bits: 72 passes, as 72 >> 3
        // is 9 and 72 & 3 is 0. Bit 2 is left open.
        EXPECT_EQ(0, packet[0] & 3);
        // 35 kbit/s is about 87 bytes per packet; allow the codec its variation.
        EXPECT_LT(packet.size(), 200u);
    }
}

TEST(SilkCodec, DecodesWhatItEncodedWithTheSameEnergy)
{
    Codec codec;
    const auto pcm = murrex::test::speechLike(320 * 50, 16000);
    double inE = 0, outE = 0;
    for (size_t p = 0; p < 50; ++p) {
        const auto packet = codec.encode(pcm.data() + p * 320);
        int16_t out[640];
        // In: the room in out, twice what a packet should give. Out: the samples decoded. It must
        // be set again for each call.
        int32_t samples = 640;
        ASSERT_EQ(kSilkOk, silkDecode(codec.dec.data(), nullptr, SilkLoss::None, packet.data(), int32_t(packet.size()), out, &samples));
        ASSERT_EQ(320, samples);
        // The first ten packets, 200 ms, are left out so that the codec's start does not weigh on
        // the sums.
        if (p >= 10) {
            for (int i = 0; i < 320; ++i) {
                inE += double(pcm[p * 320 + size_t(i)]) * pcm[p * 320 + size_t(i)];
                outE += double(out[i]) * out[i];
            }
        }
    }
    // Compares energy rather than samples, since a lossy codec does not return the same waveform.
    // A factor of two either way is about 3 dB.
    EXPECT_GT(outE, inE * 0.5);
    EXPECT_LT(outE, inE * 2.0);
}

TEST(SilkCodec, ConcealsALostPacketAndRecoversItFromTheNextOnesRedundancy)
{
    Codec codec;
    const auto pcm = murrex::test::speechLike(320 * 30, 16000);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t p = 0; p < 30; ++p)
        packets.push_back(codec.encode(pcm.data() + p * 320));

    // With 25 % expected loss the encoder puts redundancy into voiced packets.
    std::vector<uint8_t> fec(packets[21].size());
    int32_t fecBytes = 0;
    // The distance 1 asks for the redundancy that packet 21 carries for packet 20. What lands in
    // fec is decoded further down.
    silkSearchForFec(packets[21].data(), int32_t(packets[21].size()), 1, fec.data(), &fecBytes);
    EXPECT_GT(fecBytes, 0);
    // Only the packet right before carries redundancy.
    int32_t none = 7;
    // The count starts at 7, so a zero must come from the call. The same fec buffer is passed
    // again, and the recovery below relies on a search that finds nothing leaving it as it was.
    silkSearchForFec(packets[21].data(), int32_t(packets[21].size()), 2, fec.data(), &none);
    EXPECT_EQ(0, none);

    // Three decoders that heard packets 0-19 alike: one gets packet 20, one
    // rebuilds it from packet 21's redundancy, one conceals it.
    auto decoderAfter20 = [&] {
        // Decoding changes the state, so each of the three ways gets a fresh decoder run over
        // packets 0 to 19. EXPECT is used because ASSERT cannot return from a lambda that yields a
        // value.
        std::vector<uint8_t> dec(codec.dec.size());
        EXPECT_EQ(kSilkOk, silkInitDecoder(dec.data(), 16000));
        int16_t out[640];
        for (size_t p = 0; p < 20; ++p) {
            int32_t samples = 640;
            EXPECT_EQ(kSilkOk,
                silkDecode(dec.data(), nullptr, SilkLoss::None, packets[p].data(), int32_t(packets[p].size()), out, &samples));
        }
        return dec;
    };
    auto decode20 = [&](SilkLoss loss, const uint8_t* data, int32_t bytes) {
        auto dec = decoderAfter20();
        std::vector<int16_t> out(640);
        int32_t samples = 640;
        EXPECT_EQ(kSilkOk, silkDecode(dec.data(), nullptr, loss, data, bytes, out.data(), &samples));
        EXPECT_EQ(320, samples);
        // A negative count would become a huge size_t; it is held at 0, and the size checks below
        // then fail instead.
        out.resize(size_t(std::max(samples, 0)));
        return out;
    };
    const auto own = decode20(SilkLoss::None, packets[20].data(), int32_t(packets[20].size()));
    const auto recovered = decode20(SilkLoss::FromFec, fec.data(), fecBytes);
    const auto concealed = decode20(SilkLoss::Lost, nullptr, 0);
    ASSERT_EQ(own.size(), 320u);
    ASSERT_EQ(recovered.size(), 320u);
    ASSERT_EQ(concealed.size(), 320u);
    // How close a block comes to the packet's own decode, in dB.
    auto snr = [&](const std::vector<int16_t>& block) {
        double signal = 0, noise = 0;
        for (size_t i = 0; i < own.size(); ++i) {
            signal += double(own[i]) * own[i];
            noise += (double(block[i]) - own[i]) * (double(block[i]) - own[i]);
        }
        // The floor of 1.0 avoids a division by zero when the block equals own. An error energy of
        // a quarter of the signal gives 10 * log10(4), about 6 dB.
        return 10 * std::log10(signal / std::max(noise, 1.0));
    };
    EXPECT_GT(snr(recovered), 6.0) << "the redundancy carries this packet's speech";
    // Both ratios share the same signal, so 3 dB more means about half the error energy of
    // concealment.
    EXPECT_GT(snr(recovered), snr(concealed) + 3.0) << "recovery is more than concealment";
}

TEST(SilkCodec, RefusesBadArguments)
{
    int16_t out[320];
    int32_t samples = 320;
    EXPECT_EQ(kSilkBadArgument, silkDecode(nullptr, nullptr, SilkLoss::None, nullptr, 0, out, &samples));
    EXPECT_EQ(kSilkBadArgument, silkEncoderSize(nullptr));
    std::vector<uint8_t> dec;
    int32_t size = 0;
    silkDecoderSize(&size);
    dec.resize(size_t(size));
    EXPECT_EQ(kSilkBadArgument, silkInitDecoder(dec.data(), 44100));
    ASSERT_EQ(kSilkOk, silkInitDecoder(dec.data(), 16000));
    const uint8_t garbage[3] = { 0xff, 0xff, 0xff };
    // The count is also an output, so it is set again rather than trusting what the refused call
    // left in it.
    samples = 320;
    EXPECT_NE(kSilkOk, silkDecode(dec.data(), nullptr, SilkLoss::None, garbage, 3, out, &samples));
    // Starts at a value other than 0, so the check below proves that the search wrote its result.
    int32_t fecBytes = 5;
    uint8_t fec[3];
    silkSearchForFec(garbage, 3, 1, fec, &fecBytes);
    EXPECT_EQ(0, fecBytes);
}
