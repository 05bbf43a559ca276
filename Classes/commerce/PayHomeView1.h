// The get-more-Zorbit page: the service's site for free Zorbit (sign-in,
// invitations, sharing) in a web view, titled from the page addresses
// ("head_title="), with a history of its own (newest first) and its own
// link rules, applied one after another to every request: the share page
// opens the share screen; a tapped "php?" page of another script joins the
// history; "safari:" opens the browser; "murrex://againinvite|" asks the
// root for an SMS invitation; "murrex://copypast|" copies its text; the
// action links open their screens and still load; a download manifest
// goes to the companion applications; "murrex://ui_webview?url=" opens the
// in-app page. Made once per run; every opening starts from the start
// page. The page installs a web response cache of its own as the shared
// URL cache ("payhomecache.plist" in Caches), so that its pages show at
// once the second time.
#pragma once

#include "Classes/commerce/WalletPages.h"
#include "Classes/commerce/CommerceWebPage.h"
#include "Classes/storage/NSWebCache.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

class PayHomeView1 : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    static constexpr const char* kTitle = "获取更多Zorbit";

    struct Actions {
        std::function<bool()> netStatus;
        std::function<void(const std::string& text)> showMessage;
        // A Show of the root with its arguments as texts.
        std::function<void(const std::string& name, const std::vector<std::string>& args)> show;
        // Pops every screen and shows a main tab (0 dial .. 4 more).
        std::function<void(int tab)> showMainTab;
        std::function<void(const std::string& url)> openOutside;
        std::function<void(const std::string& number)> inviteBySms;
        // The companion applications' answer (2: nothing done).
        std::function<int(const std::string& link)> openCompanionApp;
        std::function<void()> goBack;
        std::function<std::string()> startUrl;
    };

    explicit PayHomeView1(Actions actions);
    ~PayHomeView1() override;
    const char* className() const { return "PayHomeView1"; }

    void loadView() override;
    void viewDidLoad() override;
    // Loads the start page afresh.
    void ShowMessage();
    void showTitleFromUrl(const std::string& url);
    void ShowAlertPanel(const std::string& text);
    void onGoBack();
    void feedBackView();

    bool shouldStartLoad(platform::ui::WebView& view, const std::string& url, platform::ui::WebNavigationType type) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    void webViewDidFailLoad(platform::ui::WebView& view, const std::string& error) override;

    const WebPageStack& pageStack() const { return _pageStack; }
    platform::ui::NavigationItem& navItem() { return _navItem; }
    platform::ui::WebView* webView() const { return _webView.get(); }
    // The web response cache the page installed (null before its view loads).
    NSWebCache* webCache() const { return m_webCache.get(); }
    platform::ui::Label* labelTip() const { return _labelTip.get(); }

private:
    void load(const std::string& url);

    Actions m_actions;
    platform::ui::NavigationItem _navItem;
    CommerceWebPage m_page;
    platform::ui::Ref<platform::ui::WebView> _webView;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> _activeView;
    platform::ui::Ref<platform::ui::Label> _labelTip;
    WebPageStack _pageStack;
    std::shared_ptr<NSWebCache> m_webCache;
};

}
