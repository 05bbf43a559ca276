// The growing text input (see the header).
#include "Classes/chat/input/KVGrowingTextView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

// Keeps a text field as high as its text, between a lower and an upper limit, and switches to
// scrolling at the upper one. Typing arrives through the inner view's delegate calls and text set
// in code through setText; both end in refreshHeight, which measures, clamps, resizes and then
// tells the outer delegate. The limits come from measuring sample lines in the same inner view, so
// they have to be taken again when the font or the insets change. The inner view corrects its own
// insets and offsets on the way to the platform text view.
void KVTextViewInternal::setText(std::string text)
{
    // Scrolling on for the assignment, so no enclosing scroll view jumps.
    bool scrolling = isScrollEnabled();
    setScrollEnabled(true);
    TextView::setText(std::move(text));
    setScrollEnabled(scrolling);
}

// Needs both the flag and a text. With bounds of 200 by 30 and no insets the run gets the
// rectangle (5, 8, 200, 30).
std::optional<TextRun> KVTextViewInternal::placeholderRun() const
{
    if (!m_displayPlaceHolder || m_placeholder.empty())
        return std::nullopt;
    TextStyle style;
    style.font = font();
    style.color = m_placeholderColor;
    Rect b = bounds();
    return TextRun { m_placeholder, style, Rect(5, 8 + contentInset().top, b.width() - contentInset().left, b.height() - contentInset().top) };
}

// Uses the same run as draw(), so the reported text matches what is painted.
std::vector<TextRun> KVTextViewInternal::drawnText() const
{
    std::vector<TextRun> runs = TextView::drawnText();
    if (auto p = placeholderRun())
        runs.push_back(*p);
    return runs;
}

void KVTextViewInternal::draw(GraphicsContext& g)
{
    TextView::draw(g);
    if (auto p = placeholderRun())
        g.drawText(p->text, p->rect, p->style);
}

KVGrowingTextView::KVGrowingTextView(Rect frame, KVGrowingTextViewDelegate* delegate)
    : View(frame)
    , m_delegate(delegate)
{
    m_internal = make<KVTextViewInternal>(Rect(0, 0, frame.width(), frame.height()));
    m_internal->setDelegate(this);
    m_internal->setScrollEnabled(false);
    m_internal->setFont(Font(13));
    m_internal->setShowsHorizontalScrollIndicator(false);
    m_internal->setText("-");
    addSubview(m_internal);

    // The first minimum is simply the height of the frame passed in, cut to a whole number: a
    // frame 30 high gives 30.
    m_minHeight = int32_t(m_internal->frame().height());
    m_minNumberOfLines = 1;
    // The inner setText is called directly because the field's own runs refreshHeight, which needs
    // m_placeLabel, and that is made only further down.
    m_internal->setText("");
    setMaxNumberOfLines(3);
    m_internal->setDisplayPlaceHolder(true);

    // Added after the inner view, so it lies above the text.
    m_placeLabel = make<TextViewPlaceholder>(Rect(0, 1, frame.width(), 30));
    m_placeLabel->setDelegate(this);
    addSubview(m_placeLabel);
}

KVGrowingTextView::~KVGrowingTextView()
{
    m_scrollFix.invalidate();
    // Both children hold a plain pointer to this field and may outlive it if someone else keeps a
    // reference.
    m_internal->setDelegate(nullptr);
    m_placeLabel->setDelegate(nullptr);
}

int KVGrowingTextView::measureHeight() const
{
    // Measured at the inner view's present width, so wrapped lines count too. A part of a point is
    // rounded up: 33.2 becomes 34.
    Size fits = m_internal->sizeThatFits({ m_internal->frame().width(), 0 });
    return int(std::ceil(float(fits.height)));
}

