// The video codec object.
#include "core/my_webrtc_vp/VP8CodecObj.h"

#include "core/my_webrtc_vp/H264Codec.h"
#include "core/my_webrtc_vp/VideoPacketHeader.h"
#include "platform/foundation/Log.h"

#include <libyuv.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace murrex::core {

namespace {
// Runs one side's video both ways around a single codec choice made at set-up. Sending goes from a
// camera frame through crop, rotation and conversion to I420, then to the VP8 or H.264 encoder,
// and each piece of the result is wrapped into a datagram by a separate call. Receiving pushes
// datagrams into the jitter buffer, pulls whole frames from it and decodes them to 32-bit pixels.
// VP8 results arrive through callbacks that write into member frames, so encode and decode read
// those members right after the codec call. The sequence of the last pulled frame is kept between
// pulls to tell when frames were lost.
constexpr int roundUp16(int v) { return (v + 15) & ~15; }
// Rounds a derived side up to an even length, as I420 chroma covers two pixels in each direction:
// 853 becomes 854, 480 stays 480.
constexpr int roundUpEven(int v) { return (v + 1) & ~1; }
}

std::unique_ptr<VP8CodecObj> VP8CodecObj::initWithSize(int cameraWidth, int cameraHeight, int frameRate,
    int bitRateKbit, bool useH264, int h264Speed)
{
    // The constructor is private, which std::make_unique could not reach. When set-up fails the
    // unique_ptr frees the half-built object and the caller gets null.
    std::unique_ptr<VP8CodecObj> object(new VP8CodecObj());
    if (!object->setUp(cameraWidth, cameraHeight, frameRate, bitRateKbit, useH264, h264Speed))
        return nullptr;
    return object;
}

VP8CodecObj::~VP8CodecObj()
{
    // This body runs before any member is destroyed, so the callback objects and the frames they
    // write to still exist while the codecs are released. The callbacks are also declared ahead of
    // the codecs, which makes them outlive the codecs in member destruction too.
    m_vp8Encoder.Release();
    m_vp8Decoder.Release();
}

