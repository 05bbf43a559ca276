// The parts both input bars share (see the header).
#include "Classes/chat/input/InputBarBase.h"

#include "platform/ui/Screen.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

// Cuts the stretch caps at the middle of the image, so the corners keep their shape at any size: a
// 45 x 35 image gets caps of 22 and 17. A null image is returned as it is.
Image halfCaps(const Image& image)
{
    if (!image)
        return image;
    Size s = image.size();
    return image.stretchable(std::floor(s.width / 2), std::floor(s.height / 2));
}

// The fallback keeps a button at a usable size when its image can't be loaded.
Size sizeOf(const Image& image, Size fallback)
{
    return image ? image.size() : fallback;
}

const Color kGrey = Color::rgb(110, 110, 110);
// With the left and top margins flexible, a view keeps its distance to the right and bottom edges
// while the bar widens or grows.
constexpr unsigned kKeepRightAndBottom = Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleTopMargin;

}

// Sets up only the bar itself. The child views exist once the subclass has called the build
// methods, and accessors such as isVoiceMode() use them without a null check.
InputBarBase::InputBarBase(Rect frame, double s)
    : View(frame)
    , m_s(s)
{
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

// The overlay and the "+" panel were given a pointer to this bar and may be held elsewhere too, so
// their pointers are cleared before the bar goes. Either can be null if its build method was never
// called.
InputBarBase::~InputBarBase()
{
    if (m_audioRecoreAnimationView)
        m_audioRecoreAnimationView->setMainView(nullptr);
    if (m_multiMediaContentView)
        m_multiMediaContentView->setContainView(nullptr);
}

// Has to run before buildButtons(), which places its buttons from the right edge of the entry
// field made here.
void InputBarBase::buildTextView(KVGrowingTextViewDelegate* delegate)
{
    Rect b = bounds();
    m_textView = make<KVGrowingTextView>(Rect(32, m_s + 6, 227, b.height() - m_s), delegate);
    m_textView->setBackgroundColor(Color::whiteColor());
    m_textView->setContentInset({});
    m_textView->setMinNumberOfLines(1);
    m_textView->setMaxNumberOfLines(4);
    m_textView->setReturnKeyType(ReturnKeyType::Send);
    m_textView->setEnablesReturnKeyAutomatically(true);
    // The text sits a little tighter than the platform's default so that
    // one line of the 16-point font fits the 44-point bar.
    m_textView->internalTextView()->setTextContainerInset({ 6, 5, 4, 5 });
    m_textView->setFont(Font::systemFont(16));
    m_textView->internalTextView()->setScrollIndicatorInsets({ 5, 0, 5, 0 });
    // Sized before the entry field is made, since the field copies the text view's width.
    m_textView->sizeToFit();
    m_textView->setAutoresizingMask(Autoresizing::FlexibleWidth);

    m_background = make<ImageView>(Rect(0, m_s, b.width(), b.height() - m_s));
    m_background->setImage(Image::named("MessageEntryBackground.png").stretchable(13, 22));
    m_background->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_entryField = make<ImageView>(Rect(32, m_s, m_textView->frame().width(), b.height() - m_s));
    m_entryField->setImage(halfCaps(Image::named("MessageEntryInputField.png")));
    m_entryField->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // The entry field is added last and lies over the text view, so it must let touches through
    // for the text to be tapped.
    m_entryField->setUserInteractionEnabled(false);
    addSubview(m_background);
    addSubview(m_textView);
    addSubview(m_entryField);
}

// Lays the emoji and "+" buttons out in a chain from the entry field. With a field from 32 to 259,
// the emoji button starts at 262 and ends at 287, and the "+" button starts at 290. The subclass
// chooses which control event switches to voice mode.
void InputBarBase::buildButtons(unsigned voiceButtonEvent)
{
    // Centres a 25-point button in a 44-point bar, (44 - 25) / 2 = 9.5, below the strip of height
    // m_s.
    double y = m_s + 9.5;
    m_emojiIconButton = make<Button>(Rect(m_entryField->frame().maxX() + 3, y, 25, 25));
    m_emojiIconButton->setBackgroundImage(Image::named("emojiIcon.png"), ControlState::Normal);
    m_emojiIconButton->setBackgroundImage(Image::named("emojiIconHL.png"), ControlState::Highlighted);
    m_emojiIconButton->setAccessibilityLabel("表情");
    m_emojiIconButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { emojiButtonClick(); });
    m_emojiIconButton->setAutoresizingMask(kKeepRightAndBottom);
    addSubview(m_emojiIconButton);

    Image voice = Image::named("audioSelect.png");
    Size vs = sizeOf(voice, { 25, 25 });
    m_addBtn = make<Button>(Rect(4, y, vs.width, vs.height));
    m_addBtn->setBackgroundImage(voice, ControlState::Normal);
    m_addBtn->setBackgroundImage(Image::named("audioSelectHL.png"), ControlState::Highlighted);
    m_addBtn->setAccessibilityLabel("语音");
    m_addBtn->addTarget(this, voiceButtonEvent, [this](Control&) { audioSelectClick(); });
    m_addBtn->setAutoresizingMask(Autoresizing::FlexibleTopMargin);
    addSubview(m_addBtn);

    Image plus = Image::named("MessageAddIcon.png");
    Size ps = sizeOf(plus, { 25, 25 });
    m_emojiButton = make<Button>(Rect(m_emojiIconButton->frame().maxX() + 3, y, ps.width, ps.height));
    m_emojiButton->setBackgroundImage(plus, ControlState::Normal);
    m_emojiButton->setBackgroundImage(Image::named("MessageAddIconHL.png"), ControlState::Highlighted);
    m_emojiButton->setAccessibilityLabel("更多");
    m_emojiButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { addBtnClick(); });
    m_emojiButton->setAutoresizingMask(kKeepRightAndBottom);
    addSubview(m_emojiButton);
}

