// The number bar's elements, laid out over the tab bar.
#include "Classes/calls/dial/TelephoneNumberAttributionView.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Does not own the bar; the constructor sets it and the destructor clears it.
TelephoneNumberAttributionView* g_bar = nullptr;

}

TelephoneNumberAttributionView::TelephoneNumberAttributionView(Rect frame)
    : View(frame)
{
    // The parts have fixed places in a bar of 250 by 49 points and do not follow the frame passed
    // in.
    m_imageView = make<ImageView>(Rect(0, 0, 250, 49));
    m_imageView->setImage(Image::named("D_Bg.png"));
    addSubview(m_imageView);

    m_dailButton = make<Button>(Rect(4, 5, 180, 39));
    m_dailButton->setBackgroundImage(Image::named("Dial_call_bg.png"), ControlState::Normal);
    m_dailButton->setBackgroundImage(Image::named("Dial_call_bgs.png"), ControlState::Highlighted);
    m_dailButton->setImage(Image::named("Dial_call_go.png"), ControlState::Normal);
    m_dailButton->setImage(Image::named("Dial_call_go.png"), ControlState::Highlighted);
    m_dailButton->titleLabel()->setFont(Font::boldSystemFont(17));
    m_dailButton->setTitleColor(Color::whiteColor(), ControlState::Normal);
    m_dailButton->setTitleShadowColor(Color::whiteColor());
    m_dailButton->titleLabel()->setShadowOffset({ 0.5, 0.5 });
    m_dailButton->setBackgroundColor(Color::clear());
    m_dailButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { DailButtonClick(); });
    addSubview(m_dailButton);

    // Takes the touches that would otherwise reach the tab bar beneath.
    auto spacer = make<Button>(Rect(180, 0, 80, 49), ButtonType::System);
    spacer->setBackgroundColor(Color::clear());
    // Spans x 180 to 260 and so covers the delete button's place at 200 to 240. It has to be added
    // before that button, which would otherwise lie beneath it and get no touches.
    addSubview(spacer);

    m_deleButton = make<Button>(Rect(200, 0, 40, 49));
    m_deleButton->setTitle("删除", ControlState::Normal);
    m_deleButton->titleLabel()->setFont(Font::boldSystemFont(11));
    m_deleButton->setTitleColor(Color::rgb(0, 130, 1), ControlState::Normal);
    m_deleButton->setImage(Image::named("Dial_call_Del.png"), ControlState::Normal);
    // Together the insets stack the two: the image moves up from the bottom by 15, the title moves
    // down and back to the left, under the image.
    m_deleButton->setTitleEdgeInsets(EdgeInsets { 0, -30, -25, 0 });
    m_deleButton->setImageEdgeInsets(EdgeInsets { 0, 0, 15, 0 });
    m_deleButton->setBackgroundColor(Color::clear());
    m_deleButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { DeleButtonClick(); });
    auto longPress = make<LongPressGestureRecognizer>([this](GestureRecognizer&) { deleButtonLongTapAction(); });
    longPress->setMinimumPressDuration(0.5);
    m_deleButton->addGestureRecognizer(longPress);
    addSubview(m_deleButton);

    setBackgroundColor(Color::clear());
    // A newer bar takes over shared() even while an older one still exists.
    g_bar = this;
}

TelephoneNumberAttributionView::~TelephoneNumberAttributionView()
{
    delegate = nullptr;
    // An older bar may go after a newer one was made. The check then leaves the newer bar's
    // pointer alone; without it shared() would return null although a bar is there.
    if (g_bar == this)
        g_bar = nullptr;
}

// The result is only borrowed and becomes invalid with the bar, so ask again at each use and check
// for null.
TelephoneNumberAttributionView* TelephoneNumberAttributionView::shared()
{
    return g_bar;
}

void TelephoneNumberAttributionView::setDailbuttonTitle(const std::string& title)
{
    m_dailButton->setTitle(title, ControlState::Normal);
}

// The delegate is a plain pointer that the bar does not own: whoever sets it must reset it before
// the delegate goes away. KeypadController answers this call with onDial().
void TelephoneNumberAttributionView::DailButtonClick()
{
    if (delegate)
        delegate->doDail(*this);
}

// KeypadController answers with onBackClick(), the same method its own delete uses.
void TelephoneNumberAttributionView::DeleButtonClick()
{
    if (delegate)
        delegate->doDele(*this);
}

// Reported apart from the tap, so a delegate can treat a held delete button differently; one that
// does not override deleLongTap ignores it.
void TelephoneNumberAttributionView::deleButtonLongTapAction()
{
    if (delegate)
        delegate->deleLongTap(*this);
}

}
