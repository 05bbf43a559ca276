// Paying a product with a prepaid telephone card (pay mode "3" China
// Mobile, "4" Unicom): the service's notice for the card above a form of
// serial number and password with counters of the digits still expected.
// Both texts are enciphered under the account's key and travel only to the
// payment host (HTTPS); neither is ever logged.
#pragma once

#include "Classes/widgets/BaseNewViewController.h"
#include "Classes/webapi/ReplyRecords.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

class PhoneCardPayViewController : public BaseNewViewController,
                                   public platform::ui::TextFieldDelegate,
                                   public platform::ui::WebViewDelegate {
public:
    struct Actions {
        // Blocking (a worker): the notice reply's body, and the payment.
        std::function<std::optional<std::string>(const std::string& pageVal, const std::string& payMode, const std::string& productId)>
            fetchNotice;
        std::function<return_val(const std::string& productId, const std::string& serial, const std::string& password,
            const std::string& payMode)>
            pay;
        std::function<bool()> netStatus;
        std::function<void(const std::string& title)> showWaiting;
        std::function<void()> hideWaiting;
        std::function<void(const std::string& text)> showMessage;
        std::function<std::string()> siteAddress;
        std::function<void()> goBack;
    };

    explicit PhoneCardPayViewController(Actions actions);
    ~PhoneCardPayViewController() override;
    const char* className() const { return "PhoneCardPayViewController"; }

    void set_payMode(const std::string& mode) { _payMode = mode; }
    void set_proID(const std::string& id) { _proID = id; }
    void set_pageVal(const std::string& value) { _pageVal = value; }
    void set_comFromTrueHeart(bool flag) { _comFromTrueHeart = flag; }

    // The digits still expected after a change of a field's text.
    static int remaining(int expected, size_t currentLength, size_t replacedLength, size_t insertedLength);
    // The notice's HTML of a reply ("<msg>" Base64), nullopt when none.
    static std::optional<std::string> noticeOfReply(const std::string& reply);

    void loadView() override;
    void viewDidLoad() override;
    void onGoBack() override;
    void buttonDidClick();
    void loadWebHeadView(const std::string& html);

    bool shouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    // The notice shows a moment after its page has loaded.
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    // A flung form ends the editing of both fields.
    void scrollViewWillBeginDecelerating(platform::ui::ScrollView& view) override;

    platform::ui::TextField* cardNum() const { return _cardNum.get(); }
    platform::ui::TextField* cardScr() const { return _cardscr.get(); }
    platform::ui::Label* numCount() const { return _numCount.get(); }
    platform::ui::Label* scrCount() const { return _scrCount.get(); }
    platform::ui::WebView* webView() const { return _webView.get(); }

private:
    void initCustomElement();
    void keyboard(bool shown);

    Actions m_actions;
    bool _comFromTrueHeart { false };
    platform::ui::Ref<platform::ui::ScrollView> _tableView;
    platform::ui::Ref<platform::ui::View> _headerView;
    platform::ui::Ref<platform::ui::ImageView> _imageIcon;
    platform::ui::Ref<platform::ui::WebView> _webView;
    platform::ui::Ref<platform::ui::TextField> _cardNum;
    platform::ui::Ref<platform::ui::TextField> _cardscr;
    platform::ui::Ref<platform::ui::Button> _button;
    platform::ui::Ref<platform::ui::Label> _numCount;
    platform::ui::Ref<platform::ui::Label> _scrCount;
    std::string _payMode;
    std::string _proID;
    std::string _pageVal;
    platform::ObserverScope m_observers;
    platform::ScopedTimer m_showTimer;
    std::shared_ptr<bool> m_alive;
};

}