void InputBarBase::buildPanels(double emojiPanelHeight)
{
    double screenHeight = Screen::main().bounds().height();
    double w = bounds().width();
    // Only the frame is kept for the emoji panel; emojiContentView() uses it when it makes the
    // panel. The "+" panel is made at once, but neither is added to a superview here.
    m_emojiPanelFrame = Rect(0, screenHeight - 20, w, emojiPanelHeight);
    m_multiMediaContentView = make<MultiMediaContentView>(Rect(0, screenHeight - 20, w, 105), this, false);
}

// Fills a mutable member from a const method. The const_cast is needed because the panel edits the
// bar's text and selection through the pointer it gets.
EmojiContentView* InputBarBase::emojiContentView() const
{
    if (!m_emojiContentView)
        m_emojiContentView = make<EmojiContentView>(m_emojiPanelFrame, const_cast<InputBarBase*>(this));
    return m_emojiContentView.get();
}

// Looks at the member directly: asking through emojiContentView() would create the panel just to
// learn that it isn't shown.
bool InputBarBase::isEmojiPanelShown() const { return m_emojiContentView && m_emojiContentView->superview(); }

// Builds a second face of the bar that covers the text view and its buttons in voice mode. It
// therefore carries its own emoji and "+" buttons, which call the same operations as the ones
// beneath. It stays hidden until enterVoiceMode().
void InputBarBase::buildAudioView(bool smsLook)
{
    Rect b = bounds();
    m_audioView = make<View>(Rect(0, m_s, b.width(), b.height() - m_s));
    m_audioView->setHidden(true);
    m_audioView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    auto background = make<ImageView>(m_audioView->bounds());
    background->setImage(Image::named("MessageEntryBackground.png").stretchable(13, 22));
    background->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_audioView->addSubview(background);

    Image keyboard = Image::named("MessageKeyboard.png");
    Size ks = sizeOf(keyboard, { 25, 25 });
    // Positions here are relative to the voice view, which already starts at m_s, so 9.5 is used
    // without adding m_s.
    auto keyboardButton = make<Button>(Rect(4, 9.5, ks.width, ks.height));
    keyboardButton->setBackgroundImage(keyboard, ControlState::Normal);
    keyboardButton->setBackgroundImage(Image::named("MessageKeyboardHL.png"), ControlState::Highlighted);
    keyboardButton->setAccessibilityLabel("键盘");
    keyboardButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { keyboardBtnClick(); });
    m_audioView->addSubview(keyboardButton);

    Image press = Image::named("audioPress.png");
    // Same left edge and width as the text view is created with, so the copies to its right start
    // at 32 + 227 + 3 = 262, like the originals.
    m_pressButton = make<Button>(Rect(32, 5, 227, sizeOf(press, { 227, 34 }).height));
    m_pressButton->setBackgroundImage(halfCaps(press), ControlState::Normal);
    // Without the SMS look the same picture serves both states, and the title and icon show the
    // press.
    m_pressButton->setBackgroundImage(halfCaps(smsLook ? Image::named("audioPressHL.png") : press), ControlState::Highlighted);
    m_pressButton->setTitle("按住说话", ControlState::Normal);
    m_pressButton->setTitle("松开发送", ControlState::Highlighted);
    // Grey in both bars: the SMS look's white title is for a dark button,
    // and "audioPress.png" is the light one the chat bar's grey title needs.
    m_pressButton->setTitleColor(kGrey, ControlState::Normal);
    m_pressButton->setTitleColor(kGrey, ControlState::Highlighted);
    if (smsLook) {
        m_pressButton->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
        m_pressButton->setContentEdgeInsets({ 0, 80, 0, 0 });
    } else {
        m_pressButton->setImage(Image::named("audioMic.png"), ControlState::Normal);
        m_pressButton->setImage(Image::named("audioMicHL.png"), ControlState::Highlighted);
        m_pressButton->setImageEdgeInsets({ 0, 0, 0, 10 });
    }
    m_pressButton->addTarget(this, ControlEvent::TouchDown, [this](Control&) { startRecordAudio(); });
    // Lifting outside the button ends the hold just as lifting inside does, so sliding off the
    // button doesn't discard the recording.
    m_pressButton->addTarget(this, ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside, [this](Control&) { stopRecordAudio(); });
    m_pressButton->setAutoresizingMask(Autoresizing::FlexibleWidth);
    m_audioView->addSubview(m_pressButton);

    auto emojiCopy = make<Button>(Rect(m_pressButton->frame().maxX() + 3, 9.5, 25, 25));
    emojiCopy->setBackgroundImage(Image::named("emojiIcon.png"), ControlState::Normal);
    emojiCopy->setBackgroundImage(Image::named("emojiIconHL.png"), ControlState::Highlighted);
    emojiCopy->setAccessibilityLabel("表情");
    emojiCopy->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { emojiButtonClick(); });
    emojiCopy->setAutoresizingMask(kKeepRightAndBottom);
    m_audioView->addSubview(emojiCopy);

    Image plus = Image::named("MessageAddIcon.png");
    Size ps = sizeOf(plus, { 25, 25 });
    auto plusCopy = make<Button>(Rect(emojiCopy->frame().maxX() + 3, 9.5, ps.width, ps.height));
    plusCopy->setBackgroundImage(plus, ControlState::Normal);
    plusCopy->setBackgroundImage(Image::named("MessageAddIconHL.png"), ControlState::Highlighted);
    plusCopy->setAccessibilityLabel("更多");
    plusCopy->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { addBtnClick(); });
    plusCopy->setAutoresizingMask(kKeepRightAndBottom);
    m_audioView->addSubview(plusCopy);
    // Added after the text view and the buttons, so it covers them when it is shown.
    addSubview(m_audioView);
}

