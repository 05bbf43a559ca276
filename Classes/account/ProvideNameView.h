// The name-and-sex step of the older sign-up: a nickname and a sex, sent as
// the profile's "truename" and "sexes". Nothing in the application shows
// it; the root's hand-overs reach the last step made, if any.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace murrex {

class NavigationBar2;

class ProvideNameView : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
public:
    ProvideNameView();
    ~ProvideNameView() override;

    // The last step made (the root's hand-overs go there), or nullptr.
    static std::shared_ptr<ProvideNameView> current();

    // The step's own look; loading the view alone shows only the bare parts.
    void initUI();
    void buttonsChangeState(int tag);
    void buttonLick();
    void onSurebtnClick();
    void SetPhone(const std::string& phone, const std::string& password);
    void SetShowLoginView(bool on) { m_showLoginView = on; }

    const std::string& sexStr() const { return m_sexStr; }
    const std::string& phone() const { return m_phone; }
    platform::ui::TextField* nameField() const { return m_name.get(); }
    platform::ui::Button* buttonMale() const { return m_buttonMale.get(); }
    platform::ui::Button* buttonFamale() const { return m_buttonFamale.get(); }
    platform::ui::NavigationItem& navItem() { return m_navItem; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

private:
    void confirm(bool fromBarItem);
    void onModify();

    platform::ui::NavigationItem m_navItem;
    platform::ui::Ref<NavigationBar2> m_nav2;
    platform::ui::Ref<platform::ui::TextField> m_name;
    platform::ui::Ref<platform::ui::Label> m_labTips;
    platform::ui::Ref<platform::ui::Button> m_btnSure;
    platform::ui::Ref<platform::ui::Button> m_buttonMale;
    platform::ui::Ref<platform::ui::Button> m_buttonFamale;
    std::string m_phone;
    std::string m_pwd;
    std::string m_sexStr;
    bool m_showLoginView { false };
    bool m_uiBuilt { false };
    platform::ObserverScope m_observers;
};

}
