// The payment ways of a product given as texts (product id, pay-mode codes,
// privilege key, tips): codes 1-6 found in the codes text, in that order.
// A way pays at once (a kit through the PaymentMethodBundle, a phone card,
// or Zorbit after the confirm sheet); with the product id "nil" (opened for
// "more ways" with no product chosen) a way lists the products of that pay
// mode instead. A footer points to the web site for further ways.
#pragma once

#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PerchaseSelectCell.h"
#include "Classes/commerce/PerchaseWayViewActionSheet.h"
#include "Classes/widgets/BaseNewViewController.h"
#include "Classes/webapi/ReplyRecords.h"

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

// The service's web-site address as the payment screens' footers show it:
// "http://www.murrex.com/" shows as "www.murrex.com".
std::string siteForText(std::string site);
// The grey footer line under the payment ways ("更多支付方式...") at that
// height, kept off the screen's edges; a long site address shrinks it.
platform::ui::Ref<platform::ui::Label> morePayWaysLabel(double top, const std::string& text);

class PerchaseWaySelectViewController : public BaseNewViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate,
                                        public PerchaseWayViewActionSheetDelegate {
public:
    struct Actions {
        std::function<std::unique_ptr<PaymentMethodBundle>()> makeBundle;
        std::function<void(const std::string& payMode)> showCustomProduct;
        std::function<void(const std::string& payMode, const std::string& productId, const std::string& pageVal)> showPhoneCard;
        // Blocking (a worker): pay/point_pay.php.
        std::function<return_val(const std::string& productId)> payWithPoints;
        std::function<void(const std::string& title)> showWaiting;
        std::function<void()> hideWaiting;
        std::function<void(const std::string& text)> showMessage;
        std::function<std::string()> siteAddress;
        std::function<void()> goBack;
    };

    explicit PerchaseWaySelectViewController(Actions actions);
    ~PerchaseWaySelectViewController() override;
    const char* className() const { return "PerchaseWaySelectViewController"; }

    void set_payModes(const std::string& codes) { _payModes = codes; }
    void set_proID(const std::string& id) { _proID = id; }
    void set_pageVal(const std::string& value) { _pageVal = value; }
    void set_tips(const std::string& tips) { _tips = tips; }

    // Codes 1-6 that occur anywhere in the text, in that order.
    static std::vector<std::string> payModesOf(const std::string& codes);

    void loadView() override;
    void viewDidLoad() override;
    void onGoBack() override;
    void selectPayMode(const std::string& code);
    void userDidConformPerchase() override;
    void perchaseDidFinish(const std::string& message);

    int numberOfRows(platform::ui::TableView&, int section) override { (void)section; return int(_arrayPayModes.size()); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

    const std::vector<std::string>& payModes() const { return _arrayPayModes; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }
    PaymentMethodBundle* payment() const { return m_payment.get(); }

private:
    Actions m_actions;
    std::unique_ptr<PaymentMethodBundle> m_payment;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    std::string _payModes;
    std::string _proID;
    std::string _tips;
    std::string _pageVal;
    std::vector<std::string> _arrayPayModes;
    platform::ScopedTimer m_hideTimer;
    std::shared_ptr<bool> m_alive;
};

}
