// Video benchmarks.
//
// Pipeline/<codec> runs what a call does with one camera picture at 352x288
// and 12 frames per second: crop, turn and convert to I420, encode, cut into
// datagrams, reassemble, decode, convert for the screen and copy into the
// picture a view shows. Bare/<codec> runs only the codec on the same
// pictures, already in I420 at the encoded size (the floor). The run ends
// with the VP8 pipeline against the bare VP8 codec, the two interleaved in
// this one process (four seconds of frames of each in turn, so that both
// see the same moment of the machine): the medians per frame and of the rounds'
// ratios, in processor time (all of this process's threads), with the
// wall time beside it.
// Goal: the pipeline at most 1.3 times the bare codec.
//
//   build/bench/core/my_webrtc_vp/bench_video [rounds]
#include "core/my_webrtc_vp/MRVideoPacketJitterBuffer.h"
#include "core/my_webrtc_vp/VP8CodecObj.h"
#include "core/my_webrtc_vp/VideoPacketHeader.h"
#include "platform/kits/vp8/Vp8Decoder.h"
#include "platform/kits/vp8/Vp8Encoder.h"
#include "platform/media/FrameGenerator.h"
#include "platform/media/VideoImage.h"

#include "bench/GoalLine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

using namespace murrex;
using namespace murrex::core;

namespace {

constexpr int kFrames = 24; // two seconds at 12 frames per second

// Draws all 24 pictures up front, so that the cost of generating them stays out of the timed
// loops. Each is tightly packed at four bytes a pixel: 352 * 288 * 4 = 405504 bytes.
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
    // This codec object encodes nothing; it is made only to ask for the encoded size and the crop
    // origin, so that the floor works on the same geometry as the pipeline.
    auto codec = VP8CodecObj::initWithSize(width, height, 12, 320, false, 0);
    pictureW = codec->I420Width();
    pictureH = codec->I420Height();
    const auto pictures = cameraPictures(width, height);
    std::vector<platform::I420Frame> out(kFrames);
    using P = platform::I420Frame;
    for (int i = 0; i < kFrames; ++i) {
        auto& f = out[size_t(i)];
        // Chroma strides round up, so that an odd width still has room for its last column.
        f.CreateEmptyFrame(pictureW, pictureH, pictureW, (pictureW + 1) / 2, (pictureW + 1) / 2);
        const auto& camera = pictures[size_t(i)];
        // libyuv takes the crop size as it is before the turn. The height and width are therefore
        // passed swapped: a crop pictureH wide and pictureW high becomes pictureW by pictureH
        // after 90 degrees.
        libyuv::ConvertToI420(camera.data(), camera.size(), f.buffer(P::kYPlane), f.stride(P::kYPlane),
            f.buffer(P::kUPlane), f.stride(P::kUPlane), f.buffer(P::kVPlane), f.stride(P::kVPlane), codec->cropX(),
            codec->cropY(), width, height, pictureH, pictureW, libyuv::kRotate90, libyuv::FOURCC_ABGR);
    }
    return out;
}

