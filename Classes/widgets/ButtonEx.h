// A button that swaps stretchable background images while pressed, with an
// optional icon redrawn to an exact size (login screens, the dial keypad).
#pragma once

#include "platform/ui/Button.h"

namespace murrex {

class ButtonEx : public platform::ui::Button {
public:
    ButtonEx() : Button(platform::ui::ButtonType::Custom) { }
    explicit ButtonEx(platform::ui::Rect frame) : Button(frame, platform::ui::ButtonType::Custom) { }
    const char* className() const override { return "ButtonEx"; }

    void SetButtonImage(const std::string& normal, const std::string& pressed);
    void SetDisableImage(const std::string& name);
    void SetButtonIcon(const std::string& name, double width, double height);
    void SetArc(int capWidth, int capHeight)
    {
        m_arcWidth = capWidth;
        m_arcHeight = capHeight;
    }
    bool enableArc() const { return m_enableArc; }
    void setEnableArc(bool on) { m_enableArc = on; }

    void onTouchDown();
    void onTouchUp();

    const std::string& imageNormal() const { return m_imageNormal; }
    const std::string& imagePressed() const { return m_imagePressed; }
    const std::string& imageDisable() const { return m_imageDisable; }
    const std::string& imageIcon() const { return m_imageIcon; }

private:
    platform::ui::Image background(const std::string& name) const;

    std::string m_imageNormal;
    std::string m_imagePressed;
    std::string m_imageDisable;
    std::string m_imageIcon;
    bool m_enableArc { false };
    int m_arcWidth { 0 };
    int m_arcHeight { 0 };
    bool m_touchHandlers { false };
};

// A button whose touch area reaches 10 points beyond its frame on every side.
class ExtendedHitButton : public platform::ui::Button {
public:
    ExtendedHitButton() : Button(platform::ui::ButtonType::Custom) { }
    static platform::ui::Ref<ExtendedHitButton> extendedHitButton() { return platform::ui::make<ExtendedHitButton>(); }
    const char* className() const override { return "ExtendedHitButton"; }
    bool pointInside(platform::ui::Point p) const override;
};

// Sizes a button to its title: alignment 0 puts it at x 20, alignment 2
// ends it at x 300; width = title + 10, at least 90. Other alignments
// change nothing.
void setButtonTitle(platform::ui::Button& button, int alignment);

// A button that logs its touches to the console (contact rows).
class CustomButton : public platform::ui::Button {
public:
    using Button::Button;
    const char* className() const override { return "CustomButton"; }
    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;
};

}
