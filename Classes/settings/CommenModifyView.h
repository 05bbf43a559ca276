// The two settings lists of the More tab's roads. `CommenModifyView`: the
// notification settings, the dial settings and the password change, then
// the feedback row alone or feature help, about and rating.
// `AboutMurrexView`: software upgrade (the last update check's answer),
// help, feedback, about and, unless show-me is 0, rating. Rows are
// `MoreCell`s chosen by title.
#pragma once

#include "Classes/settings/MoreRows.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace murrex {

class MoreCell;

// What both lists share: their bar, their table of MoreCell rows and the
// network gate of their rows.
class SettingsListScreen : public platform::ui::ViewController,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate {
public:
    explicit SettingsListScreen(ScreenContext context, std::string title);
    ~SettingsListScreen() override;

    void loadView() override;
    void viewDidLoad() override;

    virtual void initTableViewElement() = 0;
    virtual void onGoBack() = 0;
    const RowSections& tableContents() const { return _tableContents; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    int numberOfSections(platform::ui::TableView&) override { return int(_tableContents.size()); }
    int numberOfRows(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

protected:
    std::string titleAt(platform::ui::IndexPath indexPath) const;
    platform::ui::Ref<MoreCell> dequeueMoreCell(platform::ui::TableView& table);
    // The row's title text and look.
    void setCellImageIcon(MoreCell& cell, const std::string& title);
    void setCellSelectedBG(MoreCell& cell);
    // False (with the message) when the network is down.
    bool needNetwork();
    void openStorePage();
    virtual void tapRow(const std::string& title, platform::ui::IndexPath indexPath) = 0;

    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    RowSections _tableContents;
    int32_t _showMe { 0 };
    platform::ObserverScope m_observers;
    std::string m_title;
};

class CommenModifyView final : public SettingsListScreen {
public:
    explicit CommenModifyView(ScreenContext context);
    void viewDidLoad() override;
    void initTableViewElement() override;
    void refreshShowMeFlag();
    void onGoBack() override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    void tapRow(const std::string& title, platform::ui::IndexPath indexPath) override;
    // Asks first; the root signs out (its login screen follows).
    void confirmSignOut();
};

class AboutMurrexView final : public SettingsListScreen {
public:
    static constexpr const char* kNewVersionText = "检测到新版本";
    explicit AboutMurrexView(ScreenContext context);
    void viewDidLoad() override;
    void initTableViewElement() override;
    void refreshShowMeFlag();
    void refreshFeedBackStatus();
    void onGoBack() override;
    // The last update check's answer (no request is sent).
    void ThreadUpdateVersion();
    void onCheckOut();
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    void tapRow(const std::string& title, platform::ui::IndexPath indexPath) override;
};

// Shows the update alert of the last server configuration, or that the
// client is up to date; the alert's download opens only a web address.
void showUpdateCheckResult(ScreenRouter* router);

}
