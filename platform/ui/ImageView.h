// Shows an image by a content mode; can show a highlighted image, play the
// frames of an animated image, or cycle through a list of images.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"

#include <vector>

namespace murrex::platform::ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(Rect frame);
    explicit ImageView(Image image);
    ~ImageView() override;
    const char* className() const override { return "ImageView"; }

    const Image& image() const { return m_image; }
    void setImage(Image image);
    const Image& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(Image image) { m_highlightedImage = std::move(image); setNeedsDisplay(); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on) { m_highlighted = on; setNeedsDisplay(); }

    // Frame animation: the images in turn, over duration seconds, repeatCount
    // times (0: until stopped). An image with several frames (a GIF) plays
    // its own frames when started.
    void setAnimationImages(std::vector<Image> images) { m_animationImages = std::move(images); }
    void setAnimationDuration(double seconds) { m_animationDuration = seconds; }
    void setAnimationRepeatCount(int count) { m_repeatCount = count; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer.isValid(); }
    // The frame that shows now.
    size_t currentFrame() const { return m_frame; }

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context) override;
    std::string textForSearch() const override;

    // Where an image of imageSize lands in bounds for a content mode.
    static Rect contentRect(ContentMode mode, Size imageSize, const Rect& bounds);

private:
    void advanceFrame();

    Image m_image;
    Image m_highlightedImage;
    bool m_highlighted { false };
    std::vector<Image> m_animationImages;
    double m_animationDuration { 0 };
    int m_repeatCount { 0 };
    ScopedTimer m_timer;
    size_t m_frame { 0 };
    int m_cycles { 0 };
};

}
