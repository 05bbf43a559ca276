// The charge-settings screen ("收费设置"): the frame of a list of
// ChargeSettingViewCell rows whose content is still to come, so it shows
// no rows yet. Only the root's "showChargeSetting" opens it; its back
// button closes it ("hideChargeSetting").
#pragma once

#include "Classes/widgets/BaseNewViewController.h"

#include "platform/ui/TableView.h"

#include <functional>

namespace murrex {

class ChargeSettingViewController : public BaseNewViewController {
public:
    explicit ChargeSettingViewController(std::function<void()> goBack);
    ~ChargeSettingViewController() override;
    const char* className() const { return "ChargeSettingViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void onGoBack() override { goBackAction(); }
    void goBackAction();

    platform::ui::TableView* tableView() const { return _chargeSettingTableView.get(); }

private:
    std::function<void()> m_goBack;
    platform::ui::Ref<platform::ui::TableView> _chargeSettingTableView;
};

}
