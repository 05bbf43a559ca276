// The points-exchange page.
#include "Classes/commerce/IntegralExchangeViewController.h"

#include "Classes/common/ServiceConfig.h"

namespace murrex {

// Fixes the inherited web page to one address, set at construction, and leaves loading to the base
// class.
IntegralExchangeViewController::IntegralExchangeViewController(ScreenContext& context)
    : CustomNewWebViewController(context)
    , m_context(context)
{
    setLoadUrl(homePageAddress());
}

std::string IntegralExchangeViewController::homePageAddress()
{
    std::string base = serviceConfigString("host.web", "http://web.murrex.com");
    // Strips every trailing slash, so a host ending in "//" still gives one slash before "web".
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/web/points.php";
}

void IntegralExchangeViewController::viewDidLoad()
{
    CustomNewWebViewController::viewDidLoad();
    // Set after the base class's own set-up, so this title stands.
    customNavigationItem().setTitle("积分兑换");
}

void IntegralExchangeViewController::goBackAction()
{
    if (m_context.router)
        m_context.router->hide("hideIntegralViewController");
}

}
