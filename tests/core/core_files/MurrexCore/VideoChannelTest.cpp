// The video channel of a call end to end: camera pictures are throttled,
// encoded, cut into datagrams and sent on the audio channel's socket; a
// reflector on 127.0.0.1 sends them back (in order, or reversed and
// duplicated, or with a key-frame piece lost); the receive thread reassembles
// them, the render thread decodes, and the remote view shows pictures that
// are compared with what the camera saw.
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "core/core_files/MurrexCore/VOutDelegate.h"
#include "core/core_files/MurrexCore/VideoFunctions.h"
#include "core/core_files/MurrexCore/iOSVideCaptrueAndRender.h"
#include "core/my_webrtc_vp/VP8CodecObj.h"
#include "core/my_webrtc_vp/VideoPacketHeader.h"
#include "core/my_webrtc_vp/VideoCodecs.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/CameraPreviewLayer.h"
#include "platform/media/PictureView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/VideoPicture.h"
#include "tests/core/core_files/MurrexCore/CallAudio.h"
#include "tests/core/my_webrtc_vp/VideoTestFrames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace murrex;
using namespace murrex::core;

namespace {

// Upper limit for a wait, not a delay: runUntil takes a condition and goes on once it holds, so a
// passing run spends little of these ten seconds and a loaded machine still has room.
constexpr auto kWait = std::chrono::seconds(10);

// Sends every datagram back to where it came from, after an optional
// change: pieces of a frame reversed with the last one repeated, or one
// piece of the key frame at or after `loseKeyFrameFrom` dropped.
class Reflector {
public:
    // ReversedWithDuplicates holds the pieces of a frame until all of them are there; InOrder
    // answers each datagram as soon as it is read.
    enum class Mode { InOrder, ReversedWithDuplicates };

    // A negative loseKeyFrameFrom, the default, turns the loss off. With 15, the first piece of
    // the first key frame whose sequence is 15 or more is dropped, once.
    explicit Reflector(Mode mode, int64_t loseKeyFrameFrom = -1) : m_mode(mode), m_loseFrom(loseKeyFrameFrom)
    {
        auto socket = MediaSocket::openBound(false, std::chrono::milliseconds(50));
        EXPECT_TRUE(socket);
        m_socket = std::move(*socket);
        m_address = *MediaAddress::parse("127.0.0.1", m_socket.localPort());
        // The thread starts in the constructor's body, after the socket and address are set. By
        // then m_mutex and m_frames exist too, although they are declared after m_thread; started
        // from the initializer list, run() could touch them before they were constructed.
        m_thread = std::thread([this] { run(); });
    }
    ~Reflector()
    {
        // The flag has to be set before the join, since run() ends only when it sees it. The join
        // in turn comes before the members go away, because the thread uses the socket, the mutex
        // and the map until its last round.
        m_stop = true;
        m_thread.join();
    }
    const MediaAddress& address() const { return m_address; }

