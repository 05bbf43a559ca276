/*
 * Lays out a panel of two fixed texts and one button, and turns what the user does on it into
 * strings for onClick. The handler is optional: each path checks it first, so a panel without one
 * ignores touches, though the button still posts its notice.
 */
#include "Classes/calls/control/DialTipsView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace murrex::calls {

using namespace platform::ui;

DialTipsView::DialTipsView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    auto title = make<Label>(Rect(0, 0, 180, 20));
    title->setText("呼叫好友,高清语音+免费");
    title->setFont(Font::systemFont(16));
    title->setTextColor(Color::rgb(58, 58, 58));
    title->setBackgroundColor(Color::clear());
    addSubview(title);
    // The title ends at x 180 and the button spans 220 to 298, so both fit the default width of
    // 300 without overlapping.
    m_button = make<Button>(Rect(220, 3, 78, 18));
    m_button->setBackgroundImage(Image::named("dial_myFriend.png"));
    m_button->setBackgroundImage(Image::named("dial_myFriend.png"), ControlState::Highlighted);
    m_button->setTitle("我的好友");
    m_button->setTitleColor(Color::black());
    m_button->titleLabel()->setFont(Font::systemFont(11));
    m_button->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { dialMyFriend(); });
    addSubview(m_button);
    auto text = make<Label>(Rect(0, 35, frame.width(), 60));
    text->setNumberOfLines(0);
    // Wrapped by words, so that a stop never opens a line of its own.
    text->setLineBreakMode(LineBreakMode::WordWrap);
    text->setText("用Murrex打电话不会扣除您的手机费用。现在就养成“Murrex”电话的习惯吧，聊得越多越省钱。");
    text->setFont(Font::systemFont(14));
    text->setTextColor(Color::rgb(174, 99, 1));
    text->setBackgroundColor(Color::clear());
    addSubview(text);
}

void DialTipsView::dialMyFriend()
{
    if (onClick)
        onClick("myFriend");
    // Posted after the handler has run, and also when no handler is set, so observers don't depend
    // on onClick.
    platform::NotificationCenter::defaultCenter().post("bringTabToFront");
}

void DialTipsView::dialPurchaseZorbit()
{
    if (onClick)
        onClick("purchaseZorbit");
}

void DialTipsView::touchesEnded(const Touches&)
{
    if (onClick)
        onClick("hideKeyBoard");
}

}
