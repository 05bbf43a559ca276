// The products that one pay mode can buy (opened from the payment-way list
// when no product was chosen yet): its own array file and time key per pay
// mode, the rows of the recharge product list, and a tap that pays the
// product in that mode (a kit for 1, 2 and 6, the phone-card screen for 3
// and 4).
#pragma once

#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PerchaseMainViewCell.h"
#include "Classes/commerce/ProductListRefresh.h"
#include "Classes/widgets/BaseNewViewController.h"

#include "platform/foundation/PlistValue.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

class CustomProductViewController : public BaseNewViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate {
public:
    struct Actions {
        std::function<std::unique_ptr<PaymentMethodBundle>()> makeBundle;
        std::function<std::optional<ConditionalReply>(const std::string& payMode, const std::string& stamp)> fetch;
        std::function<void(const std::string& payMode, const std::string& productId)> showPhoneCard;
        std::function<void()> goBack;
    };

    explicit CustomProductViewController(Actions actions);
    ~CustomProductViewController() override;
    const char* className() const { return "CustomProductViewController"; }

    void set_payMode(const std::string& mode) { _payMode = mode; }
    // name + "_" + pay mode; nullopt when that would be empty.
    std::optional<std::string> getCacheName(const char* name) const;
    static const char* titleOf(const std::string& payMode);

    void loadView() override;
    void viewDidLoad() override;
    void onGoBack() override;
    void refreshTableView();
    void selectRow(int row);

    int numberOfRows(platform::ui::TableView&, int section) override { (void)section; return int(_stroeArray.size()); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 68; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

    platform::ui::TableView* tableView() const { return _tableView.get(); }
    PaymentMethodBundle* payment() const { return m_payment.get(); }

private:
    Actions m_actions;
    std::unique_ptr<PaymentMethodBundle> m_payment;
    bool showMBHud { false };
    std::string _payMode;
    platform::PlistValue::Array _stroeArray;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    std::shared_ptr<bool> m_alive;
};

}