    // Frame sequence -> (packet type, frame number) of the first piece seen.
    std::map<uint32_t, std::pair<uint8_t, uint8_t>> frames() const
    {
        // The map is copied under the lock, so a test can walk its copy while the thread still
        // adds frames.
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    // Stays -1 until a piece has been dropped, then holds the sequence of that frame.
    int64_t lostFrame() const { return m_lost; }
    // Video datagrams taken from the socket, and those sent back.
    uint64_t received() const { return m_received; }
    // Counts datagrams, not distinct pieces: the repeated piece counts twice, so this can exceed
    // received(), and a dropped piece leaves it behind received().
    uint64_t returned() const { return m_returned; }

private:
    void run()
    {
        // 65536 bytes is more than a UDP datagram over IPv4 can carry, so no datagram is cut short
        // on receipt.
        std::vector<uint8_t> buffer(65536);
        std::vector<std::vector<uint8_t>> held;
        while (!m_stop) {
            MediaAddress from;
            const long n = m_socket.receiveFrom(buffer.data(), buffer.size(), from);
            // A negative result carries no datagram. Going round again is what makes the loop look
            // at m_stop; if receiveFrom blocked for good on a quiet socket, the destructor would
            // hang in its join.
            if (n < 0)
                continue;
            // Each datagram gets its own copy, because the next receive overwrites the buffer
            // while reversed mode may still be holding earlier pieces.
            std::vector<uint8_t> d(buffer.begin(), buffer.begin() + n);
            // The size is tested first, so the second byte is never read from an empty datagram
            // and decode gets a full header.
            if (d.size() < kVideoPacketHeaderSize || d[1] < 127)
                continue; // only video travels in these tests
            const auto h = *VideoPacketHeader::decode(d);
            ++m_received;
            {
                std::lock_guard lock(m_mutex);
                // emplace leaves an existing entry alone, so the first piece to arrive decides
                // what is recorded for a frame. This happens before the loss below, so the frame
                // that loses a piece is listed as well.
                m_frames.emplace(h.frameSequence, std::make_pair(h.type, h.frameNumber));
            }
            // The test on m_lost makes the loss happen once; without it key frame 30 would lose
            // its piece too and the picture would not recover there. The dropped piece is already
            // in m_received but never gets into m_returned, which is why captureAndDeliver
            // compares the two counters separately.
            if (m_loseFrom >= 0 && m_lost < 0 && h.frameNumber == 0 && int64_t(h.frameSequence) >= m_loseFrom
                && h.packetIndex == 0) {
                m_lost = h.frameSequence;
                continue;
            }
            if (m_mode == Mode::InOrder) {
                sendBack(d, from);
                continue;
            }
            held.push_back(std::move(d));
            // A frame is complete by count alone, so this mode needs the pieces of one frame to
            // arrive without loss and without pieces of the next frame between them. The tests see
            // to that by having one picture on the wire at a time. Pieces 0, 1, 2 go back as 2, 2,
            // 1, 0.
            if (held.size() == h.packetsInFrame) {
                // The copy goes first: a copy arriving after its frame was
                // handed out would open that frame again in an empty buffer.
                sendBack(held.back(), from);
                for (auto it = held.rbegin(); it != held.rend(); ++it)
                    sendBack(*it, from);
                held.clear();
            }
        }
    }

    void sendBack(const std::vector<uint8_t>& d, const MediaAddress& to)
    {
        // Only a datagram the socket took is counted, so a failed send does not leave a test
        // waiting for something that was never on its way.
        if (m_socket.sendTo(d.data(), d.size(), to) > 0)
            ++m_returned;
    }

    Mode m_mode;
    int64_t m_loseFrom;
    // The atomics are written by the reflector's thread and read by the test's thread without the
    // mutex, which guards only m_frames.
    std::atomic<int64_t> m_lost { -1 };
    std::atomic<uint64_t> m_received { 0 }, m_returned { 0 };
    MediaSocket m_socket;
    MediaAddress m_address;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<uint32_t, std::pair<uint8_t, uint8_t>> m_frames;
};

// Runs the channel with nothing left to real time: the clock moves only when a test advances it,
// and the camera gives a picture only when asked. The clock, camera list, codec choice, scrambling
// flag and quality level are shared by the whole process, so SetUp and TearDown put them into a
// known state around each test.
class VideoChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setClock(&m_clock);
        // Runs what an earlier test may have left queued for the main thread, so that it does not
        // show up in this test's counts.
        platform::RunLoop::main().drain();
        platform::CameraDevice::setDevices({
            std::make_shared<platform::CameraDevice>("Front", platform::CameraPosition::Front, platform::FramePattern::Bars),
            std::make_shared<platform::CameraDevice>("Back", platform::CameraPosition::Back, platform::FramePattern::Rings),
        });
        iOSVideCaptrueAndRender::setCameraPacing(platform::CameraSession::Pacing::Manual);
        registerVideoMediaHooks();
    }
    void TearDown() override
    {
        // The order matters: video goes first because it sends on the audio channel's socket, then
        // the channel, then whatever both still had queued for the main thread. The clock is put
        // back last, but still before m_clock is destroyed with the fixture.
        stopVideoChannel();
        m_channel.reset();
        platform::RunLoop::main().drain();
        platform::CameraDevice::resetDevices();
        setVideoEncryptFlag(0);
        matchPeerVideoCodec(nullptr);
        setVideoQualityLevel(3);
        platform::setClock(nullptr);
    }

