// The frame-list jitter buffer: ordered inserts of G.729-sized nodes, the
// overwriting FIFO, prebuffering, the stand-in for a missing packet, and
// the return to prebuffering after a long gap.
#include "core/core_files/MurrexCore/JitterBuffer.h"
#include "core/core_files/MurrexCore/MediaPacket.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace murrex::core;

namespace {

FrameNode g729Node(uint32_t sequence)
{
    FrameNode node { FrameList::kOrderedCapacity, std::vector<uint8_t>(FrameList::kOrderedCapacity), FrameList::kOrderedCapacity };
    MediaPacketHeader header;
    header.sequence = sequence;
    header.length = 20;
    header.encode(node.data.data());
    node.data[7] = uint8_t(sequence);
    return node;
}

std::vector<uint8_t> packet(uint32_t sequence)
{
    std::vector<uint8_t> bytes(27);
    MediaPacketHeader header;
    header.sequence = sequence;
    header.length = 20;
    header.encode(bytes.data());
    bytes[7] = uint8_t(sequence);
    return bytes;
}

}

TEST(FrameList, OrderedNodesKeepDescendingSequencesAndRefuseDuplicates)
{
    FrameList list;
    for (uint32_t seq : { 5u, 3u, 9u, 7u })
        EXPECT_FALSE(list.Insert(g729Node(seq), 10));
    EXPECT_TRUE(list.Insert(g729Node(7), 10)); // a duplicate is handed back
    // Read from the tail: oldest sequence first.
    EXPECT_EQ(list.GetReadSeq(), 3);
    EXPECT_TRUE(list.Find(9));
    EXPECT_FALSE(list.Find(4));
    FrameNode peeked;
    ASSERT_TRUE(list.Peek(1, peeked));
    EXPECT_EQ(FrameList::sequenceOf(peeked), 5u);
    EXPECT_FALSE(list.Peek(4, peeked));
    // A full list refuses a node that would become its tail, takes others.
    EXPECT_TRUE(list.Insert(g729Node(1), 4));
    EXPECT_FALSE(list.Insert(g729Node(8), 5));
    std::vector<int64_t> order;
    while (list.Count()) {
        order.push_back(list.GetReadSeq());
        list.Pop();
    }
    EXPECT_EQ(order, (std::vector<int64_t> { 3, 5, 7, 8, 9 }));
    EXPECT_EQ(list.GetReadSeq(), -1);
    EXPECT_FALSE(list.Pop());

    // Other nodes go to the head as they come; a short one has no sequence.
    list.CreateList(2, 64);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.GetReadSeq(), -1);
    FrameNode shortOrdered { FrameList::kOrderedCapacity, std::vector<uint8_t>(FrameList::kOrderedCapacity), 3 };
    EXPECT_TRUE(list.Insert(shortOrdered, 10));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(FrameList, FifoOverwritesItsOldestEntryWhenFull)
{
    FIFO fifo;
    fifo.Create(3, 4);
    const uint8_t data[][5] = { { 1, 1, 1, 1, 1 }, { 2, 2 }, { 3, 3, 3 }, { 4 } };
    fifo.Push(data[0], 5); // cut to the node size
    fifo.Push(data[1], 2);
    fifo.Push(data[2], 3);
    fifo.Push(data[3], 1); // none free: over the oldest
    EXPECT_EQ(fifo.sequence(), 4u);
    EXPECT_EQ(fifo.Count(), 3u);
    uint8_t out[8] {};
    EXPECT_EQ(fifo.Pop(out, sizeof out), 2u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(fifo.Pop(out, 2), 3u); // the stored length, whatever fitted
    EXPECT_EQ(fifo.Pop(out, sizeof out), 1u);
    EXPECT_EQ(out[0], 4);
    EXPECT_FALSE(fifo.Pop(out, sizeof out));
}

TEST(FrameListJitterBuffer, PrebuffersThenPlaysInOrderAndStandsInForAMissingPacket)
{
    JitterBuffer jitter;
    uint8_t out[64];
    size_t length = 0;
    for (uint32_t seq = 0; seq < 11; ++seq)
        ASSERT_TRUE(jitter.Push(packet(seq).data(), 27));
    EXPECT_EQ(jitter.ReadData(out, sizeof out, length), JitterBuffer::Read::Prebuffering);
    ASSERT_TRUE(jitter.Push(packet(11).data(), 27));
    // Twelve stored: playing from the oldest.
    EXPECT_EQ(jitter.ReadData(out, sizeof out, length), JitterBuffer::Read::Frame);
    EXPECT_EQ(length, 27u);
    EXPECT_EQ(mediaPacketSequence(out), 0u);
    EXPECT_FALSE(jitter.isPrebuffering());
    size_t peeked = 0;
    ASSERT_TRUE(jitter.PeekData(0, out, sizeof out, peeked));
    EXPECT_EQ(mediaPacketSequence(out), 1u);
    EXPECT_FALSE(jitter.Push(nullptr, 0));
    std::vector<uint8_t> huge(JitterBuffer::kNodeBytes + 1);
    EXPECT_FALSE(jitter.Push(huge.data(), huge.size()));

    // Packet 20 never comes: fifteen reads after the last insertion, as it
    // is due, a header-only stand-in takes its place.
    JitterBuffer gap;
    for (uint32_t seq = 0; seq < 30; ++seq) {
        if (seq != 20) {
            ASSERT_TRUE(gap.Push(packet(seq).data(), 27));
        }
    }
    std::vector<uint32_t> read;
    std::vector<size_t> lengths;
    while (gap.ReadData(out, sizeof out, length) == JitterBuffer::Read::Frame) {
        read.push_back(mediaPacketSequence(out));
        lengths.push_back(length);
        if (read.back() == 20) {
            EXPECT_EQ(out[6], 0) << "a stand-in carries no payload";
        }
    }
    std::vector<uint32_t> expected(30);
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_EQ(read, expected);
    ASSERT_EQ(lengths.size(), 30u);
    EXPECT_EQ(lengths[20], JitterBuffer::kHeaderBytes);
    EXPECT_EQ(lengths[21], 27u);
}

TEST(FrameListJitterBuffer, LongGapFlushesAndRaisesThePrebufferDepth)
{
    JitterBuffer jitter;
    uint8_t out[64];
    size_t length = 0;
    for (uint32_t seq = 0; seq < 12; ++seq)
        jitter.Push(packet(seq).data(), 27);
    int frames = 0, conceals = 0;
    for (int i = 0; i < 30 && jitter.prebufferDepth() == JitterBuffer::kPrebufferDepth; ++i) {
        auto result = jitter.ReadData(out, sizeof out, length);
        frames += result == JitterBuffer::Read::Frame;
        conceals += result == JitterBuffer::Read::Conceal;
    }
    EXPECT_GE(frames, 12);
    EXPECT_EQ(conceals, 11) << "more than ten empty reads";
    EXPECT_EQ(jitter.prebufferDepth(), JitterBuffer::kPrebufferDepth + 1);
    EXPECT_TRUE(jitter.isPrebuffering());
    EXPECT_EQ(jitter.GetCurDepth(), 0u);
    EXPECT_EQ(jitter.ReadData(out, sizeof out, length), JitterBuffer::Read::Prebuffering);

    // At the maximum depth a new packet takes the oldest one's place.
    for (uint32_t seq = 100; seq < 100 + JitterBuffer::kMaxDepth + 2; ++seq)
        jitter.Push(packet(seq).data(), 27);
    EXPECT_EQ(jitter.GetCurDepth(), jitter.GetMaxDepth());
    size_t peeked = 0;
    ASSERT_TRUE(jitter.PeekData(0, out, sizeof out, peeked));
    EXPECT_EQ(mediaPacketSequence(out), 102u);
    jitter.ShrinkBuffer();
    EXPECT_EQ(jitter.GetCurDepth(), jitter.GetMaxDepth() - 1);
    auto first = jitter.UpdateRingTime();
    EXPECT_EQ(jitter.UpdateRingTime(), first);
    jitter.Flush();
    EXPECT_EQ(jitter.GetCurDepth(), 0u);
}
