// Where video is shown: a view that holds the latest picture set on it and
// can host a camera preview layer, which then covers the picture. The
// screens' image views show what this holds: they subscribe with
// setImageObserver and draw each picture they are handed. Set and read on
// the main thread.
#pragma once

#include "platform/media/VideoImage.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace murrex::platform {

class CameraPreviewLayer;

class PictureView {
public:
    using ImageObserver = std::function<void(const std::shared_ptr<const VideoImage>&)>;

    PictureView(int width = 0, int height = 0) : m_width(width), m_height(height) { }
    ~PictureView();
    PictureView(const PictureView&) = delete;
    PictureView& operator=(const PictureView&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    void setBounds(int width, int height);

    void setImage(std::shared_ptr<const VideoImage> image);
    std::shared_ptr<const VideoImage> image() const { return m_image; }
    uint64_t imagesShown() const { return m_imagesShown; }
    void setImageObserver(ImageObserver observer) { m_observer = std::move(observer); }

    // The preview layer goes beneath the view's other layers; one at a time.
    void insertPreviewLayer(CameraPreviewLayer* layer);
    void removePreviewLayer();
    CameraPreviewLayer* previewLayer() const { return m_layer; }

private:
    int m_width { 0 };
    int m_height { 0 };
    std::shared_ptr<const VideoImage> m_image;
    uint64_t m_imagesShown { 0 };
    ImageObserver m_observer;
    CameraPreviewLayer* m_layer { nullptr };
};

}
