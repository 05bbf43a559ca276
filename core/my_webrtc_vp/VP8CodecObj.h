// The video codec of a call. It turns camera frames (32-bit, landscape) into
// encoded portrait pictures with a 2:3 aspect cut from the middle of the
// frame, composes the video datagrams, keeps the receive-side frame
// reassembly, and turns reassembled frames back into 32-bit pictures.
// VP8 unless both ends agreed on H.264.
//
// Colour order: the camera delivers B, G, R, A and the encoder reads the
// bytes as R, G, B, A, so red and blue travel exchanged; the decoder writes
// R, G, B, A and the renderer reads B, G, R, X, exchanging them back. Two
// ends built this way show each other's colours right.
//
// Threads: the capture queue encodes and composes, the receive thread
// pushes, the render thread pulls and decodes. Pushes and pulls are
// serialised by the facade (vp8CodecWrapper); encoding and decoding touch
// separate state.
#pragma once

#include "core/my_webrtc_vp/MRVideoPacketJitterBuffer.h"
#include "core/my_webrtc_vp/Vp8CompleteCallbacks.h"
#include "platform/kits/vp8/I420Frame.h"
#include "platform/kits/vp8/VideoCodecSettings.h"
#include "platform/kits/vp8/Vp8Decoder.h"
#include "platform/kits/vp8/Vp8Encoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace murrex::core {

class H264Codec;

// The output of the render side is at most 1280 x 720 x 4 bytes.
inline constexpr size_t kVideoPictureBufferSize = 3686400;
inline constexpr uint32_t kNoFrameYet = 0xFFFFFFFEu;

class VP8CodecObj {
public:
    // Camera size, frame rate, bit rate in kbit/s, codec (H.264 when true)
    // and the H.264 speed choice. Null when the codec cannot be set up.
    static std::unique_ptr<VP8CodecObj> initWithSize(int cameraWidth, int cameraHeight, int frameRate,
        int bitRateKbit, bool useH264, int h264Speed);
    ~VP8CodecObj();
    VP8CodecObj(const VP8CodecObj&) = delete;
    VP8CodecObj& operator=(const VP8CodecObj&) = delete;

    // Encodes one camera frame of cameraWidth x cameraHeight 32-bit pixels
    // (cameraSize bytes, rows of width x 4). VP8 makes a key frame when
    // frameNumber is 0; H.264 reports its own frame number back. The
    // encoded frame goes to out only when it fits capacity.
    bool Encode(const uint8_t* camera, size_t cameraSize, int& frameNumber, uint32_t frameCount, uint32_t timestamp,
        int& outWidth, int& outHeight, uint8_t* out, size_t capacity, size_t& outLength, int& outPieces);
    // One datagram of a piece of at most 529 bytes; out must hold it.
    bool ComposeAVPackets(const uint8_t* piece, size_t pieceLength, uint8_t packetType, uint32_t frameSequence,
        uint8_t piecesInFrame, uint8_t pieceIndex, uint8_t frameNumber, uint32_t timestamp, uint16_t width,
        uint16_t height, uint8_t* out, size_t capacity, size_t& outLength);

    bool PushToJitterBuffer(const uint8_t* datagram, size_t length);
    // The oldest complete frame. framesMissing is set when frames between
    // the previous pulled one and this one never came. A frame larger than
    // capacity is consumed and refused.
    bool PullFromJitterBuffer(uint8_t* out, size_t capacity, size_t& outLength, uint8_t& packetType,
        uint8_t& frameNumber, uint32_t& timestamp, uint16_t& width, uint16_t& height, bool& framesMissing);

    // Decodes an unscrambled frame into out (R, G, B, A rows of width x 4).
    // 0 on success; a picture larger than outCapacity is refused.
    int Decode(bool framesMissing, const uint8_t* frame, size_t length, uint8_t frameNumber, uint32_t timestamp,
        uint16_t width, uint16_t height, uint8_t* out, size_t outCapacity, int& outWidth, int& outHeight);

    // Fills an encoded-image record from an encoded frame: its buffer,
    // length, size (the buffer's capacity), time stamp, width and height,
    // as a complete frame. The record points into the frame.
    static void VideoFrameToEncodedImage(EncodedVideoFrame& frame, platform::EncodedImage& image);

    // Empties the reassembly; the next pulled frame counts as the first.
    void reset();
    size_t WaitForEncodedFrame();
    size_t WaitForDecodedFrame();

    bool usesH264() const { return m_useH264; }
    uint8_t packageCodecFlag() const { return m_packageCodecFlag; }
    int encRawWidth() const { return m_encRawWidth; }
    int encRawHeight() const { return m_encRawHeight; }
    int cropX() const { return m_cropX; }
    int cropY() const { return m_cropY; }
    int I420Width() const { return m_I420Width; }
    int I420Height() const { return m_I420Height; }
    VideoJitterStats jitterStats() const { return m_jb.stats(); }

private:
    VP8CodecObj() = default;
    bool setUp(int cameraWidth, int cameraHeight, int frameRate, int bitRateKbit, bool useH264, int h264Speed);

    bool m_useH264 { false };
    uint8_t m_packageCodecFlag { 129 };
    int m_encRawWidth { 0 }, m_encRawHeight { 0 };
    int m_cropX { 0 }, m_cropY { 0 };
    int m_I420Width { 0 }, m_I420Height { 0 };

    platform::VideoCodecSettings m_encCodec;
    platform::VideoCodecSettings m_decCodec;
    EncodedVideoFrame m_encodedVideoFrame;
    platform::I420Frame m_decodedVideoFrame;
    platform::I420Frame m_inputFrameForEncode;
    std::unique_ptr<Vp8EncodeCompleteCallback> m_encodeCompleteCallback;
    std::unique_ptr<Vp8DecodeCompleteCallback> m_decodeCompleteCallback;
    platform::Vp8Encoder m_vp8Encoder;
    platform::Vp8Decoder m_vp8Decoder;
    std::unique_ptr<H264Codec> m_h264;

    MRVideoPacketJitterBuffer m_jb;
    MRAVPacket m_tmpPacketForEncode;
    MRAVPacket m_tmpPacketForDecode;
    uint32_t m_lastFrameSeq { kNoFrameYet };
};

}
