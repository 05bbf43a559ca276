/*
 * Builds the small controls the sign-in screens have in common, so that they look alike. The
 * functions keep no state: each makes a control, styles it and returns it, and apart from ownBar()
 * they leave it to the caller to add it to a view and attach its actions. The pictures come from
 * AccountArt by name.
 */
#include "Classes/account/AccountViews.h"

#include "Classes/account/AccountArt.h"
#include "Classes/widgets/ButtonEx.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Label.h"

#include <cmath>
#include "platform/ui/TextField.h"

namespace murrex::AccountViews {

using namespace platform::ui;

Ref<View> whiteBox(Rect frame)
{
    auto box = make<View>(frame);
    box->setBackgroundColor(Color::whiteColor());
    box->setBorderColor(Color::lightGray());
    box->setBorderWidth(0.5);
    box->setCornerRadius(4);
    return box;
}

Ref<TextField> inputField(Rect frame, const std::string& placeholder, KeyboardType keyboard, double fontSize)
{
    auto field = make<TextField>(frame);
    field->setBackgroundColor(Color::whiteColor());
    field->setKeyboardType(keyboard);
    field->setFont(Font(fontSize));
    field->setPlaceholder(placeholder);
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    return field;
}

Ref<ButtonEx> clearButton(Rect frame)
{
    auto button = make<ButtonEx>(frame);
    // Starts with the visible images but hidden, so the screen that owns the field decides when to
    // show it.
    setClearImages(*button, false);
    button->setHidden(true);
    return button;
}

void setClearImages(Button& button, bool blank)
{
    // Both states are changed together; a blank button would otherwise flash its cross while
    // pressed.
    button.setBackgroundImage(AccountArt::named(blank ? "del_text_blank.png" : "del_text_n.png"));
    button.setBackgroundImage(AccountArt::named(blank ? "del_text_blank.png" : "del_text_h.png"), ControlState::Highlighted);
}

Ref<Button> blueButton(Rect frame, const std::string& title)
{
    auto button = make<Button>(frame, ButtonType::Custom);
    button->setTitle(title);
    button->setTitle(title, ControlState::Highlighted);
    button->setTitleColor(Color::whiteColor());
    button->titleLabel()->setFont(Font::boldSystemFont(17));
    button->setBackgroundImage(AccountArt::named("ttttt_n.png"));
    button->setBackgroundImage(AccountArt::named("ttttt_h.png"), ControlState::Highlighted);
    button->setBackgroundImage(AccountArt::named("ttttt_2.png"), ControlState::Disabled);
    return button;
}

Ref<Label> greyLabel(Rect frame, const std::string& text, double fontSize)
{
    auto label = make<Label>(frame);
    label->setText(text);
    label->setTextColor(Color::rgb(79, 79, 79));
    label->setFont(Font(fontSize));
    return label;
}

Ref<Button> link(Rect frame, const std::string& title)
{
    auto button = make<Button>(frame, ButtonType::Custom);
    button->setTitle(title);
    button->titleLabel()->setFont(Font(17));
    button->setTitleColor(Color::rgb(0, 102, 214));
    button->setTitleColor(Color::hex(0xa85400), ControlState::Highlighted);
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    return button;
}

Ref<NavigationBar2> ownBar(ViewController& screen)
{
    // The bar takes its width from the view as it is now and is added at once, so it covers
    // subviews added earlier and lies under those added later.
    View& root = *screen.view();
    auto bar = make<NavigationBar2>(Rect(0, 0, root.bounds().width(), 64));
    bar->setItems({ &screen.navigationItem() });
    TWAppUtils::customizeNavigationBar(*bar);
    // Set after the general styling so that this background is the one that stays.
    bar->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
    root.addSubview(bar);
    return bar;
}

Image stretchedAtHalf(const Image& image)
{
    // An image 41 by 30 points gets caps of 20 and 15.
    return image.stretchable(std::floor(image.size().width / 2), std::floor(image.size().height / 2));
}

}
