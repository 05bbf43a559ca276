// The redial offer: after a call over a poor network, offers to place the
// last callback call again. One instance for the whole run.
#pragma once

#include "platform/ui/AlertView.h"

namespace murrex::calls {

class AlertViewTipController : public platform::ui::AlertViewDelegate {
public:
    static AlertViewTipController& sharedInstance();

    // Shows "Murrex提示您" with "取消" and "确定"; "确定" calls back the
    // remembered callback number.
    void showTipView();

    platform::ui::AlertView* _alertView() const { return m_alertView.get(); }
    void set_alertView(platform::ui::Ref<platform::ui::AlertView> alert) { m_alertView = std::move(alert); }

    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

private:
    AlertViewTipController() = default;
    platform::ui::Ref<platform::ui::AlertView> m_alertView;
};

}
