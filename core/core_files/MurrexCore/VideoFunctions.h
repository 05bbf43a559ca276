// The video side of the engine's free functions: what this device can do
// (its video level and codec list), what was agreed with the peer (codec,
// payload scrambling, level), and starting, stopping and steering the video
// channel of the running call. Called on the main thread; the values are set
// before a channel starts and read by its capture and render threads.
#pragma once

#include "core/core_files/MurrexCore/VideoCallState.h"

#include <functional>
#include <string>

namespace murrex::platform {
class PictureView;
}

namespace murrex::core {

// "VCODEC1" is H.264, "VCODEC0" VP8.
inline constexpr const char* kVideoCodecTokenH264 = "VCODEC1";
inline constexpr const char* kVideoCodecTokenVP8 = "VCODEC0";

// 1 (best) to 3 from the system version, the kind of device and its model
// identifier. Raises the newer-iPhone flag for an iPhone5,1 or later.
int getDeviceVideoLevel();
// The level rule itself, for any device.
int videoLevelFor(const std::string& model, const std::string& machine, const std::string& systemVersion,
    bool* newerIphone = nullptr);
// "VCODEC1,VCODEC0", or "VCODEC0" on devices too old for H.264; worked out
// once per process.
std::string getVideoCodecCapability();
// Whether the H.264 encoder opens is asked once, by opening it (tests put
// their own answer; an empty function restores the real one).
void setH264EncoderProbe(std::function<bool()> probe);
// H.264 is agreed when the peer's list and ours both hold "VCODEC1".
void matchPeerVideoCodec(const std::string* peerCapability);
void setVideoEncryptFlag(unsigned flag);
// 1, 2 and 3 are kept; anything else is 3.
void setVideoQualityLevel(int level);

// Starts the codec, the camera and the rendering of the peer's pictures
// into `remoteView`, with the camera preview in `previewHost`. A second
// start while running answers true and changes nothing.
bool startVideoChannel(platform::PictureView* remoteView, platform::PictureView* previewHost);
// Ends capture and rendering, then the codec; nothing when not running.
void stopVideoChannel();
bool toggleVideoCamera();
// Exchanges the two views: the preview moves to the former remote view,
// decoded pictures go to the former preview host.
void swapVideoPreviewLayers();

// Plugs the video side into the audio channel (received video datagrams,
// call preparation, stop and release). Idempotent; the channel start does it
// too.
void registerVideoMediaHooks();

}
