// Read-only text: plain or attributed, one line or many, with a shadow and
// an optional shrink-to-fit. Text sits vertically centred, as on the phone.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace murrex::platform::ui {

// Where a line shrunk to fit sits: on the baseline the full-size text would
// have, centred, or at the full-size text's top.
enum class BaselineAdjustment { AlignBaselines, AlignCenters, None };

class Label : public View {
public:
    Label();
    explicit Label(Rect frame);
    ~Label() override;
    const char* className() const override { return "Label"; }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_style.font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_style.color; }
    void setTextColor(const Color& color);
    Color highlightedTextColor() const { return m_highlightedTextColor.value_or(m_style.color); }
    void setHighlightedTextColor(const Color& color) { m_highlightedTextColor = color; setNeedsDisplay(); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on) { m_highlighted = on; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return m_style.alignment; }
    void setTextAlignment(TextAlignment a);
    int numberOfLines() const { return m_style.numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_style.lineBreak; }
    void setLineBreakMode(LineBreakMode mode);
    double lineSpacing() const { return m_style.lineSpacing; }
    void setLineSpacing(double spacing);
    const Color& shadowColor() const { return m_shadowColor; }
    void setShadowColor(const Color& c)
    {
        if (c != m_shadowColor) {
            m_shadowColor = c;
            setNeedsDisplay();
        }
    }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size s) { m_shadowOffset = s; setNeedsDisplay(); }
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool on) { m_adjustsFontSize = on; textChanged(); }
    void setMinimumScaleFactor(double f) { m_minimumScale = f; textChanged(); }
    // A floor in points for shrinking; 0 leaves the scale factor in charge.
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size) { m_minimumFontSize = std::max(0.0, size); textChanged(); }
    BaselineAdjustment baselineAdjustment() const { return m_baselineAdjustment; }
    void setBaselineAdjustment(BaselineAdjustment b) { m_baselineAdjustment = b; setNeedsDisplay(); }
    // Where the text is drawn within the bounds.
    Rect textRect() const;
    // Where the first line's baseline lies, in the label's bounds: a value
    // set beside a row's name puts its baseline on the name's.
    double firstBaseline() const;
    // How many lines the text takes at the label's width.
    int lineCount() const;
    // The font actually drawn, after any shrinking to fit.
    Font fittedFont() const;

    const std::optional<AttributedString>& attributedText() const { return m_attributed; }
    void setAttributedText(AttributedString text);
    // Adds attributes to a range of the attributed text where it is (its
    // characters stay): links styled without copying the text.
    void addTextAttributes(TextRange range, const TextAttributes& attributes);
    // Called when a tap lands on a link of the attributed text.
    std::function<void(const std::string& link)> onLinkTapped;
    std::optional<std::string> linkAt(Point point) const;

    TextStyle style() const;
    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context) override;
    std::string textForSearch() const override;
    void touchesEnded(const Touches& touches) override;

private:
    // The text or how it is set changed: the kept layout goes.
    void textChanged();
    // The layout of the text at the current width and fitted font, made once
    // and kept until the text, its style or the width changes.
    struct Laid;
    const Laid& laid() const;
    // Whether the text shrinks to fit one line, so its font needs its layout.
    bool shrinksToFit() const { return m_adjustsFontSize && m_style.numberOfLines == 1 && !m_text.empty(); }

    std::string m_text;
    TextStyle m_style;
    std::optional<Color> m_highlightedTextColor;
    bool m_highlighted { false };
    Color m_shadowColor { Color::clear() };
    Size m_shadowOffset { 0, -1 };
    bool m_adjustsFontSize { false };
    double m_minimumScale { 0.5 };
    double m_minimumFontSize { 0 };
    BaselineAdjustment m_baselineAdjustment { BaselineAdjustment::AlignBaselines };
    std::optional<AttributedString> m_attributed;
    mutable std::unique_ptr<Laid> m_laid;
};

// The y at which `value` (laid out at its height, in the superview of
// `name`) puts its first baseline on that of `name`.
double topOnBaselineOf(const Label& name, const Label& value);

}
