// The search bar: a rounded field and a cancel button.
#include "platform/ui/SearchBar.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <algorithm>

namespace murrex::platform::ui {

// A search bar wraps a text field and a cancel button and passes what happens in them to one
// SearchBarDelegate. Editing events come through FieldDelegate, while text changes and cancel taps
// come through control actions set up in the constructor. The bar keeps no text of its own:
// reading and writing go straight to the field. Without a delegate, editing is allowed and the
// other events are dropped.
class SearchBar::FieldDelegate final : public TextFieldDelegate {
public:
    explicit FieldDelegate(SearchBar& bar) : m_bar(bar) { }
    bool textFieldShouldBeginEditing(TextField&) override { return !m_bar.m_delegate || m_bar.m_delegate->searchBarShouldBeginEditing(m_bar); }
    void textFieldDidBeginEditing(TextField&) override
    {
        if (m_bar.m_delegate)
            m_bar.m_delegate->searchBarTextDidBeginEditing(m_bar);
    }
    void textFieldDidEndEditing(TextField&) override
    {
        if (m_bar.m_delegate)
            m_bar.m_delegate->searchBarTextDidEndEditing(m_bar);
    }
    bool textFieldShouldReturn(TextField&) override
    {
        if (m_bar.m_delegate)
            m_bar.m_delegate->searchBarSearchButtonClicked(m_bar);
        return true;
    }

private:
    SearchBar& m_bar;
};

SearchBar::SearchBar()
    : SearchBar(Rect(0, 0, 320, 44))
{
}

SearchBar::SearchBar(Rect frame)
    : View(frame)
{
    // Made before the field, which is given a plain pointer to it; the bar owns both.
    m_fieldDelegate = std::make_unique<FieldDelegate>(*this);
    m_field = make<TextField>();
    m_field->setBorderStyle(TextBorderStyle::RoundedRect);
    m_field->setFont(Font(14));
    m_field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    m_field->setReturnKeyType(ReturnKeyType::Search);
    m_field->setPlaceholder("搜索");
    m_field->setDelegate(m_fieldDelegate.get());
    m_field->addAction(ControlEvent::EditingChanged, [this](Control&) {
        if (m_delegate)
            m_delegate->searchBarTextDidChange(*this, m_field->text());
    });
    addSubview(m_field);
    m_cancel = make<Button>(ButtonType::System);
    m_cancel->setTitle("取消");
    m_cancel->setHidden(true);
    // The tap is only reported: clearing the text, hiding the button or ending editing is up to
    // the delegate.
    m_cancel->addAction(ControlEvent::TouchUpInside, [this](Control&) {
        if (m_delegate)
            m_delegate->searchBarCancelButtonClicked(*this);
    });
    addSubview(m_cancel);
}

// The field is reference counted and may outlive the bar, while the field delegate goes with it,
// so the link is cut first.
SearchBar::~SearchBar() { m_field->setDelegate(nullptr); }

std::string SearchBar::text() const { return m_field->text(); }
void SearchBar::setText(std::string text)
{
    m_field->setText(std::move(text));
    // Text set in code is reported like typed text, so a delegate that calls setText from
    // searchBarTextDidChange must have a condition that ends the loop. The text is read back from
    // the field because the argument was moved away.
    if (m_delegate)
        m_delegate->searchBarTextDidChange(*this, m_field->text());
}
void SearchBar::setPlaceholder(std::string placeholder) { m_field->setPlaceholder(std::move(placeholder)); }

void SearchBar::setShowsCancelButton(bool shows, bool)
{
    m_showsCancel = shows;
    m_cancel->setHidden(!shows);
    setNeedsLayout();
}

void SearchBar::setBackgroundImage(Image image)
{
    // Created on first use and put at index 0, behind the field and button.
    if (!m_background) {
        m_background = make<ImageView>();
        insertSubview(m_background, 0);
    }
    m_background->setImage(std::move(image));
    setNeedsLayout();
}

// Focus belongs to the inner field, so isFirstResponder() on the bar itself does not tell whether
// the user is typing.
bool SearchBar::becomeFirstResponder() { return m_field->becomeFirstResponder(); }
bool SearchBar::resignFirstResponder() { return m_field->resignFirstResponder(); }

void SearchBar::layoutSubviews()
{
    Rect b = bounds();
    if (m_background)
        m_background->setFrame(b);
    // In a bar 320 wide with no trailing room the field ends at 312 and is 304 wide. The larger of
    // the margin and the room counts, not their sum.
    double right = b.width() - std::max(8.0, m_trailingRoom);
    if (m_showsCancel) {
        Size s = m_cancel->sizeThatFits({});
        double w = std::max(s.width + 8, 44.0);
        m_cancel->setFrame(Rect(b.width() - w - 4, 0, w, b.height()));
        // A visible cancel button replaces the trailing room. With a fitted width of 30, w is 44,
        // the button starts at 272 and the field ends at 268.
        right = b.width() - w - 8;
    }
    // The floor of zero keeps a very narrow bar from giving the field a negative width.
    m_field->setFrame(Rect(8, (b.height() - 28) / 2, std::max(0.0, right - 8), 28));
}

void SearchBar::setTrailingRoom(double points)
{
    if (points == m_trailingRoom)
        return;
    m_trailingRoom = points;
    setNeedsLayout();
}

void SearchBar::draw(GraphicsContext& g)
{
    // The tint is painted only while no background view has been made; once there is one, it
    // covers the bar instead.
    if (!m_background)
        g.fillRect(bounds(), m_barTint);
}

}
