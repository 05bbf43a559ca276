// Cameras: Y4M clips, generated pictures, capture sessions with their
// presets, frame callbacks on a serial queue, preview layers and views.
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/CameraDevice.h"
#include "platform/media/CameraPreviewLayer.h"
#include "platform/media/CameraSession.h"
#include "platform/media/PictureView.h"
#include "platform/media/Y4mReader.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

using namespace murrex;
using namespace murrex::platform;

namespace {

// A clip of `frames` pictures, each a flat colour given as Y, U, V.
void writeClip(const std::filesystem::path& path, int width, int height, int frames, uint8_t y, uint8_t u, uint8_t v,
    const std::string& header = "")
{
    std::ofstream out(path, std::ios::binary);
    // A header passed in replaces the whole line, while the pictures keep the size given by width
    // and height. This is how the tests build clips whose header is wrong.
    out << (header.empty() ? "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F30:1 Ip A1:1 C420jpeg\n"
                           : header);
    const size_t luma = size_t(width) * size_t(height);
    // Each chroma plane has half the width and height, rounded up so that odd sizes keep their
    // last column and row. For 16 x 8 that is 8 * 4 = 32 bytes.
    const size_t chroma = size_t((width + 1) / 2) * size_t((height + 1) / 2);
    for (int f = 0; f < frames; ++f) {
        out << "FRAME\n";
        // Luma goes up by one per picture, which lets a test tell from one byte which frame it was
        // given.
        out << std::string(luma, char(y + f)) << std::string(chroma, char(u)) << std::string(chroma, char(v));
    }
}

TEST(Y4mReader, ReadsFramesAndStartsOverAtTheEnd)
{
    test::TempDir dir;
    writeClip(dir / "clip.y4m", 16, 8, 2, 100, 128, 128);
    Y4mReader reader;
    ASSERT_TRUE(reader.open(dir / "clip.y4m")) << reader.error();
    EXPECT_EQ(reader.width(), 16);
    EXPECT_EQ(reader.height(), 8);
    EXPECT_DOUBLE_EQ(reader.frameRate(), 30.0);
    std::vector<uint8_t> frame;
    std::vector<uint8_t> firsts;
    // Three reads from a clip of two pictures: the third has to come from the start again, so its
    // luma is 100 and not 102. A frame is 128 luma bytes plus twice 32 chroma bytes, 192.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(reader.readFrame(frame));
        EXPECT_EQ(frame.size(), 16u * 8 + 2 * 8 * 4);
        firsts.push_back(frame[0]);
    }
    EXPECT_EQ(firsts, (std::vector<uint8_t> { 100, 101, 100 }));
}

TEST(Y4mReader, RefusesWhatItCannotPlay)
{
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string header;
    } cases[] = {
        { "not a clip", "RIFF....\n" },
        { "4:4:4", "YUV4MPEG2 W16 H8 C444\n" },
        { "no size", "YUV4MPEG2 F30:1\n" },
        { "huge", "YUV4MPEG2 W100000 H8\n" },
    };
    // The file is written anew for each case. Apart from the first, every header starts with the
    // right signature, so the refusal must come from the parameters after it.
    for (const auto& c : cases) {
        writeClip(dir / "bad.y4m", 16, 8, 1, 0, 0, 0, c.header);
        Y4mReader reader;
        EXPECT_FALSE(reader.open(dir / "bad.y4m")) << c.what;
        EXPECT_FALSE(reader.error().empty()) << c.what;
    }
    Y4mReader missing;
    EXPECT_FALSE(missing.open(dir / "none.y4m"));

    // A clip whose only frame is cut short has no picture to give.
    writeClip(dir / "cut.y4m", 16, 8, 1, 50, 128, 128);
    // Leaves 182 of the frame's 192 picture bytes. The header is whole, so open succeeds and the
    // fault shows only on reading.
    std::filesystem::resize_file(dir / "cut.y4m", std::filesystem::file_size(dir / "cut.y4m") - 10);
    Y4mReader cut;
    ASSERT_TRUE(cut.open(dir / "cut.y4m"));
    std::vector<uint8_t> frame;
    // Starting over at the end must not go on for ever when there is no whole frame to find; the
    // read has to give up and return false.
    EXPECT_FALSE(cut.readFrame(frame));
}

