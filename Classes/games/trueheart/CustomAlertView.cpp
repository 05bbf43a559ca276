/*
 * Builds a one-button notice window in code and runs its opening and closing animations. The
 * constructor measures the text first, because the panel, its background and the button are all
 * placed from that height. show() has the window hold a reference to itself, and dismiss() gives
 * it up when the shrinking ends. A press starts the dismissal, then tells the delegate, then calls
 * onPress, so both run while the panel is still shrinking.
 */
#include "Classes/games/trueheart/CustomAlertView.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

const char* CustomAlertView::firstGameNotice()
{
    return "欢迎使用真心话,请阅读以下注意事项：\r\n1、真心话属于实时语音交流，但对方看不到您的任何资料，您可以畅所欲言；\r\n"
           "2、禁止传播非法、虚假、诈骗等信息，请大家注意甄别并积极举报；\r\n3、请文明聊天、尊重他人。";
}

double CustomAlertView::noticeHeight(const std::string& tip)
{
    // The throwaway label needs the same font, wrapping and 260 width as m_tipLabel; a change to
    // one alone would cut the text or leave a gap.
    Label label;
    label.setFont(Font::systemFont(16));
    label.setNumberOfLines(0);
    label.setLineBreakMode(LineBreakMode::CharWrap);
    label.setText(tip);
    return std::min(label.sizeThatFits({ 260, 1000 }).height, 1000.0);
}

CustomAlertView::CustomAlertView(const std::string& tip)
    : Window(Screen::main().bounds())
{
    setBackgroundColor(Color::clear());
    setWindowLevel(WindowLevel::Alert);
    const Rect screen = Screen::main().bounds();
    m_backGroundView = make<View>(screen);
    m_backGroundView->setBackgroundColor(Color::black());
    m_backGroundView->setAlpha(0.5);
    addSubview(m_backGroundView);
    const double height = noticeHeight(tip);
    // The extra 83 is 22 above the text, 10 between text and button, 43 for the button and 8
    // below. A text 100 high on a screen 480 high gives a panel of 183 at y 148.5.
    m_myView = make<View>(Rect((screen.width() - 280) / 2, (screen.height() - height - 83) / 2, 280, height + 83));
    m_myView->setBackgroundColor(Color::clear());
    addSubview(m_myView);
    auto background = make<ImageView>(Rect(0, 0, 280, height + 83));
    Image picture = Image::named("TrueHeartStartTipBkg.png");
    background->setImage(picture.stretchable(int(picture.size().width / 2), int(picture.size().height / 2)));
    m_myView->addSubview(background);
    m_tipLabel = make<Label>(Rect(11, 22, 260, height));
    m_tipLabel->setFont(Font::systemFont(16));
    m_tipLabel->setTextColor(Color::black());
    m_tipLabel->setBackgroundColor(Color::clear());
    m_tipLabel->setNumberOfLines(0);
    m_tipLabel->setLineBreakMode(LineBreakMode::CharWrap);
    m_tipLabel->setText(tip);
    m_myView->addSubview(m_tipLabel);
    m_cancelButton = make<Button>(Rect(9, 22 + height + 10, 262, 43));
    m_cancelButton->setBackgroundImage(Image::named("TrueHeartStartTipButton.png"));
    m_cancelButton->setBackgroundImage(Image::named("TrueHeartStartTipButtonHL.png"), ControlState::Highlighted);
    m_cancelButton->setTitleColor(Color::whiteColor());
    m_cancelButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control& sender) { pressCancelButton(static_cast<Button&>(sender)); });
    m_myView->addSubview(m_cancelButton);
}

CustomAlertView::~CustomAlertView() { m_delegate = nullptr; }

void CustomAlertView::show()
{
    // This reference forms a cycle on purpose: the caller may drop its own, and the window lives
    // until dismiss() clears it.
    m_self = std::static_pointer_cast<CustomAlertView>(ref());
    makeKeyAndVisible();
    m_myView->setTransform(AffineTransform::makeScale(0.5, 0.5));
    m_myView->setAlpha(0.1);
    Animator::animate(0.2, [this] {
        m_myView->setTransform(AffineTransform::identity());
        m_myView->setAlpha(1);
    });
}

void CustomAlertView::dismiss()
{
    m_backGroundView->removeFromSuperview();
    auto keep = m_self;
    Animator::animate(0.2, [this] {
        m_myView->setTransform(AffineTransform::makeScale(0.5, 0.5));
        m_myView->setAlpha(0.1);
    }, [this, keep](bool) {
        // keep still holds the window here, so clearing m_self cannot destroy it in the middle of
        // the closure.
        close();
        m_self = nullptr;
    });
}

void CustomAlertView::pressCancelButton(Button& button)
{
    // Held to the end of the method, since the delegate and onPress are still read after
    // dismiss().
    auto keep = m_self;
    dismiss();
    if (m_delegate)
        m_delegate->CustomAlertViewCancelButtonClick(*this, button);
    if (onPress)
        onPress();
}

}
