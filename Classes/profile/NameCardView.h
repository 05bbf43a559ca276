// The own name card: the signed-in user's nickname, signature, sex,
// birthday and location, head image, star level, album strip and received
// gifts, shown from what the phone keeps (the settings record, the profile
// file "BSCurrentUsefInfo", the stored gifts) and then from the service
// ("user/info.php?op=get", "sns/mygifts.php").
//
// An edit reaches the service in one of three ways: the nickname on Return
// (through PickerBind) or when the page is left ("op=update" built here),
// birthday and location through PickerBind's pickers, the signature through
// the field editor. Each result is taken into the page and stored where
// the Part of that field says.
//
// Requests run on worker threads (the gifts on the page's own serial queue
// "com.murrex.queueForNameCard"); every result comes back on the main
// thread, and never to a page that has gone. The page's transfers are
// cancelled when it goes, so closing it never waits on the network.
#pragma once

#include "Classes/common/FriendInfoExtra.h"
#include "Classes/common/Gift.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/profile/ModifyNameCardView.h"
#include "Classes/profile/NameCardCells.h"
#include "Classes/profile/PickerBind.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserHandle.h"
#include "platform/net/HttpCancelToken.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class DB;
class FriendGiftListCell;

class NameCardView : public platform::ui::ViewController,
                     public platform::ui::TableViewDataSource,
                     public platform::ui::TableViewDelegate,
                     public platform::ui::TextFieldDelegate,
                     public PickerBindDelegate,
                     public ModifyNameCardDeledate {
public:
    static constexpr const char* kQueueLabel = "com.murrex.queueForNameCard";
    static constexpr const char* kNameChanged = FriendsNotificationNames::OwnNameChanged;
    static constexpr int kSignEmptyTag = 983040;
    static constexpr int kNicknameLimit = 20;

    explicit NameCardView(DB* store);
    ~NameCardView() override;

    // The controller that hosts the page (not owned): it presents the image
    // picker.
    void setSuperViewControl(platform::ui::ViewController* host) { _superViewControl = host; }
    // Gifts, profile and the album's list again (each time the host opens
    // the page).
    void GetNetData();
    // Asked before the host closes the page: false keeps it open. May send
    // the changed nickname.
    bool onBackMoreControl();
    void InitBar();
    // The host's bar covers that many points of the page's top: the rows
    // rest below it and scroll under it.
    void setTopCovered(double points);
    // Lays the page into its host's view under a bar of that height: the
    // page keeps the height it chose (at most the window under the status
    // bar) and ends at the window's bottom; what of it lies under the bar,
    // the bar covers.
    void placeInHost(platform::ui::View& root, double barHeight);

    // What the page opens through the root.
    std::function<void(const std::string& text)> showMessage;
    std::function<void(const std::string& initial, std::weak_ptr<ModifyNameCardDeledate> delegate, int mode)> onShowModifyNameCard;
    std::function<void()> onShowBindView;
    std::function<void()> onShowPhotoAlbum;
    std::function<void()> onShowEnableVip;
    // The root controller: from iOS 8 on it presents the birthday and
    // location pickers (unset: the host, else the page itself).
    std::function<platform::ui::ViewController*()> rootPresenter;

    // The values shown (tests and scripts).
    const std::string& name() const { return _name; }
    const std::string& sex() const { return _sex; }
    const std::string& birthDay() const { return _birthDay; }
    const std::string& loc() const { return _loc; }
    const std::string& sign() const { return _sign; }
    const std::vector<std::string>& locArr() const { return _LocArr; }
    bool requestSucceeded() const { return requsetSuccess; }
    bool isHaveGift() const { return _isHaveGift; }
    bool isShowMoreGiftButton() const { return _isShowMoreGiftButton; }
    bool isShowGiftList() const { return _IsShowGiftList; }
    int giftRow() const { return _giftRow; }
    int64_t allGiftCount() const { return _allGiftCount; }
    std::vector<Gift> gifts() const;
    PickerBind* pickerBind() const { return _pickerBind.get(); }
    platform::ui::TableView* tableView() const { return _tableView.get(); }
    NameCardCell1* headRow() const { return _cellImage.get(); }
    platform::ui::ImageView* largeHeadView() const { return m_largeHeadView.get(); }
    bool isLargeHeadShown() const { return m_bgView && !m_bgView->isHidden(); }
    // Page loads and uploads started and not yet answered (scripts wait).
    static int pending();

    // The reply of "user/info.php?op=get" (main thread).
    // ACCOUNT is the one whose profile was asked for.
    void parseUserInfoInMainThreadByText(const std::string& reply, const platform::UserHandle& account);
    // The gift rows from the number of gift kinds.
    void calculateGiftRow();
    // Rows of four for that many gift kinds: every row while the whole
    // list is shown, else one (more than three kinds); none for none.
    static int giftRowCount(int kinds, bool showWholeList);
    // The head-image sheet; its buttons in order ("取消" last).
    void SetMyPicture();
    std::vector<std::string> headSheetTitles() const;
    void ShowLargeHeadImage();
    void closeLargeHeadImage();
    void ShowGiftListButtonClick();
    // The keyboard about to come up (the edited field stays above it) or
    // to go (on a phone the table scrolls by the signature row's height,
    // less one row on the 640 x 1136 screen, counted from where it rests).
    void keyboardWillShow(const platform::ui::KeyboardInfo& keyboard);
    void keyboardWillHide();

    // PickerBindDelegate
    void pickerBindShowImgPicker(platform::ui::Ref<platform::ui::ImagePickerController> picker) override;
    void pickerBindImgPickerShouldDismiss() override;
    void pickerbindStartUploading(const std::string& text) override;
    void pickerBindUpLoadHeadImgFinish(bool success, const std::optional<std::string>& message) override;
    void pickerBindshowActionSheet(platform::ui::ActionSheet& sheet) override;
    void pickerBindUploadInfoFinish(bool success, int style, const std::optional<std::string>& value, const std::string& message,
        const platform::UserHandle& account) override;
    // ModifyNameCardDeledate
    void signModifyStart() override;
    void signModifyDidFinshed_withArg(bool ok, const std::optional<std::string>& value) override;
    void signModifyWaiting() override;
    void signModifyReturnString(const std::string&) override { }

    void loadView() override;
    void viewDidLoad() override;

    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView&, int section) override;
    double heightForFooter(platform::ui::TableView&, int section) override;
    std::string titleForHeader(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::View> viewForFooter(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewWillBeginDecelerating(platform::ui::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool decelerate) override;
    void scrollViewDidEndDecelerating(platform::ui::ScrollView&) override;

    bool textFieldShouldBeginEditing(platform::ui::TextField&) override;
    bool shouldChangeCharacters(platform::ui::TextField&, platform::ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(platform::ui::TextField&) override;

private:
    void initAllShowData();
    void initAnimationElement();
    void refreshGiftList();
    void refreshAlbum();
    void onInfoGet();
    void onModify();
    void nameUploadFinished(uint64_t upload, bool success, const std::string& sent, const std::string& previous,
        const std::string& message, const platform::UserHandle& account);
    void reload();
    double labelAutoresizeText();
    void fillHeadRow(NameCardCell1& row);
    void fillSignRow(NameCardCell5& row);
    void fillAlbumRow(NameCardCell6& row);
    platform::ui::Ref<platform::ui::TableViewCell> giftRowCell();
    platform::ui::Ref<platform::ui::View> giftHeader(double width);
    void SetMyLargeHeadImage(const platform::ui::Image& image);
    void hudWaiting(const std::string& text);
    void hudFailure(const std::string& text);
    void hudHide();
    // Whether the shared waiting box stands in this card (a screen shown
    // over it since keeps its own box).
    bool ownsBox();
    void keepLargeHeadWithTable();
    void showWaitingFields();
    void scrollBelowRest(double offset);
    void showPicker(int kind, const std::optional<std::string>& value, const std::vector<std::string>& location);
    std::weak_ptr<NameCardView> weakSelf();
    std::string account() const;

    DB* m_store;
    std::unique_ptr<PickerBind> _pickerBind;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<NameCardCell1> _cellImage;
    platform::ui::Ref<NameCardCell5> _cellSign;
    platform::ui::Ref<NameCardCell2> _cellSex, _cellBirth, _cellLoc;
    platform::ui::Ref<NameCardCell6> _cellPhoto;
    std::string _name, _sex, _birthDay, _loc, _sign;
    // The newest nickname upload on Return: only its reply counts.
    uint64_t m_nameUpload { 0 };
    int _modifyRow { 0 };
    bool FirstLogin { false };
    std::vector<std::string> _LocArr;
    std::string mutableArg;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> _indicator;
    platform::ui::Ref<platform::ui::View> m_bgView;
    platform::ui::Ref<platform::ui::ImageView> m_largeHeadView;
    std::optional<std::string> _largeImgData;
    double _cellSignHight { 44 };
    bool _isHaveGift { false };
    int _giftCount { 0 };
    int _giftRow { 0 };
    bool _isShowMoreGiftButton { false };
    bool _IsShowGiftList { true };
    mutable std::mutex m_giftLock;
    std::vector<Gift> _giftArray;
    // Cancels every transfer the page started (its threads and queue run
    // them under this token); cancelled when the page goes.
    std::shared_ptr<platform::HttpCancelToken> m_transfers { std::make_shared<platform::HttpCancelToken>() };
    std::unique_ptr<platform::DispatchQueue> nameCardForQueue;
    bool _cellPhotoHasLoaded { false };
    platform::ui::TextField* currentTextField { nullptr };
    bool requsetSuccess { false };
    std::optional<FriendInfoExtra> _friendInfoExra;
    int64_t _allGiftCount { 0 };
    platform::ui::ViewController* _superViewControl { nullptr };
    platform::ObserverScope m_observers;
    platform::ui::Ref<FriendGiftListCell> m_giftCell;
    std::string m_headDownloading; // the head address fetched once per page
};

}
