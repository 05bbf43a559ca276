// The discover tab: its root `ScenePersonalsController` (made once by the
// tab screen; InitUI on every showing of the tab) holds a navigation
// controller whose root is the ranking pager, one tab per ranking of the
// service over that ranking's page.
//
// The pager shows the cached rankings at once and loads them again from
// the network (also when the discover tab is selected); a changed list
// reloads the tabs and pages, an unchanged one only recolours them. A
// ranking with a filter gets the filter button (left: opens the nearby
// filter) and the settings button (right: online / invisible switch and
// the own name card). Rankings without a filter show the scene list's
// entry on the left instead.
#pragma once

#include "Classes/discover/DiscoverNotifications.h"
#include "Classes/discover/NearByFilterViewController.h"
#include "Classes/discover/PagedTabViewController.h"
#include "Classes/discover/RankListModel.h"
#include "Classes/discover/RankListModule.h"
#include "Classes/discover/SceneVisibility.h"
#include "Classes/discover/ScreenOverlay.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ContentLoad.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace murrex {

class ScreenRouter;

class RankModuleHostPagerController : public PagedTabViewController, public NearByFilterDelegate {
public:
    // What the pager asks of the rest of the application.
    struct Actions {
        // Opens the nearby filter with the pager as its delegate.
        std::function<void(RankModuleHostPagerController& delegate, RankSearchListType type)> showFilter;
        std::function<void()> showNameCard;
        std::function<void()> showScenes;
        // sns/set_status.php (blocking; hidden: ask to be hidden): result
        // code and message.
        SceneVisibility visibility;
        // Makes the page of one ranking.
        std::function<platform::ui::Ref<platform::ui::ViewController>(const RankListEntity& rank,
            std::shared_ptr<RankModuleContentOffsetIndexs> offsets, std::optional<FilterParameters> filter)>
            makePage;
        std::function<void()> reportMyLocation;
    };

    static constexpr int kTabLabelTag = 3666;

    explicit RankModuleHostPagerController(Actions actions, std::shared_ptr<RankListModuleBL> bl = nullptr);
    ~RankModuleHostPagerController() override;
    const char* className() const { return "RankModuleHostPagerController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfTabs() override;
    platform::ui::Ref<platform::ui::View> viewForTab(int index) override;
    platform::ui::Ref<platform::ui::ViewController> contentViewControllerForTab(int index) override;
    Options options() const override;
    Colors colors() const override;
    void didChangeTab(int from, int to) override;

    // The ranking list's request across the showings (tests read it).
    const platform::ui::ContentLoad& listLoad() const { return m_listLoad; }
    void loadNetData();
    // The nearby filter's choice.
    void nearByFilterByFilterType(RankSearchListType type) override;
    // Where the bar's "场景" button leads.
    void setScenesOpener(std::function<void()> open)
    {
        m_actions.showScenes = std::move(open);
        if (isViewLoaded())
            updateBarButtons();
    }
    void filterSuccesNotification(const FilterSuccessInfo& info);
    // Another account signed in: the filters are the ones it chose (its
    // "rankId2SearchListType"), and the pages made with the last account's
    // filters and people are made again.
    void accountChanged();
    void showRankModuleFilterAction();
    void hideRankModuleFilterAction();
    void showSettingAction();
    void hideSettingAction();
    void openActonSheet();
    void actionChosen(const std::string& title);

    std::vector<RankListEntity> rankListArray() const;
    const std::map<std::string, FilterParameters>& allFilterParameterDic() const { return m_allFilterParameterDic; }
    bool overlayVisible() const;
    std::string overlayText() const;
    RankListModuleBL& rankListBL() { return *m_rankListBL; }

private:
    const RankListEntity* activeRank() const;
    void updateBarButtons();
    // The saved filter of each ranking that has one, as the account in use
    // chose it; ONLY_MISSING keeps the ones already known.
    void loadSavedFilters(bool onlyMissing);
    void showOverlay(const std::string& text, bool error);
    void dismissOverlay();

    Actions m_actions;
    std::shared_ptr<RankListModuleBL> m_rankListBL;
    mutable std::mutex m_listLock;
    std::vector<RankListEntity> m_rankListArray;
    std::shared_ptr<RankModuleContentOffsetIndexs> m_contentOffsetIndexs;
    std::mutex m_filterLock;
    std::map<std::string, FilterParameters> m_allFilterParameterDic;
    std::string m_userOnlineStateRankId;
    bool m_cancelHideHud { false };
    bool m_forceReloadAllContent { false };
    ScreenOverlay m_overlay;
    platform::ui::ContentLoad m_listLoad;
    platform::ObserverScope m_observers;
    std::shared_ptr<bool> m_alive;
};

class ScenePersonalsController : public platform::ui::ViewController {
public:
    using PagerMaker = std::function<platform::ui::Ref<RankModuleHostPagerController>()>;
    explicit ScenePersonalsController(PagerMaker makePager);
    const char* className() const { return "ScenePersonalsController"; }

    void viewWillAppear(bool animated) override;
    void InitUI();
    RankModuleHostPagerController* pager() const { return _rankHostPagerController.get(); }
    platform::ui::NavigationController* navigation() const { return _navigationController.get(); }

private:
    PagerMaker m_makePager;
    platform::ui::Ref<platform::ui::NavigationController> _navigationController;
    platform::ui::Ref<RankModuleHostPagerController> _rankHostPagerController;
};

}