bool VP8CodecObj::setUp(int W, int H, int frameRate, int bitRateKbit, bool useH264, int h264Speed)
{
    // The upper limit also keeps both picture sides within the 16-bit width and height fields
    // filled in below.
    if (W < 2 || H < 2 || W > 4096 || H > 4096 || frameRate <= 0 || bitRateKbit <= 0)
        return false;
    m_useH264 = useH264;
    // Goes into every datagram composed by this object, so it has to follow the codec chosen here.
    m_packageCodecFlag = useH264 ? 130 : 129;
    m_encRawWidth = W;
    m_encRawHeight = H;

    // A portrait 2:3 picture from the middle of the landscape frame.
    if (H < W * 2 / 3) {
        // The frame is wider than 3:2, so its full height is used and the sides are cut. After the
        // quarter turn the camera's height becomes the picture's width: 1280 x 720 gives a picture
        // 720 wide and 1080 high.
        m_I420Width = H;
        m_I420Height = std::min(roundUpEven(H * 3 / 2), W);
    } else {
        // The frame is 3:2 or narrower, so its full width is used and top and bottom are cut: 640
        // x 480 gives 426 wide and 640 high. The min matters when rounding up would pass the
        // camera's edge: for 8 x 5, 5 rounds to 6 and is held at 5.
        m_I420Height = W;
        m_I420Width = std::min(roundUpEven(W * 2 / 3), H);
    }
    // The offsets are in camera orientation, before the turn, which is why the picture's height is
    // taken from the camera's width. 1280 x 720 gives 100 and 0; 640 x 480 gives 0 and 27.
    m_cropX = (W - m_I420Height) / 2;
    m_cropY = (H - m_I420Width) / 2;

    // Strides are rounded up to 16 and can exceed the visible width: a 426-wide picture gets 432
    // for luma and, from 213, 224 for each chroma plane. Code that walks the planes must use the
    // stride, not the width.
    if (!m_inputFrameForEncode.CreateEmptyFrame(m_I420Width, m_I420Height, roundUp16(m_I420Width),
            roundUp16((m_I420Width + 1) / 2), roundUp16((m_I420Width + 1) / 2)))
        return false;

    if (!useH264) {
        m_encCodec = {};
        m_encCodec.codecType = platform::VideoCodecType::VP8;
        m_encCodec.plName = "VP8 encoder";
        m_encCodec.plType = 126;
        m_encCodec.width = uint16_t(m_I420Width);
        m_encCodec.height = uint16_t(m_I420Height);
        m_encCodec.startBitrate = unsigned(bitRateKbit);
        m_encCodec.maxBitrate = unsigned(bitRateKbit);
        m_encCodec.minBitrate = 0;
        m_encCodec.maxFramerate = unsigned(frameRate);
        m_encCodec.vp8.complexity = platform::VideoCodecComplexity::Normal;
        m_encCodec.vp8.resilience = platform::VP8ResilienceMode::ResilientStream;
        m_encCodec.vp8.numberOfTemporalLayers = 1;
        m_encCodec.vp8.pictureLossIndicationOn = true;
        m_encCodec.vp8.feedbackModeOn = false;
        m_encCodec.vp8.denoisingOn = false;
        m_encCodec.vp8.errorConcealmentOn = true;
        m_encCodec.vp8.automaticResizeOn = false;
        m_encCodec.vp8.frameDroppingOn = false;
        if (m_vp8Encoder.InitEncode(m_encCodec, 1, 1440) != platform::kVideoCodecOk)
            platform::logWarning("video", "VP8 encoder did not initialise");
        m_vp8Encoder.SetRates(m_encCodec.startBitrate, m_encCodec.maxFramerate);

        m_decCodec = {};
        m_decCodec.codecType = platform::VideoCodecType::VP8;
        m_decCodec.plName = "VP8 decoder";
        m_decCodec.plType = 126;
        m_decCodec.vp8.complexity = platform::VideoCodecComplexity::Normal;
        m_decCodec.vp8.numberOfTemporalLayers = 1;
        m_decCodec.vp8.feedbackModeOn = true;
        m_decCodec.vp8.errorConcealmentOn = true;
        if (m_vp8Decoder.InitDecode(m_decCodec, 1) != platform::kVideoCodecOk)
            platform::logWarning("video", "VP8 decoder did not initialise");

        // The callbacks keep pointers to member frames. That holds because the object can be
        // neither copied nor moved, so the members stay at one address for its whole life.
        m_encodeCompleteCallback = std::make_unique<Vp8EncodeCompleteCallback>(&m_encodedVideoFrame);
        m_decodeCompleteCallback = std::make_unique<Vp8DecodeCompleteCallback>(&m_decodedVideoFrame);
        m_vp8Encoder.RegisterEncodeCompleteCallback(m_encodeCompleteCallback.get());
        m_vp8Decoder.RegisterDecodeCompleteCallback(m_decodeCompleteCallback.get());
    } else {
        m_h264 = std::make_unique<H264Codec>();
        // The bit rate arrives in kbit/s and is passed on in bit/s: 300 becomes 300000.
        if (m_h264->open(m_I420Width, m_I420Height, frameRate, bitRateKbit * 1000, h264Speed) != 0)
            platform::logWarning("video", "H.264 codec did not open");
    }
    m_lastFrameSeq = kNoFrameYet;
    return true;
}

