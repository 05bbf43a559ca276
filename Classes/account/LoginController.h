// The login screen: the account (a mainland mobile number) and the
// password, checked here, written into the settings record and handed to
// the root's login road under a cover that says the login is running; the
// automatic logins (signed in already, after a registration, after a
// password reset); and the link that starts password recovery.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace murrex {

class ButtonEx;
class NavigationBar2;

class LoginController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
public:
    LoginController();
    ~LoginController() override;

    // The login screen whose view is loaded (the root reports success to
    // it), or nullptr.
    static LoginController* current();

    [[nodiscard]] bool onLogin(bool showCover);
    void onLoginClick();
    void Autologin();
    void StartTcp(int kind);
    void onLoginSuccess();
    bool IsLoginViewShow() const { return m_isLoginViewShow; }
    void setIsLoginViewShow(bool on) { m_isLoginViewShow = on; }
    void SetGoBackStatus(bool goBack);
    void showMaskImageView();
    void hideMaskImageView();
    void findPasswordAction();
    void onGoBack();
    void hideMe();

    platform::ui::TextField* edtName() const { return m_edtName.get(); }
    platform::ui::TextField* edtPwd() const { return m_edtPwd.get(); }
    ButtonEx* btnLogin() const { return m_btnLogin.get(); }
    platform::ui::Button* findPasswordBtn() const { return m_findPasswordBtn.get(); }
    ButtonEx* btnDel1() const { return m_btnDel1.get(); }
    ButtonEx* btnDel2() const { return m_btnDel2.get(); }
    platform::ui::ImageView* maskView() const { return m_maskView.get(); }
    platform::ui::NavigationItem& navItem() { return m_navItem; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void touchesBegan(const platform::ui::Touches& touches) override;

    // TextFieldDelegate
    bool textFieldShouldBeginEditing(platform::ui::TextField& field) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

private:
    std::weak_ptr<LoginController> weakSelf();
    void addLocalNotifications();
    void InitInterface();
    void fillFromSettings();
    void processSendVerificationCode(int code, const std::string& text, const std::string& account);
    void onLoginFailedNoNetwork();
    void notifiactionHideMaskView();
    void waitForServerList();

    platform::ui::NavigationItem m_navItem;
    platform::ui::Ref<NavigationBar2> m_nav2;
    platform::ui::Ref<platform::ui::TextField> m_edtName;
    platform::ui::Ref<platform::ui::TextField> m_edtPwd;
    platform::ui::Ref<ButtonEx> m_btnLogin;
    platform::ui::Ref<platform::ui::Button> m_findPasswordBtn;
    platform::ui::Ref<ButtonEx> m_btnDel1;
    platform::ui::Ref<ButtonEx> m_btnDel2;
    std::vector<platform::ui::Ref<platform::ui::BarButtonItem>> m_btnLeft;
    bool m_isLoginViewShow { false };
    platform::ui::Ref<platform::ui::ImageView> m_maskView;
    platform::ObserverScope m_observers;
    platform::ScopedTimer m_serverListTimer; // ends with the screen
    bool m_pageBegun { false };
};

}
