// Sign-up step 1: the user's own mobile number and the agreement; the
// service is asked for a code by the first registration way, then step 2
// opens (or, for a number already registered, its login).
#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

namespace murrex {

class ButtonEx;

class RegisterFirstStepController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
public:
    RegisterFirstStepController(bool showBackButton, std::vector<std::string> registTypes);
    ~RegisterFirstStepController() override;

    // The request type of a registration way ("1" sms, "2" audio, "3" akey).
    static std::string requestType(const std::string& way);

    void setRegistTypeArr(std::vector<std::string> types) { m_registTypeArr = std::move(types); }
    const std::vector<std::string>& registTypeArr() const { return m_registTypeArr; }
    const std::string& registerNumber() const { return m_registerNumber; }

    void nextStepAction();
    void areenButtonAction();
    void userSheetAction();
    void DelTextAction();
    void backAction();

    platform::ui::TextField* textField() const { return m_textField.get(); }
    ButtonEx* btnDel() const { return m_btnDel.get(); }
    platform::ui::Label* tipLabel() const { return m_tipLabel.get(); }
    bool userArgeen() const { return m_userArgeen; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(const platform::ui::Touches& touches) override;

private:
    void processRequestResult(int code, const std::string& text);

    std::vector<std::string> m_registTypeArr;
    std::string m_registerNumber;
    bool m_userArgeen { true };
    platform::ui::Ref<platform::ui::TextField> m_textField;
    platform::ui::Ref<ButtonEx> m_btnDel;
    platform::ui::Ref<platform::ui::Label> m_tipLabel;
    platform::ui::Ref<platform::ui::Button> m_buttonArgee;
};

}
