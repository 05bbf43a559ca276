// The scene web page.
#include "Classes/discover/SceneWebViewController.h"

#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

// Loads one scene address into a full-screen web view and decides which navigations may follow.
// The address has to be set before the view loads, because viewDidLoad reads it once to start the
// page. Later link taps and form submissions come back through shouldStartLoad, which compares the
// origin of the target with that of the stored address.
std::string addressOrigin(const std::string& url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    size_t end = url.find_first_of("/?#", scheme + 3);
    std::string origin = url.substr(0, end);
    std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return origin;
}

void SceneWebViewController::loadView()
{
    setView(make<View>(Rect(0, 0, 320, 455)));
}

void SceneWebViewController::viewDidLoad()
{
    setTitle("场景");
    navigationItem().setTitle("场景");
    TWAppUtils::setViewBackgroundColor(*view());
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    _webView = make<WebView>(view()->bounds());
    _webView->setAutoresizingMask(Autoresizing::FlexibleSize);
    _webView->setDelegate(this);
    view()->addSubview(_webView);
    if (!_url.empty())
        _webView->loadURL(_url);
}

void SceneWebViewController::viewDidUnload()
{
    _webView = nullptr;
    ViewController::viewDidUnload();
}

void SceneWebViewController::onGoBack()
{
    // The check keeps a second tap from popping the screen beneath once this one has left the top.
    if (auto* navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->popViewController(true);
}

bool SceneWebViewController::shouldStartLoad(WebView&, const std::string& url, WebNavigationType type)
{
    if (type != WebNavigationType::LinkClicked && type != WebNavigationType::FormSubmitted)
        return true;
    std::string origin = addressOrigin(url);
    // The empty test is needed because two addresses without "://" would otherwise compare as
    // equal; "about:blank" is refused here.
    return !origin.empty() && origin == addressOrigin(_url);
}

}
