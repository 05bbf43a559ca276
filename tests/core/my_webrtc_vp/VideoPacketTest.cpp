// The video datagram: byte layout, composing and parsing, cutting frames.
#include "core/my_webrtc_vp/MRAVPacket.h"
#include "core/my_webrtc_vp/VideoPacketHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace murrex::core {
namespace {

// Checks MRAVPacket and VideoPacketHeader against one hand-written datagram that serves in both
// directions. Compose must produce these 22 bytes and Parse must read the same field values back,
// so a change to the layout fails here. Multi-byte fields have their high byte first: 0x1D4C is
// 7500. The codec byte decides whether the 19-byte video header or the 7-byte audio header
// applies, and the remaining tests check the limits of both and the cutting of frames.
const std::vector<uint8_t> kPieceFixture = {
    0x86, 0x81,             // plain, VP8
    0x01, 0x02, 0x03, 0x04, // frame sequence
    0x03, 0x01, 0x05,       // 3 pieces, index 1, frame number 5
    0x00, 0xEA, 0x01, 0x60, // 234 x 352
    0x00, 0x00, 0x1D, 0x4C, // time stamp 7500
    0x00, 0x03,             // payload length
    'a', 'b', 'c',
};

TEST(VideoPacket, ComposesTheHeaderByteForByte)
{
    MRAVPacket packet;
    const uint8_t payload[] = { 'a', 'b', 'c' };
    ASSERT_TRUE(packet.Compose(134, 129, 0x01020304, 3, 1, 5, 234, 352, 7500, 3, payload));
    EXPECT_EQ(std::vector<uint8_t>(packet.bytes(), packet.bytes() + packet.usedLength()), kPieceFixture);
    EXPECT_EQ(packet.headerLength(), 19);
    EXPECT_EQ(packet.payloadLength(), 3);
}

TEST(VideoPacket, ParsesTheFixtureBackIntoFields)
{
    MRAVPacket packet;
    ASSERT_TRUE(packet.Parse(kPieceFixture.data(), kPieceFixture.size()));
    EXPECT_EQ(packet.packetType(), 134);
    EXPECT_EQ(packet.codec(), 129);
    EXPECT_EQ(packet.sequence(), 0x01020304u);
    EXPECT_EQ(packet.packetsInFrame(), 3);
    EXPECT_EQ(packet.packetIndex(), 1);
    EXPECT_EQ(packet.frameNumber(), 5);
    EXPECT_EQ(packet.width(), 234);
    EXPECT_EQ(packet.height(), 352);
    EXPECT_EQ(packet.timestamp(), 7500u);
    uint8_t out[3];
    // Goes in as the room available and comes out as the number of bytes copied, so it is set
    // again after the refused call.
    size_t capacity = 2;
    EXPECT_FALSE(packet.CopyPayload(out, capacity)); // too small: nothing copied
    capacity = sizeof out;
    ASSERT_TRUE(packet.CopyPayload(out, capacity));
    EXPECT_EQ(capacity, 3u);
    EXPECT_EQ(out[2], 'c');

    const auto header = VideoPacketHeader::decode(kPieceFixture);
    ASSERT_TRUE(header);
    uint8_t again[19];
    header->encode(again);
    EXPECT_TRUE(std::equal(again, again + 19, kPieceFixture.begin()));
}

TEST(VideoPacket, AudioCodecsUseTheSevenByteHeader)
{
    MRAVPacket packet;
    const uint8_t payload[20] = { 1, 2, 3 };
    // Codec 0 selects the short header: type, codec, four sequence bytes and one length byte. The
    // nines for pieces, picture size and time stamp have no place in it and are dropped.
    ASSERT_TRUE(packet.Compose(134, 0, 0x0A0B0C0D, 9, 9, 9, 9, 9, 9, 20, payload));
    const std::vector<uint8_t> head(packet.bytes(), packet.bytes() + 7);
    EXPECT_EQ(head, (std::vector<uint8_t> { 0x86, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 20 }));
    EXPECT_EQ(packet.usedLength(), 27u);

    MRAVPacket parsed;
    ASSERT_TRUE(parsed.Parse(packet.bytes(), packet.usedLength()));
    EXPECT_EQ(parsed.headerLength(), 7);
    EXPECT_EQ(parsed.sequence(), 0x0A0B0C0Du);
    EXPECT_FALSE(parsed.isVideo());
}

TEST(VideoPacket, RefusesWhatTheHeaderCannotCarry)
{
    MRAVPacket packet;
    std::vector<uint8_t> big(65536, 7);
    EXPECT_FALSE(packet.Compose(133, 129, 0, 1, 0, 0, 1, 1, 0, 3, big.data())) << "unknown packet type";
    EXPECT_FALSE(packet.Compose(134, 1, 0, 1, 0, 0, 1, 1, 0, 256, big.data())) << "audio length is one byte";
    EXPECT_FALSE(packet.Compose(134, 129, 0, 1, 0, 0, 1, 1, 0, 65536, big.data())) << "video length is two bytes";
    // The largest length two bytes can hold still passes, giving 65554 bytes with the header.
    EXPECT_TRUE(packet.Compose(135, 130, 0, 1, 0, 0, 1, 1, 0, 65535, big.data()));
    EXPECT_EQ(packet.usedLength(), 65535u + 19);
}

TEST(VideoPacket, ParseRefusesSizesThatDisagreeWithTheHeader)
{
    MRAVPacket packet;
    auto longer = kPieceFixture;
    longer.push_back(0);
    auto shorter = kPieceFixture;
    shorter.pop_back();
    // Parse wants the size to match the header's length exactly. The truncated video case has 18
    // bytes, one below its header, and the audio case claims 5 payload bytes where 2 follow.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "one byte too long", longer },
        { "one byte too short", shorter },
        { "shorter than any header", { 0x86, 0x81, 0, 0, 0, 1 } },
        { "video codec but shorter than its header", std::vector<uint8_t>(kPieceFixture.begin(), kPieceFixture.begin() + 18) },
        { "audio length byte past the end", { 0x86, 0x00, 0, 0, 0, 1, 5, 1, 2 } },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(packet.Parse(c.bytes.data(), c.bytes.size())) << c.what;
}

TEST(VideoPacket, FramesAreCutInto529BytePieces)
{
    // The count rounds up: 529 fits one piece and 530 needs two, 1058 is exactly two, and 65535 /
    // 529 = 123.9 gives 124.
    struct Case {
        size_t length;
        size_t pieces;
    } cases[] = { { 1, 1 }, { 529, 1 }, { 530, 2 }, { 1000, 2 }, { 1058, 2 }, { 65535, 124 } };
    for (const auto& c : cases)
        EXPECT_EQ(videoPieceCount(c.length), c.pieces) << c.length;
    EXPECT_EQ(kVideoPiecesMax, 124u);
    // 19 header bytes plus 529 of payload.
    EXPECT_EQ(kVideoDatagramMax, 548u);
}

}
}
