// The alert panel, its buttons and its modal loop.
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayWindow.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>

namespace murrex::platform::ui {

namespace {
constexpr double kWidth = 270;
constexpr double kButtonHeight = 44;

// The alerts now on screen, oldest first. The pointers don't own anything: show adds an alert, and
// finish or the destructor takes it out.
std::vector<AlertView*>& shown()
{
    static std::vector<AlertView*> alerts;
    return alerts;
}
}

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle, std::vector<std::string> others)
    : View(Rect(0, 0, kWidth, 120))
    , m_title(std::move(title))
    , m_message(std::move(message))
    , m_delegate(delegate)
{
    setBackgroundColor(Color::white(0.97));
    setCornerRadius(13);
    setClipsToBounds(true);
    m_titleLabel = make<Label>();
    m_titleLabel->setFont(Font::boldSystemFont(17));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(m_titleLabel);
    m_messageLabel = make<Label>();
    m_messageLabel->setFont(Font(13));
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(m_messageLabel);
    // Cancel takes index 0 and the others follow from 1, unlike ActionSheet, where cancel comes
    // last. Without a cancel title the others start at 0.
    if (!cancelButtonTitle.empty()) {
        m_cancelIndex = 0;
        m_buttonTitles.push_back(std::move(cancelButtonTitle));
    }
    for (auto& t : others)
        m_buttonTitles.push_back(std::move(t));
    rebuild();
}

AlertView::~AlertView()
{
    auto& list = shown();
    // An alert destroyed while still listed would otherwise leave a dangling pointer for
    // visibleAlerts to hand out.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void AlertView::setTitle(std::string title) { m_title = std::move(title); rebuild(); }
void AlertView::setMessage(std::string message) { m_message = std::move(message); rebuild(); }

int AlertView::addButton(std::string title)
{
    m_buttonTitles.push_back(std::move(title));
    rebuild();
    return int(m_buttonTitles.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const
{
    return index >= 0 && size_t(index) < m_buttonTitles.size() ? m_buttonTitles[index] : std::string();
}

// With a cancel button at 0 and one other this gives 1; with cancel alone there is no other button
// and the result is kNoButton.
int AlertView::firstOtherButtonIndex() const
{
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != m_cancelIndex)
            return i;
    return kNoButton;
}

Button* AlertView::buttonAtIndex(int index) const
{
    return index >= 0 && size_t(index) < m_buttons.size() ? m_buttons[index].get() : nullptr;
}

// Replaces all text fields, so text typed into the old ones is gone even when the style is the
// same as before.
void AlertView::setAlertViewStyle(AlertViewStyle style)
{
    m_style = style;
    for (auto& f : m_fields)
        f->removeFromSuperview();
    m_fields.clear();
    int count = style == AlertViewStyle::Default ? 0 : style == AlertViewStyle::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        auto f = make<TextField>();
        f->setBorderStyle(TextBorderStyle::Line);
        f->setFont(Font(13));
        f->setBackgroundColor(Color::whiteColor());
        // In the login style only the second field hides its text; the first holds the login name.
        bool secure = style == AlertViewStyle::SecureTextInput || (style == AlertViewStyle::LoginAndPasswordInput && i == 1);
        f->setSecureTextEntry(secure);
        addSubview(f);
        m_fields.push_back(f);
    }
    setNeedsLayout();
}

TextField* AlertView::textFieldAtIndex(int index) const
{
    return index >= 0 && size_t(index) < m_fields.size() ? m_fields[index].get() : nullptr;
}

void AlertView::setContentView(Ref<View> view)
{
    if (m_content)
        m_content->removeFromSuperview();
    m_content = std::move(view);
    if (m_content)
        addSubview(m_content);
    setNeedsLayout();
}

// Brings labels, buttons and spinner in line with the stored texts. Buttons are made anew each
// time, so a change made directly to one from buttonAtIndex doesn't outlast the next setTitle,
// setMessage or addButton.
void AlertView::rebuild()
{
    m_titleLabel->setText(m_title);
    m_messageLabel->setText(m_message);
    for (auto& b : m_buttons)
        b->removeFromSuperview();
    m_buttons.clear();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = make<Button>(ButtonType::System);
        b->setTitle(m_buttonTitles[i]);
        b->titleLabel()->setFont(i == m_cancelIndex ? Font::boldSystemFont(17) : Font(17));
        b->setBorderColor(Color::separator());
        b->setBorderWidth(0.5);
        b->addAction(ControlEvent::TouchUpInside, [this, i](Control&) { tapButton(i); });
        addSubview(b);
        m_buttons.push_back(b);
    }
    // An alert without buttons is a "please wait": it shows a spinner.
    if (m_buttonTitles.empty() && !m_spinner) {
        m_spinner = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
        addSubview(m_spinner);
        m_spinner->startAnimating();
    } else if (!m_buttonTitles.empty() && m_spinner) {
        m_spinner->stopAnimating();
        m_spinner->removeFromSuperview();
        m_spinner = nullptr;
    }
    setNeedsLayout();
    // The panel's height is worked out in layoutSubviews, so an open alert is laid out at once to
    // fit its new text or buttons.
    if (m_visible)
        layoutSubviews();
}

