// The video codec object: picture geometry, VP8 and H.264 round trips of
// generated camera frames, key-frame cadence, size guards and the facade.
#include "core/my_webrtc_vp/VP8CodecObj.h"
#include "core/my_webrtc_vp/VideoPacketHeader.h"
#include "core/my_webrtc_vp/vp8CodecWrapper.h"
#include "tests/core/my_webrtc_vp/VideoTestFrames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace murrex::core {
namespace {

using test::cameraFrame;
using test::expectedPicture;
using test::psnr;

// Feeds generated camera frames to VP8CodecObj and compares what comes back with the part of the
// camera picture it should show. initWithSize picks the codec and fixes picture size and crop;
// Encode fills a caller's buffer and reports size, length and piece count, and Decode turns those
// bytes into a picture of four bytes per pixel. roundTrip runs that path frame by frame for both
// codecs, while other tests call the steps directly to check threads, buffer ends and the jitter
// buffer. The facade test expects a stopped codec at its start and stops it again.
TEST(VideoCodecGeometry, PortraitTwoByThreeCutFromTheMiddle)
{
    struct Case {
        int w, h;
        int pictureW, pictureH, cropX, cropY;
    } cases[] = {
        { 480, 360, 320, 480, 0, 20 },
        { 352, 288, 234, 352, 0, 27 },
        { 192, 144, 128, 192, 0, 8 },
        { 640, 240, 240, 360, 140, 0 },
    };
    // The crop is measured on the camera picture, whose width becomes the picture's height.
    // 480x360 gives 480 high and 480 * 2 / 3 = 320 wide, so (360 - 320) / 2 = 20 lines are skipped
    // at the top. 352x288 gives 234, rounded down from 234.67. 640x240 is too wide for that: the
    // camera height 240 sets the width, 240 * 3 / 2 = 360 the height, and (640 - 360) / 2 = 140
    // columns are skipped at the side.
    for (const auto& c : cases) {
        auto codec = VP8CodecObj::initWithSize(c.w, c.h, 12, 320, false, 0);
        ASSERT_TRUE(codec);
        EXPECT_EQ(codec->I420Width(), c.pictureW) << c.w << "x" << c.h;
        EXPECT_EQ(codec->I420Height(), c.pictureH) << c.w << "x" << c.h;
        EXPECT_EQ(codec->cropX(), c.cropX) << c.w << "x" << c.h;
        EXPECT_EQ(codec->cropY(), c.cropY) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(VP8CodecObj::initWithSize(0, 288, 12, 320, false, 0));
}

// Encodes `frames` camera frames, decodes each and checks it against what
// the camera saw; answers the frame numbers the encoder used.
std::vector<int> roundTrip(VP8CodecObj& codec, int W, int H, int frames, double minPsnr)
{
    std::vector<int> numbers;
    std::vector<uint8_t> encoded(65535);
    std::vector<uint8_t> picture(kVideoPictureBufferSize);
    for (int i = 0; i < frames; ++i) {
        const auto camera = cameraFrame(W, H, uint32_t(i));
        // Goes into Encode as i % 15 and is read back afterwards, so the returned list shows what
        // the encoder made of it.
        int frameNumber = i % 15;
        int width = 0, height = 0, pieces = 0;
        size_t length = 0;
        EXPECT_TRUE(codec.Encode(camera.data(), camera.size(), frameNumber, uint32_t(i), uint32_t(i) * 7500, width,
            height, encoded.data(), encoded.size(), length, pieces));
        EXPECT_GT(length, 0u);
        EXPECT_EQ(size_t(pieces), videoPieceCount(length));
        EXPECT_EQ(width, codec.I420Width());
        EXPECT_EQ(height, codec.I420Height());
        numbers.push_back(frameNumber);

        int outW = 0, outH = 0;
        // Decoding follows at once and in order, because frames between key frames build on
        // earlier ones; a skipped frame would spoil those after it.
        const int result = codec.Decode(false, encoded.data(), length, uint8_t(frameNumber), uint32_t(i) * 7500,
            uint16_t(width), uint16_t(height), picture.data(), picture.size(), outW, outH);
        EXPECT_EQ(result, 0) << "frame " << i;
        EXPECT_EQ(outW, codec.I420Width());
        EXPECT_EQ(outH, codec.I420Height());
        // Lossy coding rules out an exact match, so the picture is held to a least PSNR against
        // the cropped camera frame.
        const auto expected = expectedPicture(camera, W, codec.cropX(), codec.cropY(), outW, outH);
        EXPECT_GT(psnr(picture.data(), expected.data(), size_t(outW) * size_t(outH)), minPsnr) << "frame " << i;
        if (i == 0) {
            // A pixel in the middle of the red bar keeps its colour after the
            // two red/blue exchanges (bytes B, G, R in the picture).
            const int redRow = 5 * codec.I420Height() / 8 + codec.I420Height() / 16;
            // For a 352x288 camera the picture is 234 x 352, so redRow is 220 + 22 = 242, halfway
            // down the sixth of eight 44-row bands. The byte offset is (242 * 234 + 117) * 4 =
            // 226980.
            const uint8_t* p = &picture[(size_t(redRow) * size_t(outW) + size_t(outW / 2)) * 4];
            EXPECT_LT(p[0], 60);
            EXPECT_LT(p[1], 60);
            EXPECT_GT(p[2], 190);
        }
    }
    return numbers;
}

TEST(VideoCodecVP8, RoundTripShowsTheCameraPictureWithKeyFramesEveryFifteen)
{
    auto codec = VP8CodecObj::initWithSize(352, 288, 12, 320, false, 0);
    ASSERT_TRUE(codec);
    EXPECT_EQ(codec->packageCodecFlag(), 129);
    const auto numbers = roundTrip(*codec, 352, 288, 31, 30.0);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(numbers[size_t(i)], i % 15);
}

// The number handed to Encode goes with the kind of frame: frames 0, 15 and 30 are passed as 0 and
// come out as key frames, the other 28 do not.
TEST(VideoCodecVP8, KeyFramesAreTheOnesNumberedZero)
{
    auto codec = VP8CodecObj::initWithSize(192, 144, 6, 120, false, 0);
    ASSERT_TRUE(codec);
    std::vector<uint8_t> encoded(65535);
    for (int i = 0; i < 31; ++i) {
        const auto camera = cameraFrame(192, 144, uint32_t(i));
        int frameNumber = i % 15, w = 0, h = 0, pieces = 0;
        size_t length = 0;
        ASSERT_TRUE(codec->Encode(camera.data(), camera.size(), frameNumber, uint32_t(i), 0, w, h, encoded.data(),
            encoded.size(), length, pieces));
        // Bit 0 of a VP8 frame's first byte is 0 for a key frame and 1 for an interframe.
        const bool key = (encoded[0] & 1) == 0; // the VP8 frame tag
        EXPECT_EQ(key, i % 15 == 0) << "frame " << i;
    }
}

// An encoded frame turned into an encoded-image record decodes as it is.
TEST(VideoCodecVP8, EncodedFrameBecomesADecodableEncodedImage)
{
    auto codec = VP8CodecObj::initWithSize(192, 144, 6, 120, false, 0);
    ASSERT_TRUE(codec);
    std::vector<uint8_t> encoded(65535);
    const auto camera = cameraFrame(192, 144, 0);
    int frameNumber = 0, w = 0, h = 0, pieces = 0;
    size_t length = 0;
    ASSERT_TRUE(codec->Encode(camera.data(), camera.size(), frameNumber, 0, 0, w, h, encoded.data(), encoded.size(), length, pieces));

    EncodedVideoFrame frame;
    frame.buffer.assign(encoded.begin(), encoded.begin() + std::ptrdiff_t(length));
    // Makes the image's length and size differ by 64, so that a mix-up of the two fails the checks
    // below.
    frame.buffer.resize(length + 64); // room beyond the frame
    frame.length = length;
    frame.timestamp = 9000;
    frame.width = uint16_t(w);
    frame.height = uint16_t(h);
    platform::EncodedImage image;
    // Starts as false so that the later check proves the conversion sets it.
    image.completeFrame = false;
    VP8CodecObj::VideoFrameToEncodedImage(frame, image);
    // The image points into frame's buffer and holds no copy, so frame must stay alive and
    // unresized until the decoder is done.
    EXPECT_EQ(image.buffer, frame.buffer.data());
    EXPECT_EQ(image.length, length);
    EXPECT_EQ(image.size, length + 64);
    EXPECT_EQ(image.timestamp, 9000u);
    EXPECT_EQ(image.encodedWidth, w);
    EXPECT_EQ(image.encodedHeight, h);
    EXPECT_TRUE(image.completeFrame);

    struct Picture : platform::DecodedImageCallback {
        int width = 0, height = 0;
        int Decoded(const platform::I420Frame& picture) override
        {
            width = picture.width();
            height = picture.height();
            return 0;
        }
    } picture;
    // Declared after the callback object, so the decoder, which is given a pointer to it, is
    // destroyed first.
    platform::Vp8Decoder decoder;
    platform::VideoCodecSettings settings;
    settings.width = uint16_t(w);
    settings.height = uint16_t(h);
    ASSERT_EQ(decoder.InitDecode(settings, 1), 0);
    decoder.RegisterDecodeCompleteCallback(&picture);
    image.frameType = platform::VideoFrameType::Key; // the kind is the caller's to tell
    EXPECT_EQ(decoder.Decode(image, false, 0), 0);
    EXPECT_EQ(picture.width, w);
    EXPECT_EQ(picture.height, h);
}

TEST(VideoCodecH264, RoundTripNumbersFramesFromEachKeyFrame)
{
    auto codec = VP8CodecObj::initWithSize(352, 288, 12, 280, true, 1);
    ASSERT_TRUE(codec);
    EXPECT_EQ(codec->packageCodecFlag(), 130);
    // 20 frames reach past the second key frame: frame 15 is numbered 0 again and frame 16 is 1.
    const auto numbers = roundTrip(*codec, 352, 288, 20, 30.0);
    EXPECT_EQ(numbers[0], 0);
    for (int i = 1; i < 15; ++i)
        EXPECT_EQ(numbers[size_t(i)], i) << i;
    EXPECT_EQ(numbers[15], 0) << "a key frame every 15 pictures";
    EXPECT_EQ(numbers[16], 1);
}

// In a call the capture queue encodes while the render thread decodes, on
// the same codec object: neither may disturb the other.
TEST(VideoCodecH264, EncodingAndDecodingRunOnTheirOwnThreads)
{
    constexpr int W = 352, H = 288, kFrames = 15;
    // The peer's stream, made by a codec of its own.
    auto peer = VP8CodecObj::initWithSize(W, H, 12, 280, true, 0);
    ASSERT_TRUE(peer);
    std::vector<std::vector<uint8_t>> stream;
    // Fifteen frames make one run from a key frame up to the last frame before the next, so the
    // stream can be replayed from its start.
    for (int i = 0; i < kFrames; ++i) {
        const auto camera = cameraFrame(W, H, uint32_t(i));
        std::vector<uint8_t> encoded(65535);
        int frameNumber = i, w = 0, h = 0, pieces = 0;
        size_t length = 0;
        ASSERT_TRUE(peer->Encode(camera.data(), camera.size(), frameNumber, uint32_t(i), 0, w, h, encoded.data(),
            encoded.size(), length, pieces));
        encoded.resize(length);
        stream.push_back(std::move(encoded));
    }

    auto codec = VP8CodecObj::initWithSize(W, H, 12, 280, true, 0);
    ASSERT_TRUE(codec);
    // Both atomics are shared with the sender thread; failures and worst are touched by this
    // thread alone and can be plain.
    std::atomic<bool> decoding { true };
    std::atomic<int> encodeFailures { 0 };
    // From here to join no ASSERT may be used: it would return with the thread still joinable, and
    // the std::thread destructor would then end the program. Failures are counted and checked
    // after the join instead.
    std::thread sender([&] {
        const auto camera = cameraFrame(W, H, 0);
        std::vector<uint8_t> encoded(65535);
        for (uint32_t i = 0; decoding; ++i) {
            int frameNumber = 0, w = 0, h = 0, pieces = 0;
            size_t length = 0;
            if (!codec->Encode(camera.data(), camera.size(), frameNumber, i, 0, w, h, encoded.data(), encoded.size(),
                    length, pieces))
                ++encodeFailures;
        }
    });
    std::vector<uint8_t> picture(kVideoPictureBufferSize);
    int failures = 0;
    double worst = 99;
    // Replays the stream four times, 60 decodes in all, jumping from frame 14 back to the key
    // frame, which needs nothing from earlier pictures.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < kFrames; ++i) {
            int outW = 0, outH = 0;
            const auto& frame = stream[size_t(i)];
            if (codec->Decode(false, frame.data(), frame.size(), uint8_t(i), 0, uint16_t(peer->I420Width()),
                    uint16_t(peer->I420Height()), picture.data(), picture.size(), outW, outH)
                != 0) {
                ++failures;
                continue;
            }
            const auto expected = expectedPicture(cameraFrame(W, H, uint32_t(i)), W, codec->cropX(), codec->cropY(),
                outW, outH);
            worst = std::min(worst, psnr(picture.data(), expected.data(), size_t(outW) * size_t(outH)));
        }
    }
    // Must come before join: the sender loops until it sees false, so the other order would wait
    // for ever.
    decoding = false;
    sender.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(worst, 30.0);
    EXPECT_EQ(encodeFailures, 0);
}

