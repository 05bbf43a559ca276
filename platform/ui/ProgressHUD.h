// A progress overlay over a view: a spinner (or a custom view, or text
// only) with a label and details. It stays at least minShowTime once shown
// and can hide after a delay.
#pragma once

#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"

#include <functional>
#include <string>

namespace murrex::platform::ui {

enum class HUDMode { Indeterminate, CustomView, Text };

class ProgressHUD : public View {
public:
    ProgressHUD();
    ~ProgressHUD() override;
    const char* className() const override { return "ProgressHUD"; }

    // Adds a HUD to view and shows it.
    static Ref<ProgressHUD> showAddedTo(View* view, bool animated);
    // Hides the HUDs on view; false when there was none.
    static bool hideAllFor(View* view, bool animated);
    static ProgressHUD* hudFor(View* view);

    HUDMode mode() const { return m_mode; }
    void setMode(HUDMode mode) { m_mode = mode; setNeedsLayout(); }
    const std::string& labelText() const { return m_labelText; }
    void setLabelText(std::string text);
    void setDetailsLabelText(std::string text);
    void setCustomView(Ref<View> view);
    void setMinShowTime(double seconds) { m_minShowTime = seconds; }
    void setDimBackground(bool on) { m_dim = on; setNeedsDisplay(); }

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    // Hides now, whatever is left of its minimum time: what it stood for
    // has been left behind.
    void hideAtOnce()
    {
        if (m_showing)
            hideNow(false);
    }
    // A hide asked for after a delay does not come.
    void cancelDelayedHide() { m_hideTimer.invalidate(); }
    bool isShowing() const { return m_showing; }
    // Hides every HUD showing or waiting to hide, at once and without
    // animation, ending their timers: what a run or a test does when its
    // screens go.
    static void hideAllNow();
    std::function<void()> onHidden;

    void layoutSubviews() override;
    void draw(GraphicsContext& context) override;
    std::string textForSearch() const override { return m_labelText; }
    // The box the HUD draws, in its own coordinates.
    const Rect& box() const { return m_box; }

private:
    void hideNow(bool animated);

    HUDMode m_mode { HUDMode::Indeterminate };
    std::string m_labelText;
    std::string m_detailsText;
    Ref<Label> m_label;
    Ref<Label> m_details;
    Ref<ActivityIndicatorView> m_spinner;
    Ref<View> m_custom;
    Rect m_box;
    double m_minShowTime { 0 };
    bool m_dim { false };
    bool m_showing { false };
    SteadyTime m_shownAt {};
    ScopedTimer m_hideTimer;
};

}
