// The highlighted image is made once, on the first touch, from the image
// shown then.
#include "Classes/widgets/TouchedImageView.h"

#include "platform/ui/GestureRecognizer.h"

namespace murrex {

using namespace platform::ui;

// Both constructors switch interaction on, because the touch handlers below depend on touches
// reaching the view.
TouchedImageView::TouchedImageView() { setUserInteractionEnabled(true); }

TouchedImageView::TouchedImageView(Rect frame)
    : ImageView(frame)
{
    setUserInteractionEnabled(true);
}

Image TouchedImageView::grayscale(const Image& image, int type)
{
    if (image.isNull())
        return image;
    std::vector<uint32_t> pixels = image.pixels();
    for (uint32_t& p : pixels) {
        // Bytes 0, 1, 2 of a pixel in memory order are red, green, blue.
        uint32_t b0 = (p >> 16) & 0xFF, b1 = (p >> 8) & 0xFF, b2 = p & 0xFF;
        switch (type) {
        case 0:
            // The conversion drops the fraction: 255 * 0.85 = 216.75 becomes 216.
            b0 = uint32_t(b0 * 0.85);
            b1 = uint32_t(b1 * 0.85);
            b2 = uint32_t(b2 * 0.85);
            break;
        case 1: {
            // The weights add up to 256, so the result stays within 0 to 255: three channels of
            // 255 give 65280 / 256 = 255.
            const uint32_t grey = (77 * b0 + 28 * b1 + 151 * b2) / 256;
            b0 = b1 = b2 = grey;
            break;
        }
        case 2:
            b1 = uint32_t(b1 * 0.7);
            b2 = uint32_t(b2 * 0.4);
            break;
        case 3:
            b0 = 255 - b0;
            b1 = 255 - b1;
            b2 = 255 - b2;
            break;
        default:
            break;
        }
        // The top byte is kept, and each case leaves its channels within 0 to 255, so none spills
        // into its neighbour.
        p = (p & 0xFF000000u) | (b0 << 16) | (b1 << 8) | b2;
    }
    return Image::fromPixels(image.pixelWidth(), image.pixelHeight(), pixels, image.scale());
}

void TouchedImageView::touchesBegan(const Touches& touches)
{
    ImageView::touchesBegan(touches);
    if (m_enableHighLight) {
        // A highlighted image that is already set is used as it is. A null image yields a null
        // copy, so the next touch tries again.
        if (highlightedImage().isNull())
            setHighlightedImage(grayscale(image(), 0));
        setHighlighted(true);
    }
    if (m_delegate)
        m_delegate->onTouchedImageViewBegin(*this);
}

void TouchedImageView::touchesEnded(const Touches& touches)
{
    // The highlight goes before the delegate is told, so the delegate finds the normal look and
    // can change it.
    if (m_enableHighLight)
        setHighlighted(false);
    ImageView::touchesEnded(touches);
    if (m_delegate)
        m_delegate->onTouchedImageViewTouched(*this);
}

void TouchedImageView::EnableLongPress()
{
    setCornerRadius(4);
    setClipsToBounds(true);
    auto press = std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& r) { onLongPress(r); });
    press->setMinimumPressDuration(0.5);
    addGestureRecognizer(press);
}

void TouchedImageView::onLongPress(GestureRecognizer& recognizer)
{
    // A press passes through several states; reporting only the first gives one report per press.
    // The highlight is cleared on each of them.
    if (recognizer.state() == GestureState::Began && m_delegate)
        m_delegate->onTouchedImageViewLongPressed(*this);
    setHighlighted(false);
}

void ImageViewEx::setMyhead(const Image& image)
{
    // The inherited constructors do not switch interaction on, so it happens here, even for a null
    // image, which leaves the current picture in place.
    setUserInteractionEnabled(true);
    if (!image.isNull())
        setImage(image);
}

}
