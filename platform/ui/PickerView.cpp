// Picker wheels.
#include "platform/ui/PickerView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

#include <cmath>

namespace murrex::platform::ui {

// Draws columns of rows around a centre line and turns touches into a selection. The data source
// gives the counts, the delegate the titles, widths and row heights, with fallbacks when either is
// not set. m_selected holds one row index per component and its size is the component count, so a
// change in the number of columns is seen only after reloadAllComponents(). Drawing, hit-testing
// and drawnText() all lay the columns out from x = 0 by componentWidth(), which keeps them in
// step.
PickerView::PickerView()
    : View(Rect(0, 0, 320, 216))
{
    setBackgroundColor(Color::whiteColor());
}

PickerView::PickerView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::whiteColor());
}

void PickerView::reloadAllComponents()
{
    int n = m_dataSource ? std::max(0, m_dataSource->numberOfComponents(*this)) : 0;
    // Columns that remain keep their row, and new ones start at row 0.
    m_selected.resize(size_t(n), 0);
    for (int c = 0; c < n; ++c)
        reloadComponent(c);
}

void PickerView::reloadComponent(int c)
{
    if (c < 0 || c >= numberOfComponents())
        return;
    int rows = numberOfRows(c);
    // A row beyond a shortened list moves to the last one. An empty component rests at 0, so an
    // index of 0 does not prove that a row exists.
    m_selected[c] = std::clamp(m_selected[c], 0, std::max(0, rows - 1));
    setNeedsDisplay();
}

int PickerView::numberOfRows(int c) { return m_dataSource ? std::max(0, m_dataSource->numberOfRows(*this, c)) : 0; }

int PickerView::selectedRow(int c) const { return c >= 0 && c < numberOfComponents() ? m_selected[c] : -1; }

void PickerView::selectRow(int row, int c, bool)
{
    if (c < 0 || c >= numberOfComponents())
        return;
    int rows = numberOfRows(c);
    // With no rows the upper bound below would be -1, under the lower bound of 0, which std::clamp
    // does not allow.
    if (rows == 0)
        return;
    m_selected[c] = std::clamp(row, 0, rows - 1);
    setNeedsDisplay();
}

std::string PickerView::titleForRow(int row, int c) { return m_delegate ? m_delegate->titleForRow(*this, row, c) : std::to_string(row); }

double PickerView::componentWidth(int c)
{
    double w = m_delegate ? m_delegate->widthForComponent(*this, c) : -1;
    // A width of zero or less, such as the delegate's default of -1, means an equal share: two
    // components in 320 points get 160 each.
    return w > 0 ? w : bounds().width() / std::max(1, numberOfComponents());
}

int PickerView::componentAt(Point p)
{
    double x = 0;
    for (int c = 0; c < numberOfComponents(); ++c) {
        double w = componentWidth(c);
        if (p.x >= x && p.x < x + w)
            return c;
        x += w;
    }
    return -1;
}

TextRun PickerView::rowRun(int row, int component, double x, double y, double rowHeight, int fromCentre)
{
    bool centre = fromCentre == 0;
    // Rows off the centre are smaller and lose 0.2 of opacity per step, down to 0.4 three rows
    // away.
    TextStyle style { Font(centre ? 21 : 19), centre ? Color::black() : Color::white(0.6, 1.0 - std::abs(fromCentre) * 0.2), TextAlignment::Center,
        LineBreakMode::TruncateTail, 1 };
    std::string title = titleForRow(row, component);
    Size s = text::measure(title, style.font);
    return { title, style, Rect(x, y + (rowHeight - s.height) / 2, componentWidth(component), s.height) };
}

// The rows chosen: the wheel's other rows fade on purpose as they turn
// away.
std::vector<TextRun> PickerView::drawnText() const
{
    // The data source and delegate take a non-const PickerView, hence the cast.
    auto& self = const_cast<PickerView&>(*this);
    std::vector<TextRun> runs;
    double x = 0;
    for (int c = 0; c < self.numberOfComponents(); ++c) {
        double rh = m_delegate ? m_delegate->rowHeight(self, c) : 32;
        // Skips an empty component, whose index is 0 with no row behind it.
        if (m_selected[c] >= 0 && m_selected[c] < self.numberOfRows(c))
            runs.push_back(self.rowRun(m_selected[c], c, x, bounds().midY() - rh / 2, rh, 0));
        x += self.componentWidth(c);
    }
    return runs;
}

void PickerView::draw(GraphicsContext& g)
{
    Rect b = bounds();
    double x = 0;
    for (int c = 0; c < numberOfComponents(); ++c) {
        double w = componentWidth(c);
        double rh = m_delegate ? m_delegate->rowHeight(*this, c) : 32;
        int rows = numberOfRows(c);
        for (int d = -3; d <= 3; ++d) {
            int row = m_selected[c] + d;
            if (row < 0 || row >= rows)
                continue;
            // In a view 216 high with rows of 32, the centre row starts at 108 - 16 = 92 and the
            // one three above it at -4.
            double y = b.midY() - rh / 2 + d * rh;
            TextRun run = rowRun(row, c, x, y, rh, d);
            g.drawText(run.text, run.rect, run.style);
        }
        x += w;
    }
    double rh = numberOfComponents() > 0 && m_delegate ? m_delegate->rowHeight(*this, 0) : 32;
    g.fillRect(Rect(0, b.midY() - rh / 2, b.width(), 0.5), Color::separator());
    g.fillRect(Rect(0, b.midY() + rh / 2, b.width(), 0.5), Color::separator());
}

void PickerView::touchesBegan(const Touches& t)
{
    if (!t.empty())
        m_touchStart = t.front()->locationIn(this);
}

void PickerView::touchesEnded(const Touches& t)
{
    if (t.empty())
        return;
    Point p = t.front()->locationIn(this);
    // The column comes from where the touch began, so a drag that drifts sideways still turns the
    // wheel it started on.
    int c = componentAt(m_touchStart);
    if (c < 0)
        return;
    double rh = m_delegate ? m_delegate->rowHeight(*this, c) : 32;
    // A drag turns the wheel against the finger; a tap picks the row under it.
    double dy = p.y - m_touchStart.y;
    // With rows of 32, a drag 70 points up gives dy = -70 and moves two rows on; a tap 40 below
    // the middle gives 40 / 32, rounded to one row on. Movement of 10 points or less counts as a
    // tap.
    int delta = std::abs(dy) > 10 ? -int(std::lround(dy / rh)) : int(std::lround((p.y - bounds().midY()) / rh));
    int before = m_selected[c];
    selectRow(before + delta, c);
    // selectRow() clamps and does not call the delegate, so a drag past the end from the last row
    // reports nothing.
    if (m_selected[c] != before && m_delegate)
        m_delegate->didSelectRow(*this, m_selected[c], c);
}

std::string PickerView::textForSearch() const
{
    auto* self = const_cast<PickerView*>(this);
    std::string all;
    for (int c = 0; c < numberOfComponents(); ++c)
        all += (c ? " " : "") + self->titleForRow(m_selected[c], c);
    return all;
}

}
