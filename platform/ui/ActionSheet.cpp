// Action sheets.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayWindow.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace murrex::platform::ui {

namespace {
constexpr double kRow = 50;
constexpr double kSheetMargin = 8;
constexpr double kContentMargin = 8;
}

// An empty title is not blank: "" makes no room at all, while "\n\n" reserves room that
// layoutSubviews gives to the content view.
bool ActionSheet::hasBlankTitle() const
{
    return !m_title.empty() && m_title.find_first_not_of(" \t\r\n") == std::string::npos;
}

ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancel, std::string destructive, std::vector<std::string> others)
    : View(Rect(0, 0, 320, 100))
    , m_title(std::move(title))
    , m_delegate(delegate)
{
    // The title and the other buttons stand on one panel whose grey shows
    // as hairlines between the rows; the title has a room of its own on it.
    m_group = make<View>();
    m_group->setBackgroundColor(Color::white(0.8));
    m_group->setCornerRadius(4);
    m_group->setClipsToBounds(true);
    addSubview(m_group);
    m_titleRoom = make<View>();
    m_titleRoom->setBackgroundColor(Color::white(0.97));
    m_group->addSubview(m_titleRoom);
    m_titleLabel = make<Label>();
    m_titleLabel->setFont(Font(13));
    m_titleLabel->setTextColor(Color::white(0.43));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setLineBreakMode(LineBreakMode::WordWrap);
    // The title sits on the same light panel as the buttons under it.
    m_titleBack = make<View>();
    m_titleBack->setBackgroundColor(Color::white(0.97));
    m_titleBack->setUserInteractionEnabled(false);
    addSubview(m_titleBack);
    addSubview(m_titleLabel);
    // Indices follow this order: destructive, others, cancel. With all three kinds and two others,
    // destructive is 0, the others are 1 and 2, and cancel is 3. A later addButton gets 4, yet
    // layoutSubviews still puts cancel at the bottom.
    if (!destructive.empty()) {
        m_destructiveIndex = int(m_titles.size());
        m_titles.push_back(std::move(destructive));
    }
    for (auto& o : others)
        m_titles.push_back(std::move(o));
    if (!cancel.empty()) {
        m_cancelIndex = int(m_titles.size());
        m_titles.push_back(std::move(cancel));
    }
    rebuild();
}