    void startCall(const MediaAddress& peer)
    {
        auto device = std::make_unique<test::ScriptedDevice>();
        m_channel = std::make_unique<SoundChannel>(std::move(device));
        auto socket = MediaSocket::openBound(false, std::chrono::milliseconds(300));
        ASSERT_TRUE(socket);
        ASSERT_TRUE(m_channel->createBySocket(std::move(*socket), peer, AudioCallSettings::g729(false)));
        ASSERT_TRUE(m_channel->start());
    }

    // One camera picture, one capture interval later; back when the
    // capture queue is done with it.
    void capture()
    {
        ios_stream* stream = iOSVideCaptrueAndRender::currentStream();
        ASSERT_TRUE(stream);
        // The clock must move before the picture is taken. At a standing clock the throttle would
        // see no interval gone by and could refuse the picture, and the tests that wait for it
        // would time out.
        m_clock.advance(std::chrono::milliseconds(iOSVideCaptrueAndRender::captureIntervalMs()));
        stream->session->captureFrame();
        // The empty block waits its turn behind the work for this picture, so the stream's
        // counters can be read once sync returns.
        stream->queue->sync([] { });
    }

    // One camera picture, and back once every datagram of it went to the
    // reflector and all it sent back was read by the channel. One picture
    // at a time on the wire: a burst of pictures on a loaded machine can
    // overflow a socket's receive buffer while its reader waits for a core.
    void captureAndDeliver(const Reflector& reflector)
    {
        capture();
        // This total runs from the start of the stream and is compared with a total from the start
        // of the reflector. The two match only while one stream feeds one reflector.
        const uint64_t sent = iOSVideCaptrueAndRender::currentStream()->delegate->stats().datagramsSent;
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return reflector.received() >= sent && m_channel->stats().videoDatagrams >= reflector.returned(); },
            kWait))
            << "sent " << sent << ", at the reflector " << reflector.received() << ", returned "
            << reflector.returned() << ", back at the channel " << m_channel->stats().videoDatagrams;
    }

    // Declared before m_channel, so it is destroyed after it.
    platform::ManualClock m_clock;
    std::unique_ptr<SoundChannel> m_channel;
};

struct CallCase {
    const char* name;
    bool h264;
    bool scrambled;
    Reflector::Mode mode;
};

class VideoCallTest : public VideoChannelTest, public ::testing::WithParamInterface<CallCase> { };

TEST_P(VideoCallTest, HundredFramesComeBackDecodedAsTheCameraSawThem)
{
    const CallCase& c = GetParam();
    Reflector reflector(c.mode);
    startCall(reflector.address());
    setVideoQualityLevel(1);
    const std::string peer = "VCODEC1,VCODEC0";
    // A peer list that names VCODEC1 makes the call use H.264; a null list leaves it at VP8.
    matchPeerVideoCodec(c.h264 ? &peer : nullptr);
    setVideoEncryptFlag(c.scrambled ? 1 : 0);

    platform::PictureView remote(234, 352), preview(90, 120);
    std::vector<double> quality;
    const auto preset = iOSVideCaptrueAndRender::getVideoPreset();
    // This codec never encodes anything here. It is opened for the same picture size as the
    // channel's so that its crop offsets and I420 size tell which part of the camera picture
    // should come back.
    auto geometry = VP8CodecObj::initWithSize(preset.width, preset.height, 12, 100, false, 0);
    ASSERT_TRUE(geometry);
    // The number of pictures measured so far doubles as the index of the camera frame to compare
    // with, so picture n is held against camera frame n. A lost or repeated picture would shift
    // all later comparisons. A wrong size returns before the push, and the wait in the loop below
    // then fails.
    remote.setImageObserver([&](const std::shared_ptr<const platform::VideoImage>& image) {
        const auto camera = test::cameraFrame(preset.width, preset.height, uint32_t(quality.size()));
        const auto expected = test::expectedPicture(camera, preset.width, geometry->cropX(), geometry->cropY(),
            geometry->I420Width(), geometry->I420Height());
        ASSERT_EQ(image->pixels.size(), expected.size());
        quality.push_back(test::psnr(image->pixels.data(), expected.data(), size_t(image->width * image->height)));
    });
    ASSERT_TRUE(startVideoChannel(&remote, &preview));
    EXPECT_EQ(VideoCodecs::packageCodecFlag(), std::optional<uint8_t>(c.h264 ? 130 : 129));
    EXPECT_EQ(preview.previewLayer(), iOSVideCaptrueAndRender::currentStream()->previewLayer.get());

    constexpr int kFrames = 100;
    // One picture in flight at a time: a burst on a loaded machine can
    // overflow the loopback socket's buffer, which is not what this checks.
    for (int frame = 0; frame < kFrames; ++frame) {
        capture();
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return quality.size() >= size_t(frame + 1); }, kWait))
            << "shown " << quality.size();
    }
    ASSERT_EQ(quality.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i)
        EXPECT_GT(quality[size_t(i)], 28.0) << "frame " << i;

    const auto frames = reflector.frames();
    ASSERT_EQ(frames.size(), size_t(kFrames));
    for (const auto& [sequence, typeAndNumber] : frames) {
        // The packet type tells scrambled frames (135) from plain ones (134).
        EXPECT_EQ(typeAndNumber.first, c.scrambled ? 135 : 134);
        if (!c.h264) {
            // For VP8 the frame number starts again at every key frame: sequence 31 carries number
            // 1. For H.264 only the first frame's number is checked, further down.
            EXPECT_EQ(typeAndNumber.second, sequence % 15) << "VP8 key frames at 0, 15, 30, ...";
        }
    }
    EXPECT_EQ(frames.at(0).second, 0) << "the first frame is a key frame";
    EXPECT_GT(preview.previewLayer()->picturesPresented(), 0u);
    // The reflector answers from the very address the call was started with, so none of its
    // datagrams may count as foreign.
    EXPECT_EQ(m_channel->stats().droppedForeignSource, 0u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoCallTest,
    ::testing::Values(CallCase { "VP8", false, false, Reflector::Mode::InOrder },
        CallCase { "VP8Scrambled", false, true, Reflector::Mode::ReversedWithDuplicates },
        CallCase { "H264", true, false, Reflector::Mode::InOrder },
        CallCase { "H264Scrambled", true, true, Reflector::Mode::ReversedWithDuplicates }),
    [](const auto& info) { return std::string(info.param.name); });