int32_t KVGrowingTextView::measureLines(int32_t n)
{
    // The limit is the height of n lines of sample text, measured with the
    // inner view hidden and deaf so nobody sees or hears the swap.
    std::string saved = m_internal->text();
    platform::ui::TextRange selection = m_internal->selectedRange();
    m_internal->setDelegate(nullptr);
    m_internal->setHidden(true);
    // For n = 3 the sample is "-" followed by two lines of "|W|"; for 0 or 1 it is "-" alone.
    std::string sample = "-";
    for (int32_t i = 1; i < n; ++i)
        sample += "\n|W|";
    m_internal->setText(sample);
    int32_t h = int32_t(measureHeight());
    // The text goes back before the selection, which refers to positions in it, and the delegate
    // last, when the swap is over.
    m_internal->setText(saved);
    m_internal->setSelectedRange(selection);
    m_internal->setHidden(false);
    m_internal->setDelegate(this);
    return h;
}

void KVGrowingTextView::setMaxNumberOfLines(int32_t n)
{
    // A count of 0 marks a limit given as a height. After setMaxHeight(90) a change of font calls
    // this with 0, and the 90 stays.
    if (n == 0 && m_maxHeight > 0)
        return;
    m_maxHeight = measureLines(n);
    sizeToFit();
    m_maxNumberOfLines = n;
}

void KVGrowingTextView::setMinNumberOfLines(int32_t n)
{
    // The same rule as for the maximum: a height from setMinHeight survives later calls with 0.
    if (n == 0 && m_minHeight > 0)
        return;
    m_minHeight = measureLines(n);
    sizeToFit();
    m_minNumberOfLines = n;
}

void KVGrowingTextView::setContentInset(EdgeInsets insets)
{
    m_contentInset = insets;
    Rect b = bounds();
    m_internal->setFrame(Rect(insets.left, insets.top - insets.bottom, b.width() - insets.left - insets.right, b.height()));
    // Measured only now, because measureHeight works with the inner frame set above.
    setMaxNumberOfLines(m_maxNumberOfLines);
    setMinNumberOfLines(m_minNumberOfLines);
}

void KVGrowingTextView::setFont(const Font& font)
{
    m_internal->setFont(font);
    // The font has to be in place first, since the limits are line heights in that font.
    setMaxNumberOfLines(m_maxNumberOfLines);
    setMinNumberOfLines(m_minNumberOfLines);
}

// Text set in code takes the same path as typing, so the delegate hears of the change and of a new
// height.
void KVGrowingTextView::setText(std::string text)
{
    m_internal->setText(std::move(text));
    refreshHeight();
}

void KVGrowingTextView::setBackgroundColor(const Color& c)
{
    View::setBackgroundColor(c);
    m_internal->setBackgroundColor(c);
}

void KVGrowingTextView::setPlaceholderText(const std::string& text) { m_placeLabel->setPlaceHolderText(text); }
void KVGrowingTextView::hidePlaceholderLabel() { m_placeLabel->setHidden(true); }
void KVGrowingTextView::showPlaceholderLabel() { m_placeLabel->setHidden(false); }
void KVGrowingTextView::setPlaceholderFrame(Rect frame) { m_placeLabel->setFrame(frame); }

// An empty field asks for the minimum height; with text, the size passed in comes back unchanged.
Size KVGrowingTextView::sizeThatFits(Size size) const
{
    if (m_internal->text().empty())
        size.height = m_minHeight;
    return size;
}

void KVGrowingTextView::layoutSubviews()
{
    Rect b = bounds();
    m_internal->setFrame(Rect(m_contentInset.left, 0, b.width() - m_contentInset.left - m_contentInset.right, b.height()));
}

bool KVGrowingTextView::becomeFirstResponder() { return m_internal->becomeFirstResponder(); }
bool KVGrowingTextView::resignFirstResponder() { return m_internal->resignFirstResponder(); }

void KVGrowingTextView::touchesEnded(const Touches& touches)
{
    View::touchesEnded(touches);
    m_internal->becomeFirstResponder();
}

