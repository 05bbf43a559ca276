#include "Classes/calls/control/AlertViewTipController.h"

#include "Classes/calls/control/AutoCallViewController.h"

namespace murrex::calls {

using namespace platform::ui;

AlertViewTipController& AlertViewTipController::sharedInstance()
{
    // Created once, on first use (the static's initialisation is locked).
    static auto* instance = new AlertViewTipController();
    return *instance;
}

void AlertViewTipController::showTipView()
{
    auto alert = make<AlertView>("Murrex提示您", "网络不佳,是否使用回拨再呼叫一次?", this, "取消", std::vector<std::string> { "确定" });
    set_alertView(alert);
    alert->show();
}

void AlertViewTipController::alertViewClickedButtonAtIndex(AlertView& alert, int index)
{
    if (index == alert.cancelButtonIndex())
        return;
    // An empty number with the redial flag: the last callback's number.
    AutoCallViewController::StartCallBack("", true);
}

}