class VideoRecoveryTest : public VideoChannelTest, public ::testing::WithParamInterface<bool> { };

TEST_P(VideoRecoveryTest, PicturesComeBackAtTheKeyFrameAfterALostKeyFramePiece)
{
    const bool h264 = GetParam();
    Reflector reflector(Reflector::Mode::InOrder, 15);
    startCall(reflector.address());
    setVideoQualityLevel(2);
    const std::string peer = "VCODEC1,VCODEC0";
    matchPeerVideoCodec(h264 ? &peer : nullptr);

    const auto preset = iOSVideCaptrueAndRender::getVideoPreset();
    auto geometry = VP8CodecObj::initWithSize(preset.width, preset.height, 6, 100, false, 0);
    platform::PictureView remote, preview;
    std::shared_ptr<const platform::VideoImage> last;
    remote.setImageObserver([&](const auto& image) { last = image; });
    ASSERT_TRUE(startVideoChannel(&remote, &preview));
    // The render counters are read through a static call and not tied to this stream, so the test
    // counts from the value found here.
    const uint64_t pulledBefore = iOSVideCaptrueAndRender::renderStats().framesPulled;
    auto pulled = [&] { return iOSVideCaptrueAndRender::renderStats().framesPulled - pulledBefore; };

    // Frames 0-14 as usual, each shown before the next is taken.
    for (int i = 0; i < 15; ++i) {
        // An ASSERT inside a helper only leaves the helper. This wrapper carries the failure on,
        // so the test stops here and not at a later wait.
        ASSERT_NO_FATAL_FAILURE(captureAndDeliver(reflector));
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return remote.imagesShown() >= uint64_t(i + 1); }, kWait))
            << "picture " << i << " not shown";
    }
    // A piece of key frame 15 is lost: 15 is given up once five frames
    // stand behind it, and 16-29 are pulled but have no reference.
    for (int i = 15; i < 30; ++i)
        ASSERT_NO_FATAL_FAILURE(captureAndDeliver(reflector));
    // 15 pictures from frames 0-14 and 14 from frames 16-29 make 29; frame 15 was given up and is
    // never pulled. The five frames from 30 to 34 bring the count to 34 further down.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return pulled() >= 15 + 14; }, kWait))
        << "pulled " << pulled();
    EXPECT_EQ(reflector.lostFrame(), 15);
    const auto jitter = VideoCodecs::jitterStats();
    ASSERT_TRUE(jitter);
    EXPECT_EQ(jitter->framesGivenUp, 1u);

    // The next key frame (30) brings the picture back.
    const uint64_t shownBefore = remote.imagesShown();
    for (int i = 30; i < 35; ++i)
        ASSERT_NO_FATAL_FAILURE(captureAndDeliver(reflector));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return pulled() >= 15 + 14 + 5; }, kWait))
        << "pulled " << pulled();
    // A picture is pulled before it is decoded and handed to the main
    // thread: wait for the picture itself, not for the pull.
    const auto camera = test::cameraFrame(preset.width, preset.height, 34);
    const auto expected = test::expectedPicture(camera, preset.width, geometry->cropX(), geometry->cropY(),
        geometry->I420Width(), geometry->I420Height());
    // Gives 0.0 while there is no picture or one of another size, so the wait below goes on. Frame
    // 34 is the last one taken, so its picture is the one that stays in `last`.
    auto quality = [&] {
        return last && last->pixels.size() == expected.size()
            ? test::psnr(last->pixels.data(), expected.data(), size_t(last->width * last->height))
            : 0.0;
    };
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return quality() > 28.0; }, kWait))
        << "last picture's PSNR " << quality();
    EXPECT_GT(remote.imagesShown(), shownBefore);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoRecoveryTest, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "H264" : "VP8"); });