void KVGrowingTextView::refreshHeight()
{
    // A line break alone is what the Send key leaves after a send.
    if (m_internal->hasText() && m_internal->text() == "\n") {
        // Set on the inner view, because the field's own setText would start refreshHeight again
        // from within.
        m_internal->setText("");
        m_internal->resignFirstResponder();
        m_internal->becomeFirstResponder();
    }
    bool empty = m_internal->text().empty();
    // Uses alpha rather than the hidden flag, which belongs to hidePlaceholderLabel and
    // showPlaceholderLabel.
    m_placeLabel->setAlpha(empty ? 1 : 0);

    int32_t h = int32_t(measureHeight());
    // With limits 30 and 62, a measured 20 becomes 30, 46 stays and 78 becomes 62. A maximum of 0
    // means no upper limit.
    if (h < m_minHeight || !m_internal->hasText())
        h = m_minHeight;
    else if (m_maxHeight != 0 && h > m_maxHeight)
        h = m_maxHeight;

    if (int32_t(m_internal->frame().height()) != h) {
        // At the maximum the field stops growing, so further lines can be reached only by
        // scrolling. The indicators flash just at the switch.
        if (h >= m_maxHeight) {
            if (!m_internal->isScrollEnabled()) {
                m_internal->setScrollEnabled(true);
                m_internal->flashScrollIndicators();
            }
        } else {
            m_internal->setScrollEnabled(false);
        }
        // After the clamping, h can exceed a nonzero maximum only if the minimum does; the field
        // then keeps its size.
        if (h <= m_maxHeight || m_maxHeight == 0) {
            if (m_animateHeightChange) {
                // The completion holds a strong reference, so the field lives until the animation
                // ends. The delegate is looked up only then, so one cleared meanwhile is not
                // called.
                auto self = std::static_pointer_cast<KVGrowingTextView>(ref());
                Animator::animate(m_animationDuration, [this, h] { resizeTextView(h); }, [self, h](bool) {
                    if (self->m_delegate)
                        self->m_delegate->growingTextViewDidChangeHeight(*self, float(h));
                });
            } else {
                resizeTextView(h);
                if (m_delegate)
                    m_delegate->growingTextViewDidChangeHeight(*this, float(h));
            }
        }
    }

    bool display = m_internal->text().empty();
    if (display != m_internal->displayPlaceHolder()) {
        m_internal->setDisplayPlaceHolder(display);
        // setDisplayPlaceHolder only stores the flag, so the redraw has to be asked for here.
        m_internal->setNeedsDisplay();
    }
    // Each change restarts the wait, so quick typing leads to one correction 100 ms after the last
    // change. The weak reference lets the field go in the meantime.
    m_scrollFix.invalidate();
    auto weak = std::weak_ptr<View>(ref());
    m_scrollFix = platform::RunLoop::main().runAfter(std::chrono::milliseconds(100), [weak] {
        if (auto self = weak.lock())
            static_cast<KVGrowingTextView&>(*self).resetScrollPositionForIOS7();
    });
    if (m_delegate)
        m_delegate->growingTextViewDidChange(*this);
}

void KVGrowingTextView::resizeTextView(int32_t h)
{
    // Told before the frame changes, so the delegate can compare the new height with the field's
    // old one, as InputBarPreview does to move its bar.
    if (m_delegate)
        m_delegate->growingTextViewWillChangeHeight(*this, float(h));
    Rect f = frame();
    setFrame(Rect(f.x(), f.y(), f.width(), h));
    Rect inner(m_contentInset.left, m_contentInset.top - m_contentInset.bottom, bounds().width() - m_contentInset.left - m_contentInset.right, h);
    if (m_internal->frame() != inner)
        m_internal->setFrame(inner);
    // The inner view's offset correction: an offset beyond the end of the
    // content (left from while it was shorter) comes back to the end, so
    // a grown field shows its first line instead of scrolling it away.
    double end = std::max(0.0, m_internal->maximumOffset().y);
    if (m_internal->contentOffset().y > end)
        m_internal->setContentOffset({ 0, end });
}

void KVGrowingTextView::resetScrollPositionForIOS7()
{
    Rect r = m_internal->caretRect();
    // Brings the caret's lower edge into view with 8 to spare. A caret at y 60, 16 high, in a view
    // 46 high needs an offset of 38.
    double y = std::max(r.y() - m_internal->bounds().height() + r.height() + 8, 0.0);
    // Moves the text only further down, not back up, and ignores a caret position that is not a
    // finite number.
    if (m_internal->contentOffset().y < y && std::isfinite(r.y()))
        m_internal->setContentOffset({ 0, std::min(y, m_internal->maximumOffset().y) });
}

