// The multi-line input of both input bars: it grows and shrinks with its
// text between a minimum and a maximum measured from line counts (1 to 4
// lines in the bars), animates each height change and reports it, so the
// chat screen can move the bar and the table with it. A line break alone
// (what the Send key leaves behind after a send) is cleared.
//
// Over the text lies the placeholder overlay: a hint while the text is
// empty, a left or right slide on it reported as a mode switch, a tap
// focusing the input.
#pragma once

#include "Classes/chat/messages/TextViewPlaceholder.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace murrex {

class KVGrowingTextView;

// Every operation is optional: an operation that answers std::nullopt (the
// default) counts as not implemented.
class KVGrowingTextViewDelegate {
public:
    virtual ~KVGrowingTextViewDelegate() = default;
    virtual std::optional<bool> growingTextViewShouldBeginEditing(KVGrowingTextView&) { return std::nullopt; }
    virtual std::optional<bool> growingTextViewShouldEndEditing(KVGrowingTextView&) { return std::nullopt; }
    virtual void growingTextViewDidBeginEditing(KVGrowingTextView&) { }
    virtual void growingTextViewDidEndEditing(KVGrowingTextView&) { }
    virtual std::optional<bool> growingTextViewShouldChangeTextInRange(KVGrowingTextView&, platform::ui::TextRange, const std::string&) { return std::nullopt; }
    virtual void growingTextViewDidChange(KVGrowingTextView&) { }
    virtual void growingTextViewWillChangeHeight(KVGrowingTextView&, float) { }
    virtual void growingTextViewDidChangeHeight(KVGrowingTextView&, float) { }
    virtual void growingTextViewDidChangeSelection(KVGrowingTextView&) { }
    virtual std::optional<bool> growingTextViewShouldReturn(KVGrowingTextView&) { return std::nullopt; }
    virtual void growingTextViewLeftSliding(KVGrowingTextView&) { }
    virtual void growingTextViewRightSliding(KVGrowingTextView&) { }
};

// The inner text view: the editing, and an optional drawn placeholder.
class KVTextViewInternal : public platform::ui::TextView {
public:
    using TextView::TextView;
    const char* className() const override { return "KVTextViewInternal"; }
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string text) { m_placeholder = std::move(text); setNeedsDisplay(); }
    void setPlaceholderColor(const platform::ui::Color& c) { m_placeholderColor = c; setNeedsDisplay(); }
    bool displayPlaceHolder() const { return m_displayPlaceHolder; }
    void setDisplayPlaceHolder(bool on) { m_displayPlaceHolder = on; }
    // Setting the text never makes an enclosing scroll view jump.
    void setText(std::string text);
    // Shows the scroll indicators for a moment (counted, for tests).
    void flashScrollIndicators() { ++m_flashes; }
    int flashCount() const { return m_flashes; }
    void draw(platform::ui::GraphicsContext& context) override;
    // The text view's own runs, then its placeholder where it shows one.
    std::vector<platform::ui::TextRun> drawnText() const override;
    // The corrections of the platform text view: no top inset and no bottom
    // inset above 8; a shrinking content drops both; while the text is
    // scrolled by the user they are 0, else a bottom inset of 8 keeps the
    // last line off the edge, and an offset past the end of the content
    // comes back to it.
    void setContentInset(platform::ui::EdgeInsets inset) override;
    void setContentSize(platform::ui::Size size) override;
    void setContentOffset(platform::ui::Point offset) override;
    using TextView::setContentOffset;

private:
    std::optional<platform::ui::TextRun> placeholderRun() const;
    std::string m_placeholder;
    platform::ui::Color m_placeholderColor { platform::ui::Color::lightGray() };
    bool m_displayPlaceHolder { false };
    int m_flashes { 0 };
};

class KVGrowingTextView : public platform::ui::View, public platform::ui::TextViewDelegate, public TextViewPlaceholderDelegate {
public:
    explicit KVGrowingTextView(platform::ui::Rect frame, KVGrowingTextViewDelegate* delegate = nullptr);
    ~KVGrowingTextView() override;
    const char* className() const override { return "KVGrowingTextView"; }

    KVTextViewInternal* internalTextView() const { return m_internal.get(); }
    TextViewPlaceholder* placeLabel() const { return m_placeLabel.get(); }
    KVGrowingTextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(KVGrowingTextViewDelegate* d) { m_delegate = d; }