TEST_F(VideoChannelTest, DatagramsFromAnotherAddressNeverReachTheVideo)
{
    Reflector reflector(Reflector::Mode::InOrder);
    startCall(reflector.address());
    platform::PictureView remote, preview;
    ASSERT_TRUE(startVideoChannel(&remote, &preview));

    test::RawPeer stranger;
    std::vector<uint8_t> forged(kVideoPacketHeaderSize + 10, 1);
    // The header carries the type and codec values of a plain VP8 datagram, and its last value
    // matches the 10 bytes behind it. That leaves the sender's address as the reason for the drop.
    VideoPacketHeader { 134, 129, 7, 1, 0, 0, 128, 192, 0, 10 }.encode(forged.data());
    stranger.sendTo(forged, *MediaAddress::parse("127.0.0.1", m_channel->localPort()));
    // The counters are read only after the channel has counted the datagram; read earlier, a zero
    // for stored pieces would prove nothing.
    ASSERT_TRUE(m_channel->waitForDatagrams(1, kWait));
    EXPECT_EQ(m_channel->stats().droppedForeignSource, 1u);
    EXPECT_EQ(VideoCodecs::jitterStats()->piecesStored, 0u);
}

TEST_F(VideoChannelTest, CaptureKeepsToTheLevelsInterval)
{
    struct Case {
        int level;
        // 3000 ms at 84 ms gives 35.7 pictures, and at 150 ms it gives 20. These counts need a
        // schedule that moves on by fixed steps. Measured from the last accepted picture, a 33.3
        // ms camera would pass only every third picture at level 1 (30 in all) and every fifth at
        // levels 2 and 3 (18).
        int acceptedInThreeSeconds;
    } cases[] = { { 1, 36 }, { 2, 20 }, { 3, 20 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        setVideoQualityLevel(c.level);
        platform::PictureView remote, preview;
        ASSERT_TRUE(startVideoChannel(&remote, &preview));
        ios_stream* stream = iOSVideCaptrueAndRender::currentStream();
        auto accepted = [&] { return stream->delegate->stats().picturesAccepted; };
        // A 30 frames-per-second camera for three seconds.
        for (int i = 0; i < 90; ++i) {
            m_clock.advance(std::chrono::milliseconds(33) + std::chrono::microseconds(333));
            stream->session->captureFrame();
            stream->queue->sync([] { });
        }
        EXPECT_NEAR(double(accepted()), double(c.acceptedInThreeSeconds), 1.0);
        EXPECT_EQ(stream->frameCounter, accepted()) << "every accepted picture counts as a frame";

        // After a one-second pause the schedule catches up in a burst.
        m_clock.advance(std::chrono::seconds(1));
        const uint64_t before = accepted();
        const int interval = iOSVideCaptrueAndRender::captureIntervalMs();
        // The pause leaves 1000 / 84 = 11 slots open at level 1 and 1000 / 150 = 6 at the others.
        // One is taken off as margin, so 10 or 5 pictures in a row must pass although they are
        // only 33 ms apart.
        const int burst = 1000 / interval - 1;
        for (int i = 0; i < burst; ++i) {
            m_clock.advance(std::chrono::milliseconds(33));
            stream->session->captureFrame();
            stream->queue->sync([] { });
            EXPECT_EQ(accepted(), before + uint64_t(i) + 1) << "burst picture " << i;
        }
        // Needed before the next round: a start while the channel runs just reports success, so
        // the next level would not get its own stream, and the views of this round are about to go
        // out of scope.
        stopVideoChannel();
    }
}

TEST_F(VideoChannelTest, CamerasSwitchOnlyWithTwoAndWhileRunning)
{
    EXPECT_FALSE(toggleVideoCamera()) << "no channel";
    platform::PictureView remote, preview;
    ASSERT_TRUE(startVideoChannel(&remote, &preview));
    ios_stream* stream = iOSVideCaptrueAndRender::currentStream();
    EXPECT_EQ(stream->session->input()->position(), platform::CameraPosition::Front);
    EXPECT_TRUE(toggleVideoCamera());
    EXPECT_EQ(stream->session->input()->position(), platform::CameraPosition::Back);
    EXPECT_TRUE(toggleVideoCamera());
    EXPECT_EQ(stream->session->input()->position(), platform::CameraPosition::Front);
    stopVideoChannel();

    platform::CameraDevice::setDevices({ std::make_shared<platform::CameraDevice>("Front",
        platform::CameraPosition::Front, platform::FramePattern::Bars) });
    ASSERT_TRUE(startVideoChannel(&remote, &preview));
    EXPECT_FALSE(toggleVideoCamera()) << "one camera";
    // The stream is fetched again because `stream` belongs to the channel that was stopped above.
    EXPECT_EQ(iOSVideCaptrueAndRender::currentStream()->session->input()->position(), platform::CameraPosition::Front);
}

TEST_F(VideoChannelTest, WithoutACameraTheChannelDoesNotRun)
{
    platform::CameraDevice::setDevices({});
    platform::PictureView remote, preview;
    EXPECT_FALSE(startVideoChannel(&remote, &preview));
    EXPECT_FALSE(isVideoChannelRunning());
    // A failed start must leave no current stream behind, and stopping afterwards has to be
    // harmless.
    EXPECT_EQ(iOSVideCaptrueAndRender::currentStream(), nullptr);
    stopVideoChannel(); // nothing to do

    platform::CameraDevice::resetDevices();
    platform::CameraDevice::setDevices({ std::make_shared<platform::CameraDevice>("Front",
        platform::CameraPosition::Front, platform::FramePattern::Bars) });
    EXPECT_TRUE(startVideoChannel(&remote, &preview)) << "the codec left started is kept";
    EXPECT_TRUE(startVideoChannel(&remote, &preview)) << "already running";
}

TEST_F(VideoChannelTest, StoppingAStreamThatNeverStartedReturnsAtOnce)
{
    platform::PictureView remote, preview;
    // Created directly and never started, so no capture or render work exists for StopStream to
    // wait for. The calls then follow the usual order of stop, destroy, free.
    ios_stream* stream = iOSVideCaptrueAndRender::CreateStream(&remote, &preview);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(iOSVideCaptrueAndRender::StopStream(stream));
    EXPECT_TRUE(iOSVideCaptrueAndRender::DestroyStream(stream));
    iOSVideCaptrueAndRender::FreeStream(stream);
    EXPECT_FALSE(iOSVideCaptrueAndRender::StopStream(nullptr));
    EXPECT_FALSE(iOSVideCaptrueAndRender::StartStream(nullptr));
}

TEST_F(VideoChannelTest, SwapMovesThePreviewAndThePictures)
{
    Reflector reflector(Reflector::Mode::InOrder);
    startCall(reflector.address());
    platform::PictureView remote(234, 352), preview(90, 120);
    swapVideoPreviewLayers(); // not running: nothing
    std::shared_ptr<const platform::VideoImage> ownShown;
    preview.setImageObserver([&](const auto& image) { ownShown = image; });
    ASSERT_TRUE(startVideoChannel(&remote, &preview));
    ASSERT_NE(preview.previewLayer(), nullptr);
    EXPECT_TRUE(preview.previewLayer()->isPortrait());
    capture();
    // The peer's picture has made the trip through the reflector, while the own one comes straight
    // from the camera; either may be first, so both are waited for.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return remote.imagesShown() == 1 && ownShown; }, kWait));
    // The own camera shows in the small view, portrait, filling it.
    EXPECT_EQ(ownShown->width, 90);
    EXPECT_EQ(ownShown->height, 120);

    std::shared_ptr<const platform::VideoImage> bigShown;
    remote.setImageObserver([&](const auto& image) { bigShown = image; });
    swapVideoPreviewLayers();
    EXPECT_EQ(preview.previewLayer(), nullptr);
    ASSERT_NE(remote.previewLayer(), nullptr);
    EXPECT_EQ(remote.previewLayer()->width(), 234);
    capture();
    // imagesShown() counts only the peer's pictures, while the observer also sees the own
    // camera's. So the small view reaches its first counted picture here although its observer
    // already ran before the swap, and the big view's count stays at 1. The width check waits for
    // an own picture fitted to the big view.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return preview.imagesShown() == 1 && bigShown && bigShown->width == 234; }, kWait));
    EXPECT_EQ(bigShown->height, 352) << "the own camera now fills the big view";
    EXPECT_EQ(ownShown, preview.image()) << "the small view shows the peer's pictures";
    EXPECT_EQ(remote.imagesShown(), 1u);
}

TEST_F(VideoChannelTest, ThePeersPictureShowsInAnImageViewOnScreen)
{
    Reflector reflector(Reflector::Mode::InOrder);
    startCall(reflector.address());
    setVideoQualityLevel(1);
    platform::PictureView remote(234, 352), preview(90, 120);
    // 117 x 176 points drawn at scale 2.0 give 234 x 352 pixels, the size of the remote view.
    auto screenView = platform::ui::make<platform::ui::ImageView>(platform::ui::Rect(0, 0, 117, 176));
    platform::ui::showPictures(remote, screenView);
    ASSERT_TRUE(startVideoChannel(&remote, &preview));
    capture();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return remote.imagesShown() == 1; }, kWait));

    const auto shot = platform::ui::Renderer::renderView(*screenView, 2.0);
    ASSERT_EQ(shot.pixelWidth(), 234);
    ASSERT_EQ(shot.pixelHeight(), 352);
    // The red bar of the camera picture (5/8 to 6/8 of the portrait height).
    const uint32_t red = shot.pixel(117, 242);
    EXPECT_GT((red >> 16) & 0xFF, 190u);
    EXPECT_LT((red >> 8) & 0xFF, 60u);
    EXPECT_LT(red & 0xFF, 60u);
    // The white bar at the top.
    const uint32_t white = shot.pixel(117, 20);
    EXPECT_GT((white >> 16) & 0xFF, 200u);
    EXPECT_GT(white & 0xFF, 200u);
}

