// Video capture and rendering of a call: the capture settings of each video
// level, the camera session with its live preview, switching cameras, and
// the render thread that pulls the peer's frames, decodes and shows them.
// Class operations only; the video functions (VideoFunctions.h) create,
// start, stop and destroy the one record.
#pragma once

#include "core/core_files/MurrexCore/ios_stream.h"
#include "platform/media/CameraDevice.h"
#include "platform/media/CameraSession.h"

#include <cstdint>
#include <memory>

namespace murrex::core {

struct VideoLevelPreset {
    int width = 192;
    int height = 144;
    int frameRate = 6;
    int bitRateKbit = 120;
    int h264Speed = 0;
    platform::CameraPreset preset = platform::CameraPreset::Low;
    int captureIntervalMs = 150;
};

struct VideoRenderStats {
    uint64_t framesPulled = 0;
    uint64_t framesDecoded = 0;
    uint64_t decodeFailures = 0;
};

class iOSVideCaptrueAndRender {
public:
    // The settings of the current level (and codec agreement); also sets the
    // capture interval.
    static VideoLevelPreset getVideoPreset();
    static int captureIntervalMs();

    // A configured, not yet running record; null without a front camera.
    static ios_stream* CreateStream(platform::PictureView* remoteView, platform::PictureView* previewHost);
    static bool StartStream(ios_stream* stream);
    static bool StopStream(ios_stream* stream);
    static bool DestroyStream(ios_stream* stream);
    // Frees the destroyed record.
    static void FreeStream(ios_stream* stream);
    static bool toggleCamera();

    static int cameraCount();
    static std::shared_ptr<platform::CameraDevice> cameraWithPosition(platform::CameraPosition position);
    static std::shared_ptr<platform::CameraDevice> frontFacingCamera();
    static std::shared_ptr<platform::CameraDevice> backFacingCamera();

    static void ThreadUpdateImage(ios_stream* stream);

    // How cameras of new records deliver pictures: by the clock (calls), or
    // only when the test calls captureFrame on the record's session.
    static void setCameraPacing(platform::CameraSession::Pacing pacing);
    // The current record (null when none).
    static ios_stream* currentStream();
    static VideoRenderStats renderStats();
};

}
