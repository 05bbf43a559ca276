// Ring storage of the audio jitter buffer. All memory is taken up front;
// storing, popping and marking never allocate.
#include "core/core_files/MurrexCore/JitterFrameRing.h"

#include <algorithm>
#include <cstring>

namespace murrex::core {

// Keeps frames in a circular set of slots laid out as parallel arrays, where sequence s lives at
// distance s - m_origin from m_head. A slot's type decides whether it is free, so store relies on
// popHead and removeHead clearing the slots they pass. Those two also keep m_discardedCount in
// step with the marks set by markDiscarded.
JitterFrameRing::JitterFrameRing(size_t frameSize, size_t capacity)
    : m_frameSize(std::max<size_t>(frameSize, 1))
    , m_capacity(std::max<size_t>(capacity, 1))
    , m_content(m_frameSize * m_capacity)
    , m_types(m_capacity)
    , m_lengths(m_capacity)
    , m_bitInfo(m_capacity)
    , m_timestamps(m_capacity)
{
}

void JitterFrameRing::reset()
{
    m_head = 0;
    m_origin = kNoOrigin;
    m_size = 0;
    m_discardedCount = 0;
    // Content, bit info and timestamps stay as they were; a slot typed Missing counts as free
    // whatever they hold.
    std::fill(m_types.begin(), m_types.end(), 0);
    std::fill(m_lengths.begin(), m_lengths.end(), 0);
}

JitterFrameRing::StoreResult JitterFrameRing::store(int64_t s, const uint8_t* frame, size_t length, uint32_t bitInfo,
    uint32_t timestamp)
{
    if (s < m_origin) {
        // Also applies to an emptied ring: popping leaves m_origin at the next expected sequence,
        // so with origin 500 a frame 450 is late but 400 is a restart.
        if (m_origin - s < kLateWindow)
            return StoreResult::TooLate;
        m_origin = s - m_size; // the sender restarted its sequence
    }
    if (m_size == 0)
        m_origin = s;
    int64_t distance = s - m_origin;
    if (distance >= int64_t(m_capacity)) {
        if (distance <= kResetDistance)
            return StoreResult::BeyondCapacity;
        reset();
        m_origin = s;
        distance = 0;
    }
    const size_t slot = (m_head + size_t(distance)) % m_capacity;
    if (m_types[slot] != int32_t(JitterFrameType::Missing))
        return StoreResult::Duplicate;
    length = std::min(length, m_frameSize);
    m_types[slot] = int32_t(JitterFrameType::Normal);
    m_lengths[slot] = uint32_t(length);
    m_bitInfo[slot] = bitInfo;
    m_timestamps[slot] = timestamp;
    // A gap grows the size over the holes: origin 100 with size 3 and s 105 gives distance 5 and
    // size 6, leaving 103 and 104 Missing.
    if (s >= m_origin + m_size)
        m_size = distance + 1;
    if (frame && length)
        std::memcpy(m_content.data() + slot * m_frameSize, frame, length);
    return StoreResult::Stored;
}

int64_t JitterFrameRing::removeHead(int64_t n)
{
    n = std::min(n, m_size);
    if (n <= 0)
        return 0;
    for (int64_t i = 0; i < n; ++i) {
        const size_t slot = slotAt(i);
        if (m_types[slot] == int32_t(JitterFrameType::Discarded))
            --m_discardedCount;
        m_types[slot] = int32_t(JitterFrameType::Missing);
        m_lengths[slot] = 0;
    }
    m_origin += n;
    m_head = (m_head + size_t(n)) % m_capacity;
    m_size -= n;
    return n;
}

bool JitterFrameRing::markDiscarded(int64_t sequence)
{
    const int64_t offset = sequence - m_origin;
    if (offset < 0 || offset >= m_size)
        return false;
    const size_t slot = slotAt(offset);
    if (m_types[slot] == int32_t(JitterFrameType::Discarded))
        return false;
    // A hole can be marked too, and a late frame for it is then answered Duplicate.
    m_types[slot] = int32_t(JitterFrameType::Discarded);
    ++m_discardedCount;
    return true;
}

void JitterFrameRing::popHead()
{
    if (m_size <= 0)
        return;
    if (m_types[m_head] == int32_t(JitterFrameType::Discarded))
        --m_discardedCount;
    m_types[m_head] = int32_t(JitterFrameType::Missing);
    m_lengths[m_head] = 0;
    ++m_origin;
    m_head = (m_head + 1) % m_capacity;
    --m_size;
}

}
