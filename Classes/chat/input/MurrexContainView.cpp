// The chat input bar (see the header).
#include "Classes/chat/input/MurrexContainView.h"

#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Switches a chat input bar between keyboard, voice, emoji and "+" panel, and passes the user's
// actions to its host. Text set aside in m_textString returns to the field when the user leaves
// voice mode by the keyboard, emoji or "+" button. Those three handlers do nothing while the talk
// button is held, so a recording is not interrupted by a change of mode. The host places and
// removes the panels, and the bar looks at their superviews to learn what is open. Later calls
// accept a null host, but construction needs a real one.
MurrexContainView::MurrexContainView(Rect frame, MurrexContainViewHost* host)
    : InputBarBase(frame, 0)
    , m_host(host)
{
    buildTextView(host);
    buildButtons(ControlEvent::TouchDown);

    Image quick = Image::named("bt_quickReply_n.png");
    // Without the image the button still gets a 30 by 20 area that can be tapped.
    Size qs = quick ? quick.size() : Size { 30, 20 };
    m_quickReplyButton = make<Button>(Rect(217, 13, qs.width, qs.height));
    m_quickReplyButton->setBackgroundImage(quick, ControlState::Normal);
    m_quickReplyButton->setBackgroundImage(Image::named("bt_quickReply_h.png"), ControlState::Highlighted);
    m_quickReplyButton->setAccessibilityLabel("快捷回复");
    m_quickReplyButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { quickReply(); });
    m_quickReplyButton->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleTopMargin);
    addSubview(m_quickReplyButton);

    buildPanels(216);
    buildAudioView(false);
    buildOverlay(*host, HoldToTalk::Statuses::Sent);

    m_pageControl = make<PageControl>(Rect(0, 42, bounds().width(), 3));
    m_pageControl->setNumberOfPages(2);
    m_pageControl->setPageIndicatorTintColor(Color::rgb(161, 163, 166));
    m_pageControl->setCurrentPageIndicatorTintColor(Color::rgb(0, 171, 236));
    m_pageControl->setUserInteractionEnabled(false);
    m_pageControl->sizeToFit();
    Rect pc = m_pageControl->frame();
    // Guards against sizeToFit() giving no width. With the fallback of 20 on a screen 320 wide,
    // the dots start at (320 - 20) / 2 = 150.
    double width = pc.width() > 0 ? pc.width() : 20;
    // The field and its white under-line end at 40 and the bar at 44: 3-point
    // dots centred in those 4 points touch neither.
    m_pageControl->setFrame(Rect((Screen::main().bounds().width() - width) / 2, 40.5, width, 3));
    m_pageControl->setAutoresizingMask(Autoresizing::FlexibleTopMargin);
    addSubview(m_pageControl);
    customPageControl();
}

// Discards the saved text instead of restoring it, then closes the keyboard and any open panel.
void MurrexContainView::resetContainView()
{
    m_textString.clear();
    m_audioView->setHidden(true);
    m_textView->resignFirstResponder();
    // Has to be tested before the panels are removed below. A panel that is open now keeps its
    // selected flag, which lets showQQEmojiView() open it again later.
    if (!isEmojiPanelShown())
        EmojiContentView::setSelectedQQEmojiView(false);
    removeViewsFromSuperViewWithNoAnimation();
}

// Goes through the host so that it can also move its own views, such as the bar, back into place.
// removeViewsFromSuperView() detaches the panels directly and the host is not told.
void MurrexContainView::removeViewsFromSuperViewWithNoAnimation()
{
    if (!m_host)
        return;
    if (m_multiMediaContentView && m_multiMediaContentView->superview())
        m_host->removeMultiMediaViewFromSelfView(false);
    if (isEmojiPanelShown())
        m_host->removeEmojiViewFromSelfView(false);
    if (m_presentView && m_presentView->superview())
        m_host->removePresentViewFromSelfView(false);
}

void MurrexContainView::removeViewsFromSuperView()
{
    if (m_multiMediaContentView && m_multiMediaContentView->superview())
        m_multiMediaContentView->removeFromSuperview();
    if (isEmojiPanelShown())
        m_emojiContentView->removeFromSuperview();
    if (m_presentView && m_presentView->superview())
        m_presentView->removeFromSuperview();
}

