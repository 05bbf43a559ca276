// The page of one ranking under its tab of the pager: the random-chat row
// (when the ranking shows one) above the ranked people, first the cached
// first page of the ranking and filter, then the service's. The page
// reloads when the pager changes its filter or the online switch changes
// ("FilterParameterChangeNotification", "SwitchUserOnLineStateSuccessNotification"
// for its rank id), and adds the own position to its filter.
#pragma once

#include "Classes/discover/DiscoverNotifications.h"
#include "Classes/discover/RankItemTableViewCell.h"
#include "Classes/discover/RankListModule.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace murrex {

class RankModuleContentOffsetIndexs;

class RankModuleTemplateOneViewController : public platform::ui::ViewController,
                                            public platform::ui::TableViewDataSource,
                                            public platform::ui::TableViewDelegate {
public:
    static constexpr unsigned kPageSize = 30;

    RankModuleTemplateOneViewController();
    ~RankModuleTemplateOneViewController() override;
    const char* className() const { return "RankModuleTemplateOneViewController"; }

    void setRankListEntity(const RankListEntity& rank) { m_rank = rank; }
    void setRankModuleContentOffsetIndexs(std::shared_ptr<RankModuleContentOffsetIndexs> offsets) { m_offsets = std::move(offsets); }
    void setFilterParameterDic(std::optional<FilterParameters> filter) { m_filter = std::move(filter); }
    // The own position added to every request's filter.
    std::function<platform::PlistValue::Dictionary()> position;
    std::function<void()> reportMyLocation;
    // A tapped person.
    std::function<void(const RankItemEntity& person)> onOpenPerson;

    void loadView() override;
    void viewDidLoad() override;
    void reload();

    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

    const std::vector<RankItemEntity>& people() const { return m_people; }
    platform::ui::TableView* tableView() const { return m_table.get(); }

private:
    FilterParameters requestFilter() const;

    RankListEntity m_rank;
    std::shared_ptr<RankModuleContentOffsetIndexs> m_offsets;
    std::optional<FilterParameters> m_filter;
    std::unique_ptr<RankListModuleBL> m_model;
    std::optional<RandomChatEntity> m_randomChat;
    std::vector<RankItemEntity> m_people;
    platform::ui::Ref<platform::ui::TableView> m_table;
    platform::ui::Ref<RankItemTableViewCell> m_measuringCell;
    platform::ObserverScope m_observers;
};

}
