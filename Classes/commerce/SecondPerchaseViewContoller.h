// The page a product list names for its footer button: any address,
// loaded as it is, every request let through.
#pragma once

#include "Classes/commerce/CommerceWebPage.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <string>

namespace murrex {

class SecondPerchaseViewContoller : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    explicit SecondPerchaseViewContoller(std::function<void()> goBack);
    ~SecondPerchaseViewContoller() override;
    const char* className() const { return "SecondPerchaseViewContoller"; }

    // Loads at once when the page is up, else when it loads.
    void set_openUrl(std::string url);
    const std::string& openUrl() const { return _openUrl; }

    void loadView() override;
    void viewDidLoad() override;
    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    // A page that cannot load (an action link the page lets through)
    // stops the busy indicator too.
    void webViewDidFailLoad(platform::ui::WebView& view, const std::string& error) override;
    void onGoBack();

    platform::ui::NavigationItem& navItem() { return _navItem; }
    platform::ui::WebView* webView() const { return m_page.webView.get(); }

private:
    std::function<void()> m_goBack;
    std::string _openUrl;
    platform::ui::NavigationItem _navItem;
    CommerceWebPage m_page;
};

}
