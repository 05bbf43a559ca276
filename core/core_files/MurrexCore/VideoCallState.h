// The video state of the call in progress: what was agreed with the peer
// (level, codec, payload scrambling), whether video runs, the capture
// interval of the level, and the capture-and-render record on screen. The
// video functions set it; the capture-and-render record and the camera's
// receiver read it from their threads.
#pragma once

#include <atomic>

namespace murrex::core {

struct ios_stream;

struct VideoCallState {
    std::atomic<int> level { 3 };
    std::atomic<bool> h264Agreed { false };
    std::atomic<unsigned> scramble { 0 };
    std::atomic<bool> running { false };
    std::atomic<bool> newerIphone { false };
    std::atomic<int> captureIntervalMs { 150 };
    // The record of the running video (main thread), null when none.
    ios_stream* stream { nullptr };
};
VideoCallState& videoCallState();

// Read by the capture and render side.
int videoQualityLevel();
bool isH264Agreed();
bool isNewerIphone();
unsigned videoEncryptFlag();
bool isVideoChannelRunning();

}
