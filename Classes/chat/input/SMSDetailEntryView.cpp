// The free-SMS input bar (see the header).
#include "Classes/chat/input/SMSDetailEntryView.h"

namespace murrex {

using namespace platform::ui;

namespace {

// This static holds a raw pointer to the SMS screen that does not own it, and it starts as null.
// It is returned by reference so that setSMSScreen can assign through the call. The screen has to
// be replaced or cleared here before it is destroyed, because the adapters and button handlers
// below call whatever pointer they find.
SMSDetailEntryViewHost*& slot()
{
    static SMSDetailEntryViewHost* host = nullptr;
    return host;
}

// The recording rules report to whichever SMS screen is in the slot.
class SlotHost : public HoldToTalkHost {
public:
    void addAudioRecoreAnimateView() override { if (auto* h = slot()) h->addAudioRecoreAnimateView(); }
    void startRecordAudio() override { if (auto* h = slot()) h->startRecordAudio(); }
    void stopRecordAudio() override { if (auto* h = slot()) h->stopRecordAudio(); }
    void removeAudioRecoreAnimateView() override { if (auto* h = slot()) h->removeAudioRecoreAnimateView(); }
    void stopRecorderWithoutSending() override { if (auto* h = slot()) h->stopRecorderWithoutSending(); }
    // Empty because the free-SMS screen gets no recording status, so the bar's host interface is
    // met without forwarding anything.
    void sendMyInputStatus(bool) override { }
};

// One adapter serves the whole process. A bar can keep a reference to it however often the screen
// in the slot changes.
SlotHost& slotHost()
{
    static SlotHost host;
    return host;
}

// The growing text view reports to the SMS screen in the slot.
class SlotTextDelegate : public KVGrowingTextViewDelegate {
public:
    // Reads the slot afresh on each use, so a bar built before its screen was registered still
    // reaches it later. A null slot converts to a null delegate, which the methods below test for.
    KVGrowingTextViewDelegate* d() const { return slot(); }
    // With no screen in the slot the answer is nullopt, meaning no opinion, rather than a yes or
    // no made up here. The other methods that return an optional do the same.
    std::optional<bool> growingTextViewShouldBeginEditing(KVGrowingTextView& v) override { return d() ? d()->growingTextViewShouldBeginEditing(v) : std::nullopt; }
    std::optional<bool> growingTextViewShouldEndEditing(KVGrowingTextView& v) override { return d() ? d()->growingTextViewShouldEndEditing(v) : std::nullopt; }
    void growingTextViewDidBeginEditing(KVGrowingTextView& v) override { if (d()) d()->growingTextViewDidBeginEditing(v); }
    void growingTextViewDidEndEditing(KVGrowingTextView& v) override { if (d()) d()->growingTextViewDidEndEditing(v); }
    std::optional<bool> growingTextViewShouldChangeTextInRange(KVGrowingTextView& v, TextRange r, const std::string& s) override { return d() ? d()->growingTextViewShouldChangeTextInRange(v, r, s) : std::nullopt; }
    void growingTextViewDidChange(KVGrowingTextView& v) override { if (d()) d()->growingTextViewDidChange(v); }
    void growingTextViewWillChangeHeight(KVGrowingTextView& v, float h) override { if (d()) d()->growingTextViewWillChangeHeight(v, h); }
    void growingTextViewDidChangeHeight(KVGrowingTextView& v, float h) override { if (d()) d()->growingTextViewDidChangeHeight(v, h); }
    void growingTextViewDidChangeSelection(KVGrowingTextView& v) override { if (d()) d()->growingTextViewDidChangeSelection(v); }
    std::optional<bool> growingTextViewShouldReturn(KVGrowingTextView& v) override { return d() ? d()->growingTextViewShouldReturn(v) : std::nullopt; }
    void growingTextViewLeftSliding(KVGrowingTextView& v) override { if (d()) d()->growingTextViewLeftSliding(v); }
    void growingTextViewRightSliding(KVGrowingTextView& v) override { if (d()) d()->growingTextViewRightSliding(v); }
};

SlotTextDelegate& slotTextDelegate()
{
    static SlotTextDelegate delegate;
    return delegate;
}

}

// Null is a valid argument: it empties the slot, and taps and reports then go nowhere.
void SMSDetailEntryView::setSMSScreen(SMSDetailEntryViewHost* host) { slot() = host; }
SMSDetailEntryViewHost* SMSDetailEntryView::smsScreen() { return slot(); }

// The strip takes the top 22 points, and the same height goes to the base as the offset for its
// own parts. The icon is made after the build calls because it is placed inside m_pressButton. It
// must exist before the talk button is first highlighted, since talkButtonHighlight uses m_micIcon
// without a null test.
SMSDetailEntryView::SMSDetailEntryView(Rect frame)
    : InputBarBase(frame, kSignHeight)
{
    addSignShow();
    buildTextView(&slotTextDelegate());
    buildButtons(ControlEvent::TouchUpInside);
    buildPanels(180);
    buildAudioView(true);
    Image mic = Image::named("audioMic.png");
    // If the picture cannot be loaded, a 16 by 16 box is used, so the icon's frame is never taken
    // from a missing image.
    Size ms = mic ? mic.size() : Size { 16, 16 };
    m_micIcon = make<ImageView>(Rect(55, 9, ms.width, ms.height));
    m_micIcon->setImage(mic);
    m_micIcon->setHighlightedImage(Image::named("audioMicHL.png"));
    // Touches must pass through the icon to the talk button under it, or a press that starts on
    // the icon would not start a recording.
    m_micIcon->setUserInteractionEnabled(false);
    m_pressButton->addSubview(m_micIcon);
    buildOverlay(slotHost(), HoldToTalk::Statuses::None);
}

// Builds the strip as one button with two labels on it. With a 320-point bar the signature label
// is 250 wide and the mark covers 250 to 320. If the bar grows to 480, the label stretches to 410
// and the mark moves to 410, still 70 wide.
void SMSDetailEntryView::addSignShow()
{
    double w = bounds().width();
    m_signButton = make<Button>(Rect(0, 0, w, kSignHeight));
    m_signButton->setBackgroundColor(Color::darkGray());
    // The end caps are half the picture, rounded down, so the corners keep their shape while the
    // middle stretches. A 21 by 21 picture would get caps of 10 and 10.
    Image strip = Image::named("signLabelBKG.png");
    if (strip)
        strip = strip.stretchable(std::floor(strip.size().width / 2), std::floor(strip.size().height / 2));
    m_signButton->setBackgroundImage(strip, ControlState::Normal);
    m_signButton->setBackgroundImage(strip, ControlState::Highlighted);
    // The fade covers the labels lying on the button too. Their 0.75 white ground therefore ends
    // up at 0.6 * 0.75 = 0.45 opacity, so a change to either number changes how well the text
    // reads.
    m_signButton->setAlpha(0.6);
    m_signButton->setAutoresizingMask(Autoresizing::FlexibleWidth);
    m_signButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { signButtonClick(); });

