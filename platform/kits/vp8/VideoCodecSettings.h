// Settings of a video encoder or decoder, with the fields the engine fills:
// payload name and type, picture size, rates, and the VP8 switches (loss
// indication, feedback, complexity, error resilience, temporal layers,
// denoising, error concealment, resizing, frame dropping).
#pragma once

#include <cstdint>
#include <string>

namespace murrex::platform {

enum class VideoCodecType { VP8, H264, Unknown };

enum class VideoCodecComplexity { Normal = 0, High = 1, Higher = 2, Max = 3 };

// Error resilience of the VP8 bit stream: off, on for every frame, or on
// only where independent partitions make it cheap.
enum class VP8ResilienceMode { Off = 0, ResilientStream = 1, ResilientFrames = 2 };

struct VideoCodecVP8 {
    bool pictureLossIndicationOn = false;
    bool feedbackModeOn = false;
    VideoCodecComplexity complexity = VideoCodecComplexity::Normal;
    VP8ResilienceMode resilience = VP8ResilienceMode::Off;
    unsigned numberOfTemporalLayers = 1;
    bool denoisingOn = false;
    bool errorConcealmentOn = false;
    bool automaticResizeOn = false;
    bool frameDroppingOn = false;
};

struct VideoCodecSettings {
    VideoCodecType codecType = VideoCodecType::VP8;
    std::string plName;
    int plType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    unsigned startBitrate = 0; // kbit/s
    unsigned maxBitrate = 0;
    unsigned minBitrate = 0;
    unsigned maxFramerate = 0;
    VideoCodecVP8 vp8;
    unsigned qpMax = 0;        // 0: the encoder's default
    unsigned numberOfSimulcastStreams = 0;
};

}
