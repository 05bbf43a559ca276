// H.264 encoding and decoding through libavcodec.
//
// The settings follow a live call: every rate field is the target bit rate
// (a constant-rate VBV of one second), a key frame every 15 pictures and no
// B-frames, so every picture leaves the encoder as soon as it went in.
#include "core/my_webrtc_vp/H264Codec.h"

#include "platform/foundation/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

namespace murrex::core {

namespace {
// Line alignment of the scaler's output (its widest vector store).
constexpr int kScaleLineAlign = 64;
}

// Holds the libavcodec and libswscale state behind H264Codec: one encoder and one decoder that are
// opened and closed together. encode() copies the planes into a reusable input frame, sends it and
// takes at most one packet back, numbering it within its key frame group. decode() pads the
// received bytes, takes one picture from the decoder, converts it to RGBA in a scratch buffer and
// copies the exact rows out. open() must succeed before either gives a result, and it first closes
// whatever was open.
struct H264Codec::Impl {
    AVCodecContext* encoder = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFrame* input = nullptr;
    AVFrame* decoded = nullptr;
    // The capture queue encodes while the render thread decodes: each side
    // has its own packet.
    AVPacket* encoded = nullptr;
    AVPacket* received = nullptr;
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> padded; // decoder input with the padding libavcodec reads past the end
    // libswscale writes whole vector blocks, past the end of a line whose
    // width is not a multiple of them: it writes here, with lines padded,
    // and the exact rows are copied out.
    std::vector<uint8_t> rgba;
    // Number the next picture gets if it is not a key frame. With a key frame every 15 pictures
    // the numbers run 0, 1, ... 14 and then 0 again.
    int groupCounter = 1;

    void close()
    {
        // The free calls accept null, so this also works on a half-open or closed object. Those
        // taking an address set the pointer to null themselves; the scaler is passed by value and
        // has to be cleared by hand.
        avcodec_free_context(&encoder);
        avcodec_free_context(&decoder);
        av_frame_free(&input);
        av_frame_free(&decoded);
        av_packet_free(&encoded);
        av_packet_free(&received);
        sws_freeContext(scaler);
        scaler = nullptr;
        groupCounter = 1;
    }
};

H264Codec::H264Codec() : m_impl(std::make_unique<Impl>()) { }

// Impl holds plain pointers and has no destructor of its own, so the libav objects must be
// released here.
H264Codec::~H264Codec() { close(); }

void H264Codec::close() { m_impl->close(); }

bool H264Codec::isOpen() const { return m_impl->encoder && m_impl->decoder; }

int H264Codec::open(int width, int height, int frameRate, int bitRate, int speed)
{
    auto& d = *m_impl;
    // Closing first makes open() usable for a change of settings: nothing of the old encoder or
    // decoder remains, even when the new values are refused.
    d.close();
    // libavcodec's own chatter (encoder summaries, decoder notes on broken
    // input) is not the engine's business; real failures come back as results.
    av_log_set_level(AV_LOG_FATAL);
    if (width <= 0 || height <= 0 || frameRate <= 0 || bitRate <= 0)
        return -1;
    const AVCodec* encoderCodec = avcodec_find_encoder_by_name("libx264");
    const AVCodec* decoderCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!encoderCodec || !decoderCodec) {
        platform::logWarning("video", "H.264 encoder or decoder missing from libavcodec");
        return -1;
    }

