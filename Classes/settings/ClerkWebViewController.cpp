// The titled plain web page.
#include "Classes/settings/ClerkWebViewController.h"

#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

ClerkWebViewController::ClerkWebViewController(ScreenContext& context)
    : m_context(context)
    , _navItem(std::make_unique<NavigationItem>())
{
}

// When the view was never loaded, m_views is still empty and the pointer handed on here is null.
ClerkWebViewController::~ClerkWebViewController() { detachWebView(m_views.webView.get()); }

void ClerkWebViewController::loadView() { setView(make<View>(Screen::main().bounds())); }

void ClerkWebViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_views = buildPlainWebPage(*this, *_navItem, this, [this] {
        if (m_context.router)
            m_context.router->hide("HideClerkWebview");
    });
    _navItem->setTitle(_titled);
    // The title and address are read once, here: set_titled and set_url only store their strings,
    // so they must be called before the view loads. A later call changes neither the bar nor the
    // page.
    m_views.webView->loadURL(_url);
}

bool ClerkWebViewController::shouldStartLoad(WebView&, const std::string& url, WebNavigationType type)
{
    return plainPageMayLoad(m_context, url, type);
}

}
