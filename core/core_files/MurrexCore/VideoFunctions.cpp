// The video functions of the engine.
#include "core/core_files/MurrexCore/VideoFunctions.h"

#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/UIDeviceHardware.h"
#include "core/core_files/MurrexCore/iOSVideCaptrueAndRender.h"
#include "core/my_webrtc_vp/VideoCodecs.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/media/CameraPreviewLayer.h"
#include "platform/media/PictureView.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>

namespace murrex::core {

namespace {
// Works out what video this device can do, settles the codec with the peer and runs the video
// channel. Device model and system version pass through tooOldForVideo, which feeds both the
// cached codec list and the video level. The codec match and the setters store their results in
// the shared call state; startVideoChannel reads the agreed codec from there, so the match has to
// come first. Starting brings up the codec before the capture record, and stopping takes them down
// in the opposite order.
std::mutex g_capabilityMutex;
// Empty until first asked for, and again after a new probe is set; the mutex guards both this and
// the probe.
std::optional<std::string> g_capability;
std::function<bool()> g_h264Probe;
std::once_flag g_hooksOnce;

struct Version {
    int major = 0;
    int minor = 0;
    auto operator<=>(const Version&) const = default;
};

// Only the first two numbers count: "9.3.5" gives 9 and 3, "7" gives 7 and 0. Text that does not
// start with a number gives 0 and 0, which tooOldForVideo treats as too old.
Version parseVersion(const std::string& text)
{
    Version v;
    char dot = 0;
    std::istringstream in(text);
    in >> v.major >> dot >> v.minor;
    return v;
}

// Devices that can neither run H.264 nor more than the lowest level.
bool tooOldForVideo(const std::string& model, const std::optional<HardwareModelId>& id, const Version& version)
{
    if (version < Version { 5, 0 })
        return true;
    // An identifier that does not parse is not held against the device; only the system version
    // can rule it out.
    if (!id)
        return false;
    // Comparison goes by family, then major, then minor. iPhone2,1 is too old and iPhone3,1 is
    // not, while for iPod and iPad the named model itself still counts as too old.
    if (model == "iPhone")
        return *id < HardwareModelId { "iPhone", 3, 1 };
    if (model == "iPod")
        return *id <= HardwareModelId { "iPod", 4, 1 };
    if (model == "iPad")
        return *id <= HardwareModelId { "iPad", 1, 1 };
    return false;
}

// Runs with g_capabilityMutex held, so a probe must not call getVideoCodecCapability or
// setH264EncoderProbe: the mutex is not recursive.
bool h264EncoderOpens()
{
    if (g_h264Probe)
        return g_h264Probe();
    return VideoCodecs::h264EncoderOpens();
}

std::string ownCapability()
{
    // The lock is held through the whole computation, so two first callers cannot both open the
    // encoder. A device that is too old never gets that far.
    std::lock_guard lock(g_capabilityMutex);
    if (!g_capability) {
        const auto& device = platform::DeviceInfo::current();
        const bool old = tooOldForVideo(device.model(), HardwareModelId::parse(UIDeviceHardware::platform()),
            parseVersion(device.systemVersion()));
        // H.264 is offered only when its encoder opens here.
        g_capability = (old || !h264EncoderOpens()) ? "VCODEC0" : "VCODEC1,VCODEC0";
    }
    return *g_capability;
}
}

int videoLevelFor(const std::string& model, const std::string& machine, const std::string& systemVersion,
    bool* newerIphone)
{
    // Cleared before the early returns, so the caller's flag is defined whichever level comes out.
    if (newerIphone)
        *newerIphone = false;
    const auto id = HardwareModelId::parse(machine);
    if (tooOldForVideo(model, id, parseVersion(systemVersion)))
        return 3;
    if (model == "iPhone" && id && *id == HardwareModelId { "iPhone", 3, 1 })
        return 2;
    // The numbers compare as integers, so iPhone10,1 ranks above iPhone5,1. An iPhone4,1 on a
    // recent enough system gets level 1 without the flag, an iPhone5,2 gets level 1 with it.
    if (newerIphone && model == "iPhone" && id && *id >= HardwareModelId { "iPhone", 5, 1 })
        *newerIphone = true;
    return 1;
}

int getDeviceVideoLevel()
{
    const auto& device = platform::DeviceInfo::current();
    bool newer = false;
    const int level = videoLevelFor(device.model(), UIDeviceHardware::platform(), device.systemVersion(), &newer);
    // The shared flag is only raised here, never lowered.
    if (newer)
        videoCallState().newerIphone = true;
    return level;
}

std::string getVideoCodecCapability() { return ownCapability(); }

void setH264EncoderProbe(std::function<bool()> probe)
{
    std::lock_guard lock(g_capabilityMutex);
    g_h264Probe = std::move(probe);
    // Dropping the cached list makes the next query ask the new probe.
    g_capability.reset();
}

void matchPeerVideoCodec(const std::string* peerCapability)
{
    const std::string own = ownCapability();
    // A null or empty peer list leaves H.264 off. A peer offering just "VCODEC0" does too,
    // whatever this device can do.
    videoCallState().h264Agreed = peerCapability && !peerCapability->empty()
        && peerCapability->find(kVideoCodecTokenH264) != std::string::npos
        && own.find(kVideoCodecTokenH264) != std::string::npos;
}

void setVideoEncryptFlag(unsigned flag) { videoCallState().scramble = flag; }

void setVideoQualityLevel(int level) { videoCallState().level = (level >= 1 && level <= 3) ? level : 3; }


void registerVideoMediaHooks()
{
    std::call_once(g_hooksOnce, [] {
        MediaVideoHooks hooks;
        hooks.pushToJitterBuffer = [](const uint8_t* bytes, uint16_t length) {
            VideoCodecs::PushToJitterBuffer(bytes, length);
        };
        hooks.stopVideoChannel = [] { stopVideoChannel(); };
        hooks.releaseCall = [] { VideoCodecs::Stop(); };
        setMediaVideoHooks(std::move(hooks));
    });
}

bool startVideoChannel(platform::PictureView* remoteView, platform::PictureView* previewHost)
{
    registerVideoMediaHooks();
    if (videoCallState().running)
        return true;
    videoCallState().running = true;
    const VideoLevelPreset preset = iOSVideCaptrueAndRender::getVideoPreset();
    // The codec is started before the stream, so it is up by the time capture delivers its first
    // picture.
    VideoCodecs::Start(preset.width, preset.height, preset.frameRate, preset.bitRateKbit, videoCallState().h264Agreed,
        preset.h264Speed);
    ios_stream* stream = iOSVideCaptrueAndRender::CreateStream(remoteView, previewHost);
    if (!stream) {
        // Taken back so that a later start tries again instead of answering that video already
        // runs.
        videoCallState().running = false;
        return false;
    }
    return iOSVideCaptrueAndRender::StartStream(stream);
}

void stopVideoChannel()
{
    // The exchange lets one caller through; a second stop, say from the audio channel's hook,
    // finds false and returns.
    if (!videoCallState().running.exchange(false))
        return;
    if (ios_stream* stream = iOSVideCaptrueAndRender::currentStream()) {
        iOSVideCaptrueAndRender::StopStream(stream);
        iOSVideCaptrueAndRender::DestroyStream(stream);
        iOSVideCaptrueAndRender::FreeStream(stream);
    }
    // Capture and rendering have ended: nothing uses the codec any more.
    VideoCodecs::Stop();
}

bool toggleVideoCamera() { return iOSVideCaptrueAndRender::toggleCamera(); }

void swapVideoPreviewLayers()
{
    ios_stream* stream = iOSVideCaptrueAndRender::currentStream();
    if (!videoCallState().running || !stream)
        return;
    platform::CameraPreviewLayer* layer = stream->previewLayer.get();
    // The layer leaves its old host before the swap and is then sized for the new one. Decoded
    // pictures need no extra step, since onUpdateImage reads remoteView from the record for each
    // picture.
    if (layer)
        layer->removeFromSuperlayer();
    std::swap(stream->remoteView, stream->previewHost);
    if (layer && stream->previewHost) {
        layer->setFrame(stream->previewHost->width(), stream->previewHost->height());
        stream->previewHost->insertPreviewLayer(layer);
    }
}

}
