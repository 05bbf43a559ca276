// A web page under a given title (links from push notices and chat
// messages, the page the gold TrueHeart screen opens when done), loaded
// without the service's header fields. The root opens it with
// "ShowClerkWebview:withTitle:" and closes it with "HideClerkWebview".
#pragma once

#include "Classes/settings/OwnBarScreen.h"
#include "Classes/widgets/NavigationBar2.h"

#include <memory>

namespace murrex {

class ClerkWebViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    explicit ClerkWebViewController(ScreenContext& context);
    ~ClerkWebViewController() override;
    const char* className() const { return "ClerkWebViewController"; }

    void set_url(std::string url) { _url = std::move(url); }
    const std::string& url() const { return _url; }
    void set_titled(std::string title) { _titled = std::move(title); }
    const std::string& titled() const { return _titled; }
    platform::ui::NavigationItem& navItem() { return *_navItem; }
    NavigationBar2* nav2() const { return m_views.bar.get(); }
    platform::ui::WebView* webView() const { return m_views.webView.get(); }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldStartLoad(platform::ui::WebView&, const std::string& url, platform::ui::WebNavigationType type) override;

private:
    ScreenContext& m_context;
    std::unique_ptr<platform::ui::NavigationItem> _navItem;
    PlainWebPageViews m_views;
    std::string _url;
    std::string _titled;
};

}
