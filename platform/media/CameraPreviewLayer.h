// The live camera picture of a capture session, shown in a host view with
// aspect fill. The session hands it every captured picture on the capture
// thread; it keeps the latest one for whoever draws the host.
#pragma once

#include "platform/media/PixelBuffer.h"
#include "platform/media/VideoImage.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace murrex::platform {

class CameraSession;
class PictureView;

class CameraPreviewLayer {
public:
    explicit CameraPreviewLayer(CameraSession& session);
    ~CameraPreviewLayer();
    CameraPreviewLayer(const CameraPreviewLayer&) = delete;
    CameraPreviewLayer& operator=(const CameraPreviewLayer&) = delete;

    void setFrame(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isPortrait() const { return true; }

    // Capture thread: the session's newest picture.
    void present(const PixelBuffer& picture);
    std::shared_ptr<const VideoImage> currentImage() const;
    uint64_t picturesPresented() const;

    // Set by PictureView when it takes or gives up the layer.
    PictureView* host() const { return m_host; }
    void setHost(PictureView* host) { m_host = host; }
    void removeFromSuperlayer();
    // The session went away first.
    void detachSession() { m_session = nullptr; }

private:
    CameraSession* m_session;
    PictureView* m_host { nullptr };
    int m_width { 0 };
    int m_height { 0 };
    mutable std::mutex m_mutex;
    std::shared_ptr<const VideoImage> m_current;
    uint64_t m_presented { 0 };
};

}