// Every picture size of the level table, decoded into a buffer of exactly
// its RGBA size: not a byte is written past it.
TEST(VideoCodecGuards, DecodedPicturesFillTheirExactSizeAndNoMore)
{
    struct Case {
        int cameraW, cameraH;
        bool h264;
    } cases[] = {
        { 192, 144, false }, { 192, 144, true }, { 352, 288, false }, { 352, 288, true }, { 480, 360, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cameraW) + (c.h264 ? " H.264" : " VP8"));
        auto codec = VP8CodecObj::initWithSize(c.cameraW, c.cameraH, 12, 280, c.h264, 1);
        ASSERT_TRUE(codec);
        const auto camera = cameraFrame(c.cameraW, c.cameraH, 0);
        std::vector<uint8_t> encoded(65535);
        int frameNumber = 0, w = 0, h = 0, pieces = 0;
        size_t length = 0;
        ASSERT_TRUE(codec->Encode(camera.data(), camera.size(), frameNumber, 0, 0, w, h, encoded.data(),
            encoded.size(), length, pieces));
        const size_t exact = size_t(w) * size_t(h) * 4;
        constexpr size_t kGuard = 256;
        // Decode is told of the exact bytes alone, 98304 for the 128 x 192 picture; the 256 behind
        // them keep their 0xA5 unless something writes too far.
        std::vector<uint8_t> picture(exact + kGuard, 0xA5);
        int outW = 0, outH = 0;
        ASSERT_EQ(codec->Decode(false, encoded.data(), length, 0, 0, uint16_t(w), uint16_t(h), picture.data(), exact,
                      outW, outH),
            0);
        EXPECT_EQ(size_t(outW) * size_t(outH) * 4, exact);
        size_t written = 0;
        for (size_t i = exact; i < picture.size(); ++i)
            written += picture[i] != 0xA5;
        EXPECT_EQ(written, 0u) << "bytes written past " << exact;
        const auto expected = expectedPicture(camera, c.cameraW, codec->cropX(), codec->cropY(), outW, outH);
        EXPECT_GT(psnr(picture.data(), expected.data(), size_t(outW) * size_t(outH)), 28.0);
    }
}