bool KVGrowingTextView::textViewShouldBeginEditing(TextView&)
{
    // Editing is allowed without a delegate and also when the delegate gives no answer.
    return m_delegate ? m_delegate->growingTextViewShouldBeginEditing(*this).value_or(true) : true;
}

void KVGrowingTextView::textViewDidBeginEditing(TextView&)
{
    if (m_delegate)
        m_delegate->growingTextViewDidBeginEditing(*this);
}

bool KVGrowingTextView::textViewShouldEndEditing(TextView&)
{
    return m_delegate ? m_delegate->growingTextViewShouldEndEditing(*this).value_or(true) : true;
}

void KVGrowingTextView::textViewDidEndEditing(TextView&)
{
    if (m_delegate)
        m_delegate->growingTextViewDidEndEditing(*this);
}

bool KVGrowingTextView::shouldChangeText(TextView&, platform::ui::TextRange range, const std::string& replacement)
{
    // A delete in an empty field: refused without a word.
    if (!m_internal->hasText() && replacement.empty())
        return false;
    if (m_delegate) {
        // Either answer is final, so a delegate that answers here for a line break is not asked
        // growingTextViewShouldReturn.
        if (auto answer = m_delegate->growingTextViewShouldChangeTextInRange(*this, range, replacement))
            return *answer;
    }
    if (replacement == "\n" && m_delegate) {
        // True means the key is dealt with: the focus goes and no break is inserted. False lets
        // the break into the text, and no answer does the same.
        if (auto answer = m_delegate->growingTextViewShouldReturn(*this)) {
            if (*answer) {
                m_internal->resignFirstResponder();
                return false;
            }
            return true;
        }
    }
    return true;
}

void KVGrowingTextView::textViewDidChange(TextView&) { refreshHeight(); }

void KVGrowingTextView::textViewDidChangeSelection(TextView&)
{
    if (m_delegate)
        m_delegate->growingTextViewDidChangeSelection(*this);
}

void KVGrowingTextView::LeftSlidingTextViewPlaceholder(TextViewPlaceholder&)
{
    if (m_delegate)
        m_delegate->growingTextViewLeftSliding(*this);
}

void KVGrowingTextView::RightSlidingTextViewPlaceholder(TextViewPlaceholder&)
{
    if (m_delegate)
        m_delegate->growingTextViewRightSliding(*this);
}

// A tap that gives the field its focus answers false; with the focus already there nothing changes
// and the answer is true.
bool KVGrowingTextView::clickSlidingTextViewPlaceholder(TextViewPlaceholder&)
{
    if (m_internal->isFirstResponder())
        return true;
    m_internal->becomeFirstResponder();
    return false;
}

// ---- the inner view's corrections

void KVTextViewInternal::setContentInset(EdgeInsets inset)
{
    inset.top = 0;
    // A larger bottom inset is dropped, not cut down: 8 stays 8, but 12 becomes 0.
    if (inset.bottom > 8)
        inset.bottom = 0;
    TextView::setContentInset(inset);
}

void KVTextViewInternal::setContentSize(Size size)
{
    // Compared before the base class stores the new size, while contentSize() is still the old
    // one. The left and right insets are kept.
    if (size.height < contentSize().height) {
        EdgeInsets inset = contentInset();
        inset.top = inset.bottom = 0;
        setContentInset(inset);
    }
    TextView::setContentSize(size);
}

void KVTextViewInternal::setContentOffset(Point offset)
{
    double content = contentSize().height;
    double visible = bounds().height();
    EdgeInsets inset = contentInset();
    if (isDragging() || isDecelerating()) {
        inset.top = inset.bottom = 0;
        setContentInset(inset);
    } else if (offset.y < float(content - visible + inset.bottom) && isScrollEnabled()) {
        inset.top = 0;
        inset.bottom = 8;
        setContentInset(inset);
    }
    // Past the end of the content, and not under the user's finger: back
    // to the end (never above the first line).
    if (offset.y > content - visible && !isDecelerating() && !isDragging())
        offset.y = std::max(0.0, content - visible);
    TextView::setContentOffset(offset);
}

}
