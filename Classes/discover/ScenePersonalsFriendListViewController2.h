// The people in one scene: pages of 24 from "sns/userlist.php" (first page
// replaces, next pages append while the last one brought someone and 24 or
// more rows show, a pull in a scene without location puts newer people on
// top), the city and sex filter in scenes 8 and 17, the device position in
// location scenes (a new first page when the position moved more than
// 200 m), and a person's page on a tap. Every first page also refreshes the
// stored own profile; the scene's chat background is fetched ahead.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/discover/GPSManager.h"
#include "Classes/discover/SceneFriendInfoListXmlParser.h"
#include "Classes/webapi/HttpDownLoadClass.h"
#include "Classes/widgets/AdBanner.h"
#include "Classes/widgets/RefreshManagers.h"

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex {

// What the list does on the service and in the rest of the application;
// the registration fills it, tests give their own.
struct ScenePeopleActions {
    std::function<void(const std::string& userName)> showFriendInfo;
    std::function<void()> showCompleteInfo;
    std::function<void(const std::string& text)> showFailure;
    std::function<void(platform::ui::View& over, const std::string& text)> showWaiting;
    std::function<void()> hideWaiting;
    // The roster record of a tapped person (found or made as a stranger).
    std::function<FriendInfo*(const std::string& userName)> rosterRecord;
    std::function<bool(const std::string& userName)> isFriend;
    std::function<std::string(std::string_view hex)> decipher;
    // The chat scene of the run (0: none).
    std::function<void(int32_t sceneId)> setSceneID;
    // Reads the scene's record off the main thread; its background address.
    std::function<std::optional<std::string>(int64_t sceneId)> sceneBackground;
};

class ScenePersonalsFriendListViewController2 : public platform::ui::ViewController,
                                                public platform::ui::TableViewDataSource,
                                                public platform::ui::TableViewDelegate,
                                                public HttpDownLoadDelegate,
                                                public GPSManagerDelegate,
                                                public RefreshManagerClient {
public:
    static constexpr int kLimit = 24;
    static constexpr const char* kFirstPage = "START_DOWNLOAD_FILTER_XML_TYPE";
    static constexpr const char* kNextPage = "GOON_DOWNLOAD_FILTER_XML_TYPE";
    static constexpr const char* kNewer = "DOWN";
    static constexpr const char* kHeadImage = "HEADIMAGE_TYPE";
    static constexpr const char* kEmptyTip = "这里暂时没有人,去其他地方看看吧";

    ScenePersonalsFriendListViewController2(int32_t typeId, std::string titleStr, const platform::PlistValue::Dictionary& sceneInfo,
        ScenePeopleActions actions);
    ~ScenePersonalsFriendListViewController2() override;
    const char* className() const { return "ScenePersonalsFriendListViewController2"; }

    // A signature of more than 17 UTF-16 units cut to 17 (never inside an
    // emoji code "[/..]") and "...".
    static std::string processSignTextAndEmoji(const std::string& text);
    // The address of a list request of a kind, with the position when given.
    std::string requestUrl(const std::string& kind, const std::optional<platform::PlistValue::Dictionary>& position) const;

    void InitUI();
    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void requestFilterMethod(const std::string& kind, const std::optional<platform::PlistValue::Dictionary>& position);
    // A reply of a list request, asked for by ACCOUNT (whose own profile
    // takes what the reply says of it). Without a key it answers the
    // request of that kind still current (what tests hand in); a reply
    // whose key is no longer current (a next page asked for twice, a page
    // of a list that a first page has since replaced) is dropped.
    void listArrived(const std::string& kind, const std::optional<std::string>& body, const platform::UserHandle& account);
    void listArrived(const std::string& kind, const std::optional<std::string>& body, const std::string& key,
        const platform::UserHandle& account);
    // The key of the first or next page in flight ("" when none).
    const std::string& requestKey(const std::string& kind) const;
    void pullToRefresh();
    void loadNextPage();
    void leave();
    void filterScenePersonals();
    platform::ui::ActionSheet* filterSheet() const { return m_filterSheet.get(); }
    void filterScenePersonalsClick(int tag);
    void closeFilter(bool confirmed);

    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return ScenePersonalsLisCell::kHeight; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidScroll(platform::ui::ScrollView& scroll) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView& scroll, bool decelerate) override;
    // The pull-down and load-more views were pulled far enough.
    void pullToRefreshTriggered(PullToRefreshManager& manager) override;
    void bottomPullToRefreshTriggered(LoadMoreManager& manager) override;
    PullToRefreshManager* pullDownRefreshManager() const { return m_pullDown.get(); }
    LoadMoreManager* pullUpRefreshManager() const { return m_loadMore.get(); }

    void requestFinished(const DownloadResult& result) override;
    void requestFailed(const DownloadResult& result) override;
    void gpsManager(GPSManager& manager, double longitude, double latitude, int errorCode) override;

    const std::vector<std::string>& dataArray() const { return _dataArray; }
    const FriendInfo* record(const std::string& userName) const;
    int32_t offset() const { return m_offset; }
    bool isGoonLoadding() const { return m_isGoonLoadding; }
    bool sceneMode() const { return _sceneMode == 1; }
    platform::ui::TableView* tableView() const { return m_table.get(); }
    AdBanner* banner() const { return CustomBanner.get(); }
    // The requests sent, oldest first (kind and address).
    const std::vector<std::pair<std::string, std::string>>& sentRequests() const { return m_sent; }
    // Sends requests through this instead of the download queue (tests).
    std::function<void(const std::string& kind, const std::string& url)> sendOverride;

private:
    void addObject(std::unique_ptr<FriendInfo> record, bool atTop);
    void clearList();
    void showTitle();
    void showNoBodyTips(const std::string& text);
    // Ends the pull-down and load-more views' loading; the load-more view
    // shows while another page may come.
    void finishRefreshViews();
    void hideNoBodyTips();
    // A next page that will not come (failed, or no position to ask with):
    // its step is taken back so the next pull asks for it again.
    void abandonNextPage();
    void ownProfileFrom(const std::string& reply, const platform::UserHandle& account);
    void restartLocation(const std::string& kind);
    std::optional<platform::PlistValue::Dictionary> storedPosition() const;
    platform::ui::Image headFor(const FriendInfo& info);

    int32_t typeId;
    std::string _titleStr;
    int _sceneMode { 0 };
    ScenePeopleActions m_actions;
    int32_t m_offset { 0 };
    int32_t m_limit { kLimit };
    // The offset of the last page on screen: a first page that fails leaves
    // the old list showing, so its pull-up carries on from here.
    int32_t m_shownOffset { 0 };
    bool m_isGoonLoadding { true };
    bool _loadingUp { true };
    // Paging: one next page at a time, and only the replies of requests
    // still current count. Every list request gets a key of its own; a
    // first page makes every page request before it stale.
    uint64_t m_requestSerial { 0 };
    std::string m_firstPageKey; // in flight, "" when none
    std::string m_nextPageKey; // in flight, "" when none
    // The account that asked for each list request in flight, by key.
    std::map<std::string, platform::UserHandle> m_askedBy;
    bool _bShowTipFirst { false };
    bool _bShowTip { false };
    std::vector<std::string> _dataArray;
    std::map<std::string, std::unique_ptr<FriendInfo>> _dataDinctionary;
    std::map<std::string, platform::ui::Ref<platform::ui::View>> _friendCellObject;
    std::unique_ptr<HttpDownLoadClass> httpDownLoadClass;
    std::unique_ptr<GPSManager> gpsManager_;
    std::unique_ptr<PullToRefreshManager> m_pullDown;
    std::unique_ptr<LoadMoreManager> m_loadMore;
    platform::ui::Ref<platform::ui::TableView> m_table;
    platform::ui::Ref<platform::ui::Label> _noBodyTipsView;
    platform::ui::Ref<platform::ui::View> _uiView;
    std::map<int, platform::ui::Ref<platform::ui::Button>> m_checkBoxes;
    platform::ui::Ref<platform::ui::Label> _uiLabel1, _uiLabel2;
    platform::ui::Ref<platform::ui::ActionSheet> m_filterSheet;
    std::vector<std::pair<std::string, std::string>> m_sent;
    std::set<std::string> m_headsAsked; // head downloads in flight, by user name
    std::shared_ptr<AdBanner> CustomBanner;
    std::shared_ptr<bool> m_alive;
};

}
