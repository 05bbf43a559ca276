// Negative fixed spaces pull the buttons to the bar's edge from iOS 7 on;
// older systems had their own margins, hence the other widths.
#include "Classes/widgets/NavigationActionGenerate.h"

#include "Classes/widgets/SystemVersion.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace murrex::NavigationActionGenerate {

using namespace platform::ui;

namespace {

// The action moves into the button's own handler. It is tested at the tap because calling an empty
// std::function throws; a button made without an action simply does nothing.
void onTap(Button& button, Action action)
{
    button.addAction(ControlEvent::TouchUpInside, [action = std::move(action)](Control&) {
        if (action)
            action();
    });
}

Ref<BarButtonItem> itemWith(Ref<View> view) { return std::make_shared<BarButtonItem>(std::move(view)); }

// Shared by the left and right text buttons. The spacer leads the list on both sides, as that is
// the place next to the bar's edge.
void setTextButton(NavigationItem& item, const std::string& title, Action action, bool right)
{
    auto button = makeTextButton(title, std::move(action));
    std::vector<Ref<BarButtonItem>> items { BarButtonItem::fixedSpace(isIOS7OrLater() ? -5 : 8), itemWith(button) };
    if (right)
        item.setRightBarButtonItems(std::move(items));
    else
        item.setLeftBarButtonItems(std::move(items));
}

}

Ref<Button> makeBackButton(Action action)
{
    auto button = make<Button>(Rect(0, 0, 30, 44), ButtonType::Custom);
    button->setBackgroundColor(Color::clear());
    // The button shows only an icon, so this label is its only text.
    button->setAccessibilityLabel("返回");
    button->setImage(Image::named("zk_return_icon.png"), ControlState::Normal);
    button->setImage(Image::named("zk_return_icon_h.png"), ControlState::Highlighted);
    onTap(*button, std::move(action));
    return button;
}

Ref<Button> makeTextButton(const std::string& title, Action action)
{
    // The same font has to serve for the measuring and for the title label below, or the button's
    // width would not fit its text.
    const Font font = Font::systemFont(16);
    // From iOS 7 on the width is the title's full width, without a limit; before it, the title is
    // measured in a 200 by 30 box and capped. A title 260 points wide gives a 260-point button on
    // the newer systems and at most 200 on the older ones.
    double width = text::measure(title, font).width;
    if (!isIOS7OrLater()) {
        TextStyle style;
        style.font = font;
        width = std::min(text::measure(title, style, Size { 200, 30 }).width, 200.0);
    }
    auto button = make<Button>(Rect(0, 0, width, 40), ButtonType::Custom);
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Right);
    button->setExclusiveTouch(true);
    button->setTitle(title, ControlState::Normal);
    button->titleLabel()->setFont(font);
    button->setBackgroundColor(Color::clear());
    button->setTitleColor(Color::whiteColor(), ControlState::Normal);
    // Colour parts run from 0 to 1, so 227 of 255 becomes about 0.89: a light blue while pressed.
    button->setTitleColor(Color { 0.6, 227 / 255.0, 1.0, 1 }, ControlState::Highlighted);
    onTap(*button, std::move(action));
    return button;
}

void setBackButtonForNavagationItem(NavigationItem& item, Action action)
{
    auto back = itemWith(makeBackButton(std::move(action)));
    if (isIOS7OrLater())
        item.setLeftBarButtonItems({ BarButtonItem::fixedSpace(-12), back });
    else
        item.setLeftBarButtonItems({ back });
}

void setWebviewNavigationLeftButton(NavigationItem& item, Action action, Action closeAction)
{
    auto back = itemWith(makeBackButton(std::move(action)));
    auto close = make<Button>(Rect(0, 0, 30, 40), ButtonType::Custom);
    close->setBackgroundColor(Color::clear());
    close->setTitle("关闭", ControlState::Normal);
    close->titleLabel()->setFont(Font::systemFont(15));
    close->setTitleColor(Color::whiteColor(), ControlState::Normal);
    close->setImageEdgeInsets(EdgeInsets { 0, 0, 0, 14 });
    onTap(*close, std::move(closeAction));
    // From iOS 7 on the spacers stand at the two ends, -12 before the back arrow and -20 after the
    // close button. Before it a single -5 stands between the buttons and draws them together.
    auto closeItem = itemWith(close);
    if (isIOS7OrLater())
        item.setLeftBarButtonItems({ BarButtonItem::fixedSpace(-12), back, closeItem, BarButtonItem::fixedSpace(-20) });
    else
        item.setLeftBarButtonItems({ back, BarButtonItem::fixedSpace(-5), closeItem });
}

void setRightButtonForNavagationItem(NavigationItem& item, const std::string& title, Action action)
{
    setTextButton(item, title, std::move(action), true);
}

void setLeftButtonForNavagationItem(NavigationItem& item, const std::string& title, Action action)
{
    setTextButton(item, title, std::move(action), false);
}

void setRightButtonForNavagationItem(NavigationItem& item, const Image& image, Action action)
{
    // At least 30 points wide, so a small picture still leaves room for a finger: one 24 wide gets
    // a 30-point button with 3 points free on either side, one 48 wide gets 48.
    const double width = image.size().width > 30 ? image.size().width : 30;
    auto button = make<Button>(Rect(0, 0, width, 44), ButtonType::Custom);
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Center);
    button->setExclusiveTouch(true);
    button->setImage(image, ControlState::Normal);
    button->setBackgroundColor(Color::clear());
    onTap(*button, std::move(action));
    // The older systems get 12 points here, where text buttons get 8.
    item.setRightBarButtonItems({ BarButtonItem::fixedSpace(isIOS7OrLater() ? -5 : 12), itemWith(button) });
}

}
