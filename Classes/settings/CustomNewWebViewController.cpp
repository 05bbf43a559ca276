// The in-app web page with the service's header fields.
#include "Classes/settings/CustomNewWebViewController.h"

#include "Classes/shell/URLRedirect.h"
#include "Classes/webapi/ServicePageHeaders.h"
#include "Classes/widgets/NavigationActionGenerate.h"

#include "platform/ui/Screen.h"

#include <algorithm>
#include <cctype>

namespace murrex {

using namespace platform::ui;

namespace {

bool containsClosePage(const std::string& link)
{
    std::string lower = link;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("murrex://closepage") != std::string::npos;
}

}

// The context is kept by reference, so it must outlive the controller.
CustomNewWebViewController::CustomNewWebViewController(ScreenContext& context)
    : m_context(context)
{
}

CustomNewWebViewController::~CustomNewWebViewController()
{
    // The web view is reference counted and may outlive the controller, so it must not keep a
    // delegate pointer to it. The progress callback captures this and is cleared for the same
    // reason.
    if (m_webView) {
        m_webView->stopLoading();
        m_webView->setDelegate(nullptr);
    }
    m_progressProxy.progressChanged = nullptr;
}

void CustomNewWebViewController::loadView()
{
    Size screen = Screen::main().bounds().size;
    setView(make<View>(Rect(0, 0, screen.width, screen.height)));
}

void CustomNewWebViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    Size screen = Screen::main().bounds().size;
    m_webView = make<WebView>(Rect(0, kBarHeight, screen.width, screen.height - kBarHeight));
    m_webView->setScalesPageToFit(true);
    m_webView->setBackgroundColor(Color::clear());
    m_webView->setOpaque(false);
    m_webView->setAutoresizingMask(Autoresizing::FlexibleSize);
    m_webView->setDelegate(this);
    view()->addSubview(m_webView);
    // Comes after the web view is added, so that the load bar lies above the page if it has to go
    // directly on the screen's view.
    loadProgressBar();
    NavigationActionGenerate::setBackButtonForNavagationItem(customNavigationItem(), [this] { goBackAction(); });
    if (!m_loadUrl.empty()) {
        // The fields are put on the first request here, so shouldStartLoadWithRequest() finds them
        // and lets it pass without issuing it again.
        WebRequest request(m_loadUrl);
        addCustomHeaderField(request);
        m_webView->loadRequest(request);
    }
}

void CustomNewWebViewController::loadProgressBar()
{
    m_progressProxy.progressChanged = [this](double progress) { webViewProgressUpdateProgress(progress); };
    // The two-point strip ends exactly at kBarHeight, flush with the bar's bottom edge. If no view
    // has the bar's tag, it goes on the screen's view with the same frame.
    View* bar = view()->viewWithTag(kBarTag);
    double width = Screen::main().bounds().size.width;
    m_progressView = make<WebViewProgressView>(Rect(0, kBarHeight - 2, width, 2));
    (bar ? bar : view())->addSubview(m_progressView);
}

void CustomNewWebViewController::addCustomHeaderField(WebRequest& request)
{
    if (isServiceWebAddress(request.url))
        addServiceHeaderFields(request);
}

bool CustomNewWebViewController::shouldStartLoadWithRequest(WebView& web, const WebRequest& request, WebNavigationType type)
{
    // The progress tracker is asked first and may refuse an address; m_lastRequest then keeps its
    // old value.
    if (!m_progressProxy.shouldStartLoad(request.url))
        return false;
    if (type == WebNavigationType::LinkClicked && handlesLinkActions()) {
        // The close link is tested before the general link actions and needs no router to be
        // recognised. Each branch that consumes a link tells the tracker that no page load
        // follows.
        if (containsClosePage(request.url)) {
            m_progressProxy.willLoad(false);
            goBackAction();
            return false;
        }
        if (request.url.starts_with("murrex://") && m_context.router
            && parseUrlRedirectAndIntercepted(*m_context.router, request.url)) {
            m_progressProxy.willLoad(false);
            return false;
        }
    }
    m_progressProxy.willLoad(true);
    // Pages on other hosts load as they are: the fields are the service's.
    if (carriesServiceHeaderFields(request) || !isServiceWebAddress(request.url)) {
        m_lastRequest = request.url;
        return true;
    }
    // A service request without the fields is refused and issued again with them. The second
    // request comes back through this method, is seen to carry them and passes, which ends the
    // cycle; skipping that test would repeat it without end.
    WebRequest withFields = request;
    addCustomHeaderField(withFields);
    m_lastRequest = request.url;
    web.loadRequest(withFields);
    return false;
}

void CustomNewWebViewController::webViewDidStartLoad(WebView&)
{
    // Checked at the start and at the finish of a load, since the page's history may have changed
    // by either point.
    updateBackButton();
    m_progressProxy.didStartLoad();
}

void CustomNewWebViewController::webViewDidFinishLoad(WebView& web)
{
    if (takesPageTitle())
        customNavigationItem().setTitle(web.evaluateJavaScript("document.title"));
    // Turns off the long-press callout and text selection. It is repeated after every load because
    // the styles belong to the document and a new page starts without them.
    web.evaluateJavaScript("document.documentElement.style.webkitTouchCallout='none';");
    web.evaluateJavaScript("document.documentElement.style.webkitUserSelect='none';");
    updateBackButton();
    m_progressProxy.didFinishLoad();
}

void CustomNewWebViewController::webViewDidFailLoad(WebView&, const std::string&)
{
    // Our view reports no cancelled or interrupted loads as failures; every
    // failure ends the bar and shows nothing else.
    m_progressProxy.didFailLoad();
}

void CustomNewWebViewController::webViewProgressUpdateProgress(double progress)
{
    // The callback is installed before the progress view is made, so the view can still be null
    // here.
    if (m_progressView)
        m_progressView->setProgress(progress, true);
}

void CustomNewWebViewController::updateBackButton()
{
    // With history there are two actions, one page back and close; without it a single button
    // closes the page.
    if (m_webView && m_webView->canGoBack())
        NavigationActionGenerate::setWebviewNavigationLeftButton(customNavigationItem(), [this] { backWasClicked(); }, [this] { goBackAction(); });
    else
        NavigationActionGenerate::setBackButtonForNavagationItem(customNavigationItem(), [this] { goBackAction(); });
}

void CustomNewWebViewController::backWasClicked()
{
    // Opened on A and followed to B, a press goes back. Once the last request is A again, a press
    // closes the screen even if history remains. On another address with no history, the press
    // only swaps in the single close button, and the next press closes.
    if (m_webView && m_webView->canGoBack() && m_lastRequest != m_loadUrl) {
        m_webView->goBack();
    } else if (m_lastRequest == m_loadUrl) {
        goBackAction();
    } else {
        NavigationActionGenerate::setBackButtonForNavagationItem(customNavigationItem(), [this] { goBackAction(); });
    }
}

void CustomNewWebViewController::goBackAction()
{
    // The controller does not remove itself: closing is left to the router, and without one
    // nothing happens.
    if (m_context.router)
        m_context.router->hide("hideCustomWebView");
}

}
