// The spinning "busy" indicator; it turns on a layer animation, so it costs
// nothing while stopped and never blocks a test's clock.
#pragma once

#include "platform/ui/View.h"

namespace murrex::platform::ui {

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
    const Color& color() const { return m_color; }
    void draw(GraphicsContext& context) override;

private:
    bool m_animating { false };
    bool m_hidesWhenStopped { true };
    Color m_color;
};

}