// One camera picture a step through the whole pipeline of a call.
class Pipeline {
public:
    // The two ends of a call as two codec objects with equal settings: one only encodes and
    // composes, the other only reassembles and decodes. The rates, 280 and 320, match those of the
    // bare codecs, so that both sides of a comparison aim at the same stream size.
    Pipeline(bool h264, int width, int height)
        : m_pictures(cameraPictures(width, height))
        , m_sender(VP8CodecObj::initWithSize(width, height, 12, h264 ? 280 : 320, h264, 1))
        , m_receiver(VP8CodecObj::initWithSize(width, height, 12, h264 ? 280 : 320, h264, 1))
    {
    }
    void frame()
    {
        // Pictures repeat every 24 frames and frame numbers every 15, so a picture meets the same
        // number again only after 120 frames. The cycle of 15 is also the key frame interval of
        // the bare codecs.
        const auto& camera = m_pictures[m_counter % kFrames];
        int frameNumber = int(m_counter % 15), w = 0, h = 0, pieces = 0;
        size_t length = 0;
        // The timestamp is unsigned arithmetic: it steps by 7500 a frame and wraps modulo 2^32
        // after 572662 frames, which is well defined.
        m_sender->Encode(camera.data(), camera.size(), frameNumber, m_counter, m_counter * 7500, w, h, m_encoded.data(), 65535, length, pieces);
        for (int i = 0; i < pieces; ++i) {
            // Every piece but the last is full. With a payload limit P and a length of 2P + 100,
            // three pieces of P, P and 100 bytes go out. This relies on the piece count agreeing
            // with the length: an offset beyond the length would wrap the unsigned subtraction
            // below.
            const size_t offset = size_t(i) * kVideoPiecePayloadMax;
            size_t n = 0;
            // One datagram buffer serves all pieces, so each must be pushed to the receiver before
            // the next is composed over it.
            m_sender->ComposeAVPackets(m_encoded.data() + offset, std::min(kVideoPiecePayloadMax, length - offset), 134, m_counter, uint8_t(pieces),
                uint8_t(i), uint8_t(frameNumber), m_counter * 7500, uint16_t(w), uint16_t(h), m_datagram.data(), m_datagram.size(), n);
            m_receiver->PushToJitterBuffer(m_datagram.data(), n);
        }
        size_t frameLength = 0;
        uint8_t type = 0, number = 0;
        uint32_t timestamp = 0;
        uint16_t fw = 0, fh = 0;
        bool missing = false;
        // At most one frame is pulled a step. When none is ready the step ends without decoding,
        // and the counter still advances.
        if (m_receiver->PullFromJitterBuffer(m_frame.data(), 65535, frameLength, type, number, timestamp, fw, fh, missing)) {
            int outW = 0, outH = 0;
            if (m_receiver->Decode(missing, m_frame.data(), frameLength, number, timestamp, fw, fh, m_picture.data(), m_picture.size(), outW, outH)
                == 0) {
                // Only a decode that returned 0 reaches the screen conversion, with rows of four
                // bytes a pixel and no padding.
                auto shown = platform::VideoImage::fromBgrx(m_picture.data(), outW, outH, size_t(outW) * 4);
                benchmark::DoNotOptimize(shown.pixels.data());
            }
        }
        ++m_counter;
    }

private:
    std::vector<std::vector<uint8_t>> m_pictures;
    std::unique_ptr<VP8CodecObj> m_sender, m_receiver;
    // The buffers are members so that they are allocated once, before timing, and not for each
    // frame.
    std::vector<uint8_t> m_encoded = std::vector<uint8_t>(65536), m_datagram = std::vector<uint8_t>(kVideoDatagramMax),
                         m_frame = std::vector<uint8_t>(65536), m_picture = std::vector<uint8_t>(kVideoPictureBufferSize);
    uint32_t m_counter { 0 };
};

