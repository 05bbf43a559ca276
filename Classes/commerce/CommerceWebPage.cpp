// The shared frame of the wallet side's web pages.
#include "Classes/commerce/CommerceWebPage.h"

#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Color.h"

namespace murrex {

using namespace platform::ui;

// Lays out a web page frame in the caller's root view and returns shared references to its parts,
// through which the caller later switches the busy indicator. Sizes come from the root's bounds at
// the time of the call, so the root needs its size first: a height of 568 leaves 504 for the web
// view below the bar. The item is passed by address and stays the caller's.
CommerceWebPage CommerceWebPage::layOut(View& root, NavigationItem& item)
{
    CommerceWebPage page;
    TWAppUtils::setViewBackgroundColor(root);
    Rect bounds = root.bounds();
    page.webView = make<WebView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    page.webView->setAutoresizingMask(Autoresizing::FlexibleSize);
    page.webView->setBackgroundColor(Color::whiteColor());
    root.addSubview(page.webView);
    page.activity = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    page.activity->setFrame(Rect(bounds.width() / 2 - 10, bounds.height() / 2 - 30, 20, 20));
    page.activity->setHidesWhenStopped(true);
    root.addSubview(page.activity);
    page.bar = make<NavigationBar2>(Rect(0, 0, bounds.width(), kBarHeight));
    page.bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
    TWAppUtils::customizeNavigationBar(*page.bar);
    page.bar->setTopInset(20);
    page.bar->setTitleColor(Color::whiteColor());
    page.bar->setItems({ &item });
    root.addSubview(page.bar);
    return page;
}

void CommerceWebPage::startBusy()
{
    // A page that was never laid out has no indicator, so both busy calls do nothing on it.
    if (!activity)
        return;
    activity->setHidden(false);
    activity->startAnimating();
}

void CommerceWebPage::stopBusy()
{
    if (activity)
        activity->stopAnimating();
}

}
