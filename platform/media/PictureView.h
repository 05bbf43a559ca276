// Where video is shown: a view that holds the latest picture set on it and
// can host a camera preview layer, whose pictures then cover that picture.
// The screens' image views show what this shows (`shownImage`): they
// subscribe with setImageObserver and draw each picture they are handed
// (null: nothing to show). Set and read on the main thread.
#pragma once

#include "platform/media/CameraPreviewLayer.h"
#include "platform/media/VideoImage.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace murrex::platform {

class PictureView final : public PreviewHost {
public:
    using ImageObserver = std::function<void(const std::shared_ptr<const VideoImage>&)>;

    PictureView(int width = 0, int height = 0) : m_width(width), m_height(height) { }
    ~PictureView() override;
    PictureView(const PictureView&) = delete;
    PictureView& operator=(const PictureView&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    void setBounds(int width, int height);

    void setImage(std::shared_ptr<const VideoImage> image);
    std::shared_ptr<const VideoImage> image() const { return m_image; }
    uint64_t imagesShown() const { return m_imagesShown; }
    void setImageObserver(ImageObserver observer) { m_observer = std::move(observer); }
    // The hosted preview's newest picture while there is one, else image().
    std::shared_ptr<const VideoImage> shownImage() const { return m_layer ? m_preview : m_image; }
    // From the hosted layer (main thread).
    void showPreviewPicture(std::shared_ptr<const VideoImage> picture) override;

    // The preview layer goes beneath the view's other layers; one at a time.
    void insertPreviewLayer(CameraPreviewLayer* layer);
    void removePreviewLayer() override;
    CameraPreviewLayer* previewLayer() const { return m_layer; }

private:
    int m_width { 0 };
    int m_height { 0 };
    void tellObserver();

    std::shared_ptr<const VideoImage> m_image;
    std::shared_ptr<const VideoImage> m_preview;
    uint64_t m_imagesShown { 0 };
    ImageObserver m_observer;
    CameraPreviewLayer* m_layer { nullptr };
};

}
