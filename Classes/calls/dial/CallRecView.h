// The page of one line of the call history: who the number belongs to (a
// header with the user's head image, the title), the calls of the line's
// group with their type, direction, time and duration and what they saved,
// and the numbers (the contact's, or the one number) with their regions; a
// tap on a number calls it. One page for the run; the dial tab opens it
// with the line's record.
#pragma once

#include "Classes/common/CallRec.h"
#include "Classes/contacts/MultiSelectNumView.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class FriendInfoHeadView;
struct FriendInfo;

class CallRecView final : public platform::ui::ViewController,
                          public platform::ui::TableViewDataSource,
                          public platform::ui::TableViewDelegate,
                          public MultiSelectNumDelegate {
public:
    explicit CallRecView(ScreenContext context);
    ~CallRecView() override;
    static CallRecView* shared();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void showCallRec(const CallRec& record);
    void loadCallRec();
    void setCallRectHeadView(const std::string& number);
    void setNumberHidden();
    void expandCallRecordClick();
    void onGoBack();
    // "发消息": the chat with the number's user, or an SMS to the number;
    // a contact with several numbers asks which one first.
    void onSendMessage();
    void GiveSelectedNum(const std::string& number) override;
    // The numbers of the contact that belong to users (last first), or the
    // page's number.
    std::vector<std::string> getFriendNumFromContact() const;
    // "添加到通讯录": a user is added under the own number or, with the
    // number hidden, under the name; another number as a new contact or
    // into an existing one ("选择添加方式").
    void addContactButtonClick();
    // A new remark name of the page's user, accepted by the service for
    // ACCOUNT: kept while that account is signed in (else nothing changes).
    void refreshCallRecView(const std::string& remark, const platform::UserHandle& account);
    // Whether the page shows that user.
    bool hasUser(const std::string& userName) const;
    // A record changed by an accepted block (2) or unblock (0): saved with
    // the traceless setting STORE has for the user.
    static void saveBlockState(FriendInfo* user, int32_t state, DB* store);
    // The head image full size over the page.
    void onTouchUsrHead();
    void scrollViewDidScroll(platform::ui::ScrollView& scroll) override;
    // The bar's alpha for a vertical offset of the list.
    static double navigationBarAlpha(double offset);
    double barAlpha() const { return m_barAlpha; }
    int modeFlag() const { return _ModeFlag; }
    // The sheet the page opened last (tests and the driver).
    platform::ui::View* openSheet() const { return m_sheet.get(); }
    // "跟TA分享": the SMS invitation for a number that is no user's.
    void onInvite();
    // The copy menu over a number row ("拷贝").
    void contactCellLongPress(int row);
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action) const override { return action == "copyWith:"; }
    void performAction(const std::string& action) override;
    // "13800000002" → "138-0000-0002"; anything but an 11-digit mobile
    // number comes back unchanged.
    static std::string separatephoneNumber(const std::string& number);

    // ---- the "more" menu (CallRecViewMenu.cpp)
    void showRightButton();
    void showRightButtonOptions();
    // The menu's entries for the peer as it stands (cancel not included).
    std::vector<std::string> menuEntries() const;
    void onMenuChoice(const std::string& title);
    void onShieldMurrexFriend();
    void onForbidden(const std::string& command, int value);
    void onBlack();
    void onAddFriend();
    void reportPeer(const char* type);
    void deleteGroupRecords();
    // Block entry title: "解除拉黑" for a peer that is blocked, else "拉黑对方".
    static const char* blockEntryTitle(int32_t states);
    // The blacklist command of the strangers' block entry: "add" for a peer
    // not blocked (its entry reads "拉黑对方"), "remove" for a blocked one.
    static const char* blacklistCommand(int32_t states);
    int preventDoubleClick() const { return m_preventDoubleClick; }

    // ---- state, for tests and the driver
    const std::string& showNumber() const { return _showNumber; }
    const std::string& showName() const { return _showName; }
    const std::vector<CallRec>& groupList() const { return _groupList; }
    bool isHiddenNumber() const { return _isHiddenNumber; }
    bool isMurrexSecretary() const { return _isMurrexSecretary; }
    bool expandCallRecord() const { return _expandCallRecord; }
    bool inviteDisabled() const { return _disableInviteButton; }
    // Whether the number rows end with "添加到通讯录".
    bool offersAddContact() const;
    const std::vector<std::string>& numbers() const { return m_numbers; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    int numberOfSections(platform::ui::TableView&) override { return _isHiddenNumber ? 1 : 2; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView&, int section) override { return section == 0 ? 10 : 15; }
    double heightForFooter(platform::ui::TableView&, int) override { return 0.01; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    platform::ui::Ref<platform::ui::View> callRecordListView(platform::ui::TableViewCell& cell);
    platform::ui::Ref<platform::ui::View> historyLine(const CallRec& record, const CallRec& timeOf, double y, bool collapsed);
    void initBottomButton();
    void placeCall(const std::string& number);
    void openChat(FriendInfo& user);
    void applyBarAlpha(double alpha);

    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    CallRec _callRec {};
    std::string _showNumber;
    std::string _showName;
    std::vector<CallRec> _groupList;
    FriendInfo* _friendInfo { nullptr };
    bool _inContactFlag { false };
    std::vector<std::string> m_numbers;
    std::vector<std::string> m_labels;
    std::optional<std::string> m_contactPhoto;
    bool _expandCallRecord { false };
    bool _isMurrexSecretary { false };
    bool _isHiddenNumber { false };
    bool _disableInviteButton { false };
    int m_preventDoubleClick { 0 };
    int _ModeFlag { 0 };
    double m_barAlpha { 1 };
    std::string phoneNum;

    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<FriendInfoHeadView> _friendInfoHeadView;
    platform::ui::Ref<platform::ui::Button> _btnSMS;
    platform::ui::Ref<platform::ui::Button> _btnInvite;
    platform::ui::Ref<platform::ui::View> m_sheet;
    platform::ObserverScope m_observers;
};

}
