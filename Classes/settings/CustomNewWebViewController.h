// The in-app web page with the service's header fields: a service page
// under its own navigation bar, with a thin load bar along the bar's
// bottom, back and close buttons that walk the page's history, the page's
// title, and the two header fields that tell the service's web server who
// the user is on every page load (links and forms included). A page closes
// it with the link "murrex://closepage" and may use every link action.
//
// The root opens it with "showCustomWebViewWithUrl:" (a new page each time)
// and closes it with "hideCustomWebView".
#pragma once

#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/BaseNewViewController.h"
#include "Classes/widgets/WebViewProgress.h"

#include "platform/ui/WebView.h"

#include <string>

namespace murrex {

class CustomNewWebViewController : public BaseNewViewController, public platform::ui::WebViewDelegate {
public:
    explicit CustomNewWebViewController(ScreenContext& context);
    ~CustomNewWebViewController() override;
    const char* className() const { return "CustomNewWebViewController"; }

    void setLoadUrl(std::string url) { m_loadUrl = std::move(url); }
    const std::string& loadUrl() const { return m_loadUrl; }
    // The address of the last request the page loaded or issued again.
    const std::string& lastRequestAddress() const { return m_lastRequest; }

    // Sets both service header fields on the request (only for the
    // service's own hosts: a page elsewhere gets none).
    void addCustomHeaderField(platform::ui::WebRequest& request);
    void updateBackButton();
    void backWasClicked();
    virtual void goBackAction();
    void loadProgressBar();
    void onGoBack() override { goBackAction(); }

    void loadView() override;
    void viewDidLoad() override;

    bool shouldStartLoadWithRequest(platform::ui::WebView& view, const platform::ui::WebRequest& request,
        platform::ui::WebNavigationType type) override;
    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    void webViewDidFailLoad(platform::ui::WebView& view, const std::string& error) override;
    void webViewProgressUpdateProgress(double progress);

    platform::ui::WebView* webView() const { return m_webView.get(); }
    WebViewProgressView* progressView() const { return m_progressView.get(); }
    WebViewProgress& progressTracker() { return m_progressProxy; }

protected:
    // A page of a fixed site keeps its own title and leaves every link to
    // its site: it overrides these.
    virtual bool takesPageTitle() const { return true; }
    virtual bool handlesLinkActions() const { return true; }

private:
    ScreenContext& m_context;
    std::string m_loadUrl;
    std::string m_lastRequest;
    platform::ui::Ref<platform::ui::WebView> m_webView;
    platform::ui::Ref<WebViewProgressView> m_progressView;
    WebViewProgress m_progressProxy;
};

}