TEST(VideoFunctions, DeviceLevelsAndCapabilities)
{
    // The rows with 10 in the machine or the version need a comparison by number: as text, "10.2"
    // sorts before "4.3" and "iPhone10,3" before "iPhone2,1".
    struct Case {
        const char* model;
        const char* machine;
        const char* version;
        int level;
        bool newer;
    } cases[] = {
        { "iPhone", "iPhone2,1", "6.0", 3, false },
        { "iPhone", "iPhone3,1", "6.0", 2, false },
        { "iPhone", "iPhone3,3", "6.0", 1, false },
        { "iPhone", "iPhone4,1", "6.0", 1, false },
        { "iPhone", "iPhone5,1", "6.0", 1, true },
        { "iPhone", "iPhone10,3", "11.2", 1, true },
        { "iPhone", "iPhone5,1", "4.3", 3, false },
        { "iPhone", "iPhone5,1", "10.2", 1, true },
        { "iPod", "iPod4,1", "6.0", 3, false },
        { "iPod", "iPod5,1", "6.0", 1, false },
        { "iPad", "iPad1,1", "6.0", 3, false },
        { "iPad", "iPad2,1", "6.0", 1, false },
    };
    for (const auto& c : cases) {
        bool newer = false;
        EXPECT_EQ(videoLevelFor(c.model, c.machine, c.version, &newer), c.level) << c.machine << " " << c.version;
        EXPECT_EQ(newer, c.newer) << c.machine << " " << c.version;
    }
    EXPECT_EQ(getVideoCodecCapability(), "VCODEC1,VCODEC0");

    const std::string both = "VCODEC1,VCODEC0", vp8 = "VCODEC0", empty;
    matchPeerVideoCodec(&both);
    EXPECT_TRUE(isH264Agreed());
    matchPeerVideoCodec(&vp8);
    EXPECT_FALSE(isH264Agreed());
    // An empty list counts as no agreement, as do a null list and one without VCODEC1.
    matchPeerVideoCodec(&empty);
    EXPECT_FALSE(isH264Agreed());
    matchPeerVideoCodec(nullptr);
    EXPECT_FALSE(isH264Agreed());

    // H.264 is offered, and agreed, only when its encoder opens.
    setH264EncoderProbe([] { return false; });
    EXPECT_EQ(getVideoCodecCapability(), "VCODEC0");
    matchPeerVideoCodec(&both);
    EXPECT_FALSE(isH264Agreed());
    // An empty function takes the replacement probe away again, so later tests see the real
    // answer.
    setH264EncoderProbe({});
    EXPECT_EQ(getVideoCodecCapability(), "VCODEC1,VCODEC0");
    matchPeerVideoCodec(nullptr);

    // Levels outside 1 to 3 come out as 3.
    for (int level : { 0, 4, -1 }) {
        setVideoQualityLevel(level);
        EXPECT_EQ(videoQualityLevel(), 3);
    }
    setVideoQualityLevel(2);
    EXPECT_EQ(videoQualityLevel(), 2);
    setVideoQualityLevel(3);
}

