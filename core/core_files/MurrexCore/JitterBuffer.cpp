/*
 * Buffers packets between an irregular sender and a steady reader, using thirty nodes made up
 * front that move between a free list and a used list. Push() copies a packet into a node of the
 * used list; ReadData() takes from its tail, and answers Conceal when the list is empty or when it
 * holds a packet back to let the depth recover. Both feed the counts from which the target depth
 * is learned. There is no lock here, so callers must keep Push() and ReadData() from overlapping.
 * FIFO is a separate ring that recycles its nodes in a similar way.
 */
#include "core/core_files/MurrexCore/JitterBuffer.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstring>

namespace murrex::core {

namespace {

constexpr size_t kDepthHistory = 200;
constexpr int kConcealAfterReads = 15;
constexpr int kEmptyReadsBeforeFlush = 10;
constexpr int kAdjustThreshold = 39;
constexpr int kAdjustRestart = 20;
constexpr uint64_t kShrinkEvery = 61;
constexpr int kNormalReadsToReset = 100;
constexpr int64_t kCountsRestartEvery = 150;
constexpr int64_t kMaxTargetFromCounts = 20;
constexpr size_t kShrinkMargin = 4;

}

std::optional<uint32_t> FrameList::sequenceOf(const FrameNode& node)
{
    if (node.length < 6 || node.data.size() < 6)
        return std::nullopt;
    const uint8_t* b = node.data.data();
    // Bytes 2 to 5 holding 00 00 01 02 give 258.
    return (uint32_t(b[2]) << 24) | (uint32_t(b[3]) << 16) | (uint32_t(b[4]) << 8) | uint32_t(b[5]);
}

void FrameList::CreateList(size_t count, size_t capacity)
{
    for (size_t i = 0; i < count; ++i)
        m_nodes.push_front(FrameNode { capacity, std::vector<uint8_t>(capacity), 0 });
}

void FrameList::Push(FrameNode node) { m_nodes.push_front(std::move(node)); }

void FrameList::Append(FrameNode node) { m_nodes.push_back(std::move(node)); }

std::optional<FrameNode> FrameList::Pop()
{
    if (m_nodes.empty())
        return std::nullopt;
    FrameNode node = std::move(m_nodes.back());
    m_nodes.pop_back();
    return node;
}

std::optional<FrameNode> FrameList::Insert(FrameNode node, size_t max)
{
    // JitterBuffer's nodes have a capacity of 4096, so they take this path: they stay in arrival
    // order and are not checked for duplicates.
    if (node.capacity != kOrderedCapacity) {
        m_nodes.push_front(std::move(node));
        return std::nullopt;
    }
    auto sequence = sequenceOf(node);
    if (!sequence)
        return node;
    // Descending from the head: stop at the first node with a smaller sequence.
    auto at = m_nodes.begin();
    for (; at != m_nodes.end(); ++at) {
        auto other = sequenceOf(*at);
        if (!other)
            continue;
        if (*other == *sequence)
            return node;
        if (*other < *sequence)
            break;
    }
    // With 9, 7, 5 from the head, 6 stops at 5 and goes in before it. 4 runs to the end and would
    // become the new tail, which a list already holding max nodes refuses.
    if (at == m_nodes.end() && m_nodes.size() >= max)
        return node;
    m_nodes.insert(at, std::move(node));
    return std::nullopt;
}

bool FrameList::Find(uint32_t sequence) const
{
    return std::ranges::any_of(m_nodes, [&](const FrameNode& node) { return sequenceOf(node) == sequence; });
}

bool FrameList::Peek(size_t n, FrameNode& out) const
{
    if (n >= m_nodes.size())
        return false;
    auto it = m_nodes.rbegin();
    std::advance(it, static_cast<std::ptrdiff_t>(n));
    out = *it;
    return true;
}

int64_t FrameList::GetReadSeq() const
{
    if (m_nodes.empty())
        return -1;
    auto sequence = sequenceOf(m_nodes.back());
    return sequence ? int64_t(*sequence) : -1;
}

void FIFO::Create(size_t count, size_t size)
{
    m_free.clear();
    m_used.clear();
    m_size = size;
    m_sequence = 0;
    for (size_t i = 0; i < count; ++i)
        m_free.push_back(FrameNode { size, std::vector<uint8_t>(size), 0 });
}

void FIFO::Push(const uint8_t* bytes, size_t length)
{
    if (m_free.empty() && m_used.empty())
        return;
    // Splicing relinks a node instead of copying it, so a push neither allocates nor changes the
    // total number of nodes.
    if (!m_free.empty())
        m_used.splice(m_used.end(), m_free, m_free.begin());
    else
        m_used.splice(m_used.end(), m_used, m_used.begin()); // the oldest becomes the newest
    FrameNode& node = m_used.back();
    node.length = std::min(length, m_size);
    if (node.length)
        std::memcpy(node.data.data(), bytes, node.length);
    ++m_sequence;
}

std::optional<size_t> FIFO::Pop(uint8_t* buffer, size_t bufferSize)
{
    if (m_used.empty())
        return std::nullopt;
    FrameNode& node = m_used.front();
    std::memcpy(buffer, node.data.data(), std::min(bufferSize, node.length));
    // The stored length is reported even when bufferSize cut the copy short, so the caller must
    // compare the two.
    size_t length = node.length;
    m_free.splice(m_free.end(), m_used, m_used.begin());
    return length;
}

JitterBuffer::JitterBuffer()
    : m_depths(kDepthHistory, 0)
{
    m_free.CreateList(kNodes, kNodeBytes);
}

// The node's bytes may be left over from earlier use, so the caller must set length and fill every
// byte below it. A stored packet is given up only when no free node is left.
FrameNode JitterBuffer::takeNode()
{
    if (auto node = m_free.Pop())
        return std::move(*node);
    if (auto oldest = m_used.Pop())
        return std::move(*oldest);
    return FrameNode { kNodeBytes, std::vector<uint8_t>(kNodeBytes), 0 };
}

void JitterBuffer::recycle(FrameNode node)
{
    node.length = 0;
    m_free.Push(std::move(node));
}

bool JitterBuffer::Push(const uint8_t* bytes, size_t length)
{
    if (!bytes || length == 0 || length > kNodeBytes)
        return false;
    if (m_used.Count() >= kMaxDepth)
        recycle(*m_used.Pop()); // reuse the oldest stored packet's node
    FrameNode node = takeNode();
    std::memcpy(node.data.data(), bytes, length);
    node.length = length;
    if (auto refused = m_used.Insert(std::move(node), kMaxDepth)) {
        recycle(std::move(*refused));
        return false;
    }
    ++m_stored;
    m_readsSinceInsert = 0;
    return true;
}

JitterBuffer::Read JitterBuffer::ReadData(uint8_t* out, size_t outSize, size_t& length)
{
    length = 0;
    if (m_prebuffering) {
        if (m_used.Count() < m_prebufferDepth)
            return Read::Prebuffering;
        m_prebuffering = false;
    }
    const size_t depth = m_used.Count();
    if (depth == 0) {
        // The eleventh empty read in a row starts prebuffering again, one packet deeper than
        // before: 12 becomes 13, up to 20.
        if (++m_emptyReads > kEmptyReadsBeforeFlush) {
            Flush();
            m_prebufferDepth = std::min(m_prebufferDepth + 1, kMaxPrebufferDepth);
            m_prebuffering = true;
            m_emptyReads = 0;
            platform::logInfo("jitter", "Jitter buffer set to prebuffering!");
        }
        return Read::Conceal;
    }
    m_emptyReads = 0;

    m_depths[m_depthAt] = depth;
    m_depthAt = (m_depthAt + 1) % kDepthHistory;
    ++m_totalReads;
    ++m_reads;
    // The shortfall of stores against reads: 30 reads and 22 stores give 8, while more stores than
    // reads give 0. The target stays at 3 until 200 reads have found the buffer non-empty, and is
    // not set below 3 afterwards.
    const int64_t readMinusStored = std::clamp<int64_t>(m_reads - m_stored, 0, kMaxTargetFromCounts);
    if (m_totalReads >= kDepthHistory)
        m_targetDepth = std::max<size_t>(kMinDepth, size_t(readMinusStored));

    bool withhold = false;
    if (depth < m_targetDepth) {
        if (!m_below) {
            m_below = true;
            m_adjustCounter = kAdjustRestart;
        }
        // The counter starts at 20 on falling below the target, so the twentieth such read is the
        // first that can be withheld. It then restarts at 0, and the next takes forty more unless
        // the depth recovers in between. Withholding leaves the packet stored, so the following
        // arrival deepens the buffer.
        if (++m_adjustCounter > kAdjustThreshold && int64_t(depth) < readMinusStored) {
            withhold = true;
            m_adjustCounter = 0;
        }
    } else {
        m_below = false;
        // Gives up one packet at a time to cut delay; with a target of 3 this needs a depth of at
        // least 8.
        if (m_totalReads % kShrinkEvery == 0 && depth > m_targetDepth + kShrinkMargin)
            ShrinkBuffer();
        // These reads need not be consecutive: the count survives dips below the target.
        if (++m_normalReads >= kNormalReadsToReset) {
            m_prebufferDepth = kPrebufferDepth;
            m_normalReads = 0;
        }
    }
    // Both counts restart together, so their difference covers recent traffic only; the next read
    // after a restart brings a raised target back to 3.
    if (m_reads >= kCountsRestartEvery) {
        m_reads = 0;
        m_stored = 0;
    }
    if (withhold)
        return Read::Conceal;

    auto node = m_used.Pop();
    if (!node)
        return Read::Conceal;
    length = std::min(node->length, outSize);
    std::memcpy(out, node->data.data(), length);
    auto sequence = FrameList::sequenceOf(*node);
    ++m_readsSinceInsert;
    const size_t left = m_used.Count();
    // The popped node is in neither list now, so 29 remain; with fewer than 29 stored, one is free
    // and takeNode() need not give up a stored packet. A successful Push() resets
    // m_readsSinceInsert, so a gap is filled only after 15 reads without an arrival or another
    // filler.
    if (sequence && node->length >= kHeaderBytes && left >= 1 && left < kMaxDepth - 1 && !m_used.Find(*sequence + 1)
        && m_readsSinceInsert >= kConcealAfterReads) {
        // A missing packet next: a header-only packet stands in for it.
        FrameNode filler = takeNode();
        std::memcpy(filler.data.data(), node->data.data(), kHeaderBytes);
        uint32_t next = *sequence + 1;
        filler.data[2] = uint8_t(next >> 24);
        filler.data[3] = uint8_t(next >> 16);
        filler.data[4] = uint8_t(next >> 8);
        filler.data[5] = uint8_t(next);
        filler.data[6] = 0;
        filler.length = kHeaderBytes;
        m_used.Append(std::move(filler));
        m_readsSinceInsert = 0;
    }
    recycle(std::move(*node));
    return Read::Frame;
}

bool JitterBuffer::PeekData(size_t n, uint8_t* out, size_t outSize, size_t& length) const
{
    FrameNode node;
    if (!m_used.Peek(n, node))
        return false;
    length = std::min(node.length, outSize);
    std::memcpy(out, node.data.data(), length);
    return true;
}

void JitterBuffer::ShrinkBuffer()
{
    if (auto oldest = m_used.Pop())
        recycle(std::move(*oldest));
}

// Moves the stored packets to the free list but leaves the counts, the target depth and the
// prebuffering state as they were.
void JitterBuffer::Flush()
{
    while (auto node = m_used.Pop())
        recycle(std::move(*node));
}

platform::SteadyTime JitterBuffer::UpdateRingTime()
{
    if (!m_ringTime)
        m_ringTime = platform::steadyNow();
    return *m_ringTime;
}

}
