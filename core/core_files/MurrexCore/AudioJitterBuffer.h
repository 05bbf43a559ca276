// The adaptive audio jitter buffer between the receive thread and playout.
//
// The receive thread puts each datagram under its sequence number; playout
// gets exactly one frame per packet time and is told when a frame is missing
// (conceal it), when the buffer is still filling, when it is empty, or when
// it should conceal one extra frame so the buffer can grow (stretch). The
// fill target follows the burstiness of arrivals; when the buffer holds far
// more than needed it drops single frames, at most one per shrink gap.
//
// Frames are opaque. The buffer has no lock: its owner holds one around
// every put, get and peek. Nothing allocates after construction.
#pragma once

#include "core/core_files/MurrexCore/JitterFrameRing.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace murrex::core {

// Counters and settings, read by the channel's statistics and by tests.
struct AudioJitterState {
    size_t frameSize = 0;
    int minPrefetch = 0;
    int maxPrefetch = 0;
    int effectiveLevel = 0;  // estimated arrival burst, frames
    int prefetch = 0;        // frames needed before playout resumes
    int64_t size = 0;        // positions held, holes included
    uint64_t lost = 0;       // holes handed out (the caller conceals them)
    uint64_t discarded = 0;  // frames refused (late, duplicate) or pushed out
    uint64_t empty = 0;      // gets answered while filling or empty
    uint64_t stretched = 0;  // gets answered with a stretch
    uint64_t shrunk = 0;     // frames marked for dropping by the shrink schedule
    uint64_t late = 0;       // of discarded: frames behind the playout position
    uint64_t duplicates = 0; // of discarded: second copies
};

// What a get or peek reports about a position.
struct JitterFrameInfo {
    JitterFrameType type = JitterFrameType::Empty;
    uint32_t length = 0;
    uint32_t bitInfo = 0;
    uint32_t timestamp = 0;
    int64_t sequence = 0;
    const uint8_t* frame = nullptr; // peek only: the slot's bytes
};

class AudioJitterBuffer {
public:
    // capacity slots of frameSize bytes, one frame per frameDurationMs.
    AudioJitterBuffer(std::string name, size_t frameSize, int frameDurationMs, size_t capacity);

    void setAdaptive(int prefetch, int minimum, int maximum);
    void reset();

    // Stores a frame (cut to the frame size). False when it was not stored:
    // too late, a duplicate.
    bool put(const uint8_t* frame, size_t length, uint32_t bitInfo, int64_t sequence, uint32_t timestamp);
    // Hands out the next position into frameOut (frameSize bytes): the slot's
    // bytes when a position is taken, zeros when empty, untouched while
    // filling or stretching.
    JitterFrameInfo get(uint8_t* frameOut);
    // Looks `offset` positions ahead of playout without changing anything.
    JitterFrameInfo peek(int64_t offset) const;

    AudioJitterState state() const;
    // Positions held ahead of playout (holes included, frames marked for
    // dropping not).
    int64_t held() const { return m_ring.effectiveSize(); }
    const std::string& name() const { return m_name; }

private:
    enum class Op { None, Put, Get };
    void update(Op op);
    void calculateJitter(int level);
    void progressiveDiscard();
    void followPrefetch();

    std::string m_name;
    int m_frameDuration;
    size_t m_capacity;
    int m_initialPrefetch;
    int m_minPrefetch { 0 };
    int m_maxPrefetch;
    int m_maxBurst;
    int m_minShrinkGap;
    JitterFrameRing m_ring;

    int m_level { 0 };
    int m_maxHistoryLevel { 0 };
    int m_stableHistory { 0 };
    Op m_lastOp { Op::None };
    int m_effectiveLevel { 0 };
    int m_prefetch { 0 };
    bool m_prefetching { false };
    bool m_processing { false };
    int m_initCycles { 0 };
    int64_t m_discardReference { 0 };
    int64_t m_discardDistance { 0 };
    int64_t m_stretchReference { 0 };
    int64_t m_stretchDistance { 0 };

    uint64_t m_lost { 0 };
    uint64_t m_discarded { 0 };
    uint64_t m_empty { 0 };
    uint64_t m_stretched { 0 };
    uint64_t m_shrunk { 0 };
    uint64_t m_late { 0 };
    uint64_t m_duplicates { 0 };
};

}
