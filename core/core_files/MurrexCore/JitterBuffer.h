// The engine's second, simpler jitter buffer: packets kept whole in a list
// of fixed-size nodes, read oldest first, with a prebuffering depth that
// grows after long gaps and a target depth learned from the read and store
// counts. Calls use AudioJitterBuffer; this one serves tools and tests.
//
// FrameList: a doubly linked list of nodes, newest at the head, read from
// the tail. FIFO: a ring of nodes of one size that overwrites its oldest
// entry when full.
#pragma once

#include "platform/foundation/Clock.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <vector>

namespace murrex::core {

struct FrameNode {
    size_t capacity { 0 };
    std::vector<uint8_t> data; // capacity bytes
    size_t length { 0 };       // bytes in use
};

class FrameList {
public:
    // A G.729 datagram's size: nodes of this capacity are kept in sequence order.
    static constexpr size_t kOrderedCapacity = 27;

    // Makes count empty nodes of capacity bytes.
    void CreateList(size_t count, size_t capacity);
    // Adds a node at the head.
    void Push(FrameNode node);
    // Takes the tail node; none when empty.
    std::optional<FrameNode> Pop();
    // Puts a node at the head; a node of the ordered capacity goes where its
    // sequence (bytes 2 to 5, big-endian) keeps the list in descending order
    // from the head. Refused (handed back) when that sequence is present
    // already, when its bytes are too short to hold one, or when it would
    // become the new tail of a list that already holds max nodes.
    std::optional<FrameNode> Insert(FrameNode node, size_t max);
    // Adds a node at the tail (it is read next).
    void Append(FrameNode node);
    bool Find(uint32_t sequence) const;
    // Copies the n-th node from the tail (0: the tail); false past the end.
    bool Peek(size_t n, FrameNode& out) const;
    // The tail's sequence, -1 when empty or too short to hold one.
    int64_t GetReadSeq() const;
    size_t Count() const { return m_nodes.size(); }
    void Clear() { m_nodes.clear(); }

    // The big-endian sequence in bytes 2 to 5 of a node.
    static std::optional<uint32_t> sequenceOf(const FrameNode& node);

private:
    std::list<FrameNode> m_nodes; // front: head (newest), back: tail
};

class FIFO {
public:
    void Create(size_t count, size_t size);
    // Copies up to the node size into a free node, or over the oldest used
    // one when none is free. Counts the pushes as its sequence.
    void Push(const uint8_t* bytes, size_t length);
    // Copies the oldest entry (at most bufferSize bytes) and reports its
    // stored length; none when empty.
    std::optional<size_t> Pop(uint8_t* buffer, size_t bufferSize);
    size_t Count() const { return m_used.size(); }
    uint64_t sequence() const { return m_sequence; }

private:
    std::list<FrameNode> m_free;
    std::list<FrameNode> m_used; // front: oldest
    size_t m_size { 0 };
    uint64_t m_sequence { 0 };
};

class JitterBuffer {
public:
    static constexpr size_t kNodes = 30;
    static constexpr size_t kNodeBytes = 4096;
    static constexpr size_t kMinDepth = 3;
    static constexpr size_t kPrebufferDepth = 12;
    static constexpr size_t kMaxPrebufferDepth = 20;
    static constexpr size_t kMaxDepth = 30;
    static constexpr size_t kHeaderBytes = 7;

    enum class Read {
        Frame,       // a packet was copied out (a length-0 one is a concealment frame)
        Conceal,     // nothing to hand out now: the caller conceals one packet
        Prebuffering // still filling up
    };

    JitterBuffer();

    // Stores a packet (at the maximum depth over the oldest one). False for
    // an empty packet or one larger than a node.
    bool Push(const uint8_t* bytes, size_t length);
    Read ReadData(uint8_t* out, size_t outSize, size_t& length);
    // Copies the n-th stored packet from the oldest; false past the end.
    bool PeekData(size_t n, uint8_t* out, size_t outSize, size_t& length) const;
    void ShrinkBuffer();
    void Flush();
    size_t GetCurDepth() const { return m_used.Count(); }
    size_t GetMaxDepth() const { return kMaxDepth; }
    size_t prebufferDepth() const { return m_prebufferDepth; }
    bool isPrebuffering() const { return m_prebuffering; }
    size_t targetDepth() const { return m_targetDepth; }
    // Records the time of its first call and answers it.
    platform::SteadyTime UpdateRingTime();

private:
    FrameNode takeNode();
    void recycle(FrameNode node);

    FrameList m_free;
    FrameList m_used;
    size_t m_prebufferDepth { kPrebufferDepth };
    bool m_prebuffering { true };
    size_t m_targetDepth { kMinDepth };

    std::vector<size_t> m_depths; // the last 200 depths read at
    size_t m_depthAt { 0 };
    uint64_t m_totalReads { 0 };
    int64_t m_reads { 0 };  // since the last restart of the counts
    int64_t m_stored { 0 }; // since the last restart of the counts
    int m_adjustCounter { 0 };
    bool m_below { false };
    int m_normalReads { 0 };
    int m_emptyReads { 0 };
    int m_readsSinceInsert { 0 };
    std::optional<platform::SteadyTime> m_ringTime;
};

}
