// The gold TrueHeart apply page: the service's page where a woman applies
// for the host right, inside the application with its own bar and back
// button. Tapped links never load; one whose address holds
// "murrex://closepage" (any letter case) goes back. Forms and the first
// load go through.
#pragma once

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <string>

namespace murrex {

class GoldTrueHeartApplayView final : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    GoldTrueHeartApplayView() = default;
    ~GoldTrueHeartApplayView() override;

    // The page's address: the gold-apply page with the account escaped.
    static std::string pageAddress(const std::string& account);

    std::function<void()> onGoBack;
    std::function<std::string()> account;

    void loadView() override;
    void viewDidLoad() override;

    bool shouldStartLoad(platform::ui::WebView& view, const std::string& url, platform::ui::WebNavigationType type) override;
    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;

    platform::ui::WebView* webView() const { return m_webView.get(); }
    platform::ui::ActivityIndicatorView* indicator() const { return m_indicator.get(); }

private:
    platform::ui::Ref<platform::ui::WebView> m_webView;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> m_indicator;
};

}
