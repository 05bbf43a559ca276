// The user's coupons and red packets: the service's signed coupon page
// ("pay/myhb.php", over HTTPS) under the screen's own bar, with a busy
// indicator while a page loads. A tapped link may be one of the
// application's link actions, which take it over. The root makes the
// screen once and keeps it for the run ("ShowCouponView" /
// "hideCouponView"): the page is requested when the screen is built and
// shows as the user left it on later openings.
#pragma once

#include "Classes/settings/OwnBarScreen.h"
#include "Classes/shell/ScreenContext.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <memory>
#include <string>

namespace murrex {

class CouponView : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    explicit CouponView(ScreenContext& context);
    ~CouponView() override;
    const char* className() const { return "CouponView"; }

    void loadView() override;
    void viewDidLoad() override;
    void onGoBack();

    bool shouldStartLoad(platform::ui::WebView& view, const std::string& url, platform::ui::WebNavigationType type) override;
    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;

    platform::ui::NavigationItem& navItem() { return *m_navItem; }
    platform::ui::WebView* webView() const { return m_views.webView.get(); }
    platform::ui::ActivityIndicatorView* activity() const { return m_activity.get(); }

private:
    ScreenContext& m_context;
    std::unique_ptr<platform::ui::NavigationItem> m_navItem;
    PlainWebPageViews m_views;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> m_activity;
};

}
