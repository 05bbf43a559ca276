// The points-exchange site ("积分兑换") inside the application: the in-app
// web page with the service's header fields, fixed to the site's home
// page. Its title stays "积分兑换", no link of the site is taken over by
// the application, and the back button leaves the screen from the home
// page ("hideIntegralViewController").
#pragma once

#include "Classes/settings/CustomNewWebViewController.h"

#include <string>

namespace murrex {

class IntegralExchangeViewController : public CustomNewWebViewController {
public:
    explicit IntegralExchangeViewController(ScreenContext& context);
    const char* className() const { return "IntegralExchangeViewController"; }

    // The site's home page on the service's web site ("host.web").
    static std::string homePageAddress();

    void viewDidLoad() override;
    void goBackAction() override;

protected:
    bool takesPageTitle() const override { return false; }
    bool handlesLinkActions() const override { return false; }

private:
    ScreenContext& m_context;
};

}
