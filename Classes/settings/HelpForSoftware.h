// The help page: the service's questions (one table section each), opened
// one at a time by a tap on the question. Kept by the root for the run;
// every showing downloads the questions again one second later, and after
// the first success later failures keep the old list silently.
#pragma once

#include "Classes/settings/SettingsReplies.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace murrex {

class HelpForSoftware final : public platform::ui::ViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
public:
    explicit HelpForSoftware(ScreenContext context);
    ~HelpForSoftware() override;

    void loadView() override;
    void viewDidLoad() override;

    void InitUI();
    void queryUserInfo();
    void clickSection(int section);
    // The list of a finished download (on the main thread); nullopt: none came.
    void downloadFinished(std::optional<std::vector<HelpContentObject>> list);
    platform::ui::Size heightOfContentInSection(int section) const;
    double headerHeight(int section) const;
    void onGoBack();

    const std::optional<std::vector<HelpContentObject>>& contentArray() const { return _contentArray; }
    int currentSection() const { return _currentSection; }
    bool firstLogin() const { return FirstLogin; }
    platform::ui::TableView* tableView() const { return _tableview.get(); }

    int numberOfSections(platform::ui::TableView&) override { return _contentArray ? int(_contentArray->size()) : 0; }
    int numberOfRows(platform::ui::TableView&, int) override { return 1; }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView&, int section) override { return headerHeight(section); }
    double heightForFooter(platform::ui::TableView&, int) override { return 0.01; }
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;

private:
    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<platform::ui::TableView> _tableview;
    std::optional<std::vector<HelpContentObject>> _contentArray;
    int _currentSection { -2 };
    bool isExpand { true };
    bool FirstLogin { false };
    double standardHight { 0 };
    platform::ScopedTimer m_loadTimer;
};

}
