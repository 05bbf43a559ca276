// The traceless-mode panel: "普通模式" and "无痕模式" on a small pop-up over
// the chat. It only reports the choice; the chat screen decides.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace murrex {

// A pop-up with two mode buttons that passes taps to its delegate and shows the current mode by
// highlighting. A tap on the normal button reports first and then selects that button itself; a
// tap on the other only reports, so its highlight waits for a setCurrentMode call. Touches that
// reach the view outside the buttons are reported separately.
class WuhenModeChangeView;

class WuhenModeChangeViewDelegate {
public:
    virtual ~WuhenModeChangeViewDelegate() = default;
    // The empty bodies let a delegate override only the choices it handles.
    virtual void WuhenSelectViewNormalModeClick(WuhenModeChangeView&) { }
    virtual void WuhenSelectViewWuhenModeClick(WuhenModeChangeView&) { }
    virtual void WuhenSelectViewTouched(WuhenModeChangeView&) { }
};

class WuhenModeChangeView : public platform::ui::View {
public:
    explicit WuhenModeChangeView(platform::ui::Rect frame);
    const char* className() const override { return "WuhenModeChangeView"; }

    // Changes only the highlighting; the delegate is not told.
    void setCurrentMode(bool traceless);
    void normalModeClick();
    void wuhenModeClick();
    WuhenModeChangeViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(WuhenModeChangeViewDelegate* d) { m_delegate = d; }

    platform::ui::Button* normalModeButton() const { return m_normal.get(); }
    platform::ui::Button* wuhenModeButton() const { return m_wuhen.get(); }
    platform::ui::View* wuhenView() const { return m_panel.get(); }
    platform::ui::ImageView* wuhenIconImageView() const { return m_icon.get(); }

    void touchesBegan(const platform::ui::Touches& touches) override;

private:
    platform::ui::Ref<platform::ui::View> m_panel;
    platform::ui::Ref<platform::ui::Button> m_normal;
    platform::ui::Ref<platform::ui::Button> m_wuhen;
    platform::ui::Ref<platform::ui::ImageView> m_icon;
    // Not owned; while null, taps change nothing.
    WuhenModeChangeViewDelegate* m_delegate { nullptr };
};

}
