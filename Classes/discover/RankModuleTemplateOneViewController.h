// The page of one ranking under its tab of the pager, on the pull-to-refresh
// table: the random-chat row and the banner above the ranked people when
// the ranking shows random chat, else the people alone. The cached first
// page shows at once, scrolled to where the page was left, then the
// service's first page replaces it; pulling up appends the next page.
//
// The page reloads when the pager changes its filter or the online switch
// changes ("FilterParameterChangeNotification",
// "SwitchUserOnLineStateSuccessNotification", only for its own rank id),
// and adds the own position to its filter. A tap needs a complete profile;
// the random-chat row then starts a TrueHeart match in the ranking's scene
// (after the notice, the first time), a person's row opens the person's
// page over the roster record the row fills.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/discover/DiscoverNotifications.h"
#include "Classes/discover/RankItemTableViewCell.h"
#include "Classes/discover/RankListModel.h"
#include "Classes/discover/ScreenOverlay.h"
#include "Classes/widgets/AdBanner.h"
#include "Classes/widgets/MSPullupAndDownViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ContentLoad.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

inline constexpr const char* kSectionNameKey = "SectionNameKey";
inline constexpr const char* kSectionNameRankChat = "SectionNameRankChat";
inline constexpr const char* kSectionNameBannerAD = "SectionNameBannerAD";
inline constexpr const char* kSectionNameRankList = "SectionNameRankList";

class RankModuleTemplateOneViewController : public MSPullupAndDownViewController {
public:
    // What the page asks of the rest of the application (the registration
    // fills it, tests give their own).
    struct Actions {
        // The own position ("LatitudeKey", "LongitudeKey") and its report.
        std::function<platform::PlistValue::Dictionary()> position;
        std::function<void()> reportMyLocation;
        // The roster record of a user: found (a friend stays one), else
        // made as a stranger.
        std::function<FriendInfo*(const std::string& userName)> rosterRecord;
        std::function<void(const std::string& userName)> showFriendInfo;
        std::function<void()> showCompleteInfo;
        // A normal TrueHeart match in the scene (none: no scene).
        std::function<void(const std::optional<std::string>& sceneId)> startTrueHeart;
        // The ad banner of a slot (a table row's: it fetches when told).
        std::function<std::shared_ptr<AdBanner>(AdBannerSpec spec)> makeAdBanner;
    };
    static constexpr double kRandomChatHeight = 67;
    static constexpr double kBannerHeight = 50;
    static constexpr const char* kBannerSlot = "1006";

    explicit RankModuleTemplateOneViewController(Actions actions, std::shared_ptr<RankListModuleBL> service = nullptr);
    ~RankModuleTemplateOneViewController() override;
    const char* className() const { return "RankModuleTemplateOneViewController"; }

    void setRankListEntity(const RankListEntity& rank) { m_rank = rank; }
    const RankListEntity& rankListEntity() const { return m_rank; }
    void setRankModuleContentOffsetIndexs(std::shared_ptr<RankModuleContentOffsetIndexs> offsets) { m_offsets = std::move(offsets); }
    // The filter with the own position added; resets the model's filter.
    void setFilterParameterDic(const std::optional<FilterParameters>& filter);
    FilterParameters filterParameterDic() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void triggerPullDownRefresh() override;
    void triggerPullUpRefresh() override;

    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForFooter(platform::ui::TableView&, int) override { return 0.01; }
    platform::ui::Ref<platform::ui::View> viewForFooter(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

    // The banner's content arrived / went.
    void CustomBannerDidLoad();
    void CustombannerHide();
    // The match in the ranking's scene.
    void showTureHeadViewController();

    // The kind of a table section ("SectionNameRankChat", ...).
    std::string sectionName(int section) const;
    std::vector<RankItemEntity> people() const;
    const std::optional<RandomChatEntity>& randomChatEntity() const { return m_randomChatEntity; }
    bool bannerADFinishedLoad() const { return m_bannerADFinishedLoad; }
    AdBanner* customBannerADView() const { return m_customBannerADView.get(); }
    RankListModel& rankListModel() { return *m_rankListModel; }
    platform::ui::TableView* tableView() const { return contentTableView(); }
    bool overlayVisible() const;
    std::string overlayText() const;
    // The first page's request across the showings (tests read it).
    const platform::ui::ContentLoad& firstPageLoad() const { return m_firstPageLoad; }
    bool cancelHideHud() const { return m_cancelHideHud; }

private:
    void buildSections();
    void firstPageArrived(std::optional<RankItemRootEntity> page, bool more, const RankError& error);
    void nextPageArrived(std::optional<RankItemRootEntity> page, bool more, const RankError& error);
    void loadRandomChatInfoIfNecessary();
    void showOverlay(const std::string& text, bool error);
    void dismissOverlay();
    void openPerson(const RankItemEntity& person);

    Actions m_actions;
    RankListEntity m_rank;
    std::shared_ptr<RankModuleContentOffsetIndexs> m_offsets;
    std::unique_ptr<RankListModel> m_rankListModel;
    mutable std::mutex m_rowsLock;
    std::vector<RankItemEntity> m_rows;
    mutable std::mutex m_filterLock;
    FilterParameters m_filterParameterDic;
    std::mutex m_randomChatLock;
    std::optional<RandomChatEntity> m_randomChatEntity;
    std::map<int, std::string> m_sections;
    std::shared_ptr<AdBanner> m_customBannerADView;
    bool m_bannerADFinishedLoad { false };
    bool m_cancelHideHud { false };
    ScreenOverlay m_overlay;
    platform::ui::ContentLoad m_firstPageLoad;
    platform::ObserverScope m_observers;
    std::shared_ptr<bool> m_alive;
};

}