// The bare VP8 codec on the pipeline's pictures, already in I420: encode
// and decode one a step.
class BareVp8 {
public:
    BareVp8(int width, int height)
    {
        int pw = 0, ph = 0;
        // Cropping, turning and converting happen here in the constructor, which keeps them out of
        // the floor that frame() measures.
        m_inputs = encoderInputs(width, height, pw, ph);
        platform::VideoCodecSettings settings;
        settings.width = uint16_t(pw);
        settings.height = uint16_t(ph);
        settings.startBitrate = settings.maxBitrate = 320;
        settings.maxFramerate = 12;
        settings.vp8.resilience = platform::VP8ResilienceMode::ResilientStream;
        m_encoder.InitEncode(settings, 1, 1440);
        m_decoder.InitDecode(settings, 1);
        // The coders are given pointers to this object's own members, so the object has to stay
        // where it was built for as long as it is used.
        m_encoder.RegisterEncodeCompleteCallback(&m_sink);
        m_decoder.RegisterDecodeCompleteCallback(&m_drain);
    }
    void frame()
    {
        // The coded picture comes back through Sink::Encoded, and the lines below read it from the
        // sink, so this depends on the callback having run before Encode returns. Key frames fall
        // on counters 0, 15, 30 and so on.
        m_encoder.Encode(m_inputs[m_counter % kFrames], m_counter % 15 == 0 ? platform::VideoFrameType::Key : platform::VideoFrameType::Delta);
        platform::EncodedImage image;
        // Borrows the sink's bytes without copying; the pointer holds only until the next encoded
        // picture replaces them.
        image.buffer = m_sink.bytes.data();
        image.length = m_sink.bytes.size();
        image.frameType = m_sink.type;
        m_decoder.Decode(image, false, -1);
        ++m_counter;
    }

private:
    struct Sink : platform::EncodedImageCallback {
        std::vector<uint8_t> bytes;
        platform::VideoFrameType type {};
        int Encoded(const platform::EncodedImage& image) override
        {
            // Copies the picture so that it outlasts the callback. The vector keeps its capacity,
            // so once the largest picture has been seen this no longer allocates.
            bytes.assign(image.buffer, image.buffer + image.length);
            type = image.frameType;
            return 0;
        }
    };
    struct Drain : platform::DecodedImageCallback {
        int Decoded(const platform::I420Frame& f) override
        {
            // Keeps the decoded picture from being optimized away without converting it, as the
            // screen's share is not part of the floor.
            benchmark::DoNotOptimize(f.buffer(platform::I420Frame::kYPlane));
            return 0;
        }
    };
    std::vector<platform::I420Frame> m_inputs;
    platform::Vp8Encoder m_encoder;
    platform::Vp8Decoder m_decoder;
    Sink m_sink;
    Drain m_drain;
    uint32_t m_counter { 0 };
};

void pipeline(benchmark::State& state, bool h264, int width, int height)
{
    // Built before the loop, so pictures, codecs and buffers are not timed. One item is one frame,
    // which makes the reported item rate frames per second.
    Pipeline run(h264, width, height);
    for (auto _ : state)
        run.frame();
    state.SetItemsProcessed(state.iterations());
}

