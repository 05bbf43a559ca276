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

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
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
    const std::vector<std::string>& contactNumbers() const { return m_numbers; }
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
    void refreshRemarkName(const std::string& remark);
    void onMurrexTalk();
    void onMurrexCall();
    bool isBlockRequestRunning() const { return preventDoubleClick == 1; }

    // Outward calls (set by whoever shows the page).
    std::function<void(const std::string& text)> showMessage;
    std::function<void(FriendInfo& info)> onOpenChat;
    std::function<void(const std::string& number)> onCall;
    std::function<void()> onClose;
    std::function<void()> onEditOwnCard;
    std::function<void()> onBindPhone;
    // HUD texts as the page shows them (waiting, success, failure).
    std::function<void(const std::string& text)> onHudWaiting;
    std::function<void(bool success, const std::string& text)> onHudResult;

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
    void setFriendInfoList();
    void refreshProfile();
    void applyProfile(const FriendInfo& fetched, const FriendInfoExtra& extra);
    void reload();
    double signatureHeight() const;
    std::vector<FriendInfo*> affectedFriends();
    void hudWaiting(const std::string& text);
    void hudResult(bool success, const std::string& text);
    void alert(const std::string& message, std::function<void()> onConfirm = {}, bool withCancel = false);
    std::weak_ptr<FriendInfoView> weakSelf();
    bool isOwnAccount() const;

    FriendList& m_roster;
    DB* m_store;
    FriendInfo* _friendInfo { nullptr };
    std::string _fromWhere;
    bool _showTalkView { true };
    bool _isStranger { false };
    bool _isHiddenNumber { true };
    bool _bHavePhone { false };
    std::vector<std::string> m_numbers;
    std::optional<FriendInfoExtra> _friendInfoExra;
    std::vector<FriendInfoSection> _frinedInfoArray;
    bool _isClickGoBack { false };
    bool isShield { false };
    int preventDoubleClick { 0 };
    uint64_t m_fillGeneration { 0 };

    platform::ui::Ref<platform::ui::TableView> _tblInfo;
    platform::ui::Ref<FriendInfoHeadView> _friendInfoHeadView;
    platform::ui::Ref<platform::ui::View> m_bottomBar;
    platform::ObserverScope m_observers;
    std::unique_ptr<platform::DispatchQueue> friendInfoForQueue;
};

}