TEST(VideoCodecGuards, NothingIsWrittenPastTheCallersBuffers)
{
    for (bool h264 : { false, true }) {
        SCOPED_TRACE(h264 ? "H.264" : "VP8");
        auto codec = VP8CodecObj::initWithSize(192, 144, 6, 120, h264, 0);
        ASSERT_TRUE(codec);
        const auto camera = cameraFrame(192, 144, 0);
        int frameNumber = 0, w = 0, h = 0, pieces = 0;
        size_t length = 0;
        // Encode is told of 16 bytes, and the 8 behind them must keep their fill. The encoded
        // picture needs more than 16, so the call fails and reports length 0.
        std::vector<uint8_t> tiny(16 + 8, 0xA5);
        EXPECT_FALSE(codec->Encode(camera.data(), camera.size(), frameNumber, 0, 0, w, h, tiny.data(), 16, length,
            pieces));
        EXPECT_EQ(length, 0u);
        for (size_t i = 16; i < tiny.size(); ++i)
            EXPECT_EQ(tiny[i], 0xA5);
        EXPECT_FALSE(codec->Encode(camera.data(), camera.size() - 1, frameNumber, 0, 0, w, h, tiny.data(), 16,
            length, pieces))
            << "camera buffer shorter than its size says";

        // A picture larger than the output buffer is refused.
        std::vector<uint8_t> encoded(65535);
        // The refused calls were given frameNumber too, so it is put back to 0 for the call that
        // must succeed.
        frameNumber = 0;
        ASSERT_TRUE(codec->Encode(camera.data(), camera.size(), frameNumber, 1, 0, w, h, encoded.data(),
            encoded.size(), length, pieces));
        // 98304 - 4 bytes are offered, one pixel short of the 128 x 192 picture, and 8 guard bytes
        // follow.
        std::vector<uint8_t> small(128 * 192 * 4 - 4 + 8, 0x5A);
        int outW = -1, outH = -1;
        EXPECT_NE(codec->Decode(false, encoded.data(), length, uint8_t(frameNumber), 0, uint16_t(w), uint16_t(h),
                      small.data(), small.size() - 8, outW, outH),
            0);
        for (size_t i = small.size() - 8; i < small.size(); ++i)
            EXPECT_EQ(small[i], 0x5A);
    }
}

