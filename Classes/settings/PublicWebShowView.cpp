// The public web page of a "ui_gotoweb" link.
#include "Classes/settings/PublicWebShowView.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/URLRedirect.h"

#include "platform/net/UrlEscape.h"
#include "platform/ui/Screen.h"

#include <vector>

namespace murrex {

using namespace platform::ui;

// Strips every trailing slash and then adds one, so a configured host ending in none, one or two
// slashes gives the same address.
std::string mobileWebSiteAddress()
{
    std::string base = serviceConfigString("host.mobile", "http://m.murrex.com");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/";
}

PublicWebShowView::PublicWebShowView(ScreenContext& context)
    : m_context(context)
    , _navItem(std::make_unique<NavigationItem>())
{
}

PublicWebShowView::~PublicWebShowView() { detachWebView(m_views.webView.get()); }

void PublicWebShowView::loadView() { setView(make<View>(Screen::main().bounds())); }

void PublicWebShowView::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The link text has to be set before the view loads, because it is read right after the page
    // is built.
    m_views = buildPlainWebPage(*this, *_navItem, this, [this] {
        if (m_context.router)
            m_context.router->hide("hidePublicWebView");
    });
    processMutiUrl();
}

void PublicWebShowView::processMutiUrl()
{
    // Decoded twice for bars escaped twice: "%257C" becomes "%7C" and then "|". The result
    // replaces the stored link.
    abUrl = platform::unescapeQueryValue(platform::unescapeQueryValue(abUrl, false), false);
    if (abUrl.empty())
        return;
    std::vector<std::string> parts;
    size_t from = 0;
    // Empty parts are kept so that positions hold: "a||b" gives three parts with an empty title.
    // Part 0 is the link's own name; anything after part 2 is ignored.
    for (;;) {
        size_t bar = abUrl.find('|', from);
        parts.push_back(abUrl.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
    if (parts.size() >= 2)
        _navItem->setTitle(parts[1]);
    // An empty address loads nothing; only a filled but unusable one leads to the mobile site.
    if (parts.size() >= 3 && !parts[2].empty() && m_views.webView)
        m_views.webView->loadURL(isWebAddress(parts[2]) ? parts[2] : mobileWebSiteAddress());
}

bool PublicWebShowView::shouldStartLoad(WebView&, const std::string& url, WebNavigationType type)
{
    return plainPageMayLoad(m_context, url, type);
}

}
