// The pressed look is put into the normal state by the touch handlers as
// well as into the highlighted state, so it holds however the button is
// redrawn while the finger is down.
#include "Classes/widgets/ButtonEx.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Label.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

// Draws buttons whose background follows the touch, and adjusts the touch area or width of others.
// SetButtonImage stores two image names, and the touch handlers look them up through background()
// on every press and release, so new names need no new handlers. The stretch caps are read at each
// such call, so SetArc and setEnableArc have to come before SetButtonImage for the first drawing
// to use them.
Image ButtonEx::background(const std::string& name) const
{
    Image image = Image::named(name);
    return m_enableArc ? image.stretchable(m_arcWidth, m_arcHeight) : image;
}

void ButtonEx::SetButtonImage(const std::string& normal, const std::string& pressed)
{
    m_imageNormal = normal;
    m_imagePressed = pressed;
    setBackgroundImage(background(normal), ControlState::Normal);
    setBackgroundImage(background(pressed), ControlState::Highlighted);
    // The handlers are added on the first call only; otherwise each further call would make them
    // run once more per touch.
    if (!m_touchHandlers) {
        m_touchHandlers = true;
        addTarget(this, ControlEvent::TouchDown, [this](Control&) { onTouchDown(); });
        // Lifting the finger outside the button also has to restore the normal image, since the
        // press replaced it.
        addTarget(this, ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside, [this](Control&) { onTouchUp(); });
    }
}

void ButtonEx::onTouchDown() { setBackgroundImage(background(m_imagePressed), ControlState::Normal); }

void ButtonEx::onTouchUp() { setBackgroundImage(background(m_imageNormal), ControlState::Normal); }

void ButtonEx::SetDisableImage(const std::string& name)
{
    m_imageDisable = name;
    setBackgroundImage(background(name), ControlState::Disabled);
}

void ButtonEx::SetButtonIcon(const std::string& name, double width, double height)
{
    if (name.empty()) {
        m_imageIcon.clear();
        return;
    }
    m_imageIcon = name;
    setImage(Image::named(name).scaledTo(Size { width, height }), ControlState::Normal);
}

// The negative inset grows the bounds: a 20 by 20 button takes points from -10 to 30 on both axes.
bool ExtendedHitButton::pointInside(Point p) const { return bounds().inset(-10, -10).contains(p); }

void setButtonTitle(Button& button, int alignment)
{
    if (alignment != 0 && alignment != 2)
        return;
    TextStyle style;
    style.font = button.titleLabel()->font();
    const double textWidth = text::measure(button.currentTitle(), style, Size { 320, 30 }).width;
    Rect frame = button.frame();
    // A title 50 points wide gives 60, which is raised to 90; one 100 points wide gives 110.
    frame.size.width = std::max(textWidth + 10, 90.0);
    frame.origin.x = alignment == 0 ? 20 : 300 - textWidth - 10;
    button.setFrame(frame);
}

void CustomButton::touchesBegan(const Touches& touches)
{
    platform::logDebug("CustomButton", "touchesBegan");
    Button::touchesBegan(touches);
}

void CustomButton::touchesEnded(const Touches& touches)
{
    platform::logDebug("CustomButton", "touchesEnded");
    Button::touchesEnded(touches);
}

}
