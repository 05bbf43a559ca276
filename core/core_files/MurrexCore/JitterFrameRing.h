// The slots behind the audio jitter buffer: a ring of fixed-size frames
// addressed by sequence number relative to the head (the oldest position).
// Holes stay holes until a late frame fills them or the head passes them;
// slots marked discarded are skipped when the head reaches them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace murrex::core {

enum class JitterFrameType : int32_t {
    Missing = 0,
    Normal = 1,
    Prefetching = 2,
    Empty = 3,
    Stretch = 4,
    Discarded = 1024, // inside the ring only
};

class JitterFrameRing {
public:
    enum class StoreResult { Stored, TooLate, Duplicate, BeyondCapacity };

    static constexpr int64_t kNoOrigin = -9999;
    static constexpr int64_t kLateWindow = 100;    // further back counts as a sender restart
    static constexpr int64_t kResetDistance = 3000; // further ahead empties the ring

    JitterFrameRing(size_t frameSize, size_t capacity);

    void reset();
    StoreResult store(int64_t sequence, const uint8_t* frame, size_t length, uint32_t bitInfo, uint32_t timestamp);
    // Turns the n oldest positions into holes and moves the head past them;
    // returns how many it removed (at most the size).
    int64_t removeHead(int64_t n);
    // Marks the position of `sequence` discarded (when it holds no mark yet).
    bool markDiscarded(int64_t sequence);

    size_t frameSize() const { return m_frameSize; }
    size_t capacity() const { return m_capacity; }
    int64_t size() const { return m_size; }
    int64_t origin() const { return m_origin; }
    int64_t effectiveSize() const { return m_size - m_discardedCount; }

    // Slot at `offset` from the head (offset < size).
    size_t slotAt(int64_t offset) const { return (m_head + size_t(offset)) % m_capacity; }
    JitterFrameType type(size_t slot) const { return JitterFrameType(m_types[slot]); }
    const uint8_t* content(size_t slot) const { return m_content.data() + slot * m_frameSize; }
    uint32_t length(size_t slot) const { return m_lengths[slot]; }
    uint32_t bitInfo(size_t slot) const { return m_bitInfo[slot]; }
    uint32_t timestamp(size_t slot) const { return m_timestamps[slot]; }

    // Hands the head slot out: it becomes a hole and the head moves on.
    void popHead();

private:
    size_t m_frameSize;
    size_t m_capacity;
    std::vector<uint8_t> m_content;
    std::vector<int32_t> m_types;
    std::vector<uint32_t> m_lengths;
    std::vector<uint32_t> m_bitInfo;
    std::vector<uint32_t> m_timestamps;
    size_t m_head { 0 };
    int64_t m_size { 0 };
    int64_t m_discardedCount { 0 };
    int64_t m_origin { kNoOrigin };
};

}
