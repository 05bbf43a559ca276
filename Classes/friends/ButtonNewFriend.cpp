// New-friend card button.
#include "Classes/friends/ButtonNewFriend.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;

// Draws an image, a title and an optional arrow on one line and swaps to a pressed look on
// touch-down. The setters only store values and ask for a redraw; parts() works out the layout
// from them each time, for both draw and drawnText. The pressed look ends by timer, not by the
// finger lifting.
ButtonNewFriend::ButtonNewFriend(Rect frame)
    : Control(frame)
{
    setBackgroundColor(Color::clear());
    addTarget(this, ControlEvent::TouchDown, [this](platform::ui::Control&) { onTouchDown(); });
}

ButtonNewFriend::~ButtonNewFriend()
{
    // The timer's closure holds a bare this, so it must not fire after destruction.
    _timerDelay.invalidate();
}

void ButtonNewFriend::SetButtonInfo(std::string imageNormal, std::string imageHover, std::string text)
{
    _imageNormal = std::move(imageNormal);
    _imageHover = std::move(imageHover);
    _text = std::move(text);
    setNeedsDisplay();
}

void ButtonNewFriend::ResetTouch()
{
    // The timer is left running; when it fires, onDelay merely clears the flag again.
    _touchDown = false;
    setNeedsDisplay();
}

void ButtonNewFriend::onTouchDown()
{
    _touchDown = true;
    // A second press restarts the full 1000 ms, so the first press's timer cannot end its pressed
    // look early.
    _timerDelay.invalidate();
    _timerDelay = platform::RunLoop::main().runAfter(std::chrono::milliseconds(static_cast<int>(kPressedSeconds * 1000)), [this] { onDelay(); });
    setNeedsDisplay();
}

void ButtonNewFriend::onDelay()
{
    _touchDown = false;
    _timerDelay = {};
    setNeedsDisplay();
}

ButtonNewFriend::Parts ButtonNewFriend::parts() const
{
    Parts p;
    p.image = Image::named(_touchDown ? _imageHover : _imageNormal);
    p.arrow = _arrowImage.empty() ? Image() : Image::named(_arrowImage);
    // Images are laid out at half their reported size; a missing one takes no width.
    Size imageSize = p.image ? Size { p.image.size().width / 2, p.image.size().height / 2 } : Size {};
    Size arrowSize = p.arrow ? Size { p.arrow.size().width / 2, p.arrow.size().height / 2 } : Size {};
    TextStyle style { Font::systemFont(14) };
    style.color = _touchDown ? Color::rgb(17, 145, 24) : Color::white(0.3647);
    Size titleSize = text::measure(_text, style.font);
    double width = bounds().width();
    // Half of the free width. With width 200, image 20, title 60 and no arrow: (200 - 60 - 20 - 3)
    // / 2 = 58.5. An arrow of 10 brings its own gap of 3 and gives 52.
    double x0 = (width - arrowSize.width - titleSize.width - imageSize.width - 3 - (p.arrow ? 3 : 0)) / 2;
    // Doubling the left margin moves all the free space to the left: in the example without arrow
    // x is 117, the title starts at 140 and ends at 200, the right edge.
    double x = _rightAlign ? 2 * x0 : x0;
    double midY = bounds().height() / 2;
    p.imageRect = { x, midY - imageSize.height / 2, imageSize.width, imageSize.height };
    x += imageSize.width + 3;
    // The extra point of width is slack for the text and is not counted in the layout.
    p.title = { _text, style, { x, midY - titleSize.height / 2, titleSize.width + 1, titleSize.height } };
    x += titleSize.width + 3;
    p.arrowRect = { x, midY - arrowSize.height / 2, arrowSize.width, arrowSize.height };
    return p;
}

std::vector<TextRun> ButtonNewFriend::drawnText() const
{
    if (_text.empty())
        return {};
    // Taken from the same parts() as draw, so the reported rectangle is the one drawn.
    return { parts().title };
}

void ButtonNewFriend::draw(GraphicsContext& context)
{
    Parts p = parts();
    if (p.image)
        context.drawImage(p.image, p.imageRect);
    context.drawText(p.title.text, p.title.rect, p.title.style);
    if (p.arrow)
        context.drawImage(p.arrow, p.arrowRect);
}

}
