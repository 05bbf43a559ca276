// Video benchmarks.
//
// Pipeline/<codec> runs what a call does with one camera picture at 352x288
// and 12 frames per second: crop, turn and convert to I420, encode, cut into
// datagrams, reassemble, decode, convert for the screen and copy into the
// picture a view shows. Bare/<codec> runs only the codec on the same
// pictures, already in I420 at the encoded size. Their ratio is the
// pipeline's overhead (goal: at most 1.3).
#include "core/my_webrtc_vp/MRVideoPacketJitterBuffer.h"
#include "core/my_webrtc_vp/VP8CodecObj.h"
#include "core/my_webrtc_vp/VideoPacketHeader.h"
#include "platform/kits/vp8/Vp8Decoder.h"
#include "platform/kits/vp8/Vp8Encoder.h"
#include "platform/media/FrameGenerator.h"
#include "platform/media/VideoImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstring>
#include <vector>

using namespace murrex;
using namespace murrex::core;

namespace {

constexpr int kFrames = 24; // two seconds at 12 frames per second

std::vector<std::vector<uint8_t>> cameraPictures(int width, int height)
{
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> p(size_t(width) * size_t(height) * 4);
        platform::generateCameraFrame(p.data(), width, height, width * 4, uint32_t(i));
        pictures.push_back(std::move(p));
    }
    return pictures;
}

// The I420 pictures the codec object makes of the camera pictures.
std::vector<platform::I420Frame> encoderInputs(int width, int height, int& pictureW, int& pictureH)
{
    auto codec = VP8CodecObj::initWithSize(width, height, 12, 320, false, 0);
    pictureW = codec->I420Width();
    pictureH = codec->I420Height();
    const auto pictures = cameraPictures(width, height);
    std::vector<platform::I420Frame> out(kFrames);
    using P = platform::I420Frame;
    for (int i = 0; i < kFrames; ++i) {
        auto& f = out[size_t(i)];
        f.CreateEmptyFrame(pictureW, pictureH, pictureW, (pictureW + 1) / 2, (pictureW + 1) / 2);
        const auto& camera = pictures[size_t(i)];
        libyuv::ConvertToI420(camera.data(), camera.size(), f.buffer(P::kYPlane), f.stride(P::kYPlane),
            f.buffer(P::kUPlane), f.stride(P::kUPlane), f.buffer(P::kVPlane), f.stride(P::kVPlane), codec->cropX(),
            codec->cropY(), width, height, pictureH, pictureW, libyuv::kRotate90, libyuv::FOURCC_ABGR);
    }
    return out;
}

void pipeline(benchmark::State& state, bool h264, int width, int height)
{
    const auto pictures = cameraPictures(width, height);
    auto sender = VP8CodecObj::initWithSize(width, height, 12, h264 ? 280 : 320, h264, 1);
    auto receiver = VP8CodecObj::initWithSize(width, height, 12, h264 ? 280 : 320, h264, 1);
    std::vector<uint8_t> encoded(65536), datagram(kVideoDatagramMax), frame(65536), picture(kVideoPictureBufferSize);
    uint32_t counter = 0;
    for (auto _ : state) {
        const auto& camera = pictures[counter % kFrames];
        int frameNumber = int(counter % 15), w = 0, h = 0, pieces = 0;
        size_t length = 0;
        sender->Encode(camera.data(), camera.size(), frameNumber, counter, counter * 7500, w, h, encoded.data(), 65535,
            length, pieces);
        for (int i = 0; i < pieces; ++i) {
            const size_t offset = size_t(i) * kVideoPiecePayloadMax;
            size_t n = 0;
            sender->ComposeAVPackets(encoded.data() + offset, std::min(kVideoPiecePayloadMax, length - offset), 134,
                counter, uint8_t(pieces), uint8_t(i), uint8_t(frameNumber), counter * 7500, uint16_t(w), uint16_t(h),
                datagram.data(), datagram.size(), n);
            receiver->PushToJitterBuffer(datagram.data(), n);
        }
        size_t frameLength = 0;
        uint8_t type = 0, number = 0;
        uint32_t timestamp = 0;
        uint16_t fw = 0, fh = 0;
        bool missing = false;
        if (receiver->PullFromJitterBuffer(frame.data(), 65535, frameLength, type, number, timestamp, fw, fh, missing)) {
            int outW = 0, outH = 0;
            if (receiver->Decode(missing, frame.data(), frameLength, number, timestamp, fw, fh, picture.data(),
                    picture.size(), outW, outH)
                == 0) {
                auto shown = platform::VideoImage::fromBgrx(picture.data(), outW, outH, size_t(outW) * 4);
                benchmark::DoNotOptimize(shown.pixels.data());
            }
        }
        ++counter;
    }
    state.SetItemsProcessed(int64_t(counter));
}

