// The shape the plain in-app web pages share: a navigation bar of the
// application's look, 64 points high at the top with its item, and a web
// view filling the rest whose delegate is the screen. Tapped links follow
// the link actions' convention: only a clicked link is asked about, and the
// page loads it unless the application took it over.
#pragma once

#include "Classes/shell/ScreenContext.h"

#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <string>

namespace murrex {

class NavigationBar2;

struct PlainWebPageViews {
    platform::ui::Ref<NavigationBar2> bar;
    platform::ui::Ref<platform::ui::WebView> webView;
};

// Builds bar and web view in the screen's view, the item on the bar with a
// back button running `back`.
PlainWebPageViews buildPlainWebPage(platform::ui::ViewController& screen, platform::ui::NavigationItem& item,
    platform::ui::WebViewDelegate* delegate, std::function<void()> back);

// The convention: true when the page may load the request.
bool plainPageMayLoad(ScreenContext& context, const std::string& url, platform::ui::WebNavigationType type);

// Stops and lets go of a page's web view when its screen goes.
void detachWebView(platform::ui::WebView* webView);

}
