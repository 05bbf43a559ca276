// The older one-page registration: a mobile number, a password and the
// agreement box. Focusing the password field asks the older registration
// host whether the number is free; the register button asks whether the
// address book may be used, registers, counts down in its waiting alert and
// hands over to the root. The root makes one but nothing presents it.
#pragma once

#include "Classes/webapi/ReplyRecords.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace murrex {

class ButtonEx;
class HyperLinkLabel;
class NavigationBar2;

class RegistController : public platform::ui::ViewController,
                         public platform::ui::TextFieldDelegate,
                         public platform::ui::ActionSheetDelegate {
public:
    RegistController();
    ~RegistController() override;

    void SelectAllAction();
    void CheckUsername();
    void onRegisterClick();
    void showActionSheet(int tag);
    void startRegister(bool useAddressBook);
    void onGoBack();
    void ShowWaitting(const std::string& title);
    void HideWaitting();
    void setSecondsViewMsg(const std::string& text);
    void startTimers();
    void onSecondsTimer();
    void onShowLoginTimer();
    void ShowMessage(const std::string& text);

    // The agreement starts out as 1, so before the user touches the box this already returns the
    // accepted value.
    int agreeFlag() const { return m_agreeFlag; }
    int seconds() const { return m_seconds; }
    bool checkFlag() const { return m_checkFlag; }
    // This and the getters below lend a raw pointer out of a Ref member. The controller keeps the
    // ownership, so callers should not hold the pointer beyond the controller's life.
    platform::ui::TextField* editName() const { return m_editName.get(); }
    platform::ui::TextField* editPwd1() const { return m_editPwd1.get(); }
    ButtonEx* agreeBox() const { return m_btn.get(); }
    ButtonEx* btnReg() const { return m_btnReg.get(); }
    platform::ui::AlertView* waittingView() const { return m_waittingView.get(); }
    platform::ui::ActionSheet* sheet() const { return m_sheet.get(); }
    platform::ui::AlertView* messageAlert() const { return m_messageAlert.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    bool shouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
        const std::string& replacement) override;
    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;

private:
    // One worker method serves both requests, and this value tells it which of the two to make.
    enum class Mode { UserCheck, Registration };
    // A weak reference does not keep the screen alive. Code that uses it has to lock it first and
    // give up when the result is null.
    std::weak_ptr<RegistController> weakSelf();
    void InitInterface();
    void runWorker(Mode mode, bool useAddressBook);
    // The address-book choice travels as an argument: startRegister, runWorker and this method all
    // take it, and no field here holds it.
    void registerSuccess(bool useAddressBook);
    void registerFailed(const std::string& message);

    platform::ui::NavigationItem m_navItem;
    platform::ui::Ref<NavigationBar2> m_nav2;
    platform::ui::Ref<platform::ui::TextField> m_editName;
    platform::ui::Ref<platform::ui::TextField> m_editPwd1;
    platform::ui::Ref<HyperLinkLabel> m_linklab;
    platform::ui::Ref<platform::ui::Label> m_labTips;
    platform::ui::Ref<platform::ui::AlertView> m_waittingView;
    platform::ui::Ref<platform::ui::AlertView> m_messageAlert;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    // These strings are separate from the text fields, so later typing does not alter them by
    // itself.
    std::string m_registMobile;
    std::string m_registPwd;
    std::string m_successMsg;
    int m_seconds { 0 };
    // Both timers are declared after the waiting alert and the strings. Members are destroyed in
    // reverse order, so the timers go first.
    platform::ScopedTimer m_myTimer;
    platform::ScopedTimer m_loginTimer;
    platform::ui::Ref<ButtonEx> m_btn;
    platform::ui::Ref<ButtonEx> m_btnReg;
    platform::ui::Ref<ButtonEx> m_btnDel1;
    platform::ui::Ref<ButtonEx> m_btnDel2;
    int m_agreeFlag { 1 };
    bool m_checkFlag { false };
    // Declared last and therefore destroyed first: the observer scope ends while the views, timers
    // and strings above still exist. Keep new members above it if a notification handler uses
    // them.
    platform::ObserverScope m_observers;
};

}