void bareVp8(benchmark::State& state, int width, int height)
{
    int pw = 0, ph = 0;
    const auto inputs = encoderInputs(width, height, pw, ph);
    platform::VideoCodecSettings settings;
    settings.width = uint16_t(pw);
    settings.height = uint16_t(ph);
    settings.startBitrate = settings.maxBitrate = 320;
    settings.maxFramerate = 12;
    settings.vp8.resilience = platform::VP8ResilienceMode::ResilientStream;
    platform::Vp8Encoder encoder;
    platform::Vp8Decoder decoder;
    encoder.InitEncode(settings, 1, 1440);
    decoder.InitDecode(settings, 1);
    struct Sink : platform::EncodedImageCallback {
        std::vector<uint8_t> bytes;
        platform::VideoFrameType type {};
        int Encoded(const platform::EncodedImage& image) override
        {
            bytes.assign(image.buffer, image.buffer + image.length);
            type = image.frameType;
            return 0;
        }
    } sink;
    struct Drain : platform::DecodedImageCallback {
        int Decoded(const platform::I420Frame& f) override
        {
            benchmark::DoNotOptimize(f.buffer(platform::I420Frame::kYPlane));
            return 0;
        }
    } drain;
    encoder.RegisterEncodeCompleteCallback(&sink);
    decoder.RegisterDecodeCompleteCallback(&drain);
    uint32_t counter = 0;
    for (auto _ : state) {
        encoder.Encode(inputs[counter % kFrames], counter % 15 == 0 ? platform::VideoFrameType::Key : platform::VideoFrameType::Delta);
        platform::EncodedImage image;
        image.buffer = sink.bytes.data();
        image.length = sink.bytes.size();
        image.frameType = sink.type;
        decoder.Decode(image, false, -1);
        ++counter;
    }
    state.SetItemsProcessed(int64_t(counter));
}

void bareH264(benchmark::State& state, int width, int height)
{
    int pw = 0, ph = 0;
    const auto inputs = encoderInputs(width, height, pw, ph);
    av_log_set_level(AV_LOG_FATAL);
    const AVCodec* enc = avcodec_find_encoder_by_name("libx264");
    const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* e = avcodec_alloc_context3(enc);
    e->width = pw;
    e->height = ph;
    e->bit_rate = e->rc_max_rate = e->rc_min_rate = e->rc_buffer_size = 280000;
    e->time_base = { 1, 12 };
    e->gop_size = 15;
    e->max_b_frames = 0;
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->thread_count = 1;
    av_opt_set(e->priv_data, "preset", "superfast", 0);
    av_opt_set(e->priv_data, "tune", "zerolatency", 0);
    avcodec_open2(e, enc, nullptr);
    AVCodecContext* d = avcodec_alloc_context3(dec);
    d->thread_count = 1;
    d->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(d, dec, nullptr);
    AVFrame* in = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    in->format = AV_PIX_FMT_YUV420P;
    in->width = pw;
    in->height = ph;
    av_frame_get_buffer(in, 32);
    int64_t counter = 0;
    for (auto _ : state) {
        const auto& f = inputs[size_t(counter % kFrames)];
        av_frame_make_writable(in);
        for (int p = 0; p < 3; ++p) {
            const int rows = p == 0 ? ph : ph / 2;
            const int cols = p == 0 ? pw : pw / 2;
            for (int y = 0; y < rows; ++y)
                std::memcpy(in->data[p] + y * in->linesize[p], f.buffer(platform::I420Frame::Plane(p)) + y * f.stride(platform::I420Frame::Plane(p)), size_t(cols));
        }
        in->pts = counter++;
        avcodec_send_frame(e, in);
        if (avcodec_receive_packet(e, packet) == 0) {
            avcodec_send_packet(d, packet);
            av_packet_unref(packet);
            if (avcodec_receive_frame(d, out) == 0)
                av_frame_unref(out);
        }
    }
    state.SetItemsProcessed(counter);
    av_packet_free(&packet);
    av_frame_free(&in);
    av_frame_free(&out);
    avcodec_free_context(&e);
    avcodec_free_context(&d);
}

void BM_Pipeline_VP8_CIF(benchmark::State& s) { pipeline(s, false, 352, 288); }
void BM_Bare_VP8_CIF(benchmark::State& s) { bareVp8(s, 352, 288); }
void BM_Pipeline_H264_CIF(benchmark::State& s) { pipeline(s, true, 352, 288); }
void BM_Bare_H264_CIF(benchmark::State& s) { bareH264(s, 352, 288); }
void BM_Pipeline_VP8_QCIF(benchmark::State& s) { pipeline(s, false, 192, 144); }
void BM_Bare_VP8_QCIF(benchmark::State& s) { bareVp8(s, 192, 144); }
void BM_Pipeline_H264_QCIF(benchmark::State& s) { pipeline(s, true, 192, 144); }
void BM_Bare_H264_QCIF(benchmark::State& s) { bareH264(s, 192, 144); }

// Frame reassembly: a CIF key frame's worth of pieces (5) per frame, pushed
// with the middle pieces swapped, then pulled.
void BM_JitterBufferInsert(benchmark::State& state)
{
    MRVideoPacketJitterBuffer jb;
    MRAVPacket out;
    constexpr int kPieces = 5;
    std::vector<std::vector<uint8_t>> pieces(kPieces, std::vector<uint8_t>(kVideoDatagramMax));
    uint32_t sequence = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPieces; ++i) {
            const int index = i == 1 ? 2 : i == 2 ? 1 : i;
            VideoPacketHeader { 134, 129, sequence, kPieces, uint8_t(index), 0, 234, 352, 0, uint16_t(kVideoPiecePayloadMax) }
                .encode(pieces[size_t(i)].data());
            jb.PushPacket(pieces[size_t(i)].data(), pieces[size_t(i)].size());
        }
        benchmark::DoNotOptimize(jb.PullFrame(out));
        ++sequence;
    }
    state.SetItemsProcessed(int64_t(sequence) * kPieces);
}

}

BENCHMARK(BM_Pipeline_VP8_CIF);
BENCHMARK(BM_Bare_VP8_CIF);
BENCHMARK(BM_Pipeline_H264_CIF);
BENCHMARK(BM_Bare_H264_CIF);
BENCHMARK(BM_Pipeline_VP8_QCIF);
BENCHMARK(BM_Bare_VP8_QCIF);
BENCHMARK(BM_Pipeline_H264_QCIF);
BENCHMARK(BM_Bare_H264_QCIF);
BENCHMARK(BM_JitterBufferInsert);
