// The dial tab: a top bar with the typed number, a list and the keypad.
// With no number typed the list shows the call records, one line per group
// of calls; with a number typed, the address-book contacts whose names (by
// keypad letters) or numbers match. A tap calls at once or opens the line's
// call-mode strip; a long press offers the root's choice of call modes.
// The top bar also carries the show-own-number switch, the balance button
// and the numbers-directory button (DialControllerTopBar.cpp).
//
// One instance lives for the run (shared()); the tab's container makes it.
#pragma once

#include "Classes/calls/dial/CallRecCell.h"
#include "Classes/calls/dial/DialHooks.h"
#include "Classes/calls/dial/FastDialCell.h"
#include "Classes/calls/dial/KeypadController.h"
#include "Classes/common/CallRec.h"
#include "Classes/contacts/T9SearchManager.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/AdBanner.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace murrex {

class DialController final : public platform::ui::ViewController,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate,
                             public CallTypeBtnDelegate {
public:
    static constexpr double kOpenRowHeight = 90;
    static constexpr double kRowHeight = 46;
    static constexpr int kTagPrivilegeAlert = 198;
    static constexpr int kTagShortZorbitAlert = 178;

    explicit DialController(ScreenContext context);
    ~DialController() override;
    static DialController* shared();

    void loadView() override;
    void viewDidLoad() override;
    void InitUI();

    // ---- for the root and the tab bar
    bool keypadVisibleStatus() const { return keypadNowIsVisible; }
    std::string getInputTel() const;
    bool getPhoneNumberLengthFlag() const { return phoneNumberLengthIs0; }
    void setPhoneNumberLangthFlag(bool on) { phoneNumberLengthIs0 = on; }
    void setTheKeyBoardShouldMoved(bool on) { theKeyBoardShouldMoved = on; }
    void deleteRecCallWithUserName(const std::string& userName);

    // ---- the list
    void onDialChange(const std::string& number);
    void onUpdateCallRec();    // from any thread: queues the reload
    void reloadCallRecords();  // main thread
    void ClearCallRecoreds();
    void callPhone(const std::string& number, int type);
    void btnClick(OpenCellCallButton& button, const std::string& strNum) override;
    void dialCellLongPress(int row);
    void onShowInfo(int row);
    void onShowInfo1(int row);
    void showKeyPadView(bool visbleflag, bool aniflag);
    void onDeleteCallRecBtn();
    void deleteAllCallRecords();
    void onAddButtonClick();
    void copyAndPaste();
    void DialTipsView(const std::string& action);

    // ---- the top bar
    void initShowRealNumber();
    void getShowRealPhoneNumberStatusSucceed(const std::string& status);
    void getShowRealPhoneNumberStatusFail();
    void showPhoneNumber();
    void setShowPhoneNumberSucceed(bool show);
    void setShowPhoneNumberFail(const std::string& message);
    void setShowPhoneNumberFailNonRight();
    void changeShowNumStatus(bool shown);
    void NF_RefreshShowMeFlag();
    void showZorbitView(bool fromTap);
    void armZorbitTap();
    void numBoxingClick();
    void directCallShortZorbit();
    int showPhoneNumFlag() const { return m_showPhoneNumFlag; }
    bool showPhoneNumIsExcuting() const { return m_showPhoneNumIsExcuting; }

    // ---- state, for tests and the driver
    const std::vector<std::shared_ptr<CallRec>>& callRecords() const { return _callRecords; }
    const T9SearchResults& searchResult() const { return _searchResult; }
    bool bShowSearch() const { return _bShowSearch; }
    std::optional<int> selectIndexPath() const { return _selectIndexPath; }
    KeypadController* keypad() const { return _keypad.get(); }
    platform::ui::TableView* tableView() const { return _tableView.get(); }
    platform::ui::View* banner() const { return _customBanner ? _customBanner->bannerView().get() : nullptr; }
    // The banner's first page loaded: it goes above the list.
    void CustomBannerDidLoad();
    platform::ui::Label* labelTel() const { return _labelTel.get(); }
    platform::ui::Button* showPhoneNumButton() const { return _showPhoneNum.get(); }
    platform::ui::Button* deleteCallRecBtn() const { return _deleteCallRecBtn.get(); }
    double keypadMaxHeight() const { return KEYPAD_MAX_HEIGHT; }

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    bool canEditRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void commitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle, platform::ui::IndexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewWillBeginDecelerating(platform::ui::ScrollView&) override;

private:
    void buildTopBar();
    void prepareDeleteButton();
    void showDeleteButton(bool show);
    void updateTipsVisibility(int rows);
    void showAlert(int tag, const std::string& title, const std::string& message, const std::string& cancel,
        const std::vector<std::string>& others);
    void alertView(int tag, int buttonIndex);
    std::string numberOfRow(int row) const;
    platform::ui::Ref<platform::ui::Button> detailsButton(int row, bool search);
    void setShowPhoneImage(const char* name);

    ScreenContext m_context;
    std::weak_ptr<bool> m_alive;
    std::shared_ptr<bool> m_aliveToken;
    platform::ObserverScope m_observers;

    platform::ui::Ref<KeypadController> _keypad;
    platform::ui::Ref<platform::ui::View> _topBar;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    // The ad banner of slot "1011", above the list once its page loaded.
    std::shared_ptr<AdBanner> _customBanner;
    platform::ui::Ref<platform::ui::Label> _labelTel;
    platform::ui::Ref<platform::ui::Button> _btnShowNum;
    platform::ui::Ref<platform::ui::Button> _btnAddNum;
    platform::ui::Ref<platform::ui::Button> _numBoxing;
    platform::ui::Ref<platform::ui::Button> _showZorbitView;
    platform::ui::Ref<BalanceButton> _balanceButton; // the same button when the hook made it
    platform::ui::Ref<platform::ui::Button> _deleteCallRecBtn;
    platform::ui::Ref<platform::ui::Button> _showPhoneNum;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> _indicator;
    platform::ui::Ref<platform::ui::View> _dialTipsView;

    std::mutex m_recordsLock;
    std::vector<std::shared_ptr<CallRec>> _callRecords;
    T9SearchResults _searchResult;
    bool _bShowSearch { false };
    std::optional<int> _selectIndexPath;
    bool _bInit { false };
    bool keypadNowIsVisible { false };
    bool phoneNumberLengthIs0 { false };
    bool theKeyBoardShouldMoved { false };
    double KEYPAD_MAX_HEIGHT;

    int m_showPhoneNumFlag { 1 };
    bool m_showPhoneNumIsExcuting { false };
};

}
