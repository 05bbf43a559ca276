// The live camera picture of a capture session, shown in a host view. The
// session hands it every captured picture on the capture thread; the layer
// turns it to its orientation (a portrait layer turns the camera's
// landscape picture a quarter clockwise; the front camera's is mirrored,
// as a mirror would show the user), fills its frame with it (aspect fill:
// scaled to cover, the overhang cut evenly from both sides) and keeps the
// result. Its host view is told on the main thread, once per batch of
// pictures, and shows the newest one over its own picture.
#pragma once

#include "platform/media/CameraDevice.h"
#include "platform/media/CameraSession.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/VideoImage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace murrex::platform {

enum class PreviewOrientation { Portrait, LandscapeRight };

// One camera picture (B, G, R, X) as a preview shows it: turned for the
// orientation, mirrored for the front camera, filling width x height (0 x 0:
// the turned picture at its own size).
VideoImage previewPicture(const uint8_t* bgrx, int width, int height, size_t bytesPerRow,
    CameraPosition position, PreviewOrientation orientation, int frameWidth, int frameHeight);

// The view a layer shows its pictures in (PictureView).
class PreviewHost {
public:
    virtual ~PreviewHost() = default;
    // Main thread: the layer's newest picture.
    virtual void showPreviewPicture(std::shared_ptr<const VideoImage> picture) = 0;
    // The layer leaves its host.
    virtual void removePreviewLayer() = 0;
};

class CameraPreviewLayer final : public CameraPreviewSink {
public:
    explicit CameraPreviewLayer(CameraSession& session);
    ~CameraPreviewLayer() override;
    CameraPreviewLayer(const CameraPreviewLayer&) = delete;
    CameraPreviewLayer& operator=(const CameraPreviewLayer&) = delete;

    // Main thread: the size the pictures fill (the host's bounds).
    void setFrame(int width, int height);
    int width() const;
    int height() const;

    bool isOrientationSupported() const { return true; }
    void setOrientation(PreviewOrientation orientation);
    PreviewOrientation orientation() const;
    bool isPortrait() const { return orientation() == PreviewOrientation::Portrait; }

    // Capture thread: the session's newest picture, from a camera at `position`.
    void present(const PixelBuffer& picture, CameraPosition position = CameraPosition::Unspecified) override;
    std::shared_ptr<const VideoImage> currentImage() const;
    uint64_t picturesPresented() const;

    // Set by PictureView when it takes or gives up the layer.
    PreviewHost* host() const { return m_host; }
    void setHost(PreviewHost* host) { m_host = host; }
    void removeFromSuperlayer();
    // The session went away first.
    void detachSession() override { m_session = nullptr; }

private:
    void deliverToHost();

    CameraSession* m_session;
    PreviewHost* m_host { nullptr };
    mutable std::mutex m_mutex;
    int m_width { 0 };
    int m_height { 0 };
    PreviewOrientation m_orientation { PreviewOrientation::Portrait };
    std::shared_ptr<const VideoImage> m_current;
    uint64_t m_presented { 0 };
    // A delivery to the host is queued on the main thread; the token tells
    // it whether the layer still exists when it runs.
    std::atomic<bool> m_deliveryQueued { false };
    std::shared_ptr<CameraPreviewLayer*> m_alive;
};

}