TEST(VideoCodecPull, ReportsFramesMissingWhenTheSequenceSkips)
{
    auto codec = VP8CodecObj::initWithSize(192, 144, 6, 120, false, 0);
    ASSERT_TRUE(codec);
    uint8_t datagram[kVideoDatagramMax];
    const uint8_t payload[40] = { 1 };
    // Sequence 2 is left out. No piece of it arrives, so the buffer has nothing to wait for and
    // hands out 3 right after 1, with the missing flag set.
    for (uint32_t s : { 0u, 1u, 3u }) {
        size_t length = 0;
        ASSERT_TRUE(codec->ComposeAVPackets(payload, sizeof payload, 134, s, 1, 0, uint8_t(s), s * 15000, 128, 192,
            datagram, sizeof datagram, length));
        // 19 header bytes and 40 of payload. The second byte is the codec flag, which the codec
        // object fills in itself.
        EXPECT_EQ(length, 19u + 40);
        EXPECT_EQ(datagram[1], 129);
        ASSERT_TRUE(codec->PushToJitterBuffer(datagram, length));
    }
    std::vector<bool> missing;
    uint8_t frame[100];
    size_t length = 0;
    uint8_t type = 0, number = 0;
    uint32_t timestamp = 0;
    uint16_t w = 0, h = 0;
    bool framesMissing = false;
    while (codec->PullFromJitterBuffer(frame, sizeof frame, length, type, number, timestamp, w, h, framesMissing))
        missing.push_back(framesMissing);
    EXPECT_EQ(missing, (std::vector<bool> { false, false, true }));

    size_t tooLong = 0;
    // 530 bytes is one more than a piece may carry; the call after it needs 19 + 40 = 59 bytes but
    // offers 50.
    EXPECT_FALSE(codec->ComposeAVPackets(frame, 530, 134, 4, 1, 0, 0, 0, 1, 1, datagram, sizeof datagram, tooLong));
    EXPECT_FALSE(codec->ComposeAVPackets(payload, 40, 134, 4, 1, 0, 0, 0, 1, 1, datagram, 50, tooLong))
        << "datagram buffer too small";
}

