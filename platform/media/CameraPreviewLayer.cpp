// Camera preview.
#include "platform/media/CameraPreviewLayer.h"

#include "platform/media/CameraSession.h"
#include "platform/media/PictureView.h"

namespace murrex::platform {

CameraPreviewLayer::CameraPreviewLayer(CameraSession& session) : m_session(&session)
{
    m_session->attachPreview(this);
}

CameraPreviewLayer::~CameraPreviewLayer()
{
    removeFromSuperlayer();
    if (m_session)
        m_session->detachPreview(this);
}

void CameraPreviewLayer::setFrame(int width, int height)
{
    m_width = width;
    m_height = height;
}

void CameraPreviewLayer::present(const PixelBuffer& picture)
{
    auto image = std::make_shared<VideoImage>(
        VideoImage::fromBgrx(picture.baseAddress(), picture.width(), picture.height(), picture.bytesPerRow()));
    std::lock_guard lock(m_mutex);
    m_current = std::move(image);
    ++m_presented;
}

std::shared_ptr<const VideoImage> CameraPreviewLayer::currentImage() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

uint64_t CameraPreviewLayer::picturesPresented() const
{
    std::lock_guard lock(m_mutex);
    return m_presented;
}

void CameraPreviewLayer::removeFromSuperlayer()
{
    if (m_host)
        m_host->removePreviewLayer();
}

}