TEST(CameraDevice, ClipPicturesAreScaledToTheSessionsSizeInCameraOrder)
{
    test::TempDir dir;
    writeClip(dir / "red.y4m", 32, 16, 1, 81, 90, 240); // studio-range red
    auto camera = CameraDevice::fromY4m("Clip", CameraPosition::Front, dir / "red.y4m");
    ASSERT_TRUE(camera);
    PixelBuffer picture(192, 144);
    ASSERT_TRUE(camera->render(picture, 0));
    // Row 70, column 100, at four bytes a pixel in rows of 192 pixels without padding. The limits
    // on the colours leave room for rounding in the conversion.
    const uint8_t* p = picture.baseAddress() + (70 * 192 + 100) * 4;
    EXPECT_LT(p[0], 30);  // B
    EXPECT_LT(p[1], 30);  // G
    EXPECT_GT(p[2], 220); // R
    EXPECT_EQ(p[3], 255);
    EXPECT_FALSE(CameraDevice::fromY4m("None", CameraPosition::Front, dir / "none.y4m"));
}

// A shot asks again for the index the viewfinder drew last: it gets that
// picture, not the clip's next one; each new index moves the clip on.
TEST(CameraDevice, AClipDrawsTheSamePictureForTheSameIndex)
{
    test::TempDir dir;
    writeClip(dir / "steps.y4m", 16, 8, 3, 60, 128, 128);
    auto camera = CameraDevice::fromY4m("Clip", CameraPosition::Back, dir / "steps.y4m");
    ASSERT_TRUE(camera);
    PixelBuffer picture(16, 8);
    std::vector<int> greys;
    // Repeated indexes must give the same picture again and a new one must move on by one frame.
    // Index 3 is past the end of three pictures and so gives the first again.
    for (uint64_t index : { 0, 0, 1, 1, 1, 2, 3 }) {
        ASSERT_TRUE(camera->render(picture, index));
        // Neutral chroma makes the picture grey, so the green byte alone stands for its
        // brightness. Stretched to full range, luma 60, 61 and 62 become about 51.2, 52.4 and
        // 53.6, still distinct after rounding.
        greys.push_back(picture.baseAddress()[1]);
    }
    // Studio-range luma 60, 61, 62 drawn full range; the clip starts over after three.
    EXPECT_EQ(greys[0], greys[1]);
    EXPECT_EQ(greys[2], greys[3]);
    EXPECT_EQ(greys[3], greys[4]);
    EXPECT_LT(greys[1], greys[2]);
    EXPECT_LT(greys[4], greys[5]);
    EXPECT_EQ(greys[6], greys[0]);
}

// The environment's clip plays on both cameras, so the back camera a
// picker takes its shots with shows it too.
TEST(CameraDevice, TheEnvironmentsClipPlaysOnBothCameras)
{
    test::TempDir dir;
    writeClip(dir / "red.y4m", 32, 16, 1, 81, 90, 240);
    ::setenv("MURREX_CAMERA_Y4M", (dir / "red.y4m").c_str(), 1);
    // Both this reset and the call to devices() must happen while the variable is set, or the list
    // would be built without the clip. The variable is removed before the first assertion, so a
    // failure there does not pass it on to later tests.
    CameraDevice::resetDevices();
    const auto devices = CameraDevice::devices();
    ::unsetenv("MURREX_CAMERA_Y4M");
    ASSERT_EQ(devices.size(), 2u);
    for (const auto& camera : devices) {
        PixelBuffer picture(64, 48);
        ASSERT_TRUE(camera->render(picture, 0)) << camera->name();
        const uint8_t* p = picture.baseAddress() + (24 * 64 + 32) * 4;
        EXPECT_GT(p[2], 220) << camera->name();
        EXPECT_LT(p[1], 30) << camera->name();
    }
    // Drops the cameras made from the clip, whose file belongs to this test's directory, so that
    // later tests get the default ones.
    CameraDevice::resetDevices();
}

