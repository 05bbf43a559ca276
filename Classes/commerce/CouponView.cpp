// The coupons and red packets page.
#include "Classes/commerce/CouponView.h"

#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Shows the signed coupon page and ties its load events to a busy indicator. Building the view
// requests the page; each navigation then passes through the load check, and the start and finish
// events switch the indicator. Leaving goes through the router, which may be null.
CouponView::CouponView(ScreenContext& context)
    : m_context(context)
    , m_navItem(std::make_unique<NavigationItem>())
{
}

CouponView::~CouponView() { detachWebView(m_views.webView.get()); }

void CouponView::loadView() { setView(make<View>(Screen::main().bounds())); }

void CouponView::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_activity = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    m_activity->setCenter({ view()->bounds().width() / 2, view()->bounds().height() / 2 });
    m_activity->setHidden(true);
    m_views = buildPlainWebPage(*this, *m_navItem, this, [this] { onGoBack(); });
    // Added after the page's own views so that it lies above the web view.
    view()->addSubview(m_activity);
    m_navItem->setTitle("我的优惠券");
    WebView& web = *m_views.webView;
    web.setUserInteractionEnabled(true);
    web.setScalesPageToFit(true);
    web.evaluateJavaScript("document.body.style.webkitTouchCallout='none';");
    web.loadURL(buildCouponPageUrl());
}

bool CouponView::shouldStartLoad(WebView&, const std::string& url, WebNavigationType type)
{
    // Being offline only brings up the message; whether the load goes ahead is still decided by
    // the shared page rule below.
    if (m_context.router && !m_context.router->getNetStatus())
        m_context.router->showMessage("网络不可用，请检查网络状态");
    return plainPageMayLoad(m_context, url, type);
}

void CouponView::webViewDidStartLoad(WebView&)
{
    m_activity->setHidden(false);
    m_activity->startAnimating();
}

void CouponView::webViewDidFinishLoad(WebView& web)
{
    m_activity->stopAnimating();
    m_activity->setHidden(true);
    // Styles belong to one document, so they are set again after every finished load.
    web.evaluateJavaScript("document.documentElement.style.webkitTouchCallout='none';");
    web.evaluateJavaScript("document.documentElement.style.webkitUserSelect='none';");
}

void CouponView::onGoBack()
{
    if (m_context.router)
        m_context.router->hide("hideCouponView");
}

}