// Joins the overlay, the rules and the host. The rules read the overlay through this bar as their
// counter, so the overlay is made first. They keep a plain reference to the host, which must
// outlive them.
void InputBarBase::buildOverlay(HoldToTalkHost& host, HoldToTalk::Statuses statuses)
{
    Rect screen = Screen::main().bounds();
    m_audioRecoreAnimationView = make<AudioRecoreAnimationView>(Rect(0, 0, screen.width(), screen.height() - 44 - 20), this);
    m_holdToTalk = std::make_unique<HoldToTalk>(host, *this, statuses);
}

// The text is saved before the view is emptied. This method doesn't bring it back; that is left to
// the subclass. The panels and the keyboard go away before the voice view appears.
void InputBarBase::enterVoiceMode()
{
    m_textString = m_textView->text();
    m_textView->setText("");
    removeViewsFromSuperViewWithNoAnimation();
    m_textView->resignFirstResponder();
    m_audioView->setHidden(false);
}

// Needs buildOverlay() to have run, as m_holdToTalk is used without a check.
void InputBarBase::startRecordAudio()
{
    talkButtonHighlight(true);
    m_holdToTalk->press();
}

void InputBarBase::stopRecordAudio()
{
    talkButtonHighlight(false);
    // After a time-out the finger is still on the button, which would otherwise go on showing its
    // highlighted look and title.
    m_pressButton->setHighlighted(false);
    m_holdToTalk->release();
}

// Sending the button's own event runs stopRecordAudio(), so the highlight is cleared along with
// the release. The later real lift runs it again, and the count the rules have set by then keeps
// it from sending twice.
void InputBarBase::audioRecoredTimeOut()
{
    // As if the finger had been lifted: the talk button's release actions.
    m_pressButton->sendActions(ControlEvent::TouchUpInside);
}

}