TEST(VideoCodecFacade, StartsOnceAndAnswersNothingWhileStopped)
{
    EXPECT_TRUE(vp8CodecWrapper::isStopped());
    int frameNumber = 0, w = 0, h = 0, pieces = 0;
    size_t length = 0;
    std::vector<uint8_t> out(65535);
    const auto camera = cameraFrame(192, 144, 0);
    EXPECT_FALSE(vp8CodecWrapper::Encode(camera.data(), camera.size(), frameNumber, 0, 0, w, h, out.data(),
        out.size(), length, pieces));

    ASSERT_TRUE(vp8CodecWrapper::Start(192, 144, 6, 120, false, 0));
    // This Start asks for H.264, yet it answers true and changes nothing: the flag stays 129 and
    // does not become 130.
    EXPECT_TRUE(vp8CodecWrapper::Start(352, 288, 12, 280, true, 1)) << "already running";
    EXPECT_EQ(vp8CodecWrapper::packageCodecFlag(), std::optional<uint8_t>(129)) << "the first start's codec stays";
    EXPECT_TRUE(vp8CodecWrapper::Encode(camera.data(), camera.size(), frameNumber, 0, 0, w, h, out.data(),
        out.size(), length, pieces));

    vp8CodecWrapper::Stop();
    // Repeats the call that succeeded before Stop, so the refusal comes from the stopped state.
    EXPECT_FALSE(vp8CodecWrapper::Encode(camera.data(), camera.size(), frameNumber, 0, 0, w, h, out.data(),
        out.size(), length, pieces));
    int outW = 0, outH = 0;
    EXPECT_EQ(vp8CodecWrapper::Decode(false, out.data(), length, 0, 0, 1, 1, out.data(), out.size(), outW, outH), -1);
    EXPECT_FALSE(vp8CodecWrapper::PushToJitterBuffer(out.data(), 100));
    EXPECT_FALSE(vp8CodecWrapper::jitterStats());
    EXPECT_TRUE(vp8CodecWrapper::DestroyCodecor());
}

}
}
