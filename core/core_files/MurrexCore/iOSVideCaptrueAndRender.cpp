// Video capture and rendering.
#include "core/core_files/MurrexCore/iOSVideCaptrueAndRender.h"

#include "core/core_files/MurrexCore/MediaScrambler.h"
#include "core/core_files/MurrexCore/VOutDelegate.h"
#include "core/core_files/MurrexCore/VideoCallState.h"
#include "core/my_webrtc_vp/VP8CodecObj.h"
#include "core/my_webrtc_vp/VideoPacketHeader.h"
#include "core/my_webrtc_vp/VideoCodecs.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/CameraPreviewLayer.h"
#include "platform/media/PictureView.h"

#include <atomic>
#include <thread>
#include <vector>

namespace murrex::core {

// Runs the camera and the picture display of a call around one global ios_stream record.
// CreateStream builds the record with a camera session whose pictures go to the delegate on the
// record's own queue. StartStream attaches the preview layer, starts the camera and starts a
// render thread that pulls frames from VideoCodecs, decodes them and hands the pictures to the
// same delegate. StopStream ends both, DestroyStream takes the parts down and FreeStream releases
// the record itself, so they belong in that order. The capture interval of the chosen level
// travels through videoCallState().
ios_stream::ios_stream() = default;
// Defined here because the header only forward-declares the classes held by unique_ptr; deleting
// them needs the complete types included above.
ios_stream::~ios_stream() = default;

namespace {
// StopStream clears this to end the render loop. The thread tests it once per round, so a join
// waits for the round in progress.
std::atomic<bool> g_renderLoop { false };
std::atomic<bool> g_renderEnded { true };
std::thread g_renderThread;
std::unique_ptr<ios_stream> g_stream;
uint64_t g_generation = 0;
platform::CameraSession::Pacing g_pacing = platform::CameraSession::Pacing::Clock;
// Totals since program start: no record change resets them. Each pulled frame adds to one of the
// other two after its decode.
std::atomic<uint64_t> g_pulled { 0 }, g_decoded { 0 }, g_decodeFailures { 0 };

// One picture per capture interval: 1/11 s at 84 ms, 1/6 s at 150 ms.
platform::Duration frameDuration()
{
    const int perSecond = 1000 / std::max(1, videoCallState().captureIntervalMs.load());
    return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(1.0 / perSecond));
}

void applyFrameDuration(platform::CameraSession& session)
{
    // From system 5.0 on, both arguments get the same length, which follows the level's capture
    // interval. Older systems get a fixed 1/6 s and a zero second value, whatever the level.
    if (platform::DeviceInfo::current().systemVersionAtLeast(5, 0))
        session.setFrameDuration(frameDuration(), frameDuration());
    else
        session.setFrameDuration(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(1.0 / 6)),
            platform::Duration::zero());
}
}

VideoLevelPreset iOSVideCaptrueAndRender::getVideoPreset()
{
    VideoLevelPreset p;
    switch (videoQualityLevel()) {
    case 1:
        // Level 1 is the only one that depends on the codec: H.264 on a newer phone gets 480x360,
        // H.264 elsewhere 352x288 at 280 kbit/s, and the other codec 352x288 at 320 kbit/s.
        if (isH264Agreed() && isNewerIphone())
            p = { 480, 360, 12, 280, 1, platform::CameraPreset::Medium, 84 };
        else if (isH264Agreed())
            p = { 352, 288, 12, 280, 1, platform::CameraPreset::Size352x288, 84 };
        else
            p = { 352, 288, 12, 320, 1, platform::CameraPreset::Size352x288, 84 };
        break;
    case 2:
        p = { 352, 288, 6, 160, 0, platform::CameraPreset::Size352x288, 150 };
        break;
    default:
        p = { 192, 144, 6, 120, 0, platform::CameraPreset::Low, 150 };
        break;
    }
    // frameDuration() reads this shared value, so the preset has to be fetched before
    // applyFrameDuration() runs, as CreateStream does.
    videoCallState().captureIntervalMs = p.captureIntervalMs;
    return p;
}

int iOSVideCaptrueAndRender::captureIntervalMs() { return videoCallState().captureIntervalMs; }

