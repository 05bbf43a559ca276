// The dial tab's telephone keypad: twelve keys with their tones, the typed
// number (21 characters by key, any length by paste), copy and paste, the
// number bar over the tab bar, the checks before a number is handed to the
// root's call placement, and adding the number to the address book.
//
// It speaks to the dial tab only through notifications: "nfDieif%8" after
// every change of the number, "nfhidetelephonenumber" to show or hide the
// number bar.
#pragma once

#include "Classes/calls/dial/TelephoneNumberAttributionView.h"
#include "Classes/widgets/ButtonEx.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <functional>
#include <string>

namespace murrex {

class ScreenRouter;

class KeypadController final : public platform::ui::ViewController, public TelephoneNumberAttributionViewDelegate {
public:
    static constexpr size_t kMaxKeyedLength = 21;
    static constexpr double BTN_WIDTH_CENTER = 108;
    static constexpr double BTN_WIDTH = 106;

    // router: the root's messages and screens (null in tests that look at
    // the number only). parent: where the number bar goes (the tab bar),
    // null for none.
    KeypadController(ScreenRouter* router, platform::ui::View* barHost);
    ~KeypadController() override;

    void loadView() override;
    void viewDidLoad() override;

    void MyInit();
    void onKeyClick(int tag);
    void onBackClick();
    void onDial();
    void doDial();
    void sendCall(const std::string& number);
    void setPhoneNumber(const std::string& number);
    std::string getPhoneNumber() const { return m_labelTel->text(); }
    void onCopyAndPaste(platform::ui::Rect rect, platform::ui::View* view);
    void myCopy();
    void myPaste();
    static bool isPureInt(std::string_view text);
    void onAddContact();
    void ShowTelephoneNumAttribution(bool show);
    void HideTelephoneNumAttribution(const platform::Notification& notification);
    static void setTelephoneNumAttribution(const std::string& text);

    // TelephoneNumberAttributionViewDelegate
    void doDail(TelephoneNumberAttributionView&) override { onDial(); }
    void doDele(TelephoneNumberAttributionView&) override { onBackClick(); }
    void deleLongTap(TelephoneNumberAttributionView&) override;

    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action) const override;
    void performAction(const std::string& action) override;

    double BTN_HEIGHT() const { return m_btnHeight; }
    ButtonEx* key(int tag) const { return m_btnArray[size_t(tag)].get(); }
    TelephoneNumberAttributionView* teleNumberAttributionView() const { return m_bar.get(); }

    // The key's text and tone by tag (0 "1" ... 9 "*", 10 "0", 11 "#").
    static const char* keyText(int tag);
    static uint32_t keyTone(int tag);

private:
    void InitButtons();
    void InitTelephoneNumAttributionView();
    void post(const char* name, std::any object = {});
    void showMessage(const std::string& text);

    ScreenRouter* m_router;
    platform::ui::View* m_barHost;
    double m_btnHeight;
    platform::ui::Ref<platform::ui::Label> m_labelTel;
    std::array<platform::ui::Ref<ButtonEx>, 16> m_btnArray;
    platform::ui::Ref<TelephoneNumberAttributionView> m_bar;
    platform::ObserverScope m_observers;
};

}
