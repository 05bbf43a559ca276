// The products of one VIP category: a header with the category's icon and
// explanation (kept as the category record "<id>_teshushuxing"), then one
// row per product with its price button. A row opens the payment ways of
// the product record; the price button opens the older payment-way list
// (with Zorbit). Category "13" (number display) is bought only from a
// verified account: the screen asks the service and, when needed, has it
// call the user with a spoken code, which the user types in.
//
//   verification        answer                   next
//   status query        1 verified               payment ways of the row
//                       0 not yet                "去验证" alert
//                       other / no answer        the reply's message
//   "去验证"            voice call requested     code alert (or "请求失败")
//   code alert "确定"   code right (0)           the older payment-way list
//                       code wrong / no answer   "检查验证码失败"
#pragma once

#include "Classes/commerce/ProductListRefresh.h"
#include "Classes/commerce/PurchaseEntity.h"
#include "Classes/widgets/BaseNewViewController.h"
#include "Classes/webapi/ReplyRecords.h"

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class VIPGoodListCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VIPGoodListCell";
    VIPGoodListCell();
    const char* className() const override { return "VIPGoodListCell"; }

    void setCustomElementWithSection(int row, const platform::PlistValue::Array& array);
    void fitLabelSize();
    void layoutSubviews() override;

    std::string _payMode;
    std::string _proID;
    std::string _pageVal;
    std::string _tips;
    std::string mainProID;
    int row { -1 };
    std::function<void(VIPGoodListCell& cell)> buyButtonDidClick;
    platform::ui::Ref<platform::ui::Label> _lableName;
    platform::ui::Ref<platform::ui::Label> _lableAdd;
    platform::ui::Ref<platform::ui::Label> _lableDes;
    platform::ui::Ref<platform::ui::Button> _button;
};

class VIPGoodsListViewController : public BaseNewViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
public:
    struct Actions {
        std::function<std::optional<ConditionalReply>(const std::string& stamp, const std::string& categoryId)> fetch;
        std::function<void(const PurchaseEntity& entity)> showPaymentWay;
        std::function<void(const std::string& codes, const std::string& productId, const std::string& pageVal, const std::string& tips)>
            showPerchaseSelect;
        // Blocking (a worker): the three number-display requests.
        std::function<return_val()> queryStatus;
        std::function<return_val()> requestVoiceCode;
        std::function<return_val(const std::string& code)> verifyCode;
        std::function<void(const std::string& title)> showWaiting;
        std::function<void()> hideWaiting;
        std::function<void(const std::string& text)> showMessage;
        // An alert with buttons; the callback gets the button index and the
        // text typed (for an alert with a code field).
        std::function<void(int tag, const std::string& title, const std::string& message, bool codeField,
            std::function<void(int button, const std::string& text)>)>
            showAlert;
        std::function<void()> goBack;
    };

    explicit VIPGoodsListViewController(Actions actions);
    ~VIPGoodsListViewController() override;
    const char* className() const { return "VIPGoodsListViewController"; }

    void set_titles(const std::string& title) { _titles = title; }
    void set_proID(const std::string& categoryId) { _proID = categoryId; }
    const std::string& _pageValue() const { return _pageVal; }

    // The category record's file (nullopt for an id that cannot name a file).
    std::optional<std::filesystem::path> categoryRecordPath() const;
    // Reads the category element of a reply into the category record of
    // ACCOUNT (whose screen asked), written while that account is in use.
    bool getRivilege(const std::optional<ConditionalReply>& reply, const std::string& stamp, const platform::UserHandle& account);
    std::vector<std::string> categoryRecord() const;

    void loadView() override;
    void viewDidLoad() override;
    void onGoBack() override;
    void initHeaderView();
    void refreshTableView();
    void selectRow(int row);
    void buyButton(int row);
    void transformData2PurchaseEntityBySection(int row);

    int numberOfRows(platform::ui::TableView&, int section) override { (void)section; return int(_storeArray.size()); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 68; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

    platform::ui::TableView* tableView() const { return _tableView.get(); }
    platform::ui::Label* textView() const { return _textView.get(); }

private:
    // The category record's name inside the payment cache folder.
    std::string categoryRecordName() const;
    std::string textAt(int row, const char* key) const;
    void getAuthCodeFromPhone();
    void showTipSysWillGetAudioAuth();
    void lauchAudioAuth();
    void getAuthCodeFromPhonedid();
    void threadCheckAuthCode(const std::string& code);
    void failLater(const std::string& text);

    Actions m_actions;
    bool showMBHud { false };
    std::string _titles;
    std::string _proID;
    std::string _pageVal;
    platform::PlistValue::Array _storeArray;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<platform::ui::View> _View;
    platform::ui::Ref<platform::ui::ImageView> _imageView;
    platform::ui::Ref<platform::ui::Label> _textView;
    int currentSelectCellPath { -1 };
    platform::ScopedTimer m_delay;
    std::shared_ptr<bool> m_alive;
};

}
