// Reassembly of received video frames. Pieces of a frame arrive in any
// order, twice or not at all; the buffer keeps up to 20 frames ordered by
// frame sequence, each with its pieces ordered by index, and hands out the
// oldest frame once all its pieces are there, as one packet whose payload is
// the whole encoded picture. A frame with a missing piece holds back the
// frames behind it until five more have arrived; then it is given up.
// A late copy of a piece whose frame was already handed out or given up is
// stale: it would open that frame again and show it twice. A frame far
// behind the last one handed out means the peer's sequence started over.
//
// Packets, frames and their piece lists are recycled through the buffer's
// own free lists, so a warm buffer allocates nothing per piece. No locking:
// the codec object serialises pushes and pulls.
#pragma once

#include "core/my_webrtc_vp/MRAVPacket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace murrex::core {

// Counters of one buffer (tests and tools read them).
struct VideoJitterStats {
    uint64_t piecesStored = 0;
    uint64_t malformed = 0;        // size does not match the header, or not a video header
    uint64_t outOfRange = 0;       // piece count or index outside the frame, or an oversized piece
    uint64_t duplicates = 0;
    uint64_t stale = 0;            // older than the oldest held frame, or a late copy
    uint64_t overflow = 0;         // a new frame while 20 are held
    uint64_t framesOut = 0;
    uint64_t framesGivenUp = 0;    // incomplete with more than five frames behind
    uint64_t framesMixedType = 0;  // pieces disagreeing in packet type
    uint64_t framesTooLarge = 0;   // pieces adding up to more than 65,535 bytes
    size_t framesHeld = 0;
};

class MRVideoPacketJitterBuffer {
public:
    static constexpr size_t kMaxFrames = 20;
    static constexpr size_t kHoldBackFrames = 5;
    // How far behind the last frame out a piece still counts as a late copy:
    // no further than the buffer could have held.
    static constexpr uint32_t kLateCopyWindow = kMaxFrames;

    MRVideoPacketJitterBuffer();
    virtual ~MRVideoPacketJitterBuffer();
    MRVideoPacketJitterBuffer(const MRVideoPacketJitterBuffer&) = delete;
    MRVideoPacketJitterBuffer& operator=(const MRVideoPacketJitterBuffer&) = delete;

    // Stores one received piece; false when it was refused (malformed, out
    // of range, duplicate, stale, or a new frame while the buffer is full).
    bool PushPacket(const uint8_t* datagram, size_t size);
    // Writes the oldest frame into `out` when it is complete; at most one
    // frame per call.
    bool PullFrame(MRAVPacket& out);
    // Returns every held frame and piece to the free lists and forgets the
    // frames handed out (a new stream).
    void Clear();

    size_t frameCount() const { return m_frames.size(); }
    VideoJitterStats stats() const;

private:
    struct Frame {
        uint32_t sequence = 0;
        std::vector<std::unique_ptr<MRAVPacket>> pieces; // ascending index
    };

    std::unique_ptr<MRAVPacket> takePacket();
    std::unique_ptr<Frame> takeFrame(uint32_t sequence);
    void recycle(std::unique_ptr<Frame> frame);
    void dropOldest();
    bool isLateCopy(uint32_t sequence) const;

    std::vector<std::unique_ptr<Frame>> m_frames; // ascending sequence
    std::vector<std::unique_ptr<MRAVPacket>> m_freePackets;
    std::vector<std::unique_ptr<Frame>> m_freeFrames;
    std::vector<uint8_t> m_reassembly;
    VideoJitterStats m_stats;
    bool m_anyOut = false;
    uint32_t m_lastOut = 0; // the last frame handed out or given up
};

}
