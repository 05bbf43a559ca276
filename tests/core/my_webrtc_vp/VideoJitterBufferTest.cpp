// Reassembly of video frames from their pieces.
#include "core/my_webrtc_vp/MRVideoPacketJitterBuffer.h"
#include "core/my_webrtc_vp/VideoPacketHeader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace murrex::core {
namespace {

// Builds video datagrams from short Piece descriptions, pushes them into MRVideoPacketJitterBuffer
// and pulls whole frames out. The defaults describe a frame of a single 10-byte piece, so a test
// names just the fields it cares about. PushPacket files a piece under its frame's sequence or
// refuses it; PullFrame hands out the oldest frame once complete, discards it, or answers that
// nothing is ready. The counters in stats() tell why a piece or frame was dropped.
struct Piece {
    uint32_t sequence = 0;
    uint8_t count = 1;
    uint8_t index = 0;
    uint8_t type = 134;
    size_t length = 10;
    uint8_t codec = 129;
};

// A datagram whose payload bytes say which frame and piece they belong to.
std::vector<uint8_t> datagram(const Piece& p)
{
    std::vector<uint8_t> bytes(kVideoPacketHeaderSize + p.length);
    VideoPacketHeader { p.type, p.codec, p.sequence, p.count, p.index, uint8_t(p.sequence % 15), 234, 352,
        p.sequence * 7500, uint16_t(p.length) }
        .encode(bytes.data());
    // Piece 2 of frame 7 is filled with 7 * 16 + 2 = 114, so a swapped or missing piece shows in
    // the joined payload.
    for (size_t i = 0; i < p.length; ++i)
        bytes[kVideoPacketHeaderSize + i] = uint8_t(p.sequence * 16 + p.index);
    return bytes;
}

class VideoJitterBufferTest : public ::testing::Test {
protected:
    bool push(const Piece& p)
    {
        const auto bytes = datagram(p);
        return jb.PushPacket(bytes.data(), bytes.size());
    }
    void pushFrame(uint32_t sequence, uint8_t count = 2)
    {
        // ASSERT_TRUE leaves this helper and not the test that called it, which then goes on with
        // the frame incomplete.
        for (uint8_t i = 0; i < count; ++i)
            ASSERT_TRUE(push({ sequence, count, i }));
    }
    // The sequence of the pulled frame, or -1.
    long pull()
    {
        // A pull that discards a frame also ends here, so -1 does not mean that the buffer is
        // empty.
        if (!jb.PullFrame(out))
            return -1;
        return long(out.sequence());
    }

