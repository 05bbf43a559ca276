// The web page of a scene ("webview" scenes): one signed address loaded
// once into a web view that fills the screen, titled "场景". Going back pops
// exactly this screen.
#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <string>

namespace murrex {

class SceneWebViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    SceneWebViewController() = default;
    const char* className() const { return "SceneWebViewController"; }

    const std::string& url() const { return _url; }
    void setUrl(std::string url) { _url = std::move(url); }
    platform::ui::WebView* webView() const { return _webView.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void onGoBack();

    // The page may follow its own links on the service's host only: a link
    // elsewhere would carry the signed address away.
    bool shouldStartLoad(platform::ui::WebView&, const std::string& url, platform::ui::WebNavigationType type) override;

private:
    std::string _url;
    platform::ui::Ref<platform::ui::WebView> _webView;
};

// Scheme, host and port of an address ("http://host:port"), lower-cased;
// empty when it has none.
std::string addressOrigin(const std::string& url);

// A scene page's address with the account and its page signature added. The
// account goes only to the service's own pages (the same scheme, host and
// port as the application host); any other address comes back unchanged.
std::string signedScenePage(const std::string& url);

}
