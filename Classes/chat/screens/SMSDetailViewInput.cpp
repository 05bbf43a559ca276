// The SMS screen's input bar: the growing text, the emoji and "+" panels that
// replace the keyboard, the gift slot and the recording animation.
#include "Classes/chat/screens/SMSDetailView.h"

#include "Classes/chat/screens/ComposeScreenBar.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {
// Keeps the input bar and the message table fitted together as the text grows or something takes
// the keyboard's place. placeBar sets the bar's bottom edge, and layoutTable then gives the table
// whatever lies between the top bar and the input bar. Opening a panel first closes the other one
// and drops the keyboard, then docks the panel and raises the bar by the panel's height.
// _emojiButtonClick stays raised for the whole of that switch; for the gift slot it comes down
// only when the animation completes.
constexpr double kGiftSlotSeconds = 0.25;
}

// ---- input bar and panels ---------------------------------------------

std::optional<bool> SMSDetailView::growingTextViewShouldReturn(KVGrowingTextView&)
{
    onSendMessage();
    return false;
}

void SMSDetailView::growingTextViewWillChangeHeight(KVGrowingTextView& textView, float height)
{
    Rect f = _entryView->frame();
    // The bar grows upwards: y falls by as much as the height rises, so the bottom edge stays put.
    // With the text going from 30 to 50, a bar at y 400 and 44 high moves to y 380 and 64 high,
    // still ending at 444.
    double diff = height - textView.frame().height();
    _entryView->setFrame(Rect(f.x(), f.y() - diff, f.width(), f.height() + diff));
    layoutTable();
    scrollToBottom();
}

void SMSDetailView::growingTextViewDidChange(KVGrowingTextView& textView)
{
    _entryView->SendButtonEnable(textView.hasText());
}

void SMSDetailView::growingTextViewDidEndEditing(KVGrowingTextView& textView)
{
    textView.resignFirstResponder();
}

void SMSDetailView::placeBar(double bottom)
{
    // The clamp keeps the bar from being placed below the view's lower edge.
    m_barBottom = std::min(bottom, view()->bounds().height());
    Rect f = _entryView->frame();
    _entryView->setFrame(Rect(f.x(), m_barBottom - f.height(), f.width(), f.height()));
    layoutTable();
}

void SMSDetailView::layoutTable()
{
    Rect t = _tableView->frame();
    // The height stops at zero when a tall bar or panel pushes the input bar above the top bar's
    // lower edge, where the subtraction would go negative.
    _tableView->setFrame(Rect(t.x(), kComposeBarHeight, t.width(), std::max(0.0, _entryView->frame().y() - kComposeBarHeight)));
}

void SMSDetailView::showPanel(View* panel)
{
    Rect b = view()->bounds();
    Rect f = panel->frame();
    panel->setFrame(Rect(0, b.height() - f.height(), b.width(), f.height()));
    view()->addSubview(panel->ref());
    placeBar(b.height() - f.height());
    scrollToBottom();
}

void SMSDetailView::hidePanel(View* panel, bool animated)
{
    // A null panel or one not on screen is ignored, so callers may hide a panel without first
    // asking whether it is showing.
    if (!panel || !panel->superview())
        return;
    panel->removeFromSuperview();
    // The bar drops to the bottom only when the text view has given up the keyboard; while it is
    // still being edited the bar keeps its place.
    if (!_entryView->textView()->isTextFirstResponder())
        placeBar(view()->bounds().height());
    if (animated)
        scrollToBottom();
}

void SMSDetailView::emojiButtonAction(Control*)
{
    _emojiButtonClick = true;
    View* panel = _entryView->emojiContentView();
    // Read before anything is hidden, since it decides whether this tap opens the panel or closes
    // it.
    bool showing = panel->superview() == nullptr;
    hidePanel(_entryView->multiMediaContentView(), false);
    _entryView->textView()->resignFirstResponder();
    if (showing)
        showPanel(panel);
    else
        hidePanel(panel, true);
    _emojiButtonClick = false;
}

void SMSDetailView::multiMediaBtnClick(Control*)
{
    _emojiButtonClick = true;
    View* panel = _entryView->multiMediaContentView();
    // Without a panel this is false, and control ends in hidePanel, which accepts null.
    bool showing = panel && panel->superview() == nullptr;
    if (_entryView->isEmojiPanelShown())
        hidePanel(_entryView->emojiContentView(), false);
    _entryView->textView()->resignFirstResponder();
    if (showing)
        showPanel(panel);
    else
        hidePanel(panel, true);
    _emojiButtonClick = false;
}

void SMSDetailView::removeEmojiViewFromSelfView(bool animated)
{
    if (_entryView->isEmojiPanelShown())
        hidePanel(_entryView->emojiContentView(), animated);
}

void SMSDetailView::removeMultiMediaViewFromSelfView(bool animated)
{
    hidePanel(_entryView->multiMediaContentView(), animated);
}

void SMSDetailView::pickPictureAction()
{
    removeMultiMediaViewFromSelfView(false);
    m_picker->pickFromLibrary();
}

void SMSDetailView::takePictureAction()
{
    removeMultiMediaViewFromSelfView(false);
    m_picker->takeWithCamera();
}

// The gift button: the input panels and the keyboard go and the bar
// settles at the bottom over the gift slot, which the SMS bar leaves
// empty (the screen sends no gifts).
void SMSDetailView::presentAction()
{
    _entryView->removeViewsFromSuperView();
    _emojiButtonClick = true;
    _entryView->textView()->resignFirstResponder();
    addPresentViewToSelfView(true);
}

void SMSDetailView::addPresentViewToSelfView(bool scrollToEnd)
{
    SmsGiftSlotFrames frames = smsGiftSlotFrames(view()->bounds().height(), _entryView->frame().height(), 0, true);
    // The completion may run after the screen has gone, so it holds a weak reference and does
    // nothing once that has expired.
    std::weak_ptr<ViewController> weak = ref();
    Animator::animate(
        kGiftSlotSeconds, [this, frames] { placeBar(frames.inputBarTop + _entryView->frame().height()); },
        [weak, scrollToEnd](bool) {
            auto self = std::static_pointer_cast<SMSDetailView>(weak.lock());
            if (!self)
                return;
            self->_emojiButtonClick = false;
            if (scrollToEnd)
                self->scrollToBottom();
        });
}

void SMSDetailView::addAudioRecoreAnimateView()
{
    m_media->addAudioRecoreAnimateView();
    auto* overlay = _entryView->audioRecoreAnimationView();
    // A repeated call finds the overlay already attached and only raises it above the other views.
    if (overlay->superview())
        view()->bringSubviewToFront(overlay);
    else
        view()->addSubview(overlay->ref());
}

void SMSDetailView::removeAudioRecoreAnimateView()
{
    _entryView->audioRecoreAnimationView()->removeFromSuperview();
}

}
