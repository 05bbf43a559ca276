// One web-page screen for three of the service's pages about the account:
// the account records (0), the daily sign-in (1) and the feedback history
// (2), chosen by `showType` before the view is built; each with its signed
// address, a spinner while it loads.
#pragma once

#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <memory>

namespace murrex {

class AccountRecordsListVC final : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    explicit AccountRecordsListVC(ScreenContext context);
    ~AccountRecordsListVC() override;

    void setShowType(unsigned type) { m_showType = type; }
    unsigned showType() const { return m_showType; }
    void setComFromTrueHeart(bool on) { m_comFromTrueHeart = on; }

    void loadView() override;
    void viewDidLoad() override;
    void onGoBack();

    void webViewDidStartLoad(platform::ui::WebView&) override;
    void webViewDidFinishLoad(platform::ui::WebView&) override;

    platform::ui::WebView* webView() const { return m_webView.get(); }
    platform::ui::ActivityIndicatorView* activityView() const { return m_activity.get(); }

private:
    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<NavigationBar2> navBar;
    platform::ui::NavigationItem navItem;
    platform::ui::Ref<platform::ui::WebView> m_webView;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> m_activity;
    unsigned m_showType { 0 };
    bool m_comFromTrueHeart { false };
};

}
