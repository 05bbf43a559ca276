// The segmented control.
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

namespace murrex::platform::ui {

// Draws a row of equal-width segments and turns the end of a touch into a selection. Titles,
// images and enabled flags sit in three parallel vectors, so a change in the number of segments
// must touch all three. endTracking() maps the point through segmentAt(), stores the index and
// sends ValueChanged, while setSelectedSegmentIndex() changes the selection silently. draw() and
// drawnText() both take titles from titleRun(), so what is reported matches what is painted.
SegmentedControl::SegmentedControl(std::vector<std::string> titles)
    : Control(Rect(0, 0, 200, 29))
    , m_titles(std::move(titles))
{
    // Sized from m_titles because titles was moved from in the initializer list.
    m_images.resize(m_titles.size());
    m_enabled.assign(m_titles.size(), true);
}

void SegmentedControl::insertSegment(std::string title, size_t index)
{
    index = std::min(index, m_titles.size());
    m_titles.insert(m_titles.begin() + index, std::move(title));
    m_images.insert(m_images.begin() + index, Image {});
    m_enabled.insert(m_enabled.begin() + index, true);
    // Keeps the same segment selected: with segment 1 selected, an insert at 1 moves the selection
    // to 2. The cast to int matters, since kNoSegment (-1) compared as unsigned would count as
    // large and be incremented.
    if (m_selected >= int(index))
        ++m_selected;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments()
{
    m_titles.clear();
    m_images.clear();
    m_enabled.clear();
    m_selected = kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setTitle(std::string title, size_t index)
{
    if (index < m_titles.size()) {
        m_titles[index] = std::move(title);
        setNeedsDisplay();
    }
}

void SegmentedControl::setImage(Image image, size_t index)
{
    if (index < m_images.size()) {
        m_images[index] = std::move(image);
        setNeedsDisplay();
    }
}

void SegmentedControl::setEnabled(bool enabled, size_t index)
{
    if (index < m_enabled.size()) {
        m_enabled[index] = enabled;
        setNeedsDisplay();
    }
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    m_selected = (index >= 0 && size_t(index) < m_titles.size()) ? index : kNoSegment;
    setNeedsDisplay();
}

int SegmentedControl::segmentAt(Point p) const
{
    if (m_titles.empty() || !bounds().contains(p))
        return kNoSegment;
    // With four segments across 200 points each is 50 wide, so x = 120 gives 2. The min keeps a
    // point on the far right edge in the last segment.
    return std::min(int(m_titles.size()) - 1, int(p.x / (bounds().width() / m_titles.size())));
}

void SegmentedControl::endTracking(Touch* touch)
{
    if (!touch)
        return;
    int index = segmentAt(touch->locationIn(this));
    if (index == kNoSegment || !m_enabled[index])
        return;
    if (index != m_selected || m_momentary) {
        // Stored before the action is sent so that a handler reads the new index; a momentary
        // control clears it only afterwards.
        m_selected = index;
        sendActions(ControlEvent::ValueChanged);
        if (m_momentary)
            m_selected = kNoSegment;
        setNeedsDisplay();
    }
}

Size SegmentedControl::sizeThatFits(Size) const
{
    double widest = 0;
    for (auto& t : m_titles)
        widest = std::max(widest, text::measure(t, m_font).width);
    // Every segment gets the widest title plus 20 points: three segments with a widest title of 40
    // need 180. An empty control still gets the width of one.
    return { (widest + 20) * std::max<size_t>(1, m_titles.size()), 29 };
}

void SegmentedControl::draw(GraphicsContext& g)
{
    Rect b = bounds();
    Color tint = tintColor();
    g.strokeRoundedRect(b.inset(0.5, 0.5), 4, tint, 1);
    if (m_titles.empty())
        return;
    double w = b.width() / m_titles.size();
    for (size_t i = 0; i < m_titles.size(); ++i) {
        Rect cell(w * i, 0, w, b.height());
        bool selected = int(i) == m_selected;
        if (selected) {
            g.save();
            // Clips to the whole control, not the cell, so only the outer corners of the end
            // segments come out round.
            g.clipRounded(b, 4);
            g.fillRect(cell, tint);
            g.restore();
        }
        if (i > 0)
            g.fillRect(Rect(cell.x(), 0, 1, b.height()), tint);
        if (m_images[i]) {
            Size s = m_images[i].size();
            g.drawImage(m_images[i], Rect(cell.midX() - s.width / 2, cell.midY() - s.height / 2, s.width, s.height));
        } else if (auto title = titleRun(i)) {
            g.drawText(title->text, title->rect, title->style);
        }
    }
}

std::optional<TextRun> SegmentedControl::titleRun(size_t i) const
{
    if (m_images[i])
        return std::nullopt;
    Rect b = bounds();
    double w = b.width() / m_titles.size();
    Rect cell(w * i, 0, w, b.height());
    // Disabled wins over selected, and selected over the plain tint.
    Color ink = !m_enabled[i] ? Color::white(0.7) : int(i) == m_selected ? m_selectedText : tintColor();
    Size s = text::measure(m_titles[i], m_font);
    return TextRun { m_titles[i], TextStyle { m_font, ink, TextAlignment::Center, LineBreakMode::TruncateTail, 1 },
        Rect(cell.x(), cell.midY() - s.height / 2, cell.width(), s.height) };
}

std::vector<TextRun> SegmentedControl::drawnText() const
{
    // A disabled segment's title is dimmed on purpose, as a disabled
    // control's is.
    std::vector<TextRun> runs;
    for (size_t i = 0; i < m_titles.size(); ++i)
        if (auto title = titleRun(i); title && m_enabled[i])
            runs.push_back(*title);
    return runs;
}

std::string SegmentedControl::textForSearch() const
{
    std::string all;
    // Titles hidden behind an image are included here, unlike in drawnText().
    for (auto& t : m_titles)
        all += (all.empty() ? "" : "|") + t;
    return all;
}

}
