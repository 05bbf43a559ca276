// The VIP privilege categories: one row per category the service lists
// (icon, name, description), shown from the kept list at once and refreshed
// in the background; a row opens the products of its category.
#pragma once

#include "Classes/commerce/ProductListRefresh.h"
#include "Classes/widgets/BaseNewViewController.h"
#include "Classes/widgets/AdBanner.h"

#include "platform/foundation/PlistValue.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

// The built-in icon of a category id ("11" VIP, "12" red, "4" yellow, "2"
// blue); empty for the others.
std::string builtInCategoryIcon(const std::string& categoryId);

class EnableVIPViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "EnableVIPViewCell";
    EnableVIPViewCell();
    ~EnableVIPViewCell() override;
    const char* className() const override { return "EnableVIPViewCell"; }

    void setCustomElementWithRow(int row, const platform::PlistValue::Array& array);
    void setDefaultImage(const std::string& categoryId);

    std::string _categoryID;
    platform::ui::Ref<platform::ui::ImageView> _imageIcon;
    platform::ui::Ref<platform::ui::Label> _lableName;
    platform::ui::Ref<platform::ui::Label> _lableDesc;

private:
    std::string m_iconUrl;
    std::shared_ptr<bool> m_alive;
};

class EnableVIPViewController : public BaseNewViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate {
public:
    struct Actions {
        std::function<std::optional<ConditionalReply>(const std::string& stamp)> fetch;
        std::function<void(const std::string& categoryId, const std::string& title)> showGoods;
        std::function<void()> goBack;
    };

    explicit EnableVIPViewController(Actions actions);
    ~EnableVIPViewController() override;
    const char* className() const { return "EnableVIPViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    // The ad banner of the slot (none while no maker is installed).
    AdBanner* customBanner() const { return _customBanner.get(); }
    void onGoBack() override;
    void refreshTableView();
    void selectRow(int row);

    int numberOfRows(platform::ui::TableView&, int section) override { (void)section; return int(_storeArray.size()); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 68; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

    platform::ui::TableView* tableView() const { return _tableView.get(); }

private:
    Actions m_actions;
    bool showMBHud { false };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    std::shared_ptr<AdBanner> _customBanner;
    platform::PlistValue::Array _storeArray;
    std::shared_ptr<bool> m_alive;
};

}