    d.encoder = avcodec_alloc_context3(encoderCodec);
    // From here on, each failure goes through close(), so a caller never meets an encoder without
    // its decoder.
    if (!d.encoder)
        return d.close(), -1;
    AVCodecContext& e = *d.encoder;
    e.bit_rate = bitRate;
    e.rc_max_rate = bitRate;
    e.rc_min_rate = bitRate;
    e.rc_buffer_size = bitRate;
    e.bit_rate_tolerance = 10000;
    // The rate buffer holds one second of bits and starts three quarters full: at 280000 bit/s
    // that is 210000 bits.
    e.rc_initial_buffer_occupancy = bitRate * 3 / 4;
    e.me_range = 16;
    // 4:2:0 chroma has half the width and height, so both must be even. Odd sizes are rounded up:
    // 175 becomes 176, while 176 stays.
    e.width = (width + 1) & ~1;
    e.height = (height + 1) & ~1;
    // One tick is one picture, which is why encode() can pass the plain frame count as the time
    // stamp.
    e.time_base = AVRational { 1, frameRate };
    e.framerate = AVRational { frameRate, 1 };
    e.gop_size = 15;
    e.keyint_min = 1;
    e.max_b_frames = 0;
    e.pix_fmt = AV_PIX_FMT_YUV420P;
    // A single thread avoids the delay of frame threading, which holds pictures back while several
    // are worked on.
    e.thread_count = 1;
    const char* preset = speed == 0 ? "ultrafast" : speed == 1 ? "superfast" : "veryfast";
    // These are private options of the encoder and must be set before avcodec_open2, which reads
    // them.
    av_opt_set(e.priv_data, "preset", preset, 0);
    av_opt_set(e.priv_data, "tune", "zerolatency", 0);
    av_opt_set(e.priv_data, "motion-est", "hex", 0);
    if (avcodec_open2(d.encoder, encoderCodec, nullptr) < 0) {
        platform::logWarning("video", "cannot open the H.264 encoder");
        return d.close(), -1;
    }

    d.decoder = avcodec_alloc_context3(decoderCodec);
    if (!d.decoder)
        return d.close(), -1;
    d.decoder->width = e.width;
    d.decoder->height = e.height;
    d.decoder->thread_count = 1;
    // Asks the decoder to give pictures out without holding them back for reordering, which a
    // stream without B-frames does not need.
    d.decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(d.decoder, decoderCodec, nullptr) < 0) {
        platform::logWarning("video", "cannot open the H.264 decoder");
        return d.close(), -1;
    }

    d.input = av_frame_alloc();
    d.decoded = av_frame_alloc();
    d.encoded = av_packet_alloc();
    d.received = av_packet_alloc();
    if (!d.input || !d.decoded || !d.encoded || !d.received)
        return d.close(), -1;
    d.input->format = AV_PIX_FMT_YUV420P;
    d.input->width = e.width;
    d.input->height = e.height;
    // Allocates the planes once; encode() fills the same frame for each picture.
    if (av_frame_get_buffer(d.input, 32) < 0)
        return d.close(), -1;
    d.groupCounter = 1;
    return 0;
}

int H264Codec::encode(int64_t frameCount, const uint8_t* y, int strideY, const uint8_t* u, int strideU,
    const uint8_t* v, int strideV, uint8_t* out, size_t& length, int& width, int& height, int& frameNumber)
{
    auto& d = *m_impl;
    // length serves as capacity on entry and as result on exit. It is zeroed at once, so each
    // failure path reports no bytes.
    const size_t capacity = length;
    length = 0;
    if (!d.encoder || !y || !u || !v || !out)
        return -1;
    // The encoder may still hold a reference to the last picture's buffer. This gives the frame a
    // buffer of its own in that case, so the copy below does not change data in use.
    if (av_frame_make_writable(d.input) < 0)
        return -1;
    const int w = d.encoder->width;
    const int h = d.encoder->height;
    av_image_copy_plane(d.input->data[0], d.input->linesize[0], y, strideY, w, h);
    av_image_copy_plane(d.input->data[1], d.input->linesize[1], u, strideU, w / 2, h / 2);
    av_image_copy_plane(d.input->data[2], d.input->linesize[2], v, strideV, w / 2, h / 2);
    d.input->pts = frameCount;
    if (avcodec_send_frame(d.encoder, d.input) < 0)
        return -1;
    const int got = avcodec_receive_packet(d.encoder, d.encoded);
    // The encoder wants more input before it gives a packet. That is no failure: the caller gets 0
    // with a length of 0.
    if (got == AVERROR(EAGAIN))
        return 0;
    if (got < 0)
        return -1;
    int result = 0;
    if (size_t(d.encoded->size) > capacity) {
        result = -1;
    } else {
        std::memcpy(out, d.encoded->data, size_t(d.encoded->size));
        length = size_t(d.encoded->size);
        width = w;
        height = h;
        // A key frame restarts the numbering, so the receiver can tell from number 0 that it needs
        // no earlier picture.
        if (d.encoded->flags & AV_PKT_FLAG_KEY) {
            frameNumber = 0;
            d.groupCounter = 1;
        } else {
            frameNumber = d.groupCounter++;
        }
    }
    // Reached for a refused packet too, so that its data is released before the next call.
    av_packet_unref(d.encoded);
    return result;
}

