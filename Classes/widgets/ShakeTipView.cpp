/*
 * Builds a tip from a navigation bar, a text panel with two buttons and a result area that starts
 * hidden, and prepares two animation descriptions for it. The constructor creates the whole view
 * tree; initUI() then styles the bar and describes the drop, while showText() sets the wording and
 * describes the panel's fall. Both descriptions are only stored here, to be read through the
 * getters. Button taps pass through cancelBtn() and sureBtn() to the two public blocks.
 */
#include "Classes/widgets/ShakeTipView.h"

#include "Classes/widgets/ButtonEx.h"
#include "Classes/widgets/SystemVersion.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Screen.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

ShakeTipView::ShakeTipView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    m_barItem = std::make_shared<NavigationItem>();
    m_narBar = make<NavigationBar>();
    m_narBar->setFrame(Rect(0, 0, frame.width(), 44));
    m_narBar->setItems({ m_barItem.get() });
    addSubview(m_narBar);

    m_viewWithText = make<View>(Rect(0, 64, frame.width(), 150));
    m_viewWithText->setBackgroundColor(Color::whiteColor());
        addSubview(m_viewWithText);
    m_imageViewIphone = make<ImageView>(Rect(20, 12, 30, 30));
    m_viewWithText->addSubview(m_imageViewIphone);
    m_textView = make<Label>(Rect(60, 10, frame.width() - 80, 80));
    m_textView->setNumberOfLines(0);
    m_textView->setLineBreakMode(LineBreakMode::WordWrap);
    m_textView->setFont(Font::systemFont(15));
    m_viewWithText->addSubview(m_textView);
    m_leftBtn = make<Button>(Rect(20, 100, 90, 36), ButtonType::System);
    m_leftBtn->addTarget(this, ControlEvent::TouchUpInside, [this](Control& sender) { cancelBtn(static_cast<Button*>(&sender)); });
    m_viewWithText->addSubview(m_leftBtn);
    m_rightBtn = make<Button>(Rect(frame.width() - 110, 100, 90, 36), ButtonType::System);
    m_rightBtn->addTarget(this, ControlEvent::TouchUpInside, [this](Control& sender) { sureBtn(static_cast<Button*>(&sender)); });
    m_viewWithText->addSubview(m_rightBtn);

    m_imageViewResultView = make<ImageView>(Rect(20, 250, 40, 40));
    m_imageViewResultView->setHidden(true);
    addSubview(m_imageViewResultView);
    m_labelResult = make<Label>(Rect(70, 250, frame.width() - 90, 40));
    m_labelResult->setHidden(true);
    addSubview(m_labelResult);
    m_buttonForCall = make<Button>(Rect(20, 300, frame.width() - 40, 40), ButtonType::System);
    m_buttonForCall->setHidden(true);
    addSubview(m_buttonForCall);
}

void ShakeTipView::initUI()
{
    m_drowDownAnimation = {};
    m_drowDownAnimation.keyPath = "transform.translation.y";
    m_drowDownAnimation.from = -200.0;
    m_drowDownAnimation.to = 0.0;
    m_drowDownAnimation.duration = 1.0;
    // 64 is the 44-point bar plus the 20-point status bar it reaches under from iOS 7 on; the text
    // panel's frame starts at that same y.
    if (isIOS7OrLater())
        m_narBar->setFrame(Rect(0, 0, Screen::main().bounds().width(), 64));
    TWAppUtils::customizeNavigationBar(*m_narBar);
}

void ShakeTipView::showText(const std::string& text, const std::string& leftBtnText, const std::string& rightBtnText)
{
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        // compare() stops at the end of the text, so a lone last '#' is copied as it is. The extra
        // ++i skips the second '#': "###" becomes a line break followed by '#'.
        if (text.compare(i, 2, "##") == 0) {
            shown += '\n';
            ++i;
        } else {
            shown += text[i];
        }
    }
    m_textView->setText(shown);
    m_leftBtn->setTitle(leftBtnText, ControlState::Normal);
    setButtonTitle(*m_leftBtn, 0);
    m_rightBtn->setTitle(rightBtnText, ControlState::Normal);
    setButtonTitle(*m_rightBtn, 2);
    // The text panel falls from just above the top to 60 points below it.
    double height = m_viewWithText->frame().height();
    double x = m_viewWithText->center().x;
    m_textAnimation = {};
    m_textAnimation.keyPath = "position";
    // The position is the panel's centre: a height of 150 gives a run from -150 to 60 + 75 = 135,
    // where the top edge is at 60.
    m_textAnimation.from = Point { x, -std::trunc(height) };
    m_textAnimation.to = Point { x, std::trunc(60 + height / 2) };
    m_textAnimation.duration = 2.0;
    m_textAnimation.curve = AnimationCurve::EaseOut;
}

void ShakeTipView::cancelBtn(Button*)
{
    // Calling an empty std::function throws, so a tip without this block ignores the tap.
    if (cancleBlock)
        cancleBlock();
}

void ShakeTipView::sureBtn(Button*)
{
    if (sureBlock)
        sureBlock();
}

}
