// The older plain web page.
#include "Classes/settings/WebController.h"

#include "Classes/settings/OwnBarScreen.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/URLRedirect.h"
#include "Classes/widgets/NavigationActionGenerate.h"

#include "platform/device/Application.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cctype>

namespace murrex {

using namespace platform::ui;

namespace {

// Every "safari:" (any case) taken out.
std::string withoutSafariMarks(const std::string& link)
{
    std::string out;
    for (size_t i = 0; i < link.size();) {
        if (link.size() - i >= 7) {
            // Only this copy is made lower case; the characters kept in the result retain their
            // case, which can matter in an address. "Safari:Abc" gives "Abc".
            std::string part = link.substr(i, 7);
            std::transform(part.begin(), part.end(), part.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (part == "safari:") {
                i += 7;
                continue;
            }
        }
        out += link[i++];
    }
    return out;
}

}

WebController::WebController(ScreenContext& context)
    : m_context(context)
{
}

// The web view was given this screen as its delegate, so it is detached while the screen still
// exists. The pointer is null when the view was never loaded.
WebController::~WebController() { detachWebView(_webView.get()); }

void WebController::loadView() { setView(make<View>(Rect(0, 0, 320, Screen::main().bounds().height() - 64))); }

void WebController::viewDidLoad()
{
    ViewController::viewDidLoad();
    _webView = make<WebView>(view()->bounds());
    _webView->setAutoresizingMask(Autoresizing::FlexibleSize);
    _webView->setDelegate(this);
    view()->addSubview(_webView);
    _activeView = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    // Centred across the view: a width of 320 gives x = 144.
    _activeView->setFrame(Rect((view()->bounds().width() - 32) / 2, 180, 32, 32));
    _activeView->setHidesWhenStopped(true);
    view()->addSubview(_activeView);
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
}

void WebController::InitUI()
{
    // Does something only once the screen is in a navigation controller whose bar holds a view
    // with the tag; before that the call has no effect.
    if (auto* navigation = navigationController())
        if (View* background = navigation->navigationBar()->viewWithTag(kBarBackgroundTag))
            navigation->navigationBar()->sendSubviewToBack(background);
}

void WebController::openUrl(const std::string& url)
{
    view(); // the web view is built with the view
    _webView->loadURL(url);
}

void WebController::SetViewTitle(const std::string& title)
{
    setTitle(title);
    navigationItem().setTitle(title);
}

void WebController::onGoBack()
{
    // The page is blanked before the pop, since the pop may release this screen. The check covers
    // a call made before the view was loaded.
    if (_webView)
        _webView->loadURL("about:blank");
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

bool WebController::shouldStartLoad(WebView&, const std::string& url, WebNavigationType type)
{
    // Loads the screen starts itself, such as those of openUrl and the blank page, pass without
    // the link rules.
    if (type != WebNavigationType::LinkClicked)
        return true;
    // Compared exactly, so another case or anything added to the address does not open the
    // invitation list.
    if (url == "murrex://invite") {
        if (m_context.router)
            m_context.router->show("ShowFriendRecommendView:", { 0 });
    } else {
        std::string lower = url;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (lower.find("safari:") != std::string::npos) {
            // The mark is removed before the address is checked, so the check sees what the
            // browser would get. An address that fails it is only logged, cut to 200 characters.
            std::string address = withoutSafariMarks(url);
            if (isWebAddress(address))
                platform::Application::shared().openExternalURL(address);
            else
                platform::logInfo("links", "only web addresses open in the browser: " + address.substr(0, 200));
        }
    }
    return true;
}

// openUrl asks for the view before it loads, so viewDidLoad has already made the indicator.
void WebController::webViewDidStartLoad(WebView&) { _activeView->startAnimating(); }

void WebController::webViewDidFinishLoad(WebView&) { _activeView->stopAnimating(); }

// A failed load stops the indicator too; otherwise it would go on turning.
void WebController::webViewDidFailLoad(WebView&, const std::string&) { _activeView->stopAnimating(); }

}
