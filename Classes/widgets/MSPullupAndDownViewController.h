// The base of paged list screens: one table with a pull-down that
// refreshes and a pull-up that loads the next page. A subclass fills the
// table, fetches in the two trigger hooks and calls the matching completion.
#pragma once

#include "Classes/widgets/RefreshManagers.h"

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace murrex {

class MSPullupAndDownViewController : public platform::ui::ViewController,
                                      public platform::ui::TableViewDataSource,
                                      public platform::ui::TableViewDelegate,
                                      public RefreshManagerClient {
public:
    MSPullupAndDownViewController() = default;
    ~MSPullupAndDownViewController() override;

    platform::ui::TableView* contentTableView() const { return m_contentTableView.get(); }
    void setContentTableView(platform::ui::Ref<platform::ui::TableView> table) { m_contentTableView = std::move(table); }
    PullToRefreshManager* pullDownRefreshManager() const { return m_pullDownRefreshManager.get(); }
    LoadMoreManager* pullUpRefreshManager() const { return m_pullUpRefreshManager.get(); }

    // Hooks: fetch the first page / the next page.
    virtual void triggerPullDownRefresh() { }
    virtual void triggerPullUpRefresh() { }
    void completePullDownRefresh();
    void completePullUpRefresh();
    void setPullDownRefreshViewHidden(bool hidden);
    void setPullUpRefreshViewHidden(bool hidden);
    void setPullDownCustomOffset(double offset);
    void setPullUpCustomOffset(double offset);

    // The user-defaults key of this screen's last refresh: its class name.
    std::string refreshDateKey() const;

    void viewDidLoad() override;
    int numberOfRows(platform::ui::TableView&, int) override { return 0; }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return nullptr; }
    void scrollViewDidScroll(platform::ui::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;
    void pullToRefreshTriggered(PullToRefreshManager& manager) override;
    void bottomPullToRefreshTriggered(LoadMoreManager& manager) override;

    static constexpr double kPullDownHeight = 72;
    static constexpr double kPullUpHeight = 60;

private:
    void initPullUpRefreshView();
    void initPullDownRefreshView();
    void didTriggerPullDownRefresh(PullToRefreshManager* manager);
    void didTriggerPullUpRefresh(LoadMoreManager* manager);
    // Runs on the main loop later, and never after this controller went.
    void later(double seconds, std::function<void()> task);
    void onMain(std::function<void()> task);

    platform::ui::Ref<platform::ui::TableView> m_contentTableView;
    std::unique_ptr<PullToRefreshManager> m_pullDownRefreshManager;
    std::unique_ptr<LoadMoreManager> m_pullUpRefreshManager;
    std::vector<platform::ScopedTimer> m_delayed;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