int H264Codec::decode(const uint8_t* frame, size_t length, uint8_t* out, size_t& capacity, int& width, int& height)
{
    auto& d = *m_impl;
    if (!d.decoder || !frame || length == 0 || length > (1u << 24) || !out)
        return -1;
    // libavcodec may read some bytes past the end of its input, so the frame is copied into a
    // buffer with zeroed padding behind it. size stays the true length, without the padding.
    d.padded.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(d.padded.data(), frame, length);
    std::memset(d.padded.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    d.received->data = d.padded.data();
    d.received->size = int(length);
    const int sent = avcodec_send_packet(d.decoder, d.received);
    // The packet only borrowed the buffer, which the next call may resize and move, so no pointer
    // to it is kept.
    d.received->data = nullptr;
    d.received->size = 0;
    if (sent < 0)
        return -1;
    // One packet must yield one picture: a decoder that asks for more input counts as a failure
    // here as well.
    if (avcodec_receive_frame(d.decoder, d.decoded) < 0)
        return -1;
    // The size comes from the stream, not from open(), so it may change between pictures and has
    // to be checked against the caller's buffer each time.
    const int w = d.decoded->width;
    const int h = d.decoded->height;
    const size_t rgbaSize = size_t(w) * size_t(h) * 4;
    if (w <= 0 || h <= 0 || rgbaSize > capacity) {
        capacity = 0;
        width = height = 0;
        av_frame_unref(d.decoded);
        return -1;
    }
    // Keeps the scaler while size and format stay the same and replaces it when they change. Input
    // and output sizes are equal, so only the pixel format is converted.
    d.scaler = sws_getCachedContext(d.scaler, w, h, AVPixelFormat(d.decoded->format), w, h, AV_PIX_FMT_RGBA, SWS_POINT,
        nullptr, nullptr, nullptr);
    if (!d.scaler) {
        av_frame_unref(d.decoded);
        return -1;
    }
    // Rounds the line up to a multiple of 64 bytes: 180 pixels are 720 bytes and become 768, while
    // 192 pixels are 768 already and stay. The extra 64 bytes allocated below give room after the
    // last line.
    const int stride = (w * 4 + kScaleLineAlign - 1) / kScaleLineAlign * kScaleLineAlign;
    d.rgba.resize(size_t(stride) * size_t(h) + kScaleLineAlign);
    uint8_t* planes[4] = { d.rgba.data(), nullptr, nullptr, nullptr };
    int strides[4] = { stride, 0, 0, 0 };
    sws_scale(d.scaler, d.decoded->data, d.decoded->linesize, 0, h, planes, strides);
    av_frame_unref(d.decoded);
    // Drops the line padding: rows lie stride bytes apart in the scratch buffer but w * 4 bytes
    // apart in the output.
    for (int row = 0; row < h; ++row)
        std::memcpy(out + size_t(row) * size_t(w) * 4, d.rgba.data() + size_t(row) * size_t(stride), size_t(w) * 4);
    capacity = rgbaSize;
    width = w;
    height = h;
    return 0;
}

}
