// The recharge main list: the service's products (PurchaseBL) as rows of
// icon, name, promotion, description and price. A tap opens the payment-way
// screen for the product, or buys it from the store at once while the
// show-me flag is 0 (and always for the review accounts). The help sheet
// offers the recharge feedback and the explanation page; each time the
// screen comes into view, receipts that the service has not yet confirmed
// are offered again two seconds later.
#pragma once

#include "Classes/commerce/PurchaseBL.h"
#include "Classes/commerce/PaymentMethodBundle.h"
#include "Classes/commerce/PurchaseWayViewController.h"
#include "Classes/widgets/BaseNewViewController.h"
#include "Classes/widgets/AdBanner.h"

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace murrex {

class PerchaseExplainViewController;

class PurchaseMainTableViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "purchaseDataCellIndentifier";
    PurchaseMainTableViewCell();
    const char* className() const override { return "PurchaseMainTableViewCell"; }

    void setPurchaseEntity(const PurchaseEntity& entity);
    const PurchaseEntity& purchaseEntity() const { return _purchaseEntity; }
    void layoutSubviews() override;

    platform::ui::Ref<platform::ui::ImageView> _imageView;
    platform::ui::Ref<platform::ui::Label> _upFirstLabel;
    platform::ui::Ref<platform::ui::Label> _upSecondLabel;
    platform::ui::Ref<platform::ui::Label> _downLabel;
    platform::ui::Ref<platform::ui::Label> _rightLabel;

private:
    PurchaseEntity _purchaseEntity;
};

// A one-product header row: icon, description and price.
class PurchaseHeaderTableViewCell : public platform::ui::TableViewCell {
public:
    explicit PurchaseHeaderTableViewCell(std::string reuseIdentifier = {});
    const char* className() const override { return "PurchaseHeaderTableViewCell"; }

    void setImageUrlPath(const std::string& iconUrl, const std::string& desc, const std::string& price);
    void layoutSubviews() override;

    platform::ui::Ref<platform::ui::ImageView> _imageView;
    platform::ui::Ref<platform::ui::Label> _descLabel;
    platform::ui::Ref<platform::ui::Label> _priceLabel;
};

class PurchaseMoreMainViewController : public BaseNewViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
public:
    struct Actions {
        // The show-me flag as the screen uses it (0 for the review accounts).
        std::function<int()> showMe;
        std::function<void(const PurchaseEntity& entity, bool fromTrueHeart)> showPaymentWay;
        std::function<void()> showFeedback;
        std::function<void()> showExplain;
        // Opened from a TrueHeart call, the list lives on a stack of its own
        // over the call: the payment-way screen, the explanation and the
        // feedback form are made here and pushed on that stack.
        std::function<platform::ui::Ref<PurchaseWayViewController>()> makePaymentWay;
        std::function<platform::ui::Ref<PerchaseExplainViewController>()> makeExplain;
        // A fresh feedback form that leaves by dismissing that stack.
        std::function<platform::ui::Ref<platform::ui::ViewController>()> makeFeedback;
        // Leaving the list (after its stack over a call was dismissed).
        std::function<void()> goBack;
    };

    PurchaseMoreMainViewController(Actions actions, std::unique_ptr<PurchaseBL> purchaseBL, std::unique_ptr<PaymentMethodBundle> payBundle);
    ~PurchaseMoreMainViewController() override;
    const char* className() const { return "PurchaseMoreMainViewController"; }

    void setComeFromTrueHeart(bool flag) { _comeFromTrueHeart = flag; }
    bool comeFromTrueHeart() const { return _comeFromTrueHeart; }

    void loadView() override;
    void viewDidLoad() override;
    // The ad banner of the slot (none while no maker is installed).
    AdBanner* customBanner() const { return _customBanner.get(); }
    void viewDidAppear(bool animated) override;
    void onGoBack() override;

    void showRechargeTipIfNecessary();
    void loadDataInit();
    void PerchaseExplain();
    void helpSheetChosen(const std::string& title);
    // The list answer (main thread).
    void purchaseListArrived(const PurchaseListAnswer& answer);
    void selectRow(size_t row);

    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 68; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

    std::vector<PurchaseEntity> rows() const;
    int showMeFlag() const { return _showMe; }
    platform::ui::TableView* tableView() const { return _purchaseTableView.get(); }
    PaymentMethodBundle& payBundle() { return *_payBundle; }

private:
    Actions m_actions;
    platform::ui::Ref<platform::ui::TableView> _purchaseTableView;
    std::shared_ptr<AdBanner> _customBanner;
    std::unique_ptr<PurchaseBL> _purchaseBL;
    mutable std::mutex m_rowsMutex;
    std::vector<PurchaseEntity> _purchaseDataArray;
    int _showMe { 0 };
    std::unique_ptr<PaymentMethodBundle> _payBundle;
    bool _comeFromTrueHeart { false };
    platform::ScopedTimer m_retryTimer;
};

// The recharge explanation: the service's page "index.php/directions/balance".
class PerchaseExplainViewController : public BaseNewViewController {
public:
    PerchaseExplainViewController(std::string address, std::function<void()> goBack);
    const char* className() const { return "PerchaseExplainViewController"; }
    void set_comFromTrueHeart(bool flag) { _comFromTrueHeart = flag; }

    void loadView() override;
    void viewDidLoad() override;
    void onGoBack() override;
    platform::ui::WebView* webView() const { return _webView.get(); }

private:
    std::string m_address;
    std::function<void()> m_goBack;
    bool _comFromTrueHeart { false };
    platform::ui::Ref<platform::ui::WebView> _webView;
};

}
