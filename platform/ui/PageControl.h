// Dots for the pages of a paged scroll view; a tap left or right of the
// current dot moves one page and sends ValueChanged.
#pragma once

#include "platform/ui/Control.h"

#include <algorithm>

namespace murrex::platform::ui {

class PageControl : public Control {
public:
    using Control::Control;
    const char* className() const override { return "PageControl"; }
    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int n) { m_pages = std::max(0, n); setCurrentPage(m_current); }
    int currentPage() const { return m_current; }
    void setCurrentPage(int page) { m_current = std::clamp(page, 0, std::max(0, m_pages - 1)); setNeedsDisplay(); }
    void setHidesForSinglePage(bool on) { m_hidesForSingle = on; setNeedsDisplay(); }
    void setPageIndicatorTintColor(const Color& c) { m_dot = c; setNeedsDisplay(); }
    void setCurrentPageIndicatorTintColor(const Color& c) { m_currentDot = c; setNeedsDisplay(); }
    // The dots' size and the room between them (7 and 9 points unless set).
    void setIndicatorSize(double diameter, double gap)
    {
        m_diameter = std::max(0.0, diameter);
        m_gap = std::max(0.0, gap);
        setNeedsDisplay();
    }
    double indicatorDiameter() const { return m_diameter; }
    // Room for every dot with a gap's margin on each side.
    Size sizeThatFits(Size) const override
    {
        const double dots = m_pages * m_diameter + std::max(0, m_pages - 1) * m_gap;
        return { dots + 2 * m_gap, m_diameter + 10 };
    }
    void draw(GraphicsContext& context) override;

protected:
    void endTracking(Touch* touch) override;

private:
    int m_pages { 0 };
    int m_current { 0 };
    bool m_hidesForSingle { false };
    double m_diameter { 7 };
    double m_gap { 9 };
    Color m_dot { Color::white(1, 0.35) };
    Color m_currentDot { Color::whiteColor() };
};

}
