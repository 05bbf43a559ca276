// Dots for the pages of a paged scroll view; a tap left or right of the
// current dot moves one page and sends ValueChanged.
#pragma once

#include "platform/ui/Control.h"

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
    void draw(GraphicsContext& context) override;

protected:
    void endTracking(Touch* touch) override;

private:
    int m_pages { 0 };
    int m_current { 0 };
    bool m_hidesForSingle { false };
    Color m_dot { Color::white(1, 0.35) };
    Color m_currentDot { Color::whiteColor() };
};

class ActivityIndicatorView : public View {
public:
    enum class Style { White, WhiteLarge, Gray };
    explicit ActivityIndicatorView(Style style = Style::White);
    ~ActivityIndicatorView() override;
    const char* className() const override { return "ActivityIndicator"; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    void setHidesWhenStopped(bool on) { m_hidesWhenStopped = on; if (!m_animating) setHidden(on); }
    void setColor(const Color& c) { m_color = c; setNeedsDisplay(); }
    void draw(GraphicsContext& context) override;

private:
    bool m_animating { false };
    bool m_hidesWhenStopped { true };
    Color m_color;
};

class ProgressView : public View {
public:
    ProgressView();
    const char* className() const override { return "ProgressView"; }
    double progress() const { return m_progress; }
    void setProgress(double p, bool animated = false) { (void)animated; m_progress = std::clamp(p, 0.0, 1.0); setNeedsDisplay(); }
    void setProgressTintColor(const Color& c) { m_tint = c; setNeedsDisplay(); }
    void setTrackTintColor(const Color& c) { m_track = c; setNeedsDisplay(); }
    void draw(GraphicsContext& context) override;

private:
    double m_progress { 0 };
    Color m_tint { Color::tint() };
    Color m_track { Color::rgb(183, 183, 183) };
};

}
