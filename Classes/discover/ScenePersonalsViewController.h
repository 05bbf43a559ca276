// The scene list: the service's scenes as a grid of icon buttons, three a
// row, fetched from "sns/scene_list.php" (cached whole; fetched again once
// a day, or whenever the cache holds no good reply), their icons stored
// once per address and scene. A tap opens the scene's people, its web
// page, the shake page, the TrueHeart entry, or tells the service's
// message (403). The settings sheet offers the own name card, the scene
// chat history and the switch between visible and invisible. The screen
// also keeps the stored scene position fresh through its GPSManager.
#pragma once

#include "Classes/discover/GPSManager.h"
#include "Classes/discover/SceneVisibility.h"
#include "Classes/discover/ScenePositionStore.h"
#include "Classes/widgets/AdBanner.h"
#include "Classes/widgets/CommVC.h"

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

using SceneListEntry = std::map<std::string, std::string>;

class ScenePersonalsCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "SceneList";
    ScenePersonalsCell();
    const char* className() const override { return "ScenePersonalsCell"; }

    std::function<void(platform::ui::Button& button)> clickButton;
    std::array<platform::ui::Ref<platform::ui::ImageView>, 3> _uiImageView;
    std::array<platform::ui::Ref<platform::ui::Button>, 3> _sceneButton;
    std::array<platform::ui::Ref<platform::ui::Label>, 3> _uiLabel;
};

class ScenePersonalsViewController : public CommVC,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate,
                                     public GPSManagerDelegate {
public:
    // What the screen opens; the registration fills it.
    struct Actions {
        // Blocking: the scenes of the reply (or the cached reply) when its
        // "retVal" is "0" or "403"; fills "retVal" and "msg". What it keeps
        // (and the tips) is ACCOUNT's, the one whose screen asked.
        std::function<std::optional<std::vector<SceneListEntry>>(std::map<std::string, std::string>& result,
            const platform::UserHandle& account)>
            fetchSceneList;
        // Blocking: the icon redrawn at 150x150 as PNG.
        std::function<std::optional<std::string>(const std::string& address)> downloadIcon;
        std::function<void(int32_t sceneId, const std::vector<std::string>& tips, const platform::UserHandle& account)> storeTips;
        std::function<void(const std::string& text)> showMessage;
        std::function<void(int32_t sceneId, const std::string& title, const platform::PlistValue::Dictionary& info)> showPeople;
        std::function<void(const std::string& url)> showWebPage;
        std::function<void(const std::string& url)> openOutside;
        std::function<void(const std::string& name)> showShake;
        std::function<void(std::optional<std::string> sceneId)> showTrueHeart;
        std::function<void()> showGoldTrueHeart;
        std::function<void()> showCompleteInfo;
        std::function<void()> showNameCard;
        std::function<void()> showSceneMessages;
        // Another application: its scheme, download address and alert text.
        std::function<void(const std::string& download, const std::string& scheme, const std::string& alert)> openApplication;
        std::function<void(int32_t sceneId)> setSceneID;
        SceneVisibility visibility;
        // The scene page's signed address parts: account, signature, version.
        std::function<std::string(const std::string& url)> signedPageAddress;
        // The ad banner of the list's slot.
        std::function<std::shared_ptr<AdBanner>(AdBannerSpec spec)> makeAdBanner;
    };

    explicit ScenePersonalsViewController(Actions actions);
    void setActions(Actions actions) { m_actions = std::move(actions); }
    ~ScenePersonalsViewController() override;
    const char* className() const { return "ScenePersonalsViewController"; }
    // The scene list made last and still alive, or null.
    static ScenePersonalsViewController* current();

    // The position store's operations, as the class offers them.
    static bool isNeedRefreshGPSInfo(const std::string& mode) { return ScenePosition::isNeedRefreshGPSInfo(mode); }
    static int64_t gpsTimeSpacceLong() { return ScenePosition::gpsTimeSpacceLong(); }
    static void userAppleApiAccessLocation(double latitude, double longitude) { ScenePosition::userAppleApiAccessLocation(latitude, longitude); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void getSceneList();
    void onReloadUI(std::map<std::string, std::string> retValue, std::optional<std::vector<SceneListEntry>> scenes);
    bool isCacheHaveCorrectData() const;
    void clickButton(int index);
    void setNavItemTitle();
    void openActonSheet();
    void actionSheetChosen(int index);
    std::string getGPSLocation();
    const GPSManager* positionSource() const { return gpsManager_.get(); }
    void gpsManager(GPSManager& manager, double longitude, double latitude, int errorCode) override;

    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 105; }

    const std::vector<SceneListEntry>& scenes() const { return _sceneIdArray; }
    platform::ui::TableView* tableView() const { return _uiTableView.get(); }
    AdBanner* banner() const { return CustomBanner.get(); }
    // The last daily fetch time of the run (tests reset it).
    static int64_t& lastDailyFetch();

private:
    void trueHeartEntry(const SceneListEntry& entry);
    void setSceneImage(platform::ui::Button& button, const SceneListEntry& entry);

    Actions m_actions;
    platform::ui::Ref<platform::ui::TableView> _uiTableView;
    std::vector<SceneListEntry> _sceneIdArray;
    std::map<std::string, std::string> _retValue;
    std::unique_ptr<GPSManager> gpsManager_;
    platform::ui::Ref<platform::ui::Label> m_titleLabel;
    std::shared_ptr<AdBanner> CustomBanner;
    std::shared_ptr<bool> m_alive;
};

}
