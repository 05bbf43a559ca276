// The friend page: the profile of a friend or a stranger, one page object
// for the run, refilled at every opening. It shows what the roster and the
// store hold at once, then refreshes the profile from the service; its
// table lists the numbers, the details and the received gifts; the bottom
// bar starts a chat, a free call or a present; the "more" sheet calls,
// blocks, reports, renames, adds or deletes (the entries depend on who is
// shown).
#pragma once

#include "Classes/common/FriendInfoExtra.h"
#include "Classes/friends/FriendActions.h"
#include "Classes/friends/FriendInfoHeadView.h"
#include "Classes/friends/FriendInfoSections.h"
#include "Classes/friends/FriendPageViews.h"
#include "Classes/friends/FriendPic.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/net/CancellableQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class DB;
class FriendList;

class FriendInfoView : public platform::ui::ViewController,
                       public platform::ui::TableViewDataSource,
                       public platform::ui::TableViewDelegate {
public:
    FriendInfoView(FriendList& roster, DB* store);
    ~FriendInfoView() override;

    // The page of the run, through which the chat screen reaches it.
    static FriendInfoView* currentFriendPage();

    // Fills the page for a user; false when nobody is known by that name.
    bool ShowFriendInfo(const std::string& userName, bool showTalkView, const std::string& fromWhere);
    FriendInfo* friendInfo() const { return _friendInfo; }
    const std::vector<FriendInfoSection>& sectionList() const { return _frinedInfoArray; }
    std::vector<std::string> contactNumbers() const;
    // The contact's numbers with their kinds and regions, the user's own
    // first; how many of them belong to users of the service.
    const std::vector<ContactPhone>& contactPhones() const { return m_phones; }
    int haveMurrexFriendCount() const { return m_haveMurrexFriendCount; }
    bool isHiddenNumber() const { return _isHiddenNumber; }

    // The "more" sheet: its titles in order (the cancel button "取消" last),
    // and what a title does.
    std::vector<std::string> moreSheetTitles() const;
    void showRightButtonOptions();
    void chooseSheetEntry(const std::string& title);

    // The actions (main thread; requests run on the page's queue).
    void onShieldMurrexFriend();
    void deleteFriend();
    void onAddFriend();
    void reportUser(const std::string& type);
    // The editor saved a remark with the service as ACCOUNT: record, row
    // and page, while that account is signed in (else nothing changes).
    void refreshRemarkName(const std::string& remark, const platform::UserHandle& account);
    void onMurrexTalk();
    void onMurrexCall();
    // The back button: the lists the page came from may show their search
    // results again.
    void onGoBack();
    void perfectInfoTips();
    bool isBlockRequestRunning() const { return preventDoubleClick == 1; }
    // The chat screen changed the shown user's blocking state.
    void friendStatesChanged();
    // "多人聊天" and "编辑联系人" / adding to the address book.
    void showClusterView();
    void showModifyContactView();

    // Album, gifts and presents.
    const std::vector<FriendPic>& pictures() const { return _friendPicArray; }
    const std::optional<std::string>& albumNotice() const { return m_albumNotice; }
    const std::vector<Gift>& gifts() const { return _giftArray; }
    int64_t allGiftCount() const { return _allGiftCount; }
    bool isShowGiftList() const { return _IsShowGiftList; }
    const GiftRows& giftRows() const { return m_giftRows; }
    // The more-gifts button: every row, or only the first.
    void ShowGiftListButtonClick();
    // The strip shows page `page`: its thumbnails and those before it are
    // fetched when not cached.
    void downLoadSmallFriendPic(int page);
    void onTouchUsrHead();
    void showBigImageClickButton(int index);
    // The big head's left swipe: the album from its first picture.
    void showFriendBigImage();
    void sendGiftToFriendClickButton(const Gift& gift);
    void sendGift(const Gift& gift);
    // A present sent from this page reached the service.
    void sendGiftFinished(int64_t giftId, const std::string& userName);
    void onMurrexSendPresent();
    NavigationBar2* navigationBar() const { return nav2.get(); }
    // A long press on a number row offers "拷贝", which puts the number on
    // the pasteboard.
    void contactCellLongPress(platform::ui::Point pointInTable);
    const std::string& pickedNumber() const { return phoneNum; }
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action) const override { return action == "copyWith:"; }
    void performAction(const std::string& action) override;

    // Outward calls (set by whoever shows the page).
    std::function<void(const std::string& text)> showMessage;
    std::function<void(FriendInfo& info)> onOpenChat;
    std::function<void(const std::string& number)> onCall;
    // "备注名": the one-field editor with the current remark and the user.
    std::function<void(const std::string& remark, const std::string& userName)> onEditRemark;
    std::function<void()> onClose;
    // A friend deleted from the page opened in a chat: every screen above
    // the tabs goes, the chat with the gone friend too.
    std::function<void()> onCloseAll;
    // Set once the page closes after deleting its friend: queued album and
    // gift work then stops. Going back leaves it clear.
    bool isClosedAfterDelete() const { return _isClickGoBack; }
    std::function<void()> onEditOwnCard;
    std::function<void()> onBindPhone;
    // Profile completion, asked of an unverified user who would talk to a
    // stranger from a scene list.
    std::function<void()> onCompleteProfile;
    // HUD texts as the page shows them (waiting, success, failure).
    std::function<void(const std::string& text)> onHudWaiting;
    // The gift picker for a user; a present of one gift (the chat screen
    // sends it and calls sendGiftFinished); the album viewer at a picture;
    // the invite screen of a new group; the address book's person editor
    // or new-person screen.
    std::function<void(const std::string& userName)> onSendPresent;
    std::function<void(const std::vector<FriendPic>& pictures, int index)> onShowPictures;
    std::function<void(const std::string& firstMember)> onInviteToGroup;
    std::function<void(bool success, const std::string& text)> onHudResult;
    // The waiting HUD ends without a notice; `then` runs once it is gone
    // (an alert then tells the outcome, never beside it).
    std::function<void(std::function<void()> then)> onHudHide;

    void loadView() override;
    void viewDidLoad() override;

    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView&, int section) override;
    double heightForFooter(platform::ui::TableView&, int) override { return 0.01; }
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidScroll(platform::ui::ScrollView&) override;

    platform::ui::TableView* tableView() const { return _tblInfo.get(); }
    FriendInfoHeadView* headView() const { return _friendInfoHeadView.get(); }