bool VP8CodecObj::Encode(const uint8_t* camera, size_t cameraSize, int& frameNumber, uint32_t frameCount,
    uint32_t timestamp, int& outWidth, int& outHeight, uint8_t* out, size_t capacity, size_t& outLength,
    int& outPieces)
{
    // Cleared first, so that every refusal below leaves a length and piece count of zero.
    outLength = 0;
    outPieces = 0;
    // Four bytes for each camera pixel, before cropping: 1280 x 720 needs 3686400. A longer buffer
    // is accepted, but only this many bytes are handed to the conversion.
    const size_t needed = size_t(m_encRawWidth) * size_t(m_encRawHeight) * 4;
    if (!camera || !out || cameraSize < needed)
        return false;
    using P = platform::I420Frame;
    auto& in = m_inputFrameForEncode;
    // One pass crops, turns by 90 degrees and converts. The crop size is given in camera
    // orientation, hence height before width; the destination planes have the turned size. For
    // 1280 x 720 a 1080 x 720 area becomes a 720 x 1080 picture.
    const int converted = libyuv::ConvertToI420(camera, needed, in.buffer(P::kYPlane), in.stride(P::kYPlane),
        in.buffer(P::kUPlane), in.stride(P::kUPlane), in.buffer(P::kVPlane), in.stride(P::kVPlane), m_cropX, m_cropY,
        m_encRawWidth, m_encRawHeight, m_I420Height, m_I420Width, libyuv::kRotate90, libyuv::FOURCC_ABGR);
    if (converted != 0)
        return false;

    if (m_useH264) {
        if (!m_h264)
            return false;
        // Goes in as the room in out and is read back afterwards as the encoded size.
        size_t length = capacity;
        if (m_h264->encode(frameCount, in.buffer(P::kYPlane), in.stride(P::kYPlane), in.buffer(P::kUPlane),
                in.stride(P::kUPlane), in.buffer(P::kVPlane), in.stride(P::kVPlane), out, length, outWidth, outHeight,
                frameNumber)
            != 0)
            return false;
        outLength = length;
        outPieces = int(videoPieceCount(length));
        return true;
    }

    in.set_timestamp(timestamp);
    // The caller drives key frames on the VP8 path: frameNumber is only read here, and is left as
    // it came.
    const auto type = frameNumber == 0 ? platform::VideoFrameType::Key : platform::VideoFrameType::Delta;
    if (m_vp8Encoder.Encode(in, type) != platform::kVideoCodecOk)
        return false;
    const size_t length = WaitForEncodedFrame();
    if (length == 0)
        return false;
    // The whole frame is checked against the room before copying, so out is never partly written:
    // 1200 bytes for a capacity of 1000 is refused with outLength still 0.
    if (capacity < length) {
        platform::logWarning("video",
            "encodedFrameSize too short: " + std::to_string(capacity) + ", need " + std::to_string(length));
        return false;
    }
    std::memcpy(out, m_encodedVideoFrame.buffer.data(), length);
    outLength = length;
    outPieces = int(videoPieceCount(length));
    outWidth = m_encodedVideoFrame.width;
    outHeight = m_encodedVideoFrame.height;
    return true;
}

bool VP8CodecObj::ComposeAVPackets(const uint8_t* piece, size_t pieceLength, uint8_t packetType,
    uint32_t frameSequence, uint8_t piecesInFrame, uint8_t pieceIndex, uint8_t frameNumber, uint32_t timestamp,
    uint16_t width, uint16_t height, uint8_t* out, size_t capacity, size_t& outLength)
{
    outLength = 0;
    // Size and out are tested before Compose because the conditions stop at the first that holds.
    // The scratch packet is a member overwritten by each call, so two threads must not compose on
    // one object.
    if (pieceLength > kVideoPiecePayloadMax || !out
        || !m_tmpPacketForEncode.Compose(packetType, m_packageCodecFlag, frameSequence, piecesInFrame, pieceIndex,
            frameNumber, width, height, timestamp, pieceLength, piece)) {
        platform::logWarning("video", "ComposeAVPacket fail!");
        return false;
    }
    if (capacity < m_tmpPacketForEncode.usedLength())
        return false;
    std::memcpy(out, m_tmpPacketForEncode.bytes(), m_tmpPacketForEncode.usedLength());
    outLength = m_tmpPacketForEncode.usedLength();
    return true;
}

bool VP8CodecObj::PushToJitterBuffer(const uint8_t* datagram, size_t length)
{
    // False also covers ordinary network effects such as a duplicate or a late copy, so it does
    // not mean the stream is broken.
    if (!m_jb.PushPacket(datagram, length)) {
        platform::logDebug("video", "PushVideoPacket  fail!");
        return false;
    }
    return true;
}

bool VP8CodecObj::PullFromJitterBuffer(uint8_t* out, size_t capacity, size_t& outLength, uint8_t& packetType,
    uint8_t& frameNumber, uint32_t& timestamp, uint16_t& width, uint16_t& height, bool& framesMissing)
{
    outLength = 0;
    if (!m_jb.PullFrame(m_tmpPacketForDecode))
        return false;
    const uint32_t sequence = m_tmpPacketForDecode.sequence();
    // The first frame after set-up or reset never counts as following a gap. Later, 41 followed by
    // 42 gives false and 41 followed by 43 gives true.
    framesMissing = !(m_lastFrameSeq == kNoFrameYet || sequence == m_lastFrameSeq + 1);
    // Stored before the copy is tried, so a frame refused for lack of room still counts as pulled;
    // the jitter buffer has already let it go.
    m_lastFrameSeq = sequence;
    size_t length = capacity;
    if (!out || !m_tmpPacketForDecode.CopyPayload(out, length))
        return false;
    outLength = length;
    packetType = m_tmpPacketForDecode.packetType();
    timestamp = m_tmpPacketForDecode.timestamp();
    width = m_tmpPacketForDecode.width();
    height = m_tmpPacketForDecode.height();
    frameNumber = m_tmpPacketForDecode.frameNumber();
    return true;
}

