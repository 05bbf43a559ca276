// Video views.
#include "platform/media/PictureView.h"

#include "platform/media/CameraPreviewLayer.h"

namespace murrex::platform {

PictureView::~PictureView()
{
    // Cleared first, because removing the layer ends in tellObserver(), which must not call out
    // from a view being destroyed.
    m_observer = nullptr;
    removePreviewLayer();
}

void PictureView::setBounds(int width, int height)
{
    m_width = width;
    m_height = height;
    if (m_layer)
        m_layer->setFrame(width, height);
}

void PictureView::setImage(std::shared_ptr<const VideoImage> image)
{
    m_image = std::move(image);
    // A picture set under a preview is stored and counted but not announced; it appears when the
    // layer goes.
    ++m_imagesShown;
    if (!m_layer)
        tellObserver();
}

void PictureView::showPreviewPicture(std::shared_ptr<const VideoImage> picture)
{
    // A picture arriving after its layer was removed is dropped.
    if (!m_layer)
        return;
    m_preview = std::move(picture);
    tellObserver();
}

void PictureView::tellObserver()
{
    if (m_observer)
        m_observer(shownImage());
}

void PictureView::insertPreviewLayer(CameraPreviewLayer* layer)
{
    if (layer == m_layer)
        return;
    removePreviewLayer();
    if (!layer)
        return;
    if (layer->host())
        layer->removeFromSuperlayer();
    m_layer = layer;
    layer->setHost(this);
    m_preview = layer->currentImage();
    if (m_preview)
        tellObserver();
}

void PictureView::removePreviewLayer()
{
    if (!m_layer)
        return;
    m_layer->setHost(nullptr);
    m_layer = nullptr;
    m_preview.reset();
    // With m_layer already null, shownImage() falls back to the picture set on the view.
    tellObserver();
}

}
