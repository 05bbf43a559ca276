/*
 * Shows one of the service's account pages in a web view under a navigation bar. The show type
 * picks both title and address in viewDidLoad, so it has to be set before the view loads. The web
 * view reports back to this screen as its delegate, and those calls run the spinner. Leaving goes
 * through the navigation stack or the router, depending on how the screen was opened.
 */
#include "Classes/settings/AccountRecordsListVC.h"

#include "Classes/settings/SettingsReplies.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

AccountRecordsListVC::AccountRecordsListVC(ScreenContext context)
    : m_context(context)
{
}

AccountRecordsListVC::~AccountRecordsListVC()
{
    // The web view may be held elsewhere and outlive this screen, so it must not keep pointing
    // here. It is null if the view was never loaded.
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

void AccountRecordsListVC::loadView()
{
    Rect screen = Screen::main().bounds();
    setView(make<View>(screen));
    navBar = make<NavigationBar2>(Rect(0, 0, screen.width(), 64));
    navBar->setItems({ &navItem });
    m_webView = make<WebView>(Rect(0, 64, screen.width(), screen.height() - 64));
    m_activity = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    m_activity->setCenter({ screen.width() / 2, screen.height() / 2 });
    m_activity->setHidesWhenStopped(true);
    view()->addSubview(m_webView);
    view()->addSubview(navBar);
    // Added last so that the spinner lies above the web page.
    view()->addSubview(m_activity);
}

void AccountRecordsListVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    TWAppUtils::customizeNavigationBar(*navBar);
    TWAppUtils::setViewBackgroundColor(*view());
    std::weak_ptr<bool> alive = m_alive;
    NavigationActionGenerate::setBackButtonForNavagationItem(navItem, [this, alive] {
        if (alive.lock())
            onGoBack();
    });
    // Set before loadURL, so that the start of the load already reaches the spinner.
    m_webView->setDelegate(this);
    const std::string title = accountRecordsTitle(m_showType);
    const std::string url = accountRecordsUrl(m_showType);
    // A type with no title or address leaves an empty page whose back button still works.
    if (title.empty() || url.empty())
        return;
    setTitle(title);
    navItem.setTitle(title);
    m_webView->loadURL(url);
}

void AccountRecordsListVC::onGoBack()
{
    // When this flag is set the screen leaves by popping the navigation stack and never asks the
    // router, even if there is no stack.
    if (m_comFromTrueHeart) {
        if (auto* stack = navigationController())
            stack->popViewController(true);
        return;
    }
    if (m_context.router)
        m_context.router->hide("HideAccountRecordsListVC");
}

void AccountRecordsListVC::webViewDidStartLoad(WebView&)
{
    // Undoes the hiding done when an earlier load finished, so each new load shows the spinner
    // again.
    m_activity->setHidden(false);
    m_activity->startAnimating();
}

void AccountRecordsListVC::webViewDidFinishLoad(WebView&)
{
    m_activity->setHidden(true);
    m_activity->stopAnimating();
}

}
