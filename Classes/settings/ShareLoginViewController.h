// Binding the accounts of the sharing platforms that need one (the two
// microblogs): one row per platform with a switch showing whether the
// sharing kit holds an authorisation. On runs the kit's sign-in; off asks
// first and then removes the authorisation. The share screen pushes it
// with its "设置" button.
#pragma once

#include "Classes/settings/ShareObject.h"
#include "Classes/shell/ScreenContext.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace murrex {

class NavigationBar2;

class ShareLoginViewController : public platform::ui::ViewController, public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate, public platform::ui::ActionSheetDelegate {
public:
    explicit ShareLoginViewController(ScreenContext& context);
    const char* className() const { return "ShareLoginViewController"; }

    void setDataArray(std::vector<ShareObject> rows) { m_rows = std::move(rows); }
    const std::vector<ShareObject>& dataArray() const { return m_rows; }
    platform::ui::TableView* snsTableView() const { return m_tableView.get(); }
    platform::ui::NavigationItem& navItem() { return *m_navItem; }
    platform::ui::ActionSheet* unbindSheet() const { return m_sheet.get(); }

    void onSwitchOauth(platform::ui::Switch& control);

    void loadView() override;
    void viewDidLoad() override;

    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;

private:
    void reload();

    ScreenContext& m_context;
    std::unique_ptr<platform::ui::NavigationItem> m_navItem;
    platform::ui::Ref<NavigationBar2> m_bar;
    platform::ui::Ref<platform::ui::TableView> m_tableView;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    std::weak_ptr<platform::ui::Responder> m_lastSwitch;
    std::vector<ShareObject> m_rows;
};

}
