// The video capture path and the hand-over of decoded pictures.
#include "core/core_files/MurrexCore/VOutDelegate.h"

#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/MediaScrambler.h"
#include "core/core_files/MurrexCore/VideoCallState.h"
#include "core/core_files/MurrexCore/ios_stream.h"
#include "core/my_webrtc_vp/VideoPacketHeader.h"
#include "core/my_webrtc_vp/VideoCodecs.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/PictureView.h"
#include "platform/media/PixelBuffer.h"

#include <algorithm>

namespace murrex::core {

// Sends camera pictures out as video datagrams and brings decoded pictures to the main thread.
// captureOutput drops pictures that come too early, encodes the others, scrambles the whole frame
// when the call asks for it, then cuts it into pieces and sends them; the frame counter and
// timestamp it advances live in the stream record. In the other direction update_image wraps a
// decoded picture and posts it with the record's generation, and onUpdateImage shows it only if
// that record is still the current one.
VOutDelegate::VOutDelegate(ios_stream* stream)
    : m_stream(stream)
    , m_encoded(kVideoFrameMax + 1)
    , m_datagram(kVideoDatagramMax)
{
}

void VOutDelegate::captureOutput(platform::PixelBuffer& picture)
{
    ++m_seen;
    // Pictures beyond the level's rate go before any work is spent on them.
    // The schedule moves by whole intervals, so a camera that paused
    // catches up with a burst.
    const int64_t now = platform::unixMillis();
    const int64_t interval = videoCallState().captureIntervalMs;
    // Zero means no picture has been accepted yet, so the first one passes at once and starts the
    // schedule.
    if (_lastGetCapturedData == 0) {
        _lastGetCapturedData = now;
    } else {
        if (now - _lastGetCapturedData < interval)
            return;
        // With an interval of 150 and a last slot of 1000, a picture at 1100 is dropped; one at
        // 1160 passes and moves the slot to 1150, so the next is due at 1300, not 1310.
        _lastGetCapturedData += interval;
    }
    ++m_accepted;

    ios_stream& s = *m_stream;
    picture.lock();
    int frameNumber = int(s.frameCounter % 15);
    int width = 0, height = 0, pieces = 0;
    size_t length = 0;
    const uint32_t timestamp = uint32_t(s.timestamp);
    const bool encoded = VideoCodecs::Encode(picture.baseAddress(), picture.dataSize(), frameNumber,
        s.frameCounter, timestamp, width, height, m_encoded.data(), kVideoFrameMax, length, pieces);
    if (encoded && length > 0) {
        ++m_encodedFrames;
        uint8_t type = 134;
        // Scrambling works in place and before the cut, so the pieces below already hold scrambled
        // bytes; type 135 instead of 134 marks such a frame.
        if (videoEncryptFlag()) {
            scrambleMediaPayload(m_encoded.data(), length);
            type = 135;
        }
        for (int i = 0; i < pieces; ++i) {
            const size_t offset = size_t(i) * kVideoPiecePayloadMax;
            // The last piece takes what remains. The subtraction is unsigned, so the piece count
            // from Encode has to agree with the length.
            const size_t pieceLength = std::min(kVideoPiecePayloadMax, length - offset);
            size_t datagramLength = 0;
            if (!VideoCodecs::ComposeAVPackets(m_encoded.data() + offset, pieceLength, type, s.frameCounter,
                    uint8_t(pieces), uint8_t(i), uint8_t(frameNumber), timestamp, uint16_t(width), uint16_t(height),
                    m_datagram.data(), m_datagram.size(), datagramLength))
                continue;
            if (sendMediaDatagram(m_datagram.data(), datagramLength))
                ++m_sent;
        }
    }
    // Both advance for each accepted picture, even when encoding or sending fails; throttled
    // pictures returned earlier and leave them alone.
    ++s.frameCounter;
    s.timestamp += s.timestampStep;
    picture.unlock();
}

void VOutDelegate::update_image(const uint8_t* picture, int width, int height)
{
    // The decoder wrote R, G, B, A; read as B, G, R, X the colours that
    // travelled exchanged come out right.
    auto image = std::make_shared<platform::VideoImage>(
        platform::VideoImage::fromBgrx(picture, width, height, size_t(width) * 4));
    // The task carries the generation number, not the record pointer, because the record may be
    // gone by the time the main thread runs it.
    const uint64_t generation = m_stream->generation;
    platform::runOnMain([generation, image = std::move(image)]() mutable { onUpdateImage(generation, std::move(image)); });
}

void VOutDelegate::onUpdateImage(uint64_t generation, std::shared_ptr<const platform::VideoImage> image)
{
    ios_stream* stream = videoCallState().stream;
    if (!stream || stream->generation != generation || !stream->remoteView)
        return; // the record went away meanwhile
    stream->remoteView->setImage(std::move(image));
}

VideoCaptureStats VOutDelegate::stats() const
{
    // The counters are loaded one after another, so during capture they may belong to slightly
    // different moments.
    return { m_seen, m_accepted, m_encodedFrames, m_sent };
}

}
