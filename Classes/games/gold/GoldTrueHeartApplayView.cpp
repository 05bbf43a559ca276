/*
 * Shows one web page under the screen's own navigation bar and turns the web view's callbacks into
 * page behaviour. viewDidLoad creates the views and sets the delegate before it starts the load,
 * so the callbacks find the indicator in place. The start and finish callbacks show and hide that
 * indicator, while shouldStartLoad decides by navigation type what may load. The bar's back button
 * and the page's closing link both end in onGoBack; account has to be set before the view loads,
 * or the address carries an empty user name.
 */
#include "Classes/games/gold/GoldTrueHeartApplayView.h"

#include "Classes/widgets/TallScreen.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

bool containsIgnoringCase(std::string text, std::string_view part)
{
    // Only `text` is folded, so `part` must be given in lower case. The unsigned char parameter
    // keeps UTF-8 bytes above 127 from reaching tolower as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text.find(part) != std::string::npos;
}

}

GoldTrueHeartApplayView::~GoldTrueHeartApplayView()
{
    // The delegate is a plain pointer to this page, so it is withdrawn in case something else
    // still holds the web view.
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

std::string GoldTrueHeartApplayView::pageAddress(const std::string& account)
{
    // The account travels escaped, so no text of it adds parameters.
    RequestUrl url(HostKind::Application, "wgift/goldcheck.php");
    url.param("username", account);
    return url;
}

void GoldTrueHeartApplayView::loadView()
{
    auto root = make<View>(Screen::main().bounds());
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

void GoldTrueHeartApplayView::viewDidLoad()
{
    setTitle("申请资格");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] {
        if (onGoBack)
            onGoBack();
    });
    const Rect bounds = view()->bounds();
    m_webView = make<WebView>(Rect(0, 64, bounds.width(), bounds.height() - 64));
    m_webView->setDelegate(this);
    view()->addSubview(m_webView);
    m_indicator = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    m_indicator->setCenter(bounds.center());
    m_indicator->setHidden(true);
    view()->addSubview(m_indicator);
    auto bar = make<NavigationBar2>(Rect(0, 0, bounds.width(), 64));
    TWAppUtils::customizeNavigationBar(*bar);
    bar->setTopInset(20);
    bar->setItems({ &navigationItem() });
    view()->addSubview(bar);
    m_webView->loadURL(pageAddress(account ? account() : std::string()));
    if (!isTallScreen()) {
        Rect frame = m_indicator->frame();
        frame.origin.y -= 44;
        m_indicator->setFrame(frame);
    }
}

bool GoldTrueHeartApplayView::shouldStartLoad(WebView&, const std::string& url, WebNavigationType type)
{
    if (type != WebNavigationType::LinkClicked)
        return true;
    // The pop runs after the web view has finished asking.
    if (containsIgnoringCase(url, "murrex://closepage"))
        platform::runOnMain([weak = weak_from_this(), this] {
            // The page may be gone when the queued task runs, so the weak reference is tested
            // first.
            if (weak.lock() && onGoBack)
                onGoBack();
        });
    return false;
}

void GoldTrueHeartApplayView::webViewDidStartLoad(WebView&)
{
    m_indicator->setHidden(false);
    m_indicator->startAnimating();
}

void GoldTrueHeartApplayView::webViewDidFinishLoad(WebView&)
{
    m_indicator->stopAnimating();
    m_indicator->setHidden(true);
}

}
