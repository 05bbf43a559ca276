// The camera's receiver in a video call. On the capture queue it throttles
// the camera to the level's capture interval, encodes each accepted picture,
// scrambles the whole encoded frame when the call asks for it, cuts it into
// datagrams and sends them on the running audio channel's socket. On the
// render side it turns a decoded picture into an image for the main thread.
#pragma once

#include "platform/media/VideoImage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace murrex::platform {
class PixelBuffer;
}

namespace murrex::core {

struct ios_stream;

struct VideoCaptureStats {
    uint64_t picturesSeen = 0;
    uint64_t picturesAccepted = 0;
    uint64_t framesEncoded = 0;
    uint64_t datagramsSent = 0;
};

class VOutDelegate {
public:
    explicit VOutDelegate(ios_stream* stream);

    // Capture queue.
    void captureOutput(platform::PixelBuffer& picture);
    // Render thread: the decoded picture (bytes R, G, B, A from the codec,
    // read as B, G, R, X here) goes to the record's remote view.
    void update_image(const uint8_t* picture, int width, int height);
    // Main thread.
    static void onUpdateImage(uint64_t generation, std::shared_ptr<const platform::VideoImage> image);

    VideoCaptureStats stats() const;

private:
    ios_stream* m_stream;
    int64_t _lastGetCapturedData { 0 };
    std::vector<uint8_t> m_encoded;
    std::vector<uint8_t> m_datagram;
    std::atomic<uint64_t> m_seen { 0 }, m_accepted { 0 }, m_encodedFrames { 0 }, m_sent { 0 };
};

}
