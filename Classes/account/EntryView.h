// The first screen of a signed-out user: a full-screen picture with a
// register and a login button. The register button opens the sign-up the
// service's configuration names; the first start also shows the preview
// pages over it, once per installation.
#pragma once

#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

namespace murrex {

class LoginController;

class EntryView : public platform::ui::ViewController {
public:
    EntryView();
    ~EntryView() override;

    // The registration ways ("1", "2", "3") from the service's
    // authentication text; "1", "2" when it is empty.
    static std::vector<std::string> registWaysFrom(const std::string& authentication);
    std::vector<std::string> getActiveRegistWay() const;

    void onEntryRegView();
    void onEntryLoginView();
    void PreviewFinishedShow();

    platform::ui::Button* regEntry() const { return m_regEntry.get(); }
    platform::ui::Button* loginEntry() const { return m_loginEntry.get(); }
    platform::ui::View* mainView() const { return m_mainView.get(); }
    platform::ui::ViewController* previewCtrl() const { return m_previewCtrl.get(); }
    LoginController* loginController() const { return m_loginController.lock().get(); }
    const std::string& registerNumber() const { return m_registerNumber; }
    void setRegisterNumber(std::string number) { m_registerNumber = std::move(number); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesMoved(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;
    platform::ui::StatusBarStyle preferredStatusBarStyle() const override { return m_statusBarStyle; }

private:
    bool previewOnScreen() const;

    platform::ui::Ref<platform::ui::Button> m_regEntry;
    platform::ui::Ref<platform::ui::Button> m_loginEntry;
    platform::ui::Ref<platform::ui::View> m_mainView;
    platform::ui::Ref<platform::ui::ViewController> m_previewCtrl;
    std::weak_ptr<platform::ui::ViewController> m_registerFirstStep;
    std::weak_ptr<LoginController> m_loginController;
    std::string m_registerNumber;
    platform::ui::StatusBarStyle m_statusBarStyle { platform::ui::StatusBarStyle::LightContent };
};

}