int ActionSheet::addButton(std::string title)
{
    m_titles.push_back(std::move(title));
    rebuild();
    return int(m_titles.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const
{
    return index >= 0 && size_t(index) < m_titles.size() ? m_titles[index] : std::string();
}

Button* ActionSheet::buttonAtIndex(int index) const
{
    return index >= 0 && size_t(index) < m_buttons.size() ? m_buttons[index].get() : nullptr;
}

void ActionSheet::setContentView(Ref<View> view)
{
    if (m_content)
        m_content->removeFromSuperview();
    m_content = std::move(view);
    if (m_content)
        addSubview(m_content);
    setNeedsLayout();
}

// Makes all buttons anew from m_titles, so a pointer from buttonAtIndex doesn't refer to the
// sheet's current button afterwards, and a title or enabled state set on the button itself is
// lost. Make such changes after the last addButton or setCancelButtonIndex.
void ActionSheet::rebuild()
{
    m_titleLabel->setText(m_title);
    for (auto& b : m_buttons)
        b->removeFromSuperview();
    m_buttons.clear();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = make<Button>(ButtonType::System);
        b->setTitle(m_titles[i]);
        b->setBackgroundColor(Color::white(0.97));
        b->setCornerRadius(i == m_cancelIndex ? 4 : 0);
        b->titleLabel()->setFont(i == m_cancelIndex ? Font::boldSystemFont(20) : Font(20));
        if (i == m_destructiveIndex)
            b->setTitleColor(Color::rgb(255, 59, 48));
        // The captured index stays right because titles are only ever appended, never removed or
        // reordered.
        b->addAction(ControlEvent::TouchUpInside, [this, i](Control&) { tapButton(i); });
        addSubview(b);
        m_buttons.push_back(b);
    }
    setNeedsLayout();
}

// Stacks title, content and buttons downwards in y, then sizes the sheet to the sum and places it
// on the screen. The sheet sets its own bounds and centre here, so its size is known only after
// this has run.
void ActionSheet::layoutSubviews()
{
    Rect screen = Screen::main().bounds();
    double w = screen.width() - 2 * kSheetMargin;
    double y = 0;
    m_titleRoom->setHidden(m_title.empty());
    if (!m_title.empty()) {
        Size s = m_titleLabel->sizeThatFits({ w - 30, 0 });
        m_titleLabel->setFrame(Rect(15, 12, w - 30, s.height));
        // Twelve points above the text and twelve below it.
        y = s.height + 24;
    }
    if (m_content) {
        // Content made for a full-width sheet (a 320-point wheel) narrows to
        // the inset sheet rather than standing out of its sides.
        Rect f = m_content->frame();
        f.size.width = std::min(f.width(), w);
        // The frame's own y is read and written back unchanged in the blank-title case, so
        // repeated layouts leave the content where it is.
        if (hasBlankTitle()) {
            // A title of blank lines only makes room: the content stands in
            // that room at its own height from the top, and the room is as
            // tall as the content, however many lines were given for it.
            m_content->setFrame(Rect((w - f.width()) / 2, f.y(), f.width(), f.height()));
            y = f.maxY() + kContentMargin;
        } else {
            m_content->setFrame(Rect((w - f.width()) / 2, y, f.width(), f.height()));
            y += f.height();
        }
    }
    // Covers everything laid out so far, title and content alike, and stops half a point short so
    // that the grey panel shows as a line above the first button.
    if (!m_title.empty())
        m_titleBack->setFrame(Rect(0, 0, w, y - 0.5));
    m_titleBack->setHidden(m_title.empty());
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == m_cancelIndex)
            continue;
        // Each row is 50 points apart but 49.5 high; the half point left over is the hairline.
        m_buttons[i]->setFrame(Rect(0, y, w, kRow - 0.5));
        y += kRow;
    }
    m_group->setFrame(Rect(0, 0, w, y - 0.5));
    // The room lies inside m_group, whose origin is the sheet's own origin, so the frame of
    // m_titleBack can be used without conversion.
    m_titleRoom->setFrame(m_titleBack->isHidden() ? Rect(0, 0, w, 0) : m_titleBack->frame());
    sendSubviewToBack(m_group.get());
    if (m_cancelIndex >= 0 && m_cancelIndex < numberOfButtons()) {
        // The cancel button stands apart, below the grey panel. Two other buttons without title or
        // content end at 100, cancel starts at 108 and the sheet is 158 high.
        y += kSheetMargin;
        m_buttons[m_cancelIndex]->setFrame(Rect(0, y, w, kRow));
        y += kRow;
    }
    setBounds(Rect(0, 0, w, y));
    // Leaves the margin under the sheet. On a screen 480 high, a sheet of 158 is centred at 480 -
    // 8 - 79 = 393 and ends at 472.
    setCenter({ screen.midX(), screen.height() - kSheetMargin - y / 2 });
}

void ActionSheet::showInView(View*)
{
    if (m_visible)
        return;
    hideWaitingProgressHUDs();
    if (m_delegate)
        m_delegate->willPresentActionSheet(*this);
    m_window = makeOverlayWindow(true);
    // A tap on the dimmed area is the cancel button.
    auto tap = make<TapGestureRecognizer>([this](GestureRecognizer& g) {
        // The recognizer sits on the window and so covers the sheet's area too; the bounds test
        // leaves taps there to the buttons. Without a cancel button the index is kNoButton, which
        // tapButton accepts: the sheet closes and reports -1.
        if (g.state() == GestureState::Ended && !bounds().contains(g.locationIn(this)))
            tapButton(m_cancelIndex);
    });
    tap->setCancelsTouchesInView(false);
    m_window->addGestureRecognizer(tap);
    m_visible = true;
    m_window->addSubview(ref());
    layoutSubviews();
}

void ActionSheet::tapButton(int index)
{
    if (!m_visible)
        return;
    // A callback may drop the last outside reference to the sheet; this one keeps it alive until
    // finish returns.
    auto keep = ref();
    if (index >= 0 && index < numberOfButtons() && !m_buttons[index]->isEnabled())
        return;
    if (m_delegate)
        m_delegate->actionSheetClickedButtonAtIndex(*this, index);
    if (onClick)
        onClick(index);
    // If a callback has already dismissed the sheet, m_visible is false and this call does
    // nothing, so the dismissal isn't reported twice.
    finish(index);
}

// Closes without a click: the delegate hears of the dismissal, but neither its clicked method nor
// onClick is called.
void ActionSheet::dismissWithClickedButtonIndex(int index, bool) { finish(index); }

void ActionSheet::finish(int index)
{
    if (!m_visible)
        return;
    auto keep = ref();
    // Cleared before the delegate is told, so a dismissal requested from inside
    // actionSheetWillDismiss returns at once instead of recursing.
    m_visible = false;
    if (m_delegate)
        m_delegate->actionSheetWillDismiss(*this, index);
    removeFromSuperview();
    if (m_window) {
        m_window->close();
        m_window = nullptr;
    }
    if (m_delegate)
        m_delegate->actionSheetDidDismiss(*this, index);
}

}
