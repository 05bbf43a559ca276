// The TrueHeart set-up screen: whom to meet, for a male user how to be
// matched (two queue-jump modes or the normal one), what a game costs on
// the current network, and the start button, which hands a player
// information to the call screen. The screen also reads and stores the
// phone's network kind ("__trueHeartNetFlag__") and finds the user's own
// place (the own number's region, the position for a same-city game, or a
// province-city pick). While it exists it is the current set-up screen.
#pragma once

#include "Classes/games/trueheart/TrueHeartSelectCell.h"
#include "Classes/games/trueheart/TrueHeartTypes.h"
#include "Classes/profile/PickerBind.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

class TrueHeartController final : public platform::ui::ViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public TrueHeartSelectCellDelegate,
                                  public PickerBindDelegate {
public:
    TrueHeartController();
    ~TrueHeartController() override;

    // ---- the network kind: the device's reachability says Wi-Fi, a
    // mobile network of some type, or nothing (its setting stands in for
    // a mobile network here).
    static std::string getNetFlag();
    static void setNetFlag(const std::string& flag);
    static void firstGetNetFlag();

    // The current set-up screen, while one exists.
    static TrueHeartController* current();
    void reFreshNetWork();
    static void notAllowUseGPS();

    void setSceneID(std::optional<std::string> scene) { m_sceneID = std::move(scene); }
    const std::optional<std::string>& sceneID() const { return m_sceneID; }

    // What the screen opens outside itself.
    std::function<void()> onGoBack;
    std::function<void()> showEnableVipView;
    std::function<void(const std::string&)> showMessage;
    std::function<void(const std::string&)> showWaiting;
    std::function<void()> hideWaiting;
    // The own account's number (for its region).
    std::function<std::string()> ownNumber;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // ---- table
    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    std::string titleForHeader(platform::ui::TableView&, int section) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView&, int section) override;
    double heightForFooter(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double netTipsConstraintHight();
    void refreshTableViewCell();

    // ---- costs and start
    void getSeverData();
    // ACCOUNT is the one whose screen asked for the list.
    void restoreArray(const std::vector<std::string>& list, const platform::UserHandle& account);
    void onBtnStartClick();
    TrueHeartPlayerInfo playerInfoForStart();

    // ---- own place
    void TrueHeartSelectCellSameCitySelected(bool ask) override;
    void getUserLocationByGPS(bool ask);
    void refreshGPSInfo();
    void stopGPSTimer();
    void GPSlocatonfaild(bool ask);
    void getUserLocationByPhoneNumber(bool ask);
    void getUserLocationByUsrSelect();
    bool isUserLocationSecceed();
    bool isTheSameCityExsit();
    void pickerBindGetSelectCity(const std::vector<std::string>& pair) override;
    void pickerBindGetSelectCityCancel() override;
    void pickerBindShowImgPicker(platform::ui::Ref<platform::ui::ImagePickerController>) override { }
    void pickerBindImgPickerShouldDismiss() override { }
    void pickerbindStartUploading(const std::string&) override { }
    void pickerBindshowActionSheet(platform::ui::ActionSheet& sheet) override;

    int userSex() const { return m_userSex; }
    const std::string& currentNetFlag() const { return m_currentNetFlag; }
    const std::string& userLocation() const { return m_userLocation; }
    platform::ui::TableView* tableView() const { return m_tableView.get(); }
    bool gpsPolling() const { return m_gpsTimer.isValid(); }

private:
    bool male() const { return m_userSex == 1; }
    int tipsSection() const { return male() ? 2 : 1; }
    int startSection() const { return male() ? 3 : 2; }
    std::pair<std::string, std::string> tipsTexts() const;
    platform::ui::Ref<platform::ui::TableViewCell> netTipsCell();
    platform::ui::Ref<platform::ui::TableViewCell> startButtonCell();

    int m_userSex { 1 };
    std::optional<std::string> m_sceneID;
    std::string m_currentNetFlag;
    std::string m_userLocation;
    int m_refreshGPSTimes { 0 };
    platform::ScopedTimer m_gpsTimer;
    std::unique_ptr<PickerBind> m_picker;
    platform::ui::Ref<platform::ui::TableView> m_tableView;
    platform::ui::Ref<TrueHeartSelectCell> m_sexCell;
    platform::ui::Ref<TrueHeartSelectCell1> m_modeCells[3];
    platform::ObserverScope m_observers;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
