// The public web page a "murrex://ui_gotoweb" link names: the link's text
// holds a title and an address between bars ("murrex://ui_gotoweb|title|
// address", bars and address possibly escaped). The root opens it with
// "showPublicWebView:" and closes it with "hidePublicWebView".
#pragma once

#include "Classes/settings/OwnBarScreen.h"
#include "Classes/widgets/NavigationBar2.h"

#include <memory>

namespace murrex {

class PublicWebShowView : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    explicit PublicWebShowView(ScreenContext& context);
    ~PublicWebShowView() override;
    const char* className() const { return "PublicWebShowView"; }

    void setAbUrl(std::string link) { abUrl = std::move(link); }
    const std::string& getAbUrl() const { return abUrl; }
    platform::ui::NavigationItem& navItem() { return *_navItem; }
    NavigationBar2* nav2() const { return m_views.bar.get(); }
    platform::ui::WebView* webView() const { return m_views.webView.get(); }

    // Reads the title and the address out of the link text: the title goes
    // on the bar, a web address loads (any other address loads the
    // service's mobile web site instead).
    void processMutiUrl();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldStartLoad(platform::ui::WebView&, const std::string& url, platform::ui::WebNavigationType type) override;

private:
    ScreenContext& m_context;
    std::string abUrl;
    std::unique_ptr<platform::ui::NavigationItem> _navItem;
    PlainWebPageViews m_views;
};

// The service's mobile web site, where a link's unusable address leads.
std::string mobileWebSiteAddress();

}
