// The payment ways of one product record: the product header
// (PurchaseViewControllerHeaderView) above one row per pay-mode code of the
// product, in the product's order ("1,2,3,4,6,7" when it names none). A row
// pays through the screen's PaymentMethodBundle (the store with the
// product's store id, the kits with the service's product id) or opens the
// phone-card screen.
#pragma once

#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PerchaseSelectCell.h"
#include "Classes/commerce/PurchaseEntity.h"
#include "Classes/commerce/PurchaseViewControllerHeaderView.h"
#include "Classes/widgets/BaseNewViewController.h"

#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

class PhoneCardPayViewController;

class PurchaseWayViewController : public BaseNewViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
public:
    struct Actions {
        std::function<std::unique_ptr<PaymentMethodBundle>()> makeBundle;
        // The header's detail fetch (none in tests that hand it over).
        std::function<std::unique_ptr<PurchaseBL>()> makePurchaseBL;
        std::function<void(const std::string& payMode, const std::string& productId)> showPhoneCard;
        // A phone-card screen for the caller's own navigation stack (a
        // TrueHeart call's), which this screen pushes itself.
        std::function<platform::ui::Ref<PhoneCardPayViewController>()> makePhoneCard;
        std::function<void()> goBack;
    };

    explicit PurchaseWayViewController(Actions actions);
    ~PurchaseWayViewController() override;
    const char* className() const { return "PurchaseWayViewController"; }

    void setPurchaseEntity(const PurchaseEntity& entity) { _purchaseEntity = entity; }
    const PurchaseEntity& purchaseEntity() const { return _purchaseEntity; }
    void setComFromTrueHeart(bool flag) { _comFromTrueHeart = flag; }

    // The rows of a codes text: the pieces in order, trailing commas
    // dropped, the default list for no text; pieces that name no way that
    // can pay here (not 1-7, or 5) are left out.
    static std::vector<int> waysOfCodes(const std::string& payModes);

    void loadView() override;
    void viewDidLoad() override;
    void onGoBack() override;
    void purchaseWithMode(int code);

    int numberOfRows(platform::ui::TableView&, int section) override { (void)section; return int(_purchaseWayArray.size()); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

    const std::vector<int>& ways() const { return _purchaseWayArray; }
    PurchaseViewControllerHeaderView* header() const { return _headView.get(); }
    platform::ui::TableView* tableView() const { return _purchaseWayTableView.get(); }
    PaymentMethodBundle* bundle() const { return _payMent.get(); }

private:
    Actions m_actions;
    platform::ui::Ref<platform::ui::TableView> _purchaseWayTableView;
    std::vector<int> _purchaseWayArray;
    std::unique_ptr<PaymentMethodBundle> _payMent;
    platform::ui::Ref<PurchaseViewControllerHeaderView> _headView;
    bool _comFromTrueHeart { false };
    PurchaseEntity _purchaseEntity;
};

}
