// The exchange centre: the partner site on which the user exchanges
// rewards, opened signed with the account, the device identifier and the
// channel. Tapped links go through the in-app link actions; without
// network every request shows the network message first.
#pragma once

#include "Classes/commerce/CommerceWebPage.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <string>

namespace murrex {

class ExchangeCenterView : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    struct Actions {
        std::function<bool()> netStatus;
        std::function<void(const std::string& text)> showMessage;
        // The in-app link decision: true when the application took the
        // link over.
        std::function<bool(const std::string& link)> interceptLink;
        std::function<void()> goBack;
        std::function<std::string()> startUrl;
    };

    explicit ExchangeCenterView(Actions actions);
    ~ExchangeCenterView() override;
    const char* className() const { return "ExchangeCenterView"; }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldStartLoad(platform::ui::WebView& view, const std::string& url, platform::ui::WebNavigationType type) override;
    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    // A page that cannot load (an action link the page lets through)
    // stops the busy indicator too.
    void webViewDidFailLoad(platform::ui::WebView& view, const std::string& error) override;
    void onGoBack();

    platform::ui::NavigationItem& navItem() { return _navItem; }
    platform::ui::WebView* webView() const { return m_page.webView.get(); }
    platform::ui::ActivityIndicatorView* activity() const { return m_page.activity.get(); }

private:
    Actions m_actions;
    platform::ui::NavigationItem _navItem;
    CommerceWebPage m_page;
};

}