void bareVp8(benchmark::State& state, int width, int height)
{
    BareVp8 run(width, height);
    for (auto _ : state)
        run.frame();
    state.SetItemsProcessed(state.iterations());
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
    // Equal average, highest and lowest rates with a buffer of the same number give a constant
    // rate with one second of slack: about 280000 / 12 = 23333 bits a frame.
    e->bit_rate = e->rc_max_rate = e->rc_min_rate = e->rc_buffer_size = 280000;
    e->time_base = { 1, 12 };
    e->gop_size = 15;
    // Without B frames nothing is reordered. Together with zerolatency and a single thread, this
    // lets each picture sent yield its packet in the same step.
    e->max_b_frames = 0;
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->thread_count = 1;
    // Private options have to be set before avcodec_open2, which reads them.
    av_opt_set(e->priv_data, "preset", "superfast", 0);
    av_opt_set(e->priv_data, "tune", "zerolatency", 0);
    avcodec_open2(e, enc, nullptr);
    // The decoder gets no extradata: the encoder is opened without the global header flag, so the
    // parameter sets travel in the stream itself.
    AVCodecContext* d = avcodec_alloc_context3(dec);
    d->thread_count = 1;
    d->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(d, dec, nullptr);
    AVFrame* in = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Format and size must be set before av_frame_get_buffer, which derives the planes from them.
    in->format = AV_PIX_FMT_YUV420P;
    in->width = pw;
    in->height = ph;
    av_frame_get_buffer(in, 32);
    int64_t counter = 0;
    for (auto _ : state) {
        const auto& f = inputs[size_t(counter % kFrames)];
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before it is overwritten.
        av_frame_make_writable(in);
        for (int p = 0; p < 3; ++p) {
            // Copied row by row because the strides differ: libav pads its lines for alignment,
            // while the source stride is the picture width. The plane index relies on Y, U, V
            // being 0, 1, 2 on both sides.
            const int rows = p == 0 ? ph : ph / 2;
            const int cols = p == 0 ? pw : pw / 2;
            for (int y = 0; y < rows; ++y)
                std::memcpy(in->data[p] + y * in->linesize[p], f.buffer(platform::I420Frame::Plane(p)) + y * f.stride(platform::I420Frame::Plane(p)), size_t(cols));
        }
        // One tick is one frame, as the time base is 1/12 second.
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
            // Pieces arrive in the order 0, 2, 1, 3, 4, so the buffer has to put them back in
            // order.
            const int index = i == 1 ? 2 : i == 2 ? 1 : i;
            VideoPacketHeader { 134, 129, sequence, kPieces, uint8_t(index), 0, 234, 352, 0, uint16_t(kVideoPiecePayloadMax) }
                .encode(pieces[size_t(i)].data());
            jb.PushPacket(pieces[size_t(i)].data(), pieces[size_t(i)].size());
        }
        benchmark::DoNotOptimize(jb.PullFrame(out));
        // A new number each time makes the next five pieces a new frame to the buffer, which lives
        // through the whole run.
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

namespace {

double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// Takes a copy, so the caller's rounds stay in order. An even count gives the upper middle value:
// of 1, 2, 3, 4 it is 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The VP8 pipeline against the bare codec, rounds of four seconds of frames
// of each in turn; true when the goal is met.
bool pipelineToBare(const char* size, int width, int height, int rounds)
{
    Pipeline pipeline(false, width, height);
    BareVp8 bare(width, height);
    struct Side {
        std::vector<double> cpu, wall;
    } pipe, floor;
    // 48 frames are four seconds of video at 12 a second, not four seconds of running time.
    constexpr int kRoundFrames = 2 * kFrames;
    auto fourSeconds = [](auto& run, Side& into) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = processCpuMs();
        for (int i = 0; i < kRoundFrames; ++i)
            run.frame();
        into.cpu.push_back((processCpuMs() - cpu) / kRoundFrames);
        into.wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRoundFrames);
    };
    // A round of each first: codecs and caches warm.
    Side warm;
    fourSeconds(pipeline, warm);
    fourSeconds(bare, warm);
    std::vector<double> ratios, wallRatios;
    // The warm-up left both counters at 48, so in each round both sides code the same pictures
    // with key frame positions in step. A round holds three or four multiples of 15, which affects
    // both alike.
    for (int round = 0; round < rounds; ++round) {
        fourSeconds(pipeline, pipe);
        fourSeconds(bare, floor);
        // Dividing within a round cancels the machine's drift. The median of these ratios can
        // differ from the ratio of the printed medians. The lower bound avoids a division by zero.
        ratios.push_back(pipe.cpu.back() / std::max(floor.cpu.back(), 1e-9));
        wallRatios.push_back(pipe.wall.back() / std::max(floor.wall.back(), 1e-9));
    }
    // Judged as printed, two decimals.
    const double ratio = bench::asPrinted(median(ratios), 2);
    // A median of 1.304 is judged as 1.30 and meets the goal; 1.306 becomes 1.31 and does not.
    const bool met = ratio <= 1.3;
    std::printf("VP8 at %s: pipeline %.3f ms a frame, bare codec (the floor) %.3f ms, ratio %.2f (goal <= 1.3): %s; processor time, "
                "median of %d interleaved rounds of %d frames; in wall time %.3f ms against %.3f ms, ratio %.2f\n",
        size, median(pipe.cpu), median(floor.cpu), ratio, met ? "met" : "NOT met", rounds, kRoundFrames, median(pipe.wall), median(floor.wall),
        median(wallRatios));
    return met;
}

}

int main(int argc, char** argv)
{
    int rounds = 30;
    if (argc > 1 && argv[1][0] != '-') {
        // Text that is no number gives 0 and so one round. The shift below drops the argument,
        // leaving only flags for Google Benchmark.
        rounds = std::max(1, std::atoi(argv[1]));
        --argc;
        ++argv;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // These comparisons run whatever benchmark filter was given, and their results do not change
    // the exit status.
    pipelineToBare("352x288", 352, 288, rounds);
    pipelineToBare("192x144", 192, 144, rounds);
    benchmark::Shutdown();
    return 0;
}
