// The product-link page.
#include "Classes/commerce/SecondPerchaseViewContoller.h"

#include "Classes/widgets/NavigationActionGenerate.h"

#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Shows a single web address in a page of its own and passes the back tap to a callback. The
// address and the view may come in either order: set_openUrl keeps the address and loads it if the
// web view exists, and viewDidLoad loads one kept earlier. An empty address is kept but not
// loaded.
SecondPerchaseViewContoller::SecondPerchaseViewContoller(std::function<void()> goBack)
    : m_goBack(std::move(goBack))
{
}

SecondPerchaseViewContoller::~SecondPerchaseViewContoller()
{
    // The web view exists only once viewDidLoad has run. Clearing the delegate keeps a web view
    // that outlives this page from calling into it.
    if (m_page.webView) {
        m_page.webView->stopLoading();
        m_page.webView->setDelegate(nullptr);
    }
}

void SecondPerchaseViewContoller::set_openUrl(std::string url)
{
    _openUrl = std::move(url);
    if (m_page.webView && !_openUrl.empty())
        m_page.webView->loadURL(_openUrl);
}

void SecondPerchaseViewContoller::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void SecondPerchaseViewContoller::viewDidLoad()
{
    ViewController::viewDidLoad();
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this] { onGoBack(); });
    m_page = CommerceWebPage::layOut(*view(), _navItem);
    m_page.webView->setDelegate(this);
    if (!_openUrl.empty())
        m_page.webView->loadURL(_openUrl);
}

void SecondPerchaseViewContoller::webViewDidFailLoad(WebView&, const std::string&)
{
    m_page.stopBusy();
}

void SecondPerchaseViewContoller::webViewDidStartLoad(WebView&)
{
    m_page.startBusy();
}

void SecondPerchaseViewContoller::webViewDidFinishLoad(WebView&)
{
    m_page.stopBusy();
}

void SecondPerchaseViewContoller::onGoBack()
{
    if (m_goBack)
        m_goBack();
}

}
