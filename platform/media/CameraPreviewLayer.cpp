// Camera preview.
#include "platform/media/CameraPreviewLayer.h"

#include "platform/foundation/RunLoop.h"

#include <libyuv.h>

namespace murrex::platform {

// Works in two steps, turning into a temporary picture and then cropping and scaling that to the
// frame. The order matters, because the crop is measured against the turned sides. Input without
// pixels, without a size or with rows shorter than width * 4 bytes gives an empty image.
VideoImage previewPicture(const uint8_t* bgrx, int width, int height, size_t bytesPerRow,
    CameraPosition position, PreviewOrientation orientation, int frameWidth, int frameHeight)
{
    if (!bgrx || width <= 0 || height <= 0 || bytesPerRow < size_t(width) * 4)
        return {};
    // Turn (and mirror) first. Mirroring a picture turned a quarter
    // clockwise is the same as turning the upside-down picture, which
    // libyuv does when the source height is negative.
    const bool portrait = orientation == PreviewOrientation::Portrait;
    const bool mirrored = position == CameraPosition::Front;
    // A quarter turn swaps the sides: 480 x 360 becomes 360 x 480 in portrait.
    const int turnedW = portrait ? height : width;
    const int turnedH = portrait ? width : height;
    std::vector<uint8_t> turned(size_t(turnedW) * size_t(turnedH) * 4);
    if (portrait) {
        libyuv::ARGBRotate(bgrx, int(bytesPerRow), turned.data(), turnedW * 4, width, mirrored ? -height : height,
            libyuv::kRotate90);
    } else if (mirrored) {
        libyuv::ARGBMirror(bgrx, int(bytesPerRow), turned.data(), turnedW * 4, width, height);
    } else {
        libyuv::ARGBCopy(bgrx, int(bytesPerRow), turned.data(), turnedW * 4, width, height);
    }
    if (frameWidth <= 0 || frameHeight <= 0 || (frameWidth == turnedW && frameHeight == turnedH))
        return VideoImage::fromBgrx(turned.data(), turnedW, turnedH, size_t(turnedW) * 4);

    // Aspect fill: the largest part of the turned picture with the frame's
    // shape, centred, scaled to the frame.
    int cropW = turnedW, cropH = turnedH;
    // Compares the two shapes by cross-multiplying in 64 bits, which avoids fractions and int
    // overflow. For a 360 x 480 picture in a 320 x 320 frame, 115200 is not above 153600, so the
    // height is cut to 360 * 320 / 320 = 360. The max keeps at least one pixel for extreme shapes.
    if (int64_t(turnedW) * frameHeight > int64_t(turnedH) * frameWidth)
        cropW = std::max(1, int(int64_t(turnedH) * frameWidth / frameHeight));
    else
        cropH = std::max(1, int(int64_t(turnedW) * frameHeight / frameWidth));
    // Half the overhang is skipped on each side: in the 360 x 480 example, (480 - 360) / 2 = 60
    // rows at the top. The crop is only a pointer into the turned picture, so the scaler still
    // gets that picture's full stride.
    const uint8_t* crop = turned.data() + (size_t((turnedH - cropH) / 2) * size_t(turnedW) + size_t((turnedW - cropW) / 2)) * 4;
    VideoImage image;
    image.width = frameWidth;
    image.height = frameHeight;
    image.bytesPerRow = size_t(frameWidth) * 4;
    image.pixels.resize(image.bytesPerRow * size_t(frameHeight));
    libyuv::ARGBScale(crop, turnedW * 4, cropW, cropH, image.pixels.data(), int(image.bytesPerRow), frameWidth, frameHeight,
        libyuv::kFilterBilinear);
    return image;
}

CameraPreviewLayer::CameraPreviewLayer(CameraSession& session)
    : m_session(&session)
    , m_alive(std::make_shared<CameraPreviewLayer*>(this))
{
    // Done in the body, when all members are ready, because the capture thread may call present as
    // soon as the layer is attached.
    m_session->attachPreview(this);
}

CameraPreviewLayer::~CameraPreviewLayer()
{
    // The host lets go first, then the session. detachPreview waits for the session's mutex, which
    // is held while pictures are presented, so no present is running once it returns. Clearing the
    // token last turns a delivery still queued into a no-op. The token has no lock, so the layer
    // must be destroyed on the main thread, where that delivery reads it.
    removeFromSuperlayer();
    if (m_session)
        m_session->detachPreview(this);
    *m_alive = nullptr;
}

// Takes effect with the next presented picture; the current image is not scaled again.
void CameraPreviewLayer::setFrame(int width, int height)
{
    std::lock_guard lock(m_mutex);
    m_width = width;
    m_height = height;
}

int CameraPreviewLayer::width() const
{
    std::lock_guard lock(m_mutex);
    return m_width;
}

int CameraPreviewLayer::height() const
{
    std::lock_guard lock(m_mutex);
    return m_height;
}

void CameraPreviewLayer::setOrientation(PreviewOrientation orientation)
{
    std::lock_guard lock(m_mutex);
    m_orientation = orientation;
}

PreviewOrientation CameraPreviewLayer::orientation() const
{
    std::lock_guard lock(m_mutex);
    return m_orientation;
}

// The session calls this with its own mutex held, so nothing here may call a session method that
// locks. The picture is converted into a new image because the session reuses its buffer
// afterwards.
void CameraPreviewLayer::present(const PixelBuffer& picture, CameraPosition position)
{
    int frameW, frameH;
    PreviewOrientation orientation;
    {
        // Settings are copied out so the slow turn and scale run without the lock, and the main
        // thread does not wait for them.
        std::lock_guard lock(m_mutex);
        frameW = m_width;
        frameH = m_height;
        orientation = m_orientation;
    }
    auto image = std::make_shared<VideoImage>(previewPicture(picture.baseAddress(), picture.width(), picture.height(),
        picture.bytesPerRow(), position, orientation, frameW, frameH));
    {
        std::lock_guard lock(m_mutex);
        // The pointer is swapped and the old image left untouched, so a host still showing it is
        // not disturbed.
        m_current = std::move(image);
        ++m_presented;
    }
    // One delivery at a time: a busy main thread gets the newest picture
    // when it comes round, not a queue of old ones.
    if (!m_deliveryQueued.exchange(true)) {
        runOnMain([alive = m_alive] {
            if (CameraPreviewLayer* layer = *alive)
                layer->deliverToHost();
        });
    }
}

void CameraPreviewLayer::deliverToHost()
{
    // Cleared before the image is read. A picture that arrives later then queues its own delivery;
    // in the other order it could find the flag still set and never be shown if it was the last
    // one.
    m_deliveryQueued = false;
    if (m_host)
        m_host->showPreviewPicture(currentImage());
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

// Only asks the host to let go; m_host itself changes through setHost.
void CameraPreviewLayer::removeFromSuperlayer()
{
    if (m_host)
        m_host->removePreviewLayer();
}

}