TEST(VideoFunctions, LevelTableChoosesCameraAndRates)
{
    struct Case {
        int level;
        bool h264;
        // The interval is not simply derived from the frame rate: 84 is 1000 / 12 rounded up, but
        // 150 is shorter than 1000 / 6, about 167.
        int width, height, fps, kbit, interval, speed;
        platform::CameraPreset preset;
    } cases[] = {
        { 1, false, 352, 288, 12, 320, 84, 1, platform::CameraPreset::Size352x288 },
        { 1, true, 352, 288, 12, 280, 84, 1, platform::CameraPreset::Size352x288 },
        { 2, true, 352, 288, 6, 160, 150, 0, platform::CameraPreset::Size352x288 },
        { 3, false, 192, 144, 6, 120, 150, 0, platform::CameraPreset::Low },
    };
    const std::string both = "VCODEC1,VCODEC0";
    for (const auto& c : cases) {
        setVideoQualityLevel(c.level);
        matchPeerVideoCodec(c.h264 ? &both : nullptr);
        const auto p = iOSVideCaptrueAndRender::getVideoPreset();
        EXPECT_EQ(p.width, c.width) << c.level;
        EXPECT_EQ(p.height, c.height) << c.level;
        EXPECT_EQ(p.frameRate, c.fps) << c.level;
        EXPECT_EQ(p.bitRateKbit, c.kbit) << c.level;
        EXPECT_EQ(p.captureIntervalMs, c.interval) << c.level;
        EXPECT_EQ(iOSVideCaptrueAndRender::captureIntervalMs(), c.interval) << c.level;
        EXPECT_EQ(p.h264Speed, c.speed) << c.level;
        EXPECT_EQ(p.preset, c.preset) << c.level;
    }

    // A newer iPhone with H.264 agreed films at the medium preset.
    platform::DeviceInfo::current().setMachine("iPhone6,1");
    EXPECT_EQ(getDeviceVideoLevel(), 1);
    EXPECT_TRUE(isNewerIphone());
    // The device's own level, checked just above, does not set the quality level in use. The loop
    // left that at 3 with no codec agreed, so both are set again here.
    setVideoQualityLevel(1);
    matchPeerVideoCodec(&both);
    const auto p = iOSVideCaptrueAndRender::getVideoPreset();
    EXPECT_EQ(p.width, 480);
    EXPECT_EQ(p.height, 360);
    EXPECT_EQ(p.preset, platform::CameraPreset::Medium);
    matchPeerVideoCodec(nullptr);
    setVideoQualityLevel(3);
}

}
