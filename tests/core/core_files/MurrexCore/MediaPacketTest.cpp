// Media datagram header, classification and the payload scrambler.
#include "core/core_files/MurrexCore/MediaPacket.h"
#include "core/core_files/MurrexCore/MediaScrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

using namespace murrex::core;

// Pins the wire layout byte for byte, then reads it back. Type 0x86 (134) and the codec take a
// byte each, the sequence four bytes with the highest first, the length one byte, so 20 ends up as
// 0x14 in byte 6.
TEST(MediaPacket, HeaderIsSevenBytesWithBigEndianSequence)
{
    MediaPacketHeader h;
    h.type = kMediaPacketPlain;
    h.codec = uint8_t(MediaCodecId::G729);
    h.sequence = 0x01020304;
    h.length = 20;
    uint8_t bytes[7] {};
    h.encode(bytes);
    const uint8_t expected[7] = { 0x86, 0x00, 0x01, 0x02, 0x03, 0x04, 0x14 };
    EXPECT_EQ(0, std::memcmp(expected, bytes, 7));

    auto back = MediaPacketHeader::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(0x01020304u, back->sequence);
    EXPECT_EQ(20, back->length);
    // Six bytes are one short of a header, so decode must return nothing instead of reading past
    // the span.
    EXPECT_FALSE(MediaPacketHeader::decode(std::span<const uint8_t>(bytes, 6)));

    // The setters patch an encoded header in place. All bits set shows that the whole 32-bit range
    // survives the round trip.
    setMediaPacketSequence(bytes, 0xFFFFFFFF);
    EXPECT_EQ(0xFFFFFFFFu, mediaPacketSequence(bytes));
    setMediaPacketLength(bytes, 77);
    EXPECT_EQ(77, mediaPacketLength(bytes));
}

TEST(MediaPacket, ClassifiesDatagrams)
{
    struct Case {
        size_t length;
        uint8_t type;
        uint8_t codec;
        MediaDatagramKind kind;
    };
    // The rows sit on the limits: audio needs at least one byte after the 7-byte header (7 drops,
    // 8 passes), while the video codecs 129 and 130 need 20 bytes in total (19 drops, 20 passes).
    const Case cases[] = {
        { 7, 134, 0, MediaDatagramKind::Drop },   // header only
        { 8, 134, 0, MediaDatagramKind::Audio },
        { 27, 134, 0, MediaDatagramKind::Audio },
        { 47, 134, 0, MediaDatagramKind::Audio },
        { 90, 135, 1, MediaDatagramKind::Audio },
        { 90, 135, 0, MediaDatagramKind::Audio }, // scrambled G.729: audio, left as it is
        { 90, 134, 1, MediaDatagramKind::Audio }, // plain SILK
        { 90, 134, 2, MediaDatagramKind::Drop },  // unknown audio codec
        { 90, 133, 0, MediaDatagramKind::Drop },  // unknown type
        { 19, 134, 129, MediaDatagramKind::Drop },
        { 8, 135, 130, MediaDatagramKind::Drop },
        { 20, 134, 129, MediaDatagramKind::Video },
        { 548, 135, 130, MediaDatagramKind::Video },
        { 1, 134, 0, MediaDatagramKind::Drop },
        { 0, 0, 0, MediaDatagramKind::Drop },
    };
    for (const auto& c : cases) {
        // Bytes after the first two stay zero, so the verdict can depend only on length, type and
        // codec. The length guards keep the 0 and 1 byte rows from writing outside the vector.
        std::vector<uint8_t> d(c.length, 0);
        if (c.length > 0)
            d[0] = c.type;
        if (c.length > 1)
            d[1] = c.codec;
        EXPECT_EQ(c.kind, classifyMediaDatagram(d)) << "length " << c.length << " type " << int(c.type) << " codec "
                                                    << int(c.codec);
    }
}

TEST(MediaScrambler, ScramblesWithTheDefaultKeyByteExact)
{
    // XOR with 5D, 90, C3, F6, ... then positions 3 and 11 exchanged.
    std::vector<uint8_t> zeros(12, 0);
    // Zeros XORed with the key sequence give the sequence itself. It grows by 0x33 modulo 256, so
    // F6 is followed by 29 and position 11 holds 8E, which then trades places with the F6 at
    // position 3.
    scrambleMediaPayload(zeros.data(), zeros.size(), MediaScrambleKey {});
    const std::vector<uint8_t> expected = { 0x5D, 0x90, 0xC3, 0x8E, 0x29, 0x5C, 0x8F, 0xC2, 0xF5, 0x28, 0x5B, 0xF6 };
    EXPECT_EQ(expected, zeros);

    // Too short to reach position 11: only the key sequence.
    std::vector<uint8_t> shortOne(11, 0);
    scrambleMediaPayload(shortOne.data(), shortOne.size(), MediaScrambleKey {});
    const std::vector<uint8_t> xorOnly = { 0x5D, 0x90, 0xC3, 0xF6, 0x29, 0x5C, 0x8F, 0xC2, 0xF5, 0x28, 0x5B };
    EXPECT_EQ(xorOnly, shortOne);
}

TEST(MediaScrambler, UnscrambleInvertsForEveryLength)
{
    const MediaScrambleKey keys[] = { {}, { 0x01, 0x07, 0, 1 }, { 0xFF, 0x00, 200, 5 } };
    for (const auto& key : keys) {
        for (size_t length = 0; length <= 600; ++length) {
            std::vector<uint8_t> payload(length);
            // The fill starts at the length and wraps after 255, so neighbouring bytes differ and
            // an exchange of two positions shows up.
            std::iota(payload.begin(), payload.end(), uint8_t(length));
            const auto original = payload;
            scrambleMediaPayload(payload.data(), length, key);
            if (length > 1) {
                EXPECT_NE(original, payload);
            }
            // Unscrambling works in place and hands back the pointer it was given.
            EXPECT_EQ(payload.data(), unscrambleMediaPayload(payload.data(), length, key));
            ASSERT_EQ(original, payload) << "length " << length;
        }
    }
}

TEST(MediaScrambler, ProcessKeyIsWhatTheCallerSet)
{
    const MediaScrambleKey custom { 0x11, 0x22, 2, 9 };
    setMediaScrambleKey(custom);
    std::vector<uint8_t> a(20, 7), b(20, 7);
    scrambleMediaPayload(a.data(), a.size());
    scrambleMediaPayload(b.data(), b.size(), custom);
    EXPECT_EQ(a, b);
    // The key belongs to the process, so the default has to be put back or later tests would
    // scramble with the custom one.
    setMediaScrambleKey(MediaScrambleKey {});
    EXPECT_EQ(0x5D, mediaScrambleKey().start);
}
