// The toast's two seconds run from creation, not from when it is shown.
#include "Classes/widgets/AlertPanel.h"

#include "Classes/widgets/WidgetHooks.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace murrex {

using namespace platform::ui;

// Builds two short-lived views: a toast with a fixed background and one text label, and a hint
// strip drawn from a text and the name of the screen it came from. The toast makes its label once
// in the constructor, so a later text change only replaces the string in it. The hint strip gets
// its contents when SetHintText stores both strings and calls build, and the end of a touch takes
// it off screen.
AlertPanel::AlertPanel(Rect)
    : View(Rect(30, 180, 260, 80))
{
    setBackgroundColor(Color::clear());
    auto background = make<ImageView>(Rect(0, 0, 260, 80));
    background->setImage(Image::named("alert_bg.png"));
    addSubview(background);
    m_label = make<Label>(Rect(10, 0, 250, 80));
    m_label->setNumberOfLines(0);
    m_label->setLineBreakMode(LineBreakMode::WordWrap);
    m_label->setFont(Font::systemFont(16));
    m_label->setTextColor(Color::whiteColor());
    addSubview(m_label);
    m_removal = platform::RunLoop::main().runAfter(std::chrono::seconds(2), [this] { removeFromSuperview(); });
}

// The timer's callback captures a bare this, so it must not fire once the panel is gone.
AlertPanel::~AlertPanel() { m_removal.invalidate(); }

void AlertPanel::SetAlertText(std::string text)
{
    m_hintText1 = std::move(text);
    m_label->setText(m_hintText1);
}

void HintPanel::SetHintText(std::string text, std::string fromWhere)
{
    m_showText = std::move(text);
    m_fromWhere = std::move(fromWhere);
    build();
}

void HintPanel::build()
{
    // Clearing the old subviews first lets SetHintText be called again without stacking a second
    // set of images and text over the first.
    while (!subviews().empty())
        subviews().back()->removeFromSuperview();
    setBackgroundColor(Color::clear());
    const bool friends = m_fromWhere == kFriendsView;
    auto background = make<ImageView>(bounds());
    background->setImage(Image::named("hint_bg.png"));
    addSubview(background);
    // The icons keep their own size in their tap areas (stretched, they blur).
    auto icon = make<ImageView>(Rect(5, 7, 30, 36));
    icon->setImage(Image::named("hint_icon_1.png"));
    icon->setContentMode(ContentMode::Center);
    addSubview(icon);
    auto go = make<ImageView>(Rect(280, 1, 40, 48));
    go->setImage(Image::named(friends ? "hint_go_nc.png" : "hint_close_n.png"));
    go->setContentMode(ContentMode::Center);
    addSubview(go);
    // The text takes the panel's height: three lines where the panel has room.
    auto label = make<Label>(Rect(42, 4, 238, friends ? 43 : bounds().height() - 8));
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setFont(Font::systemFont(14));
    label->setTextColor(Color { 0.439, 0.259, 0.024, 1 });
    label->setText(m_showText);
    addSubview(label);
}

void HintPanel::touchesEnded(const Touches&)
{
    // Leaving the superview may drop the last reference to the panel; this one keeps m_fromWhere
    // readable for the check below.
    auto keep = ref();
    removeFromSuperview();
    if (m_fromWhere == kFriendsView && widgetHooks().showNameCardView)
        widgetHooks().showNameCardView();
}

}