private:
    void setHeaderInfo();
    void showHead();
    // The right button: the "more" sheet, except while the contacts list
    // searches.
    void showRightButton();
    void setContactInfo(const std::string& userName);
    void setFriendInfoList();
    void calculateGiftRow();
    void loadCachedAlbumAndGifts();
    void loadAlbum();
    void loadGifts();
    void applyScrollFade(double offsetY);
    platform::ui::Ref<platform::ui::View> giftHeader(double width);
    FriendGiftListCell& giftListCell();
    void refreshProfile();
    void applyProfile(const FriendInfo& fetched, const FriendInfoExtra& extra);
    void notAUser(const std::string& number);
    void reload();
    std::string numberAt(platform::ui::IndexPath indexPath) const;
    double signatureHeight() const;
    std::vector<FriendInfo*> affectedFriends();
    void hudWaiting(const std::string& text);
    void hudResult(bool success, const std::string& text);
    void hudHide(std::function<void()> then);
    void alert(const std::string& message, std::function<void()> onConfirm = {}, bool withCancel = false);
    std::weak_ptr<FriendInfoView> weakSelf();
    bool isOwnAccount() const;
    bool refuseOwnAccount(const char* message);
    // A stranger met in a scene or ranking list is written to or asked
    // only from a verified profile: otherwise the complete-your-profile
    // alert shows and this answers true.
    bool refuseUnverifiedProfile();
    bool stillFilling(uint64_t generation) const;

    FriendList& m_roster;
    DB* m_store;
    FriendInfo* _friendInfo { nullptr };
    std::string _fromWhere;
    bool _showTalkView { true };
    bool _isStranger { false };
    bool _isHiddenNumber { true };
    bool _bHavePhone { false };
    std::vector<ContactPhone> m_phones;
    int m_haveMurrexFriendCount { 0 };
    std::optional<FriendInfoExtra> _friendInfoExra;
    std::vector<FriendInfoSection> _frinedInfoArray;
    bool _isClickGoBack { false };
    bool isShield { false };
    int preventDoubleClick { 0 };
    uint64_t m_fillGeneration { 0 };
    std::vector<FriendPic> _friendPicArray;
    bool _isHavePicList { false };
    // What the album row says instead of loading: the album came back
    // empty or closed, or could not be had.
    std::optional<std::string> m_albumNotice;
    std::vector<Gift> _giftArray;
    int64_t _allGiftCount { 0 };
    bool _IsShowGiftList { true };
    GiftRows m_giftRows;
    platform::ui::Ref<FriendGiftListCell> m_giftCell;
    std::string phoneNum;

    platform::ui::Ref<platform::ui::TableView> _tblInfo;
    platform::ui::Ref<FriendInfoHeadView> _friendInfoHeadView;
    platform::ui::Ref<platform::ui::View> m_bottomBar;
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::Ref<platform::ui::Button> m_headButton;
    platform::ObserverScope m_observers;
    std::unique_ptr<platform::CancellableQueue> friendInfoForQueue;
};

}
