// The share page ("share.php" on the mobile host) on which the user earns
// Zorbit by sharing the application: its own history for the back button,
// a web-page share to WeChat (chat or moments) with the stored share texts
// or the built-in one, a link to copy and the invitation list. Every
// request is loaded; the link rules only add actions. The root's share
// entry opens the share screen instead; this page is reached by its own
// name.
#pragma once

#include "Classes/commerce/CommerceWebPage.h"
#include "Classes/commerce/WalletPages.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

class SignAndShareViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    // What a share to WeChat carries.
    struct WeixinShare {
        int scene { 0 }; // 0 chat, 1 moments
        std::string title;
        std::string description;
        std::string thumbnail;
        std::string url;
    };

    struct Actions {
        std::function<bool()> netStatus;
        std::function<void(const std::string& text)> showMessage;
        std::function<void(const std::string& name, const std::vector<std::string>& args)> show;
        std::function<void(const WeixinShare& share)> sendWeixin;
        std::function<void()> goBack;
        std::function<std::string()> startUrl;
    };

    explicit SignAndShareViewController(Actions actions);
    ~SignAndShareViewController() override;
    const char* className() const { return "SignAndShareViewController"; }

    void set_arg(std::string arg) { _arg = std::move(arg); }
    const std::string& arg() const { return _arg; }

    void loadView() override;
    void viewDidLoad() override;
    void initActivityView();
    void sendWeixinShare(int scene);
    void ShowAlertPanel(const std::string& text);
    // Takes down the toast still showing, if any: one overlay at a time.
    void dismissAlertPanel();
    void onGoBack();
    // The WeChat sheet's answer.
    void weixinSheetAnswered(int index);

    bool shouldStartLoad(platform::ui::WebView& view, const std::string& url, platform::ui::WebNavigationType type) override;
    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    // A page that cannot load (an action link the page lets through)
    // stops the busy indicator too.
    void webViewDidFailLoad(platform::ui::WebView& view, const std::string& error) override;

    const WebPageStack& pageStack() const { return _pageStack; }
    platform::ui::NavigationItem& navItem() { return _navItem; }
    platform::ui::WebView* webView() const { return m_page.webView.get(); }
    platform::ui::ActionSheet* weixinSheet() const { return m_sheet.get(); }

private:
    Actions m_actions;
    std::string _arg;
    platform::ui::NavigationItem _navItem;
    CommerceWebPage m_page;
    WebPageStack _pageStack;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    std::weak_ptr<platform::ui::View> m_toast;
};

}