// Runs down the panel with y as the next free position: title, message, text fields, content,
// spinner, buttons. The final y becomes the panel's height, so a new element has to advance it
// before the buttons are placed.
void AlertView::layoutSubviews()
{
    double y = 19;
    double inner = kWidth - 32;
    if (!m_title.empty()) {
        Size s = m_titleLabel->sizeThatFits({ inner, 0 });
        m_titleLabel->setFrame(Rect(16, y, inner, s.height));
        y += s.height + 4;
    }
    if (!m_message.empty()) {
        Size s = m_messageLabel->sizeThatFits({ inner, 0 });
        m_messageLabel->setFrame(Rect(16, y, inner, s.height));
        y += s.height;
    }
    y += 8;
    for (auto& f : m_fields) {
        f->setFrame(Rect(16, y, inner, 26));
        y += 30;
    }
    if (m_content) {
        Rect f = m_content->frame();
        m_content->setFrame(Rect((kWidth - f.width()) / 2, y, f.width(), f.height()));
        y += f.height() + 8;
    }
    if (m_spinner) {
        // The grey spinner is 20 points high, so it covers y + 2 to y + 22 of the 36 points set
        // aside for it.
        m_spinner->setCenter({ kWidth / 2, y + 12 });
        y += 36;
    }
    y += 8;
    if (m_buttons.size() == 2) {
        // Two buttons side by side, cancel on the left.
        m_buttons[0]->setFrame(Rect(-0.5, y, kWidth / 2 + 0.5, kButtonHeight));
        m_buttons[1]->setFrame(Rect(kWidth / 2, y, kWidth / 2 + 0.5, kButtonHeight));
        y += kButtonHeight;
    } else {
        // Others first, cancel at the bottom.
        std::vector<int> order;
        // With cancel at 0 and others at 1 and 2 the order becomes 1, 2, 0. Only positions change;
        // each button still reports its own index.
        for (int i = 0; i < int(m_buttons.size()); ++i)
            if (i != m_cancelIndex)
                order.push_back(i);
        if (m_cancelIndex >= 0 && m_cancelIndex < int(m_buttons.size()))
            order.push_back(m_cancelIndex);
        for (int i : order) {
            m_buttons[i]->setFrame(Rect(-0.5, y, kWidth + 1, kButtonHeight));
            y += kButtonHeight;
        }
    }
    Rect screen = Screen::main().bounds();
    setBounds(Rect(0, 0, kWidth, y));
    // An alert with text fields moves up, to ten points below the middle of the area that remains
    // above the bottom 216 points. On a screen 480 high that is 264 / 2 + 10 = 142 instead of 240.
    setCenter({ screen.midX(), m_fields.empty() ? screen.midY() : std::min(screen.midY(), (screen.height() - 216) / 2 + 10) });
}

void AlertView::show()
{
    if (m_visible)
        return;
    hideWaitingProgressHUDs();
    // The alert isn't marked visible yet, so a dismissal requested from this callback has no
    // effect.
    if (m_delegate)
        m_delegate->willPresentAlertView(*this);
    m_window = makeOverlayWindow(true);
    m_visible = true;
    // finish leaves m_dismissing set and m_result at the last answer; both are reset here so that
    // the same alert can be shown again.
    m_dismissing = false;
    m_result = kNoButton;
    shown().push_back(this);
    m_window->addSubview(ref());
    layoutSubviews();
    // Focus is asked for only after the alert has been added to its window and laid out.
    if (!m_fields.empty())
        m_fields.front()->becomeFirstResponder();
    if (m_delegate)
        m_delegate->didPresentAlertView(*this);
}

void AlertView::tapButton(int index)
{
    if (!m_visible || m_dismissing || index < 0 || index >= numberOfButtons())
        return;
    // The callbacks may release the alert; this reference keeps it alive until finish is done.
    auto keep = ref();
    if (m_delegate)
        m_delegate->alertViewClickedButtonAtIndex(*this, index);
    if (onClick)
        onClick(index);
    // A callback may have dismissed the alert itself. finish then returns at once, and m_result
    // keeps the index from that first dismissal.
    finish(index, true);
}

// Skips the clicked callback and onClick. The index isn't checked against the buttons, so runModal
// can return a value that belongs to none of them.
void AlertView::dismissWithClickedButtonIndex(int index, bool) { finish(index, false); }

void AlertView::finish(int index, bool)
{
    if (!m_visible || m_dismissing)
        return;
    auto keep = ref();
    // Blocks a second dismissal from inside the callbacks below. m_visible can't serve for that
    // here, as it stays true until the window is closed.
    m_dismissing = true;
    if (m_delegate)
        m_delegate->alertViewWillDismiss(*this, index);
    for (auto& f : m_fields)
        f->resignFirstResponder();
    removeFromSuperview();
    if (m_window) {
        m_window->close();
        m_window = nullptr;
    }
    // State is settled before the last callbacks: in alertViewDidDismiss and onDismiss the result
    // is set and the alert is no longer in visibleAlerts, and show would present it again.
    m_visible = false;
    m_result = index;
    auto& list = shown();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (m_delegate)
        m_delegate->alertViewDidDismiss(*this, index);
    if (onDismiss)
        onDismiss(index);
}

// Shows the alert and runs the main loop in place until finish clears m_visible, then returns the
// index given to finish. An alert that is already open is simply waited for. If the wait runs out
// first, the result is still kNoButton.
int AlertView::runModal()
{
    auto keep = ref();
    show();
    // Real time passes for a person to answer; timers (and a test's taps
    // posted to the loop) keep running inside.
    RunLoop::main().runUntil([this] { return !m_visible; }, std::chrono::hours(24 * 365));
    return m_result;
}

// Returns a copy, so a caller can dismiss alerts while walking through it, although finish erases
// from the original list. The pointers don't keep the alerts alive.
std::vector<AlertView*> AlertView::visibleAlerts() { return shown(); }

}