TEST(CameraDevice, DefaultsToAFrontAndABackCamera)
{
    CameraDevice::resetDevices();
    const auto devices = CameraDevice::devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->position(), CameraPosition::Front);
    EXPECT_EQ(devices[1]->position(), CameraPosition::Back);
    PixelBuffer a(64, 48), b(64, 48);
    devices[0]->render(a, 0);
    devices[1]->render(b, 0);
    // Copies both pictures whole, because comparing the base addresses would differ even for equal
    // pixels.
    EXPECT_NE(std::vector<uint8_t>(a.baseAddress(), a.baseAddress() + a.dataSize()),
        std::vector<uint8_t>(b.baseAddress(), b.baseAddress() + b.dataSize()))
        << "each camera shows its own picture";
    // An empty list set on purpose must stay empty and not be filled with the default cameras. The
    // reset after it brings those back for the tests that follow.
    CameraDevice::setDevices({});
    EXPECT_TRUE(CameraDevice::devices().empty());
    CameraDevice::resetDevices();
}

TEST(CameraSession, PresetsHaveTheirSizes)
{
    struct Case {
        CameraPreset preset;
        int width, height;
    } cases[] = { { CameraPreset::Low, 192, 144 }, { CameraPreset::Medium, 480, 360 },
        { CameraPreset::Size352x288, 352, 288 } };
    for (const auto& c : cases) {
        EXPECT_EQ(cameraPresetSize(c.preset).width, c.width);
        EXPECT_EQ(cameraPresetSize(c.preset).height, c.height);
    }
}

TEST(CameraSession, DeliversPicturesOnItsQueueAndToThePreview)
{
    // With manual pacing a picture is taken when captureFrame() is called, so the number of
    // pictures does not depend on time.
    CameraSession session(CameraPreset::Low, CameraSession::Pacing::Manual);
    EXPECT_FALSE(session.start()) << "no input";
    auto front = std::make_shared<CameraDevice>("Front", CameraPosition::Front, FramePattern::Bars);
    session.beginConfiguration();
    EXPECT_TRUE(session.addInput(front));
    // Asked before the commit: an input added inside the open configuration already counts.
    EXPECT_FALSE(session.canAddInput(front)) << "one input at a time";
    session.commitConfiguration();

    auto queue = std::make_shared<DispatchQueue>("myQueue");
    std::atomic<int> onQueue { 0 }, delivered { 0 };
    // A plain vector, unlike the counters beside it. The callback appends to it on the queue, and
    // the test reads it after the sync calls and stop().
    std::vector<uint64_t> indexes;
    session.setFrameCallback([&](PixelBuffer& picture) {
        onQueue += queue->isCurrent() ? 1 : 0;
        ++delivered;
        EXPECT_EQ(picture.width(), 192);
        EXPECT_EQ(picture.bytesPerRow(), 192u * 4);
        indexes.push_back(picture.index());
    }, queue);
    CameraPreviewLayer layer(session);
    PictureView host(90, 120);
    host.insertPreviewLayer(&layer);
    EXPECT_EQ(layer.host(), &host);

    // A refused capture must not use up an index either: the first picture delivered later is
    // expected to have index 0.
    EXPECT_FALSE(session.captureFrame()) << "not running";
    ASSERT_TRUE(session.start());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(session.captureFrame());
        // An empty block run with sync returns once the blocks queued before it are done, so each
        // picture is delivered before the next is taken and none is dropped.
        queue->sync([] { });
    }
    session.stop();
    EXPECT_EQ(delivered, 3);
    EXPECT_EQ(onQueue, 3);
    EXPECT_EQ(indexes, (std::vector<uint64_t> { 0, 1, 2 }));
    EXPECT_EQ(layer.picturesPresented(), 3u);
    ASSERT_TRUE(layer.currentImage());
    // The 192 x 144 picture is turned by a quarter, so its height becomes the width. No frame was
    // set on the layer, so nothing is scaled to the view's 90 x 120.
    EXPECT_EQ(layer.currentImage()->width, 144) << "turned to portrait";

    layer.removeFromSuperlayer();
    EXPECT_EQ(host.previewLayer(), nullptr);
}

