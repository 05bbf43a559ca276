// The call-mode list ("拨打设置"): the four ways of carrying calls to
// telephone numbers, one of them checked. The dial settings offer the same
// rows; this screen holds only them and the tips.
#pragma once

#include "Classes/calls/dial/DialCfgCell.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <memory>

namespace murrex {

class DialConfigView final : public platform::ui::ViewController,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
public:
    explicit DialConfigView(ScreenContext context);

    void loadView() override;
    void viewDidLoad() override;
    void onGoBack();

    platform::ui::TableView* configView() const { return _configView.get(); }
    DialCfgCell* cell(int row) const { return row >= 0 && row < 4 ? m_cells[size_t(row)].get() : nullptr; }

    int numberOfSections(platform::ui::TableView&) override { return 1; }
    int numberOfRows(platform::ui::TableView&, int) override { return 4; }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 40; }
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

private:
    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<platform::ui::TableView> _configView;
    // _cell1 to _cell4
    std::array<platform::ui::Ref<DialCfgCell>, 4> m_cells;
};

}
