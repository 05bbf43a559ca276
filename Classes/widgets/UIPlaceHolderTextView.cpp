// The placeholder label is made when the view is first laid out with a
// placeholder (a new placeholder lays it out again), behind the text, so the
// frame that first shows the field shows it too; typing anywhere re-checks
// it through the text-change notification.
#include "Classes/widgets/UIPlaceHolderTextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

UIPlaceHolderTextView::UIPlaceHolderTextView() { observe(); }

UIPlaceHolderTextView::UIPlaceHolderTextView(Rect frame)
    : TextView(frame)
{
    observe();
}

UIPlaceHolderTextView::~UIPlaceHolderTextView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void UIPlaceHolderTextView::observe()
{
    platform::NotificationCenter::defaultCenter().addObserver(this, kTextViewTextDidChangeNotification, [this](const platform::Notification&) { textChanged(); });
}

void UIPlaceHolderTextView::setText(std::string text)
{
    TextView::setText(std::move(text));
    textChanged();
}

void UIPlaceHolderTextView::textChanged()
{
    if (m_placeHolder.empty())
        return;
    if (View* label = viewWithTag(kPlaceHolderTag))
        label->setAlpha(text().empty() ? 1 : 0);
}

void UIPlaceHolderTextView::setPlaceHolder(std::string text)
{
    m_placeHolder = std::move(text);
    setNeedsLayout();
}

void UIPlaceHolderTextView::setPlaceHolderColor(const Color& c)
{
    m_placeHolderColor = c;
    if (m_placeHolderLabel)
        m_placeHolderLabel->setTextColor(c);
}

void UIPlaceHolderTextView::layoutSubviews()
{
    TextView::layoutSubviews();
    if (m_placeHolder.empty())
        return;
    if (!m_placeHolderLabel) {
        m_placeHolderLabel = make<Label>();
        m_placeHolderLabel->setLineBreakMode(LineBreakMode::WordWrap);
        m_placeHolderLabel->setNumberOfLines(0);
        m_placeHolderLabel->setFont(Font::systemFont(15));
        m_placeHolderLabel->setBackgroundColor(Color::clear());
        m_placeHolderLabel->setTextColor(m_placeHolderColor);
        m_placeHolderLabel->setAlpha(0);
        m_placeHolderLabel->setTag(kPlaceHolderTag);
        insertSubview(m_placeHolderLabel, 0);
    }
    m_placeHolderLabel->setText(m_placeHolder);
    // The placeholder stands where the first typed character will: typing
    // does not move the text.
    EdgeInsets inset = textContainerInset();
    double width = std::max(0.0, bounds().width() - inset.left - inset.right);
    Size fits = m_placeHolderLabel->sizeThatFits(Size { width, 0 });
    m_placeHolderLabel->setFrame(Rect(inset.left, inset.top, width, fits.height));
    if (subviews().front().get() != m_placeHolderLabel.get())
        sendSubviewToBack(m_placeHolderLabel.get());
    if (text().empty())
        m_placeHolderLabel->setAlpha(1);
}

}
