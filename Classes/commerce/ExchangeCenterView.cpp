// The exchange centre.
#include "Classes/commerce/ExchangeCenterView.h"

#include "Classes/commerce/WalletPages.h"
#include "Classes/widgets/NavigationActionGenerate.h"

#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

// Runs a web page with a busy indicator and decides which tapped links the application takes over.
// viewDidLoad lays the page out, becomes its delegate and loads the start address; after that the
// web view's callbacks do the work.
ExchangeCenterView::ExchangeCenterView(Actions actions)
    : m_actions(std::move(actions))
{
}

ExchangeCenterView::~ExchangeCenterView()
{
    // The page is empty until viewDidLoad has run. The delegate is detached so that no callback
    // reaches a destroyed screen.
    if (m_page.webView) {
        m_page.webView->stopLoading();
        m_page.webView->setDelegate(nullptr);
    }
}

void ExchangeCenterView::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void ExchangeCenterView::viewDidLoad()
{
    ViewController::viewDidLoad();
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this] { onGoBack(); });
    _navItem.setTitle("兑换中心");
    m_page = CommerceWebPage::layOut(*view(), _navItem);
    m_page.webView->setDelegate(this);
    m_page.webView->setUserInteractionEnabled(true);
    m_page.webView->loadURL(m_actions.startUrl ? m_actions.startUrl() : exchangeCenterUrl());
}

bool ExchangeCenterView::shouldStartLoad(WebView&, const std::string& url, WebNavigationType type)
{
    // The message does not stop the request, which goes on to the checks below.
    if (m_actions.netStatus && !m_actions.netStatus() && m_actions.showMessage)
        m_actions.showMessage("网络不可用，请检查网络状态");
    if (type != WebNavigationType::LinkClicked)
        return true;
    // Without an interceptLink action every tapped link loads here.
    return !(m_actions.interceptLink && m_actions.interceptLink(url));
}

void ExchangeCenterView::webViewDidFailLoad(WebView&, const std::string&)
{
    m_page.stopBusy();
}

void ExchangeCenterView::webViewDidStartLoad(WebView&)
{
    m_page.startBusy();
}

void ExchangeCenterView::webViewDidFinishLoad(WebView& view)
{
    m_page.stopBusy();
    // Set after each load, since a new document starts without these styles.
    view.evaluateJavaScript("document.documentElement.style.webkitTouchCallout='none';");
    view.evaluateJavaScript("document.documentElement.style.webkitUserSelect='none';");
}

void ExchangeCenterView::onGoBack()
{
    if (m_actions.goBack)
        m_actions.goBack();
}

}