ios_stream* iOSVideCaptrueAndRender::CreateStream(platform::PictureView* remoteView, platform::PictureView* previewHost)
{
    // One record at a time: a new creation replaces the old one.
    if (g_stream)
        DestroyStream(g_stream.get());
    g_stream = std::make_unique<ios_stream>();
    videoCallState().stream = g_stream.get();
    ios_stream& s = *g_stream;
    s.generation = ++g_generation;

    const VideoLevelPreset preset = getVideoPreset();
    const auto size = platform::cameraPresetSize(preset.preset);
    s.size = { uint32_t(size.width), uint32_t(size.height) };
    s.bitsPerPixel = 32;
    s.bytesPerLine = s.size.w * 32 / 8;
    s.frameSize = s.bytesPerLine * s.size.h;
    // Clock ticks between two pictures. With the 90 kHz clock, 12 pictures a second give a step of
    // 7500 and 6 give 15000; a rate of zero gives step 0 instead of a division by zero.
    s.timestampStep = preset.frameRate > 0 ? kVideoTimestampRate / uint32_t(preset.frameRate) : 0;
    s.frameCounter = 0;
    s.timestamp = 0;

    s.session = std::make_unique<platform::CameraSession>(preset.preset, g_pacing);
    const auto front = frontFacingCamera();
    bool added = false;
    if (front) {
        s.session->beginConfiguration();
        added = s.session->addInput(front);
        s.session->commitConfiguration();
    }
    // A missing front camera and a refused input end the same way: the half-built record is taken
    // down, and the shared pointer is cleared so that nobody finds a dead record.
    if (!added) {
        DestroyStream(&s);
        g_stream.reset();
        videoCallState().stream = nullptr;
        return nullptr;
    }
    s.delegate = std::make_unique<VOutDelegate>(&s);
    s.queue = std::make_shared<platform::DispatchQueue>("myQueue");
    // The callback keeps only a raw pointer to the delegate, so the delegate has to outlive the
    // session.
    s.session->setFrameCallback([delegate = s.delegate.get()](platform::PixelBuffer& picture) {
        delegate->captureOutput(picture);
    }, s.queue);
    applyFrameDuration(*s.session);
    s.remoteView = remoteView;
    s.previewHost = previewHost;
    return &s;
}

bool iOSVideCaptrueAndRender::StartStream(ios_stream* stream)
{
    if (!stream || !stream->session)
        return false;
    // A joinable thread means rendering is already on, so a repeated start adds no second one.
    // StopStream joins it, which lets a later start create a new thread.
    if (!g_renderThread.joinable()) {
        g_renderLoop = true;
        g_renderEnded = false;
        g_renderThread = std::thread([stream] { ThreadUpdateImage(stream); });
    }
    // Built on the first start only; a stop keeps the layer, and the next start uses it again.
    if (!stream->previewLayer) {
        stream->previewLayer = std::make_unique<platform::CameraPreviewLayer>(*stream->session);
        if (stream->previewLayer->isOrientationSupported())
            stream->previewLayer->setOrientation(platform::PreviewOrientation::Portrait);
        if (stream->previewHost) {
            stream->previewLayer->setFrame(stream->previewHost->width(), stream->previewHost->height());
            stream->previewHost->insertPreviewLayer(stream->previewLayer.get());
        }
    }
    stream->session->start();
    // False here means the camera did not come up. The render thread is running by then all the
    // same, and StopStream is what ends it.
    return stream->session->isRunning();
}

bool iOSVideCaptrueAndRender::StopStream(ios_stream* stream)
{
    if (!stream)
        return false;
    if (stream->session && stream->session->isRunning())
        stream->session->stop();
    g_renderLoop = false;
    // After the join no render code touches the record, which DestroyStream relies on. It must not
    // be called from the render thread, which cannot join itself.
    if (g_renderThread.joinable())
        g_renderThread.join();
    return true;
}

bool iOSVideCaptrueAndRender::DestroyStream(ios_stream* stream)
{
    if (!stream)
        return false;
    StopStream(stream);
    // The layer was built on the session and sits in the host view, so it leaves the view and is
    // deleted while the session still exists.
    if (stream->previewLayer) {
        stream->previewLayer->removeFromSuperlayer();
        stream->previewLayer.reset();
    }
    // Comes before the delegate, because a picture still being delivered calls the delegate
    // through the raw pointer in the frame callback.
    stream->session.reset(); // waits for pictures already on the queue
    stream->delegate.reset();
    stream->queue.reset();
    return true;
}

