// The shape of the screens here that draw their own navigation bar: a bar
// of the application's look, 64 points high at the top with the screen's
// item and its back button, the application's grey behind, and a web view
// or a table filling the rest. Tapped links of the plain web pages follow
// the link actions' convention: only a clicked link is asked about, and the
// page loads it unless the application took it over.
#pragma once

#include "Classes/shell/ScreenContext.h"

#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <string>

namespace murrex {

class NavigationBar2;

struct PlainWebPageViews {
    platform::ui::Ref<NavigationBar2> bar;
    platform::ui::Ref<platform::ui::WebView> webView;
};

// The bar on top of the screen's view, the item on it with a back button
// running `back`; the view gets the application's grey.
platform::ui::Ref<NavigationBar2> buildScreenBar(platform::ui::View& root, platform::ui::NavigationItem& item, std::function<void()> back);
// A clear table below the bar, filling the rest.
platform::ui::Ref<platform::ui::TableView> buildScreenTable(platform::ui::View& root, platform::ui::TableViewDataSource* dataSource,
    platform::ui::TableViewDelegate* delegate);

// Builds bar and web view in the screen's view, the item on the bar with a
// back button running `back`.
PlainWebPageViews buildPlainWebPage(platform::ui::ViewController& screen, platform::ui::NavigationItem& item,
    platform::ui::WebViewDelegate* delegate, std::function<void()> back);

// The convention: true when the page may load the request.
bool plainPageMayLoad(ScreenContext& context, const std::string& url, platform::ui::WebNavigationType type);

// Stops and lets go of a page's web view when its screen goes.
void detachWebView(platform::ui::WebView* webView);

}
