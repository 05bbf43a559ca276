// An image view that reports touches and long presses to its delegate and
// darkens itself while touched (in-call buttons, member heads).
#pragma once

#include "platform/ui/ImageView.h"

namespace murrex {

class TouchedImageView;

class TouchedImageViewDelegate {
public:
    virtual ~TouchedImageViewDelegate() = default;
    virtual void onTouchedImageViewBegin(TouchedImageView&) { }
    virtual void onTouchedImageViewTouched(TouchedImageView&) { }
    virtual void onTouchedImageViewLongPressed(TouchedImageView&) { }
};

class TouchedImageView : public platform::ui::ImageView {
public:
    TouchedImageView();
    explicit TouchedImageView(platform::ui::Rect frame);
    const char* className() const override { return "TouchedImageView"; }

    TouchedImageViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TouchedImageViewDelegate* d) { m_delegate = d; }
    int userData() const { return m_userData; }
    void setUserData(int v) { m_userData = v; }
    bool enableHighLight() const { return m_enableHighLight; }
    void setEnableHighLight(bool on) { m_enableHighLight = on; }

    // Rounded corners of 4 and a long-press recogniser of 0.5 s.
    void EnableLongPress();
    // Type 0 darker, 1 grey, 2 sepia-like, 3 inverted; others unchanged.
    static platform::ui::Image grayscale(const platform::ui::Image& image, int type);

    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;

private:
    void onLongPress(platform::ui::GestureRecognizer& recognizer);

    TouchedImageViewDelegate* m_delegate { nullptr };
    int m_userData { 0 };
    bool m_enableHighLight { true };
};

// A touchable head image that consumes touches beginning on it.
class ImageViewEx : public platform::ui::ImageView {
public:
    using ImageView::ImageView;
    const char* className() const override { return "ImageViewEx"; }
    void setMyhead(const platform::ui::Image& image);
    void touchesBegan(const platform::ui::Touches&) override { }
};

}