void iOSVideCaptrueAndRender::FreeStream(ios_stream* stream)
{
    // Only the current record is freed; null or a pointer to an earlier record does nothing.
    // DestroyStream must have run before, since this does not stop the render thread.
    if (stream && stream == g_stream.get()) {
        g_stream.reset();
        videoCallState().stream = nullptr;
    }
}

bool iOSVideCaptrueAndRender::toggleCamera()
{
    ios_stream* s = g_stream.get();
    if (!s || !s->session || !isVideoChannelRunning() || cameraCount() < 2)
        return false;
    const auto current = s->session->input();
    if (!current)
        return false;
    // Stays null when the current camera is neither front nor back, or when there is no camera on
    // the other side; the session is then left untouched.
    std::shared_ptr<platform::CameraDevice> next;
    if (current->position() == platform::CameraPosition::Back)
        next = frontFacingCamera();
    else if (current->position() == platform::CameraPosition::Front)
        next = backFacingCamera();
    if (!next)
        return false;
    s->session->beginConfiguration();
    // The old input is removed before asking whether the new one fits. If it does not, the old
    // camera goes back in so that the session keeps an input; the result is true in both cases.
    s->session->removeInput();
    if (s->session->canAddInput(next))
        s->session->addInput(next);
    else
        s->session->addInput(current);
    s->session->commitConfiguration();
    // Set again after the change of input, so that the level's picture rate also holds for the new
    // camera.
    applyFrameDuration(*s->session);
    return true;
}

int iOSVideCaptrueAndRender::cameraCount() { return int(platform::CameraDevice::devices().size()); }

std::shared_ptr<platform::CameraDevice> iOSVideCaptrueAndRender::cameraWithPosition(platform::CameraPosition position)
{
    for (const auto& camera : platform::CameraDevice::devices())
        if (camera->position() == position)
            return camera;
    return nullptr;
}

std::shared_ptr<platform::CameraDevice> iOSVideCaptrueAndRender::frontFacingCamera()
{
    return cameraWithPosition(platform::CameraPosition::Front);
}

std::shared_ptr<platform::CameraDevice> iOSVideCaptrueAndRender::backFacingCamera()
{
    return cameraWithPosition(platform::CameraPosition::Back);
}

void iOSVideCaptrueAndRender::ThreadUpdateImage(ios_stream* stream)
{
    // Static buffers keep their memory from one start to the next. They are shared by every run of
    // this function, so only one render thread may exist at a time.
    static std::vector<uint8_t> frame(kVideoFrameMax + 1);
    static std::vector<uint8_t> picture(kVideoPictureBufferSize);
    while (g_renderLoop) {
        size_t length = 0;
        uint8_t type = 0, frameNumber = 0;
        uint32_t timestamp = 0;
        uint16_t width = 0, height = 0;
        bool framesMissing = false;
        if (!VideoCodecs::PullFromJitterBuffer(frame.data(), kVideoFrameMax, length, type, frameNumber, timestamp,
                width, height, framesMissing)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        ++g_pulled;
        // Type 135 marks a scrambled payload; it is restored in place, before the decoder sees it.
        if (type == 135)
            unscrambleMediaPayload(frame.data(), length);
        // Frame number 0 is a key frame, which needs no earlier picture, so a gap before it does
        // not matter to the decoder.
        if (frameNumber == 0)
            framesMissing = false;
        int outWidth = 0, outHeight = 0;
        const int result = VideoCodecs::Decode(framesMissing, frame.data(), length, frameNumber, timestamp, width,
            height, picture.data(), picture.size(), outWidth, outHeight);
        if (result == 0) {
            ++g_decoded;
            if (stream->delegate)
                stream->delegate->update_image(picture.data(), outWidth, outHeight);
        } else {
            ++g_decodeFailures;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    g_renderEnded = true;
}

void iOSVideCaptrueAndRender::setCameraPacing(platform::CameraSession::Pacing pacing) { g_pacing = pacing; }

ios_stream* iOSVideCaptrueAndRender::currentStream() { return g_stream.get(); }

// The three counters are read one after another while the render thread may be counting, so they
// need not belong to the same moment.
VideoRenderStats iOSVideCaptrueAndRender::renderStats() { return { g_pulled, g_decoded, g_decodeFailures }; }

}