void MurrexContainView::showQQEmojiView()
{
    // The flag is static and therefore shared by all bars, not kept for each chat.
    if (EmojiContentView::getSelectedQQEmojiView())
        emojiButtonClick();
}

void MurrexContainView::setPageControlPage(int page)
{
    m_pageControl->setCurrentPage(page);
    // Sets the dot size again after each page change, as the constructor does after the first
    // layout.
    customPageControl();
}

void MurrexContainView::customPageControl()
{
    // Every dot 3 x 3 points, 5 apart.
    m_pageControl->setIndicatorSize(3, 5);
}

void MurrexContainView::audioSelectClick()
{
    if (isVoiceMode())
        return;
    enterVoiceMode();
    bringSubviewToFront(m_audioView.get());
}

void MurrexContainView::restoreSavedText()
{
    // Only an empty field is filled, so newer text wins: with "a" saved and "b" in the field, "b"
    // stays. The saved copy is dropped either way and cannot come back later.
    if (!m_textString.empty() && m_textView->text().empty())
        m_textView->setText(m_textString);
    m_textString.clear();
}

void MurrexContainView::keyboardBtnClick()
{
    if (isTalkButtonHeld())
        return;
    // Unlike restoreSavedText(), this overwrites whatever the field holds.
    if (!m_textString.empty()) {
        m_textView->setText(m_textString);
        m_textString.clear();
    }
    m_audioView->setHidden(true);
    m_textView->becomeFirstResponder();
}

void MurrexContainView::emojiButtonClick()
{
    if (isTalkButtonHeld())
        return;
    m_audioView->setHidden(true);
    // Works as a toggle: with the emoji panel open the keyboard returns, otherwise the host is
    // asked to open the panel.
    if (isEmojiPanelShown())
        m_textView->becomeFirstResponder();
    else if (m_host)
        m_host->emojiButtonAction(m_emojiIconButton.get());
    restoreSavedText();
}

void MurrexContainView::addBtnClick()
{
    if (isTalkButtonHeld())
        return;
    m_audioView->setHidden(true);
    // With the keyboard up, the host opens the panel before the field gives up focus. With the
    // panel already open, the tap brings the keyboard back. With neither, only the panel opens.
    if (m_textView->isTextFirstResponder()) {
        if (m_host)
            m_host->multiMediaBtnClick(m_emojiButton.get());
        restoreSavedText();
        m_textView->resignFirstResponder();
    } else if (m_multiMediaContentView && m_multiMediaContentView->superview()) {
        m_textView->becomeFirstResponder();
    } else {
        if (m_host)
            m_host->multiMediaBtnClick(m_emojiButton.get());
        restoreSavedText();
    }
}

void MurrexContainView::quickReply()
{
    if (m_host)
        m_host->quickReplyButtonAction(m_quickReplyButton.get());
}

void MurrexContainView::sendButtonClick()
{
    // No control is passed, so a host must not read the sender.
    if (m_host)
        m_host->sendButtobAction(nullptr);
}

void MurrexContainView::pickPictureClick()
{
    // Reached from the "+" panel, whose owner is this bar; the bar adds nothing and leaves closing
    // the panel to the host.
    if (m_host)
        m_host->pickPictureAction();
}

void MurrexContainView::takePictureClick()
{
    if (m_host)
        m_host->takePictureAction();
}

void MurrexContainView::presentButtonClick()
{
    if (m_host)
        m_host->presentAction();
}

void MurrexContainView::videoButtonClick()
{
    if (m_host)
        m_host->videoAction();
}

void MurrexContainView::phoneButtonClick()
{
    if (m_host)
        m_host->phoneAction();
}

void MurrexContainView::getAudioRecoreAnimationViewCount(int32_t count)
{
    m_holdToTalk->countChanged(count);
}

void MurrexContainView::setStartInputAndHaveText()
{
    if (m_host)
        m_host->setStartInputAndHaveText(true);
}

}