TEST(CameraSession, ABusyReceiverMakesTheCameraSkipNotQueueForever)
{
    CameraSession session(CameraPreset::Low, CameraSession::Pacing::Manual);
    session.beginConfiguration();
    session.addInput(std::make_shared<CameraDevice>("Front", CameraPosition::Front, FramePattern::Bars));
    session.commitConfiguration();
    auto queue = std::make_shared<DispatchQueue>("slow");
    std::mutex gate;
    // Held by the test, so the first callback blocks and the pictures behind it pile up in the
    // queue.
    gate.lock();
    std::atomic<int> delivered { 0 };
    session.setFrameCallback([&](PixelBuffer&) {
        std::lock_guard wait(gate);
        ++delivered;
    }, queue);
    ASSERT_TRUE(session.start());
    int taken = 0;
    for (int i = 0; i < 10; ++i)
        taken += session.captureFrame() ? 1 : 0;
    // Four pictures may be in flight at once. With none finished, the other six of the ten are
    // dropped and counted.
    EXPECT_EQ(taken, 4);
    EXPECT_EQ(session.framesDropped(), 6u);
    // Must come before stop(), which waits for the callbacks in flight. With the gate still held,
    // neither side could go on.
    gate.unlock();
    session.stop(); // waits for the four in flight
    EXPECT_EQ(delivered, 4);
}

TEST(CameraSession, ClockPacingDeliversWhileRunning)
{
    CameraSession session(CameraPreset::Low, CameraSession::Pacing::Clock);
    session.beginConfiguration();
    session.addInput(std::make_shared<CameraDevice>("Front", CameraPosition::Front, FramePattern::Bars));
    session.commitConfiguration();
    // Shortest and longest duration are both 5 ms, so three pictures are due long before the wait
    // below gives up after five seconds.
    session.setFrameDuration(std::chrono::milliseconds(5), std::chrono::milliseconds(5));
    auto queue = std::make_shared<DispatchQueue>("myQueue");
    std::mutex m;
    std::condition_variable cv;
    int delivered = 0;
    session.setFrameCallback([&](PixelBuffer&) {
        std::lock_guard lock(m);
        ++delivered;
        cv.notify_all();
    }, queue);
    ASSERT_TRUE(session.start());
    {
        // The lock lives in a block of its own so that it is released before stop(). A callback
        // waiting for it could otherwise hold stop() up for ever.
        std::unique_lock lock(m);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return delivered >= 3; }));
    }
    session.stop();
    EXPECT_FALSE(session.isRunning());
    // Read after stop(), so the count should stand still: a capture on a stopped session fails and
    // must not add to it.
    const uint64_t captured = session.framesCaptured();
    EXPECT_FALSE(session.captureFrame());
    EXPECT_EQ(session.framesCaptured(), captured);
}

TEST(PictureView, KeepsTheLatestPictureAndTellsItsObserver)
{
    PictureView view(10, 10);
    int told = 0;
    // Counts only calls that bring a picture, so a notice without one would not raise the number.
    view.setImageObserver([&](const auto& image) { told += image ? 1 : 0; });
    std::vector<uint8_t> bgrx(4 * 2 * 2, 7);
    view.setImage(std::make_shared<VideoImage>(VideoImage::fromBgrx(bgrx.data(), 2, 2, 8)));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(view.imagesShown(), 1u);
    EXPECT_EQ(view.image()->width, 2);
    // Three pixels need 12 bytes a row and the stride is 8. The result is an empty picture, not
    // one read past the end of its rows.
    EXPECT_TRUE(VideoImage::fromBgrx(bgrx.data(), 3, 2, 8).pixels.empty()) << "rows shorter than the width";
}