    // The mode mark's box at the strip's right end holds its text centred,
    // clear of the screen's edge; the signature takes the rest.
    const double markWidth = 70;
    m_signShow = make<Label>(Rect(0, 0, w - markWidth, kSignHeight));
    // A see-through white ground under text drawn whole, light enough that
    // black reads once the strip's fade lays it over the screen (4.5:1).
    m_signShow->setBackgroundColor(Color::white(1, 0.75));
    m_signShow->setFont(Font::systemFont(12));
    // Both labels refuse touches so that a tap on the text still counts as a tap on the button
    // below.
    m_signShow->setUserInteractionEnabled(false);
    m_signShow->setAutoresizingMask(Autoresizing::FlexibleWidth);
    m_signButton->addSubview(m_signShow);

    auto mode = make<Label>(Rect(w - markWidth, 0, markWidth, kSignHeight));
    mode->setText("Zorbit模式");
    mode->setTextAlignment(TextAlignment::Center);
    mode->setFont(Font::systemFont(12));
    mode->setBackgroundColor(Color::white(1, 0.75));
    mode->setUserInteractionEnabled(false);
    mode->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    m_signButton->addSubview(mode);
    addSubview(m_signButton);
}

void SMSDetailEntryView::signButtonClick()
{
    if (auto* h = slot())
        h->AddButtonAction();
}