int VP8CodecObj::Decode(bool framesMissing, const uint8_t* frame, size_t length, uint8_t frameNumber,
    uint32_t timestamp, uint16_t width, uint16_t height, uint8_t* out, size_t outCapacity, int& outWidth,
    int& outHeight)
{
    if (!frame || length == 0 || !out)
        return -1;
    if (m_useH264) {
        if (!m_h264)
            return -1;
        // H.264 output obeys the same ceiling as VP8 output, even when the caller offers more
        // room.
        size_t capacity = std::min(outCapacity, kVideoPictureBufferSize);
        return m_h264->decode(frame, length, out, capacity, outWidth, outHeight);
    }

    platform::EncodedImage image;
    image.buffer = const_cast<uint8_t*>(frame);
    image.length = length;
    image.size = length;
    image.frameType = frameNumber == 0 ? platform::VideoFrameType::Key : platform::VideoFrameType::Delta;
    image.timestamp = timestamp;
    image.encodedWidth = width;
    image.encodedHeight = height;
    image.completeFrame = true;
    const int result = m_vp8Decoder.Decode(image, framesMissing, -1);
    // A picture decoded with artefacts is still shown; any other result but success ends here and
    // is returned unchanged.
    if (result != platform::kVideoCodecOk && result != platform::kVideoCodecDecodedWithArtefacts)
        return result;
    if (result == platform::kVideoCodecDecodedWithArtefacts)
        platform::logDebug("video", "Artifact frame got!");
    WaitForDecodedFrame();
    using P = platform::I420Frame;
    const auto& picture = m_decodedVideoFrame;
    // Checked before a pixel is written, using the decoded size rather than the width and height
    // passed in. 1280 x 720 needs exactly the 3686400-byte ceiling and passes; 1080 x 1920 needs
    // 8294400 and is refused.
    const size_t rgbaSize = size_t(picture.width()) * size_t(picture.height()) * 4;
    if (picture.isEmpty() || rgbaSize > std::min(outCapacity, kVideoPictureBufferSize))
        return -1;
    outWidth = picture.width();
    outHeight = picture.height();
    return libyuv::I420ToABGR(picture.buffer(P::kYPlane), picture.stride(P::kYPlane), picture.buffer(P::kUPlane),
        picture.stride(P::kUPlane), picture.buffer(P::kVPlane), picture.stride(P::kVPlane), out, outWidth * 4,
        outWidth, outHeight);
}

void VP8CodecObj::reset()
{
    // Both steps belong together: with an old sequence of 500 left in place, a new stream starting
    // at 0 would report missing frames at once. The codecs themselves are not touched.
    m_jb.Clear();
    m_lastFrameSeq = kNoFrameYet;
}

// libvpx calls back inside encode and decode, so the results are there
// already; nothing to wait for.
size_t VP8CodecObj::WaitForEncodedFrame()
{
    // The H.264 path creates no callback objects, so there the answer is 0.
    if (!m_encodeCompleteCallback || !m_encodeCompleteCallback->takeReady())
        return 0;
    return m_encodedVideoFrame.length;
}

size_t VP8CodecObj::WaitForDecodedFrame()
{
    if (!m_decodeCompleteCallback || !m_decodeCompleteCallback->takeReady())
        return 0;
    return m_decodedVideoFrame.i420Size();
}

void VP8CodecObj::VideoFrameToEncodedImage(EncodedVideoFrame& frame, platform::EncodedImage& image)
{
    image.buffer = frame.buffer.data();
    // Length is held to what the buffer really contains, while size reports the whole buffer. The
    // frame type is not set here and keeps the value the record already had.
    image.length = std::min(frame.length, frame.buffer.size());
    image.size = frame.buffer.size();
    image.timestamp = frame.timestamp;
    image.renderTimeMs = frame.renderTimeMs;
    image.encodedWidth = frame.width;
    image.encodedHeight = frame.height;
    image.completeFrame = true;
}

}
