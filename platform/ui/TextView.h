// Multi-line editable (or read-only) text that scrolls. Its content height
// is measured with the same engine that draws it, so a growing input bar
// can size itself from contentHeight() and lineHeight().
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextStyle.h"

namespace murrex::platform::ui {

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) { }
    virtual bool shouldChangeText(TextView&, TextRange range, const std::string& replacement) { (void)range; (void)replacement; return true; }
    virtual void textViewDidChange(TextView&) { }
    virtual void textViewDidChangeSelection(TextView&) { }
};

class TextView : public ScrollView, public KeyboardInput, public DrawsText {
public:
    TextView();
    explicit TextView(Rect frame);
    const char* className() const override { return "TextView"; }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_style.font; }
    void setFont(const Font& f) { m_style.font = f; updateContentSize(); }
    void setTextColor(const Color& c) { m_style.color = c; setNeedsDisplay(); }
    void setTextAlignment(TextAlignment a) { m_style.alignment = a; setNeedsDisplay(); }
    bool isEditable() const { return m_editable; }
    void setEditable(bool on) { m_editable = on; }
    EdgeInsets textContainerInset() const { return m_inset; }
    void setTextContainerInset(EdgeInsets e) { m_inset = e; updateContentSize(); }
    KeyboardType keyboardType() const override { return m_keyboardType; }
    void setKeyboardType(KeyboardType t) { m_keyboardType = t; }
    void setReturnKeyType(ReturnKeyType t) { m_returnKeyType = t; }
    ReturnKeyType returnKeyType() const override { return m_returnKeyType; }
    void setPlaceholder(std::string p) { m_placeholder = std::move(p); setNeedsDisplay(); }

    // The caret (length 0) or selection in UTF-16 units. Typing replaces it
    // and leaves the caret behind what was typed; setText puts the caret at
    // the end. A location of kTextNotFound means no caret: typing appends.
    TextRange selectedRange() const { return m_selection; }
    void setSelectedRange(TextRange range);
    // Where the caret stands, in the view's content coordinates.
    Rect caretRect() const;
    void scrollRangeToVisible(TextRange range);

    // Height of one line of the font, and of the whole text with its insets.
    double lineHeight() const;
    double contentHeight() const;
    Size sizeThatFits(Size size) const override;

    TextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate* d) { m_delegate = d; ScrollView::setDelegate(d); }

    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool hasText() const override { return !m_text.empty(); }
    bool canBecomeFirstResponder() const override { return m_editable && !isHidden(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool canPerformAction(const std::string& action) const override;
    void performAction(const std::string& action) override;

    void draw(GraphicsContext& context) override;
    // Its text, or the placeholder while it is empty.
    std::vector<TextRun> drawnText() const override;
    void touchesEnded(const Touches& touches) override;
    std::string textForSearch() const override { return m_text.empty() ? m_placeholder : m_text; }

private:
    void replace(TextRange range, const std::string& replacement);
    void updateContentSize();
    Rect textBox() const;

    std::string m_text;
    std::string m_placeholder;
    TextRange m_selection;
    TextStyle m_style;
    bool m_editable { true };
    EdgeInsets m_inset { 8, 5, 8, 5 };
    KeyboardType m_keyboardType { KeyboardType::Default };
    ReturnKeyType m_returnKeyType { ReturnKeyType::Default };
    TextViewDelegate* m_delegate { nullptr };
};

}
