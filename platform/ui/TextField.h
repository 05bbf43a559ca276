// A one-line text input. Typing goes through the delegate's
// shouldChangeCharacters with the UTF-16 range it would replace; return asks
// shouldReturn. Editing begins when it becomes first responder (a tap) and
// ends when it resigns; the keyboard follows.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextStyle.h"

namespace murrex::platform::ui {

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) { }
    virtual bool shouldChangeCharacters(TextField&, TextRange range, const std::string& replacement) { (void)range; (void)replacement; return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control, public KeyboardInput, public DrawsText {
public:
    TextField();
    explicit TextField(Rect frame);
    const char* className() const override { return "TextField"; }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    // The caret (length 0) or selection in UTF-16 units. Typing replaces it
    // and leaves the caret behind what was typed; setText puts the caret at
    // the end. A location of kTextNotFound means no caret: typing appends.
    TextRange selectedRange() const { return m_selection; }
    void setSelectedRange(TextRange range);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder) { m_placeholder = std::move(placeholder); setNeedsDisplay(); }
    void setPlaceholderColor(const Color& c) { m_placeholderColor = c; setNeedsDisplay(); }
    const Font& font() const { return m_style.font; }
    void setFont(const Font& f) { m_style.font = f; setNeedsDisplay(); }
    const Color& textColor() const { return m_style.color; }
    void setTextColor(const Color& c) { m_style.color = c; setNeedsDisplay(); }
    void setTextAlignment(TextAlignment a) { m_style.alignment = a; setNeedsDisplay(); }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool on) { m_secure = on; setNeedsDisplay(); }
    KeyboardType keyboardType() const override { return m_keyboardType; }
    void setKeyboardType(KeyboardType t) { m_keyboardType = t; }
    ReturnKeyType returnKeyType() const override { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType t) { m_returnKeyType = t; }
    TextFieldViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(TextFieldViewMode m) { m_clearMode = m; setNeedsDisplay(); }
    TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle s) { m_borderStyle = s; setNeedsDisplay(); }
    void setLeftView(Ref<View> view, TextFieldViewMode mode = TextFieldViewMode::Always);
    void setRightView(Ref<View> view, TextFieldViewMode mode = TextFieldViewMode::Always);
    void setBackgroundImage(Image image) { m_background = std::move(image); setNeedsDisplay(); }
    bool clearsOnBeginEditing() const { return m_clearsOnBegin; }
    void setClearsOnBeginEditing(bool on) { m_clearsOnBegin = on; }

    TextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate* d) { m_delegate = d; }
    bool isEditing() const { return isFirstResponder(); }

    // What the keyboard sends. "\n" is the return key.
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool hasText() const override { return !m_text.empty(); }
    // The clear button, as a tap on it would.
    void clear();

    bool canBecomeFirstResponder() const override { return isEnabled() && !isHidden(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool canPerformAction(const std::string& action) const override;
    void performAction(const std::string& action) override;

    void draw(GraphicsContext& context) override;
    void layoutSubviews() override;
    void touchesEnded(const Touches& touches) override;
    std::string textForSearch() const override;
    // Where the text sits (a subclass may move it, as the token field does).
    virtual Rect textRect() const;
    // How far text wider than the field is slid left while it is edited, so
    // that the caret stays in sight; 0 when it fits or is not being edited.
    double textScroll() const;
    // The line of text as drawn: the placeholder while the field is empty,
    // in its colour.
    std::vector<TextRun> drawnText() const override;

private:
    bool showsClearButton() const;
    void replace(TextRange range, const std::string& replacement);
    std::string shownText() const;
    // The line as drawn, the text slid or moved over for the caret, and
    // the caret's place (its x and the line's rect).
    struct Line {
        TextRun run;
        Rect line;
        double caretX;
    };
    Line lineAsDrawn() const;
    // The caret's distance from the start of SHOWN (shownText()).
    double caretOffset(const std::string& shown) const;

    std::string m_text;
    TextRange m_selection;
    std::string m_placeholder;
    Color m_placeholderColor { Color::white(0.45) };
    TextStyle m_style;
    bool m_secure { false };
    KeyboardType m_keyboardType { KeyboardType::Default };
    ReturnKeyType m_returnKeyType { ReturnKeyType::Default };
    TextFieldViewMode m_clearMode { TextFieldViewMode::Never };
    TextBorderStyle m_borderStyle { TextBorderStyle::None };
    Ref<View> m_leftView;
    Ref<View> m_rightView;
    TextFieldViewMode m_leftMode { TextFieldViewMode::Always };
    TextFieldViewMode m_rightMode { TextFieldViewMode::Always };
    Image m_background;
    bool m_clearsOnBegin { false };
    TextFieldDelegate* m_delegate { nullptr };
};

}