    int32_t minHeight() const { return m_minHeight; }
    int32_t maxHeight() const { return m_maxHeight; }
    int32_t minNumberOfLines() const { return m_minNumberOfLines; }
    int32_t maxNumberOfLines() const { return m_maxNumberOfLines; }
    void setMaxNumberOfLines(int32_t n);
    void setMinNumberOfLines(int32_t n);
    void setMaxHeight(int32_t h) { m_maxHeight = h; m_maxNumberOfLines = 0; }
    void setMinHeight(int32_t h) { m_minHeight = h; m_minNumberOfLines = 0; }
    bool animateHeightChange() const { return m_animateHeightChange; }
    void setAnimateHeightChange(bool on) { m_animateHeightChange = on; }
    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double s) { m_animationDuration = s; }
    platform::ui::EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(platform::ui::EdgeInsets insets);

    // Passed to the inner view.
    const std::string& text() const { return m_internal->text(); }
    void setText(std::string text);
    void setFont(const platform::ui::Font& font);
    void setTextColor(const platform::ui::Color& c) { m_internal->setTextColor(c); }
    platform::ui::TextRange selectedRange() const { return m_internal->selectedRange(); }
    void setSelectedRange(platform::ui::TextRange r) { m_internal->setSelectedRange(r); }
    void setReturnKeyType(platform::ui::ReturnKeyType t) { m_internal->setReturnKeyType(t); }
    void setEnablesReturnKeyAutomatically(bool on) { m_enablesReturnKeyAutomatically = on; }
    bool enablesReturnKeyAutomatically() const { return m_enablesReturnKeyAutomatically; }
    bool isEditable() const { return m_internal->isEditable(); }
    void setEditable(bool on) { m_internal->setEditable(on); }
    bool isScrollable() const { return m_internal->isScrollEnabled(); }
    void setScrollable(bool on) { m_internal->setScrollEnabled(on); }
    bool hasText() const override { return m_internal->hasText(); }
    void setBackgroundColor(const platform::ui::Color& c);
    void setPlaceholder(std::string text) { m_internal->setPlaceholder(std::move(text)); }
    void setPlaceholderColor(const platform::ui::Color& c) { m_internal->setPlaceholderColor(c); }
    void scrollRangeToVisible(platform::ui::TextRange r) { m_internal->scrollRangeToVisible(r); }

    // The overlay.
    void setPlaceholderText(const std::string& text);
    void hidePlaceholderLabel();
    void showPlaceholderLabel();
    void setPlaceholderFrame(platform::ui::Rect frame);

    platform::ui::Size sizeThatFits(platform::ui::Size size) const override;
    void layoutSubviews() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isTextFirstResponder() const { return m_internal->isFirstResponder(); }
    void touchesEnded(const platform::ui::Touches& touches) override;

    // Runs the text-change handling as typing does.
    void refreshHeight();
    int measureHeight() const;

    // The inner view's delegate.
    bool textViewShouldBeginEditing(platform::ui::TextView&) override;
    void textViewDidBeginEditing(platform::ui::TextView&) override;
    bool textViewShouldEndEditing(platform::ui::TextView&) override;
    void textViewDidEndEditing(platform::ui::TextView&) override;
    bool shouldChangeText(platform::ui::TextView&, platform::ui::TextRange range, const std::string& replacement) override;
    void textViewDidChange(platform::ui::TextView&) override;
    void textViewDidChangeSelection(platform::ui::TextView&) override;

    // The overlay's delegate.
    void LeftSlidingTextViewPlaceholder(TextViewPlaceholder&) override;
    void RightSlidingTextViewPlaceholder(TextViewPlaceholder&) override;
    bool clickSlidingTextViewPlaceholder(TextViewPlaceholder&) override;

private:
    int32_t measureLines(int32_t n);
    void resizeTextView(int32_t h);
    void resetScrollPositionForIOS7();

    platform::ui::Ref<KVTextViewInternal> m_internal;
    platform::ui::Ref<TextViewPlaceholder> m_placeLabel;
    KVGrowingTextViewDelegate* m_delegate { nullptr };
    int32_t m_minHeight { 0 };
    int32_t m_maxHeight { 0 };
    int32_t m_minNumberOfLines { 1 };
    int32_t m_maxNumberOfLines { 3 };
    bool m_animateHeightChange { true };
    double m_animationDuration { 0.1 };
    bool m_enablesReturnKeyAutomatically { false };
    platform::ui::EdgeInsets m_contentInset;
    platform::ScopedTimer m_scrollFix;
};

}
