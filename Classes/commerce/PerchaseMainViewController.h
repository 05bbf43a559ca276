// The recharge product list read straight from the product-list document:
// mode 0 the Zorbit products, mode 1 the gold-coin products ("充值金币").
// The stored list shows at once and is refreshed when the service's
// Last-Modified changes. A tap hands the product's codes to the payment-way
// list, or buys a store-only product ("appstore") from the store. In mode 0
// the more-ways footer offers further ways (a page of the service when the
// list names one). Receipts the service has not confirmed are offered again
// two seconds after the screen appears.
#pragma once

#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PerchaseMainViewCell.h"
#include "Classes/commerce/ProductListRefresh.h"
#include "Classes/widgets/BaseNewViewController.h"
#include "Classes/widgets/AdBanner.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex {

class PerchaseMainViewController : public BaseNewViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
public:
    struct Actions {
        std::function<int()> showMe;
        std::function<bool()> reviewAccount;
        std::function<std::string()> appVersion;
        std::function<std::unique_ptr<PaymentMethodBundle>()> makeBundle;
        // Blocking: the list of the mode, asked with the stored stamp.
        std::function<std::optional<ConditionalReply>(int mode, const std::string& stamp)> fetch;
        std::function<void(const std::string& codes, const std::string& productId)> showPerchaseSelect;
        std::function<void(const std::string& link)> showSecondPerchase;
        std::function<void()> showFeedback;
        std::function<void()> showExplain;
        std::function<void()> goBack;
    };

    explicit PerchaseMainViewController(Actions actions);
    ~PerchaseMainViewController() override;
    const char* className() const { return "PerchaseMainViewController"; }

    void set_mode(int mode) { _mode = mode; }
    int _modeValue() const { return _mode; }

    void loadView() override;
    void viewDidLoad() override;
    // The ad banner of the slot (none while no maker is installed).
    AdBanner* customBanner() const { return _customBanner.get(); }
    void viewDidAppear(bool animated) override;
    void onGoBack() override;

    void refreshTableView();
    void initLableFooterView();
    void footButtonClick();
    void PerchaseExplain();
    void selectRow(int row);

    int numberOfRows(platform::ui::TableView&, int section) override { (void)section; return int(_storeArray.size()); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 68; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

    platform::ui::TableView* tableView() const { return _tableView.get(); }
    platform::ui::Button* footButton() const { return _footButton.get(); }
    const std::string& buttonLink() const { return _buttonLink; }
    PaymentMethodBundle* pay() const { return m_pay.get(); }

private:
    bool footerAllowed() const;
    // The help button and the more-ways footer, as the "show me" word allows
    // (each once).
    void showMeItems();

    Actions m_actions;
    std::unique_ptr<PaymentMethodBundle> m_pay;
    std::shared_ptr<AdBanner> _customBanner;
    int _showMe { 0 };
    bool showMBHud { false };
    int _mode { 0 };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::PlistValue::Array _storeArray;
    platform::ui::Ref<platform::ui::Button> _footButton;
    std::string _buttonTitle { "更多充值方式" };
    std::string _buttonLink;
    platform::ScopedTimer m_retryTimer;
    bool m_helpShown { false };
    platform::ObserverScope m_observers;
    std::shared_ptr<bool> m_alive;
};

}