    MRVideoPacketJitterBuffer jb;
    MRAVPacket out;
};

TEST_F(VideoJitterBufferTest, PiecesInAnyOrderComeOutAsOneFrameInIndexOrder)
{
    // The last piece comes first and is shorter: 10 + 10 + 5 gives the 25 bytes expected below.
    EXPECT_TRUE(push({ 7, 3, 2, 134, 5 }));
    EXPECT_TRUE(push({ 7, 3, 0 }));
    EXPECT_EQ(pull(), -1) << "incomplete";
    EXPECT_TRUE(push({ 7, 3, 1 }));
    ASSERT_EQ(pull(), 7);
    EXPECT_EQ(out.packetsInFrame(), 1);
    EXPECT_EQ(out.packetIndex(), 0);
    EXPECT_EQ(out.width(), 234);
    EXPECT_EQ(out.frameNumber(), 7);
    EXPECT_EQ(out.timestamp(), 7u * 7500);
    ASSERT_EQ(out.payloadLength(), 25);
    std::vector<uint8_t> expected;
    expected.insert(expected.end(), 10, uint8_t(7 * 16 + 0));
    expected.insert(expected.end(), 10, uint8_t(7 * 16 + 1));
    expected.insert(expected.end(), 5, uint8_t(7 * 16 + 2));
    EXPECT_EQ(std::vector<uint8_t>(out.payload(), out.payload() + out.payloadLength()), expected);
    EXPECT_EQ(jb.frameCount(), 0u);
}

TEST_F(VideoJitterBufferTest, DuplicatePieceIsStoredOnce)
{
    EXPECT_TRUE(push({ 1, 2, 0 }));
    EXPECT_FALSE(push({ 1, 2, 0 }));
    EXPECT_TRUE(push({ 1, 2, 1 }));
    EXPECT_EQ(pull(), 1);
    EXPECT_EQ(out.payloadLength(), 20);
    EXPECT_EQ(jb.stats().duplicates, 1u);
}

TEST_F(VideoJitterBufferTest, IncompleteFrameHoldsBackFiveFramesThenIsGivenUp)
{
    pushFrame(10);
    // Once 10 is out, frames 11 to 15 make five held, and the complete ones do not overtake 11.
    // Frame 16 makes six: the next pull drops 11 and answers -1 itself, and 12 comes with the pull
    // after that.
    ASSERT_TRUE(push({ 11, 2, 0 })); // its second piece is lost
    pushFrame(12);
    EXPECT_EQ(pull(), 10);
    EXPECT_EQ(pull(), -1);
    pushFrame(13);
    pushFrame(14);
    pushFrame(15);
    EXPECT_EQ(pull(), -1) << "five frames held: still waiting for frame 11";
    EXPECT_EQ(jb.frameCount(), 5u);
    pushFrame(16);
    EXPECT_EQ(pull(), -1) << "six held: frame 11 is given up";
    EXPECT_EQ(jb.stats().framesGivenUp, 1u);
    for (long s = 12; s <= 16; ++s)
        EXPECT_EQ(pull(), s);
    EXPECT_EQ(pull(), -1);
}

TEST_F(VideoJitterBufferTest, HoldsAtMostTwentyFrames)
{
    for (uint32_t s = 0; s < 20; ++s)
        ASSERT_TRUE(push({ 100 + s, 2, 0 }));
    EXPECT_FALSE(push({ 120, 2, 0 })) << "a new frame while twenty are held";
    // Older than the frames held, yet counted together with 120 as overflow and not as stale.
    EXPECT_FALSE(push({ 99, 2, 0 }));
    EXPECT_TRUE(push({ 105, 2, 1 })) << "pieces of held frames still come in";
    EXPECT_EQ(jb.stats().overflow, 2u);
}

TEST_F(VideoJitterBufferTest, StalePieceIsRefusedUnlessTheBufferIsEmpty)
{
    pushFrame(5, 1);
    ASSERT_TRUE(push({ 6, 2, 0 }));
    EXPECT_EQ(pull(), 5);
    EXPECT_FALSE(push({ 5, 1, 0 })) << "older than the oldest held frame";
    EXPECT_EQ(jb.stats().stale, 1u);

    // Clear also forgets which frames were handed out. Draining the buffer by pulls does not, as
    // the late-copies test shows.
    jb.Clear();
    EXPECT_TRUE(push({ 5, 1, 0 })) << "an empty buffer takes even a delivered frame again";
    EXPECT_EQ(pull(), 5);
}

TEST_F(VideoJitterBufferTest, LateCopiesOfFramesAlreadyOutAreRefused)
{
    // A network may deliver a datagram twice; the copy can come after its
    // frame was handed out or given up, while the buffer is empty.
    struct Case {
        const char* what;
        Piece copy;
        bool taken;
    } cases[] = {
        { "copy of the single piece of the frame just out", { 21, 1, 0 }, false },
        { "copy of a piece of an earlier frame", { 20, 2, 1 }, false },
        { "copy of a piece of the given-up frame", { 12, 2, 0 }, false },
        { "the peer's sequence started over", { 0, 1, 0 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        jb.Clear();
        ASSERT_TRUE(push({ 12, 2, 1 })); // never completed
        for (uint32_t s = 13; s <= 20; ++s)
            pushFrame(s);
        pushFrame(21, 1);
        // Frames 12 to 21 are held, ten in all, so the first pull gives up 12 and answers -1, and
        // 13 to 20 follow. The loop ends when 21 comes out and leaves the buffer empty.
        while (pull() != 21) { }
        ASSERT_EQ(jb.frameCount(), 0u);
        const uint64_t stale = jb.stats().stale;
        EXPECT_EQ(push(c.copy), c.taken);
        EXPECT_EQ(jb.stats().stale, stale + (c.taken ? 0 : 1));
        EXPECT_EQ(pull(), c.taken ? long(c.copy.sequence) : -1);
    }
    pushFrame(22);
    EXPECT_EQ(pull(), 22) << "the next frame still comes in";
}

TEST_F(VideoJitterBufferTest, FramesComeOutInSequenceOrderWhateverTheArrival)
{
    for (uint32_t s : { 40u, 43u, 42u, 41u })
        pushFrame(s, 1);
    EXPECT_EQ(pull(), 40);
    EXPECT_EQ(pull(), 41);
    EXPECT_EQ(pull(), 42);
    EXPECT_EQ(pull(), 43);
}

TEST_F(VideoJitterBufferTest, PiecesDisagreeingInPacketTypeDiscardTheFrame)
{
    ASSERT_TRUE(push({ 3, 2, 0, 134 }));
    // Both pieces are accepted, and the mismatch takes effect at the pull. That pull answers -1
    // although frame 4 is complete; the next one gives 4.
    ASSERT_TRUE(push({ 3, 2, 1, 135 }));
    pushFrame(4);
    EXPECT_EQ(pull(), -1);
    EXPECT_EQ(jb.stats().framesMixedType, 1u);
    EXPECT_EQ(pull(), 4);
}

TEST_F(VideoJitterBufferTest, PiecesOutOfRangeAreDropped)
{
    struct Case {
        const char* what;
        Piece piece;
    } cases[] = {
        { "no pieces in frame", { 1, 0, 0 } },
        { "index past the piece count", { 1, 2, 2 } },
        { "more pieces than a 65,535-byte frame needs", { 1, 125, 0 } },
        { "piece longer than 529 bytes", { 1, 1, 0, 134, 530 } },
        { "audio datagram", { 1, 1, 0, 134, 10, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(push(c.piece)) << c.what;
    EXPECT_EQ(jb.frameCount(), 0u);

    // A refused piece must not harm the frame it names: frame 2 keeps its count of 3 and takes the
    // next fitting piece.
    ASSERT_TRUE(push({ 2, 3, 0 }));
    EXPECT_FALSE(push({ 2, 2, 1 })) << "piece count differs from the frame's";
    EXPECT_TRUE(push({ 2, 3, 1 }));

    const uint8_t junk[] = { 0x86, 0x81, 1, 2, 3 };
    EXPECT_FALSE(jb.PushPacket(junk, sizeof junk));
    EXPECT_FALSE(jb.PushPacket(nullptr, 0));
}

TEST_F(VideoJitterBufferTest, FrameAddingUpPastTheLimitIsDiscardedNotWritten)
{
    // 124 * 529 = 65596 is 61 over 65535. No single piece breaks a rule, so the pushes succeed and
    // the total stops the frame at the pull.
    for (uint8_t i = 0; i < 124; ++i)
        ASSERT_TRUE(push({ 9, 124, i, 134, 529 })); // 65,596 bytes
    EXPECT_EQ(pull(), -1);
    EXPECT_EQ(jb.stats().framesTooLarge, 1u);
    EXPECT_EQ(jb.frameCount(), 0u);

    // The last piece is cut to 65535 - 123 * 529 = 468 bytes, which brings the frame exactly to
    // the limit.
    for (uint8_t i = 0; i < 124; ++i)
        ASSERT_TRUE(push({ 10, 124, i, 134, i == 123 ? size_t(65535 - 123 * 529) : 529 }));
    EXPECT_EQ(pull(), 10);
    EXPECT_EQ(out.payloadLength(), 65535);
}

}
}
