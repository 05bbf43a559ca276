// Adaptive jitter buffer: burst estimate, prefetch, stretch and progressive
// discard. The level counts the growth of one burst of puts (or the number of
// gets in a row); when puts give way to a get, the burst that just ended feeds
// the estimate of the arrival burst.
#include "core/core_files/MurrexCore/AudioJitterBuffer.h"

#include <algorithm>
#include <cstring>

namespace murrex::core {

namespace {
constexpr int kStretchSpacing = 20;   // arriving sequences between two stretches
constexpr int kStableRounds = 75;     // quiet rounds before the estimate drops
// Changes between put and get to wait for before estimating. When a put comes first, the tenth
// change is a get and ends the warm-up.
constexpr int kInitRounds = 10;
}

// With 100 slots of 20 ms: initial prefetch min(80, 15) = 15, maximum prefetch 80, longest burst
// max(75, 50) = 75, shrink gap 20 frames. The later initializers read m_frameDuration and
// m_capacity, so those two must stay declared first.
AudioJitterBuffer::AudioJitterBuffer(std::string name, size_t frameSize, int frameDurationMs, size_t capacity)
    : m_name(std::move(name))
    , m_frameDuration(std::max(frameDurationMs, 1))
    , m_capacity(std::max<size_t>(capacity, 1))
    , m_initialPrefetch(std::min(int(m_capacity) * 4 / 5, 15))
    , m_maxPrefetch(int(m_capacity) * 4 / 5)
    , m_maxBurst(std::max(int(m_capacity) * 3 / 4, 1000 / m_frameDuration))
    , m_minShrinkGap(400 / m_frameDuration)
    , m_ring(frameSize, m_capacity)
{
    // Must come before reset, which starts in the filling state only if the prefetch is not zero.
    m_prefetch = m_initialPrefetch;
    reset();
}

// A prefetch of 0 means no filling phase, and it also keeps followPrefetch from changing the
// target.
void AudioJitterBuffer::setAdaptive(int prefetch, int minimum, int maximum)
{
    m_prefetch = prefetch;
    m_initialPrefetch = prefetch;
    m_minPrefetch = minimum;
    m_maxPrefetch = maximum;
}

// Keeps the counters, the learned m_effectiveLevel and the current prefetch.
void AudioJitterBuffer::reset()
{
    m_level = 0;
    m_lastOp = Op::None;
    m_stableHistory = 0;
    m_processing = false;
    m_initCycles = 0;
    m_maxHistoryLevel = 0;
    m_prefetching = m_prefetch != 0;
    m_discardDistance = 0;
    m_stretchDistance = 0;
    m_ring.reset();
}

bool AudioJitterBuffer::put(const uint8_t* frame, size_t length, uint32_t bitInfo, int64_t sequence, uint32_t timestamp)
{
    const int64_t before = m_ring.effectiveSize();
    length = std::min(length, m_ring.frameSize());
    auto result = m_ring.store(sequence, frame, length, bitInfo, timestamp);
    while (result == JitterFrameRing::StoreResult::BeyondCapacity) {
        // Drops just enough from the head for the new frame to take the last position: with
        // capacity 10, origin 100 and sequence 112, n is 3 and the window becomes 103 to 112.
        const int64_t n = sequence - m_ring.origin() - int64_t(m_capacity) + 1;
        m_discarded += uint64_t(m_ring.removeHead(n));
        result = m_ring.store(sequence, frame, length, bitInfo, timestamp);
    }
    if (result != JitterFrameRing::StoreResult::Stored) {
        // A refused frame returns before the level and update, so it does not count as part of a
        // burst.
        ++m_discarded;
        if (result == JitterFrameRing::StoreResult::TooLate)
            ++m_late;
        else
            ++m_duplicates;
        return false;
    }
    if (m_prefetching && m_ring.effectiveSize() >= m_prefetch)
        m_prefetching = false;
    // Counts growth, holes included: a frame that takes the size from 5 to 8 adds 3. One that
    // fills a hole adds 1.
    m_level += int(std::max<int64_t>(m_ring.effectiveSize() - before, 1));
    update(Op::Put);
    return true;
}

JitterFrameInfo AudioJitterBuffer::get(uint8_t* frameOut)
{
    JitterFrameInfo info;
    if (m_prefetching) {
        info.type = JitterFrameType::Prefetching;
        ++m_empty;
    } else {
        bool stretched = false;
        const int64_t current = m_ring.effectiveSize();
        const int64_t burst = std::max(m_effectiveLevel, m_level);
        // More than enough is held, so stretching stops. With a burst of 4 that starts at 8
        // frames.
        if (current > burst + 3 && current > 6) {
            m_stretchDistance = 0;
        } else {
            const int64_t last = m_ring.origin() + m_ring.size() - 1;
            // Starts a new schedule after a pause, or when the sequence numbers have fallen back.
            if (m_stretchDistance == 0 || last < m_stretchReference)
                m_stretchReference = last;
            m_stretchDistance = kStretchSpacing;
            // With a reference of 100, the first get after sequence 120 has arrived is a stretch.
            // The head is not taken, so the buffer ends up one frame deeper.
            if (last >= m_stretchReference + kStretchSpacing) {
                info.type = JitterFrameType::Stretch;
                m_stretchReference += kStretchSpacing;
                ++m_stretched;
                stretched = true;
            }
        }
        if (!stretched) {
            // Here the shrink takes effect: marked frames at the head are skipped without being
            // reported.
            while (m_ring.size() > 0 && m_ring.type(m_ring.slotAt(0)) == JitterFrameType::Discarded)
                m_ring.removeHead(1);
            if (m_ring.size() > 0) {
                const size_t slot = m_ring.slotAt(0);
                if (frameOut)
                    std::memcpy(frameOut, m_ring.content(slot), m_ring.frameSize());
                info.type = m_ring.type(slot) == JitterFrameType::Normal ? JitterFrameType::Normal : JitterFrameType::Missing;
                info.length = info.type == JitterFrameType::Normal ? m_ring.length(slot) : 0;
                info.bitInfo = m_ring.bitInfo(slot);
                info.timestamp = m_ring.timestamp(slot);
                // Read before popHead gives the position up.
                info.sequence = m_ring.origin();
                m_ring.popHead();
                if (info.type == JitterFrameType::Missing)
                    ++m_lost;
            } else {
                if (frameOut)
                    std::memset(frameOut, 0, m_ring.frameSize());
                // After running dry, playout waits until the prefetch is filled again instead of
                // taking single frames as they arrive.
                if (m_prefetch != 0)
                    m_prefetching = true;
                info.type = JitterFrameType::Empty;
                ++m_empty;
            }
        }
    }
    // Also makes up for the first put of a burst, whose count update clears. Three puts in a row
    // leave the level at 0, 1 and 2, and this get raises it to 3, the burst that is then
    // estimated.
    m_level += 1;
    update(Op::Get);
    return info;
}

// Offset 0 is the next position. A frame marked for dropping is reported as Normal here, although
// get would skip it.
JitterFrameInfo AudioJitterBuffer::peek(int64_t offset) const
{
    JitterFrameInfo info;
    if (offset < 0 || offset >= m_ring.size()) {
        info.type = JitterFrameType::Empty;
        return info;
    }
    const size_t slot = m_ring.slotAt(offset);
    const JitterFrameType t = m_ring.type(slot);
    info.type = t == JitterFrameType::Missing ? JitterFrameType::Missing : JitterFrameType::Normal;
    info.frame = m_ring.content(slot);
    info.length = m_ring.length(slot);
    info.bitInfo = m_ring.bitInfo(slot);
    info.timestamp = m_ring.timestamp(slot);
    info.sequence = m_ring.origin() + offset;
    return info;
}

void AudioJitterBuffer::update(Op op)
{
    if (op != m_lastOp) {
        m_lastOp = op;
        bool calculate = true;
        if (!m_processing) {
            ++m_initCycles;
            if (!(m_initCycles >= kInitRounds && op == Op::Get)) {
                m_level = 0;
                calculate = false;
            } else {
                m_processing = true;
                // Cuts the first burst to the limit, so the check below does not reject it.
                m_level = std::min(m_level, m_maxBurst);
            }
        }
        if (calculate) {
            // Only a change from puts to a get ends a burst. One above m_maxBurst is ignored, so a
            // long stall does not inflate the target.
            if (op == Op::Get && m_level <= m_maxBurst)
                calculateJitter(m_level);
            m_level = 0;
        }
    }
    if (m_processing && m_lastOp == Op::Put)
        progressiveDiscard();
}

void AudioJitterBuffer::followPrefetch()
{
    // std::clamp needs its lower bound not to exceed the upper one, which the inner max ensures.
    if (m_initialPrefetch != 0)
        m_prefetch = std::clamp(m_effectiveLevel, m_minPrefetch, std::max(m_minPrefetch, m_maxPrefetch));
}

void AudioJitterBuffer::calculateJitter(int level)
{
    m_maxHistoryLevel = std::max(m_maxHistoryLevel, level);
    if (level < m_effectiveLevel) {
        // Falls slowly: after 76 lower rounds the estimate moves a third of the way to the highest
        // level seen, at least by 1. From 12 with a highest level of 3 it goes to 9.
        if (++m_stableHistory > kStableRounds) {
            m_effectiveLevel -= std::max((m_effectiveLevel - m_maxHistoryLevel) / 3, 1);
            followPrefetch();
            m_maxHistoryLevel = 0;
            m_stableHistory = 0;
        }
    } else if (level > m_effectiveLevel) {
        // Rises at once, since too low a target means gaps in playout, but to no more than four
        // fifths of the capacity.
        m_effectiveLevel = std::min(m_maxHistoryLevel, int(m_capacity) * 4 / 5);
        followPrefetch();
        m_stableHistory = 0;
    } else {
        m_stableHistory = 0;
    }
}

void AudioJitterBuffer::progressiveDiscard()
{
    const int64_t current = m_ring.effectiveSize();
    const int64_t burst = std::max(m_effectiveLevel, m_level);
    // Past this check current is greater than burst, so the division below cannot be by zero.
    if (current <= 3 * burst || current <= 10) {
        m_discardDistance = 0;
        return;
    }
    int64_t t = 0;
    if (burst <= 1)
        t = 2000;
    else if (burst >= 100)
        t = 10000;
    else
        t = 2000 + 8000 * (burst - 1) / 99;
    // The larger the surplus, the shorter the distance. Burst 4 with 20 frames of 20 ms: t is
    // 2242, divided by 16 is 140, divided by 20 is 7 frames; the minimum gap of 20 then applies.
    const int64_t distance = t / (current - burst) / m_frameDuration;
    const int64_t last = m_ring.origin() + m_ring.size() - 1;
    if (m_discardDistance == 0 || last < m_discardReference)
        m_discardReference = last;
    m_discardDistance = std::max<int64_t>(m_minShrinkGap, distance);
    if (last >= m_discardReference + m_discardDistance) {
        // Playout may already have passed the planned position, so the mark goes no further back
        // than the head.
        const int64_t position = std::max(m_discardReference + m_discardDistance, m_ring.origin());
        if (m_ring.markDiscarded(position))
            ++m_shrunk;
        m_discardReference = position;
    }
}

AudioJitterState AudioJitterBuffer::state() const
{
    AudioJitterState s;
    s.frameSize = m_ring.frameSize();
    s.minPrefetch = m_minPrefetch;
    s.maxPrefetch = m_maxPrefetch;
    s.effectiveLevel = m_effectiveLevel;
    s.prefetch = m_prefetch;
    s.size = m_ring.size();
    s.lost = m_lost;
    s.discarded = m_discarded;
    s.empty = m_empty;
    s.stretched = m_stretched;
    s.shrunk = m_shrunk;
    s.late = m_late;
    s.duplicates = m_duplicates;
    return s;
}

}
