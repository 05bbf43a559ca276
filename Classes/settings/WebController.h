// The older plain web page with a busy indicator: the contacts backup
// keeps one. Its tapped links follow two small rules of its own (the
// invitation list, a "safari:" address opened in the browser) and always
// load as well.
#pragma once

#include "Classes/shell/ScreenContext.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <string>

namespace murrex {

class WebController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    static constexpr int kBarBackgroundTag = 6183746;

    explicit WebController(ScreenContext& context);
    ~WebController() override;
    const char* className() const { return "WebController"; }

    void openUrl(const std::string& url);
    void SetViewTitle(const std::string& title);
    void InitUI();
    // Back: the page goes blank and the screen leaves its navigation
    // controller.
    void onGoBack();

    platform::ui::WebView* webView() const { return _webView.get(); }
    platform::ui::ActivityIndicatorView* activeView() const { return _activeView.get(); }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldStartLoad(platform::ui::WebView&, const std::string& url, platform::ui::WebNavigationType type) override;
    void webViewDidStartLoad(platform::ui::WebView&) override;
    void webViewDidFinishLoad(platform::ui::WebView&) override;
    void webViewDidFailLoad(platform::ui::WebView&, const std::string&) override;

private:
    ScreenContext& m_context;
    platform::ui::Ref<platform::ui::WebView> _webView;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> _activeView;
};

}
