// Video frame reassembly.
#include "core/my_webrtc_vp/MRVideoPacketJitterBuffer.h"

#include "core/my_webrtc_vp/VideoPacketHeader.h"

#include <algorithm>
#include <cstring>

namespace murrex::core {

// Collects the pieces of video frames and gives whole frames out in sequence order. PushPacket
// checks a datagram and files it under its sequence number; PullFrame looks only at the oldest
// frame and joins its pieces into one packet once they are complete. Frames are kept sorted by
// sequence and pieces by index, without duplicates, and a held frame has at least one piece. Used
// packets and frames go back to free lists, so a running call rarely allocates.
MRVideoPacketJitterBuffer::MRVideoPacketJitterBuffer() : m_reassembly(kVideoFrameMax + 1)
{
    m_frames.reserve(kMaxFrames + 1);
}

MRVideoPacketJitterBuffer::~MRVideoPacketJitterBuffer() { Clear(); }

std::unique_ptr<MRAVPacket> MRVideoPacketJitterBuffer::takePacket()
{
    if (m_freePackets.empty())
        return std::make_unique<MRAVPacket>();
    auto packet = std::move(m_freePackets.back());
    m_freePackets.pop_back();
    return packet;
}

std::unique_ptr<MRVideoPacketJitterBuffer::Frame> MRVideoPacketJitterBuffer::takeFrame(uint32_t sequence)
{
    std::unique_ptr<Frame> frame;
    if (m_freeFrames.empty()) {
        frame = std::make_unique<Frame>();
        frame->pieces.reserve(8);
    } else {
        frame = std::move(m_freeFrames.back());
        m_freeFrames.pop_back();
    }
    frame->sequence = sequence;
    return frame;
}

void MRVideoPacketJitterBuffer::recycle(std::unique_ptr<Frame> frame)
{
    // The packets keep their buffers and the emptied frame keeps its list's memory. The frame must
    // go back empty, since takeFrame() hands it out as it is.
    for (auto& piece : frame->pieces)
        m_freePackets.push_back(std::move(piece));
    frame->pieces.clear();
    m_freeFrames.push_back(std::move(frame));
}

void MRVideoPacketJitterBuffer::dropOldest()
{
    // The sequence is noted however the frame ends, delivered or given up, so that pieces arriving
    // later for it are refused. The list must not be empty.
    m_anyOut = true;
    m_lastOut = m_frames.front()->sequence;
    auto frame = std::move(m_frames.front());
    m_frames.erase(m_frames.begin());
    recycle(std::move(frame));
}

void MRVideoPacketJitterBuffer::Clear()
{
    while (!m_frames.empty())
        dropOldest();
    // dropOldest() has just set these marks. Without the reset, a new stream whose numbers lie
    // shortly before the last one would be refused as late.
    m_anyOut = false;
    m_lastOut = 0;
}

bool MRVideoPacketJitterBuffer::isLateCopy(uint32_t sequence) const
{
    // Unsigned distance back from the last frame out, which also works across the wrap. After 100,
    // a piece of 98 has distance 2 and 100 itself 0, so both are late if the window is wider than
    // that; 101 wraps to 4294967295 and is not.
    return m_anyOut && m_lastOut - sequence < kLateCopyWindow;
}

bool MRVideoPacketJitterBuffer::PushPacket(const uint8_t* datagram, size_t size)
{
    auto piece = takePacket();
    if (!piece->Parse(datagram, size) || !piece->isVideo()) {
        ++m_stats.malformed;
        m_freePackets.push_back(std::move(piece));
        return false;
    }
    // A piece must name a place inside a frame of at most 65,535 bytes.
    const size_t count = piece->packetsInFrame();
    // Index and count are tied here: a count of 3 admits only the indexes 0, 1 and 2. PullFrame
    // relies on this when it compares numbers of pieces.
    if (count == 0 || count > kVideoPiecesMax || piece->packetIndex() >= count
        || piece->payloadLength() > kVideoPiecePayloadMax) {
        ++m_stats.outOfRange;
        m_freePackets.push_back(std::move(piece));
        return false;
    }

    const uint32_t sequence = piece->sequence();
    if (isLateCopy(sequence)) {
        ++m_stats.stale;
        m_freePackets.push_back(std::move(piece));
        return false;
    }
    // Finds the frame with this sequence or, if there is none, the place where it belongs; the
    // insert at the end uses the same position.
    auto at = std::lower_bound(m_frames.begin(), m_frames.end(), sequence,
        [](const std::unique_ptr<Frame>& f, uint32_t s) { return f->sequence < s; });
    if (at != m_frames.end() && (*at)->sequence == sequence) {
        auto& pieces = (*at)->pieces;
        if (pieces.front()->packetsInFrame() != count) {
            ++m_stats.outOfRange; // pieces of one frame must agree on its size
            m_freePackets.push_back(std::move(piece));
            return false;
        }
        auto place = std::lower_bound(pieces.begin(), pieces.end(), piece->packetIndex(),
            [](const std::unique_ptr<MRAVPacket>& p, uint8_t i) { return p->packetIndex() < i; });
        // The copy that came first stays; a repeated one changes nothing.
        if (place != pieces.end() && (*place)->packetIndex() == piece->packetIndex()) {
            ++m_stats.duplicates;
            m_freePackets.push_back(std::move(piece));
            return false;
        }
        pieces.insert(place, std::move(piece));
        ++m_stats.piecesStored;
        return true;
    }
    if (!m_frames.empty()) {
        // When full, the newcomer is refused and the held frames stay. Further pieces of held
        // frames are still taken, as they were handled above.
        if (m_frames.size() >= kMaxFrames) {
            ++m_stats.overflow;
            m_freePackets.push_back(std::move(piece));
            return false;
        }
        // A new frame is not put ahead of the oldest one held, so the frame PullFrame is waiting
        // for stays in front.
        if (sequence < m_frames.front()->sequence) {
            ++m_stats.stale;
            m_freePackets.push_back(std::move(piece));
            return false;
        }
    }
    // takeFrame() touches only the free list, so the insert position found above is still valid.
    auto frame = takeFrame(sequence);
    frame->pieces.push_back(std::move(piece));
    m_frames.insert(at, std::move(frame));
    ++m_stats.piecesStored;
    return true;
}

bool MRVideoPacketJitterBuffer::PullFrame(MRAVPacket& out)
{
    if (m_frames.empty())
        return false;
    Frame& frame = *m_frames.front();
    const auto& first = *frame.pieces.front();
    // Indexes are distinct and below the agreed count, so equal numbers mean that no piece is
    // missing.
    if (frame.pieces.size() != first.packetsInFrame()) {
        // An incomplete frame may hold up later ones only until more than kHoldBackFrames are
        // waiting. It is then dropped, and the next call looks at its successor.
        if (m_frames.size() > kHoldBackFrames) {
            ++m_stats.framesGivenUp;
            dropOldest();
        }
        return false;
    }

    size_t total = 0;
    bool sameType = true;
    for (const auto& piece : frame.pieces) {
        total += piece->payloadLength();
        // The joined frame carries a single type byte, so plain and scrambled pieces cannot share
        // one payload.
        sameType = sameType && piece->packetType() == first.packetType();
    }
    bool composed = false;
    if (!sameType) {
        ++m_stats.framesMixedType;
    } else if (total > kVideoFrameMax) {
        ++m_stats.framesTooLarge;
    } else {
        size_t at = 0;
        for (const auto& piece : frame.pieces) {
            // Pieces are sorted by index, so appending them restores the frame: lengths 1000, 1000
            // and 500 land at 0, 1000 and 2000 and give 2500 bytes.
            std::memcpy(m_reassembly.data() + at, piece->payload(), piece->payloadLength());
            at += piece->payloadLength();
        }
        const auto& last = *frame.pieces.back();
        // The result looks like a frame sent in one piece, with count 1 and index 0; its other
        // header fields come from the last piece.
        composed = out.Compose(last.packetType(), last.codec(), last.sequence(), 1, 0, last.frameNumber(), last.width(),
            last.height(), last.timestamp(), at, m_reassembly.data());
        if (composed)
            ++m_stats.framesOut;
    }
    // The frame leaves the buffer even when it could not be joined, or it would block those behind
    // it. This comes last because the references above point into it.
    dropOldest();
    return composed;
}

VideoJitterStats MRVideoPacketJitterBuffer::stats() const
{
    VideoJitterStats s = m_stats;
    // The number held is taken from the list at the time of the call; the other values are running
    // counts, which Clear() does not reset.
    s.framesHeld = m_frames.size();
    return s;
}

}
