// The own-bar screens' common shape.
#include "Classes/settings/OwnBarScreen.h"

#include "Classes/shell/URLRedirect.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Returns the bar without adding it to root, so that the caller decides what lies beneath it. The
// bar is handed the item's address, so the item has to live as long as the bar uses it.
Ref<NavigationBar2> buildScreenBar(View& root, NavigationItem& item, std::function<void()> back)
{
    TWAppUtils::setViewBackgroundColor(root);
    NavigationActionGenerate::setBackButtonForNavagationItem(item, std::move(back));
    auto bar = make<NavigationBar2>(Rect(0, 0, root.bounds().width(), 64));
    // Of the 64 points 20 are inset at the top, which leaves 44 for the item.
    bar->setTopInset(20);
    TWAppUtils::customizeNavigationBar(*bar);
    bar->setItems({ &item });
    return bar;
}

// Also left for the caller to add. On a root 480 points high the table starts at 64 and is 416
// high.
Ref<TableView> buildScreenTable(View& root, TableViewDataSource* dataSource, TableViewDelegate* delegate)
{
    auto table = make<TableView>(Rect(0, 64, root.bounds().width(), root.bounds().height() - 64));
    table->setBackgroundColor(Color::clear());
    table->setDataSource(dataSource);
    table->setDelegate(delegate);
    return table;
}

PlainWebPageViews buildPlainWebPage(ViewController& screen, NavigationItem& item, WebViewDelegate* delegate, std::function<void()> back)
{
    View& root = *screen.view();
    PlainWebPageViews views;
    views.bar = buildScreenBar(root, item, std::move(back));
    views.webView = make<WebView>(Rect(0, 64, root.bounds().width(), root.bounds().height() - 64));
    views.webView->setAutoresizingMask(Autoresizing::FlexibleSize);
    views.webView->setDelegate(delegate);
    // The web view goes in first so that the bar lies above it.
    root.addSubview(views.webView);
    root.addSubview(views.bar);
    return views;
}

bool plainPageMayLoad(ScreenContext& context, const std::string& url, WebNavigationType type)
{
    // Without a router nobody could take the link over, so the page loads it.
    if (type != WebNavigationType::LinkClicked || !context.router)
        return true;
    return !parseUrlRedirectAndIntercepted(*context.router, url);
}

void detachWebView(WebView* webView)
{
    // A screen whose view never loaded has no web view yet, so null is accepted.
    if (!webView)
        return;
    webView->stopLoading();
    webView->setDelegate(nullptr);
}

}
