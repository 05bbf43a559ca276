// The capture-and-render record of a video channel: the camera picture
// format of the chosen level, the capture session with its input, output
// queue and preview layer, the two views, and the capture side's frame
// counter and 90 kHz time stamp (the frame sequence and time stamp of sent
// video). One exists at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace murrex::platform {
class CameraPreviewLayer;
class CameraSession;
class DispatchQueue;
class PictureView;
}

namespace murrex::core {

class VOutDelegate;

struct pjmedia_rect_size {
    uint32_t w = 0;
    uint32_t h = 0;
};

struct ios_stream {
    pjmedia_rect_size size;
    uint8_t bitsPerPixel = 32;
    uint32_t bytesPerLine = 0;
    uint32_t reserved = 0;
    uint32_t frameSize = 0;

    std::unique_ptr<platform::CameraSession> session;
    std::unique_ptr<platform::CameraPreviewLayer> previewLayer;
    std::unique_ptr<VOutDelegate> delegate;
    std::shared_ptr<platform::DispatchQueue> queue; // "myQueue"
    platform::PictureView* remoteView = nullptr;
    platform::PictureView* previewHost = nullptr;

    // Capture queue only.
    uint64_t timestamp = 0;
    uint32_t timestampStep = 0;
    uint32_t frameCounter = 0;

    // Tells pictures meant for this record from those of an earlier one.
    uint64_t generation = 0;

    ios_stream();
    ~ios_stream();
};

}
