// The plain in-app web pages' common shape.
#include "Classes/settings/PlainWebPageShape.h"

#include "Classes/shell/root/URLRedirect.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Expects the screen's view to exist already, and sizes both parts from its bounds: a root 568
// points high gives a web view of 504 below the bar. The caller keeps the item and the delegate
// alive while the views use them.
PlainWebPageViews buildPlainWebPage(ViewController& screen, NavigationItem& item, WebViewDelegate* delegate, std::function<void()> back)
{
    View& root = *screen.view();
    TWAppUtils::setViewBackgroundColor(root);
    NavigationActionGenerate::setBackButtonForNavagationItem(item, std::move(back));
    double width = root.bounds().width();
    PlainWebPageViews views;
    views.bar = make<NavigationBar2>(Rect(0, 0, width, 64));
    views.bar->setTopInset(20);
    TWAppUtils::customizeNavigationBar(*views.bar);
    views.bar->setItems({ &item });
    views.webView = make<WebView>(Rect(0, 64, width, root.bounds().height() - 64));
    views.webView->setAutoresizingMask(Autoresizing::FlexibleSize);
    views.webView->setDelegate(delegate);
    // Added before the bar, which therefore stays on top where the two meet.
    root.addSubview(views.webView);
    root.addSubview(views.bar);
    return views;
}

bool plainPageMayLoad(ScreenContext& context, const std::string& url, WebNavigationType type)
{
    // Loads started by code, and clicks on a screen without a router, pass straight through.
    if (type != WebNavigationType::LinkClicked || !context.router)
        return true;
    return !parseUrlRedirectAndIntercepted(*context.router, url);
}

void detachWebView(WebView* webView)
{
    // Lets a destructor call this even if the page was never built.
    if (!webView)
        return;
    webView->stopLoading();
    webView->setDelegate(nullptr);
}

}