// Returns the bar to empty text mode. The saved voice-mode text is dropped first, so no later
// switch can bring it back. The visible text is emptied last, so a host called while the panels
// are removed still finds the old text in the view.
void SMSDetailEntryView::resetSMSEntryView()
{
    m_textString.clear();
    m_audioView->setHidden(true);
    m_textView->resignFirstResponder();
    removeViewsFromSuperViewWithNoAnimation();
    m_textView->setText("");
}

// Asks the host to take down the panels that are on screen, without animation. A panel that was
// never built, or is built but not attached, is skipped. With no host in the slot the panels stay
// where they are.
void SMSDetailEntryView::removeViewsFromSuperViewWithNoAnimation()
{
    auto* h = slot();
    if (!h)
        return;
    if (m_multiMediaContentView && m_multiMediaContentView->superview())
        h->removeMultiMediaViewFromSelfView(false);
    if (isEmojiPanelShown())
        h->removeEmojiViewFromSelfView(false);
    if (m_presentView && m_presentView->superview())
        h->removePresentViewFromSelfView(false);
}

// Detaches the panels directly and does not tell the host, unlike the method above. The members
// keep their panels, so the same views can be attached again.
void SMSDetailEntryView::removeViewsFromSuperView()
{
    if (m_multiMediaContentView && m_multiMediaContentView->superview())
        m_multiMediaContentView->removeFromSuperview();
    if (isEmojiPanelShown())
        m_emojiContentView->removeFromSuperview();
    if (m_presentView && m_presentView->superview())
        m_presentView->removeFromSuperview();
}

// Saved text replaces what the view holds and is then cleared. With "abc" saved and "x" in the
// view, the first call shows "abc" and a second call changes nothing. Empty saved text leaves the
// view alone.
void SMSDetailEntryView::restoreSavedText()
{
    if (!m_textString.empty()) {
        m_textView->setText(m_textString);
        m_textString.clear();
    }
}

void SMSDetailEntryView::audioSelectClick() { enterVoiceMode(); }

void SMSDetailEntryView::keyboardBtnClick()
{
    // While the talk button is held, the mode must not change, since hiding the audio view would
    // take the button away from under the finger during a recording.
    if (isTalkButtonHeld())
        return;
    // The text goes back before the keyboard is requested, so editing begins with the full text in
    // place.
    restoreSavedText();
    m_audioView->setHidden(true);
    m_textView->becomeFirstResponder();
}

// Works as a toggle between keyboard and emoji panel. If the panel is up, focus returns to the
// text view; otherwise the keyboard is dismissed first and the host is asked to show the panel.
// Saved text comes back in both cases, because both leave voice mode.
void SMSDetailEntryView::emojiButtonClick()
{
    if (isTalkButtonHeld())
        return;
    m_audioView->setHidden(true);
    if (isEmojiPanelShown()) {
        m_textView->becomeFirstResponder();
    } else {
        m_textView->resignFirstResponder();
        if (auto* h = slot())
            h->emojiButtonAction(m_emojiIconButton.get());
    }
    restoreSavedText();
}

// The same toggle for the "+" panel, judged by whether that panel has a superview. The sender
// handed to the host is m_emojiButton, whereas emojiButtonClick passes m_emojiIconButton, so a
// host that compares senders must not mix them up.
void SMSDetailEntryView::addBtnClick()
{
    if (isTalkButtonHeld())
        return;
    m_audioView->setHidden(true);
    if (m_multiMediaContentView && m_multiMediaContentView->superview()) {
        m_textView->becomeFirstResponder();
    } else {
        m_textView->resignFirstResponder();
        if (auto* h = slot())
            h->multiMediaBtnClick(m_emojiButton.get());
    }
    restoreSavedText();
}

// The panel's reports are passed straight to the screen that is in the slot at the moment of the
// tap, and are dropped if there is none.
void SMSDetailEntryView::pickPictureClick()
{
    if (auto* h = slot())
        h->pickPictureAction();
}

void SMSDetailEntryView::takePictureClick()
{
    if (auto* h = slot())
        h->takePictureAction();
}

void SMSDetailEntryView::presentButtonClick()
{
    if (auto* h = slot())
        h->presentAction();
}

}