// A picture whose pixel (x, y) has blue x, green y and red 200: where each
// output pixel came from can be read off it.
std::vector<uint8_t> coordinatePicture(int width, int height)
{
    // Coordinates are stored in single bytes, so they are unique only up to 256 pixels a side. The
    // pictures used here are 64 x 48 at most.
    std::vector<uint8_t> bgrx(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bgrx[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 200, p[3] = 255;
        }
    return bgrx;
}

struct Origin {
    int x, y;
    // Lets EXPECT_EQ compare both coordinates at once.
    bool operator==(const Origin&) const = default;
};
// Reads back the camera position stored in the blue and green bytes. It steps by the image's own
// bytesPerRow, so it also holds for rows with padding.
Origin originOf(const VideoImage& image, int x, int y)
{
    const uint8_t* p = &image.pixels[size_t(y) * image.bytesPerRow + size_t(x) * 4];
    return { p[0], p[1] };
}

TEST(CameraPreview, TurnsAndMirrorsTheCameraPictureForItsOrientation)
{
    // The camera's picture is landscape, 4 x 2. Read where the output's
    // corners came from.
    const auto source = coordinatePicture(4, 2);
    // Three corners are enough to tell a turn from a mirror image. In portrait the back camera
    // shows camera (y, 1 - x) at output (x, y): (0, 0) comes from (0, 1), (1, 0) from (0, 0) and
    // (0, 3) from (3, 1).
    struct Case {
        CameraPosition position;
        PreviewOrientation orientation;
        int width, height;
        Origin topLeft, topRight, bottomLeft;
    } cases[] = {
        // A quarter turn clockwise: the camera's left edge becomes the top.
        { CameraPosition::Back, PreviewOrientation::Portrait, 2, 4, { 0, 1 }, { 0, 0 }, { 3, 1 } },
        // ... and mirrored left to right for the front camera.
        { CameraPosition::Front, PreviewOrientation::Portrait, 2, 4, { 0, 0 }, { 0, 1 }, { 3, 0 } },
        { CameraPosition::Unspecified, PreviewOrientation::Portrait, 2, 4, { 0, 1 }, { 0, 0 }, { 3, 1 } },
        { CameraPosition::Back, PreviewOrientation::LandscapeRight, 4, 2, { 0, 0 }, { 3, 0 }, { 0, 1 } },
        { CameraPosition::Front, PreviewOrientation::LandscapeRight, 4, 2, { 3, 0 }, { 0, 0 }, { 3, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.position) * 10 + int(c.orientation));
        // A frame of 0 x 0 asks for no scaling, so the output keeps the turned size and each pixel
        // can be traced exactly. The stride is 4 pixels * 4 bytes = 16.
        const VideoImage image = previewPicture(source.data(), 4, 2, 16, c.position, c.orientation, 0, 0);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        EXPECT_EQ(originOf(image, 0, 0), c.topLeft);
        EXPECT_EQ(originOf(image, c.width - 1, 0), c.topRight);
        EXPECT_EQ(originOf(image, 0, c.height - 1), c.bottomLeft);
    }
    EXPECT_TRUE(previewPicture(source.data(), 4, 2, 8, CameraPosition::Back, PreviewOrientation::Portrait, 0, 0).pixels.empty())
        << "rows shorter than the width";
}

TEST(CameraPreview, FillsItsFrameCuttingTheOverhangEvenly)
{
    // 64 x 48 turned to portrait is 48 x 64 (3 : 4).
    const auto source = coordinatePicture(64, 48);
    // The picture is scaled by the larger of the two ratios and the overhang is cut equally on
    // both sides. For 96 x 32 the ratios are 2 and 0.5; at 2, the height of 32 shows 16 of 64
    // rows, and (64 - 16) / 2 = 24 gives rows 24 to 39.
    struct Case {
        int frameW, frameH;
        // The part of the turned picture that must show, in camera
        // coordinates: columns (turned rows) and rows (turned columns).
        int firstColumn, lastColumn, firstRow, lastRow;
    } cases[] = {
        { 24, 32, 0, 63, 0, 47 }, // the same shape, half size: everything shows
        { 48, 48, 8, 55, 0, 47 }, // square: 8 cut from top and bottom
        { 96, 32, 24, 39, 0, 47 }, // wide: only the middle 16 turned rows
        { 12, 64, 0, 63, 18, 29 }, // narrow: only the middle 12 turned columns (mirror: camera rows)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameW) + "x" + std::to_string(c.frameH));
        const VideoImage image = previewPicture(source.data(), 64, 48, 64 * 4, CameraPosition::Front,
            PreviewOrientation::Portrait, c.frameW, c.frameH);
        ASSERT_EQ(image.width, c.frameW);
        ASSERT_EQ(image.height, c.frameH);
        // Front camera in portrait: turned (x, y) shows camera (y, x).
        const Origin first = originOf(image, 0, 0), last = originOf(image, c.frameW - 1, c.frameH - 1);
        // One pixel of tolerance, because a scaled output pixel can stand for either of two
        // neighbours: at half size the last column may come from 62 or 63.
        EXPECT_NEAR(first.x, c.firstColumn, 1);
        EXPECT_NEAR(last.x, c.lastColumn, 1);
        EXPECT_NEAR(first.y, c.firstRow, 1);
        EXPECT_NEAR(last.y, c.lastRow, 1);
    }
}

TEST(CameraPreview, ShowsInItsHostViewOverTheViewsOwnPicture)
{
    CameraSession session(CameraPreset::Low, CameraSession::Pacing::Manual);
    session.beginConfiguration();
    ASSERT_TRUE(session.addInput(std::make_shared<CameraDevice>("Front", CameraPosition::Front, FramePattern::Bars)));
    session.commitConfiguration();
    CameraPreviewLayer layer(session);
    EXPECT_TRUE(layer.isPortrait());

    PictureView host(90, 120);
    std::vector<std::shared_ptr<const VideoImage>> told;
    host.setImageObserver([&](const auto& image) { told.push_back(image); });
    std::vector<uint8_t> bgrx(4 * 2 * 2, 7);
    auto own = std::make_shared<VideoImage>(VideoImage::fromBgrx(bgrx.data(), 2, 2, 8));
    // Kept in a variable so that the later checks can compare pointers and prove that this very
    // image comes back.
    host.setImage(own);
    ASSERT_EQ(told.size(), 1u);

    layer.setFrame(host.width(), host.height());
    host.insertPreviewLayer(&layer);
    ASSERT_TRUE(session.start());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(session.captureFrame());
    session.stop();
    // The view's observer is told from the main run loop, which has not run since the captures.
    // The three pictures therefore wait there together and should lead to one notice.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return told.size() >= 2; }, std::chrono::seconds(10)));
    // Runs whatever is still queued. Without it a second, surplus notice could arrive after the
    // count has been checked.
    RunLoop::main().drain();
    EXPECT_EQ(told.size(), 2u) << "three pictures before the main thread came round: told once, of the newest";
    ASSERT_TRUE(told.back());
    EXPECT_EQ(told.back(), layer.currentImage());
    EXPECT_EQ(told.back()->width, 90);
    EXPECT_EQ(told.back()->height, 120);
    EXPECT_EQ(host.shownImage(), told.back());

    // While the preview is in place the view takes the new picture without telling its observer.
    // Removing the layer then tells it at once, with no run loop in between.
    host.setImage(own);
    EXPECT_EQ(told.size(), 2u) << "the preview covers the view's own picture";
    layer.removeFromSuperlayer();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told.back(), own) << "the view's own picture shows again";

    // A landscape layer shows landscape pictures.
    layer.setOrientation(PreviewOrientation::LandscapeRight);
    EXPECT_FALSE(layer.isPortrait());
    // Takes the frame away again, so the picture comes out in the camera's own 192 x 144. The
    // layer has no host by now and still receives pictures.
    layer.setFrame(0, 0);
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.captureFrame());
    session.stop();
    EXPECT_EQ(layer.currentImage()->width, 192);
    EXPECT_EQ(layer.currentImage()->height, 144);
}

TEST(CameraPreview, ADeliveryQueuedForALayerThatIsGoneDoesNothing)
{
    CameraSession session(CameraPreset::Low, CameraSession::Pacing::Manual);
    session.beginConfiguration();
    ASSERT_TRUE(session.addInput(std::make_shared<CameraDevice>("Back", CameraPosition::Back, FramePattern::Bars)));
    session.commitConfiguration();
    PictureView host(30, 40);
    int told = 0;
    host.setImageObserver([&](const auto&) { ++told; });
    {
        // The layer dies at the end of this block while the delivery for its picture is still
        // waiting on the main run loop, which is not run until later.
        CameraPreviewLayer layer(session);
        host.insertPreviewLayer(&layer);
        ASSERT_TRUE(session.start());
        ASSERT_TRUE(session.captureFrame());
        session.stop();
    }
    // The view must have been unlinked by the layer's destruction, or it would keep a pointer to
    // an object that is gone.
    EXPECT_EQ(host.previewLayer(), nullptr);
    // Taken after the layer is gone, since detaching may itself tell the observer. What the drain
    // adds beyond this could only come from the stale delivery.
    const int before = told;
    RunLoop::main().drain();
    EXPECT_EQ(told, before);
}

}
