// The placeholder label is made on the first drawing with a placeholder,
// behind the text; typing anywhere re-checks it through the text-change
// notification.
#include "Classes/widgets/UIPlaceHolderTextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"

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

void UIPlaceHolderTextView::draw(GraphicsContext& context)
{
    if (!m_placeHolder.empty()) {
        if (!m_placeHolderLabel) {
            m_placeHolderLabel = make<Label>(Rect(8, 12, bounds().width() - 16, 0));
            m_placeHolderLabel->setLineBreakMode(LineBreakMode::WordWrap);
            m_placeHolderLabel->setNumberOfLines(0);
            m_placeHolderLabel->setFont(Font::systemFont(15));
            m_placeHolderLabel->setTextColor(m_placeHolderColor);
            m_placeHolderLabel->setAlpha(0);
            m_placeHolderLabel->setTag(kPlaceHolderTag);
            addSubview(m_placeHolderLabel);
        }
        m_placeHolderLabel->setText(m_placeHolder);
        Size fits = m_placeHolderLabel->sizeThatFits(Size { bounds().width() - 16, 0 });
        Rect f = m_placeHolderLabel->frame();
        f.size.height = fits.height;
        m_placeHolderLabel->setFrame(f);
        sendSubviewToBack(m_placeHolderLabel.get());
    }
    if (text().empty() && !m_placeHolder.empty())
        m_placeHolderLabel->setAlpha(1);
    TextView::draw(context);
}

}
