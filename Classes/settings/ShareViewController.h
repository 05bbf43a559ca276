// The share screen: one row per place to share the application to (built
// from the service's share configuration, the default set until it
// arrives), a header line with the reward for an invitation, and a "设置"
// button to the account binding. A row shares its text, link and picture
// through the sharing kit; the SMS row opens the invitation list instead.
// The root opens it with "ShowSignAndShareView:" and closes it with
// "HideSignAndShareView".
#pragma once

#include "Classes/settings/ShareObject.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/webapi/WebRequestTemplate.h"

#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace murrex {

class NavigationBar2;

class ShareViewController : public platform::ui::ViewController, public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kDefaultHeader = "分享且对方激活后，您可获得20个Zorbit!";

    explicit ShareViewController(ScreenContext& context);
    ~ShareViewController() override;
    const char* className() const { return "ShareViewController"; }

    void loadView() override;
    void viewDidLoad() override;

    // Opens the account binding with the rows that need a binding.
    void setBtn();
    // A share configuration arrived: from the cache (models 1 and 2) or
    // fresh from the service (3).
    void connection(bool fromConnection, const platform::PlistValue::Dictionary& configuration, int cacheModel);
    // The kit's answer after a share.
    void didFinishShare(int responseCode);

    const std::vector<ShareObject>& dataArray() const { return m_rows; }
    platform::ui::TableView* tableView() const { return m_tableView.get(); }
    platform::ui::NavigationItem& navItem() { return *m_navItem; }
    std::string headerText() const;

    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView&, int) override { return 0; }
    double heightForFooter(platform::ui::TableView&, int) override { return 10; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    struct Receiver;
    void setHeaderText(const std::string& text);

    ScreenContext& m_context;
    std::unique_ptr<platform::ui::NavigationItem> m_navItem;
    platform::ui::Ref<NavigationBar2> m_bar;
    platform::ui::Ref<platform::ui::TableView> m_tableView;
    platform::ui::Ref<platform::ui::TextView> m_header;
    ShareAdapter m_adapter;
    std::shared_ptr<Receiver> m_receiver;
    std::shared_ptr<WebRequestTemplate> m_template;
    std::shared_ptr<AsyncHttpRequest> m_request;
    std::vector<ShareObject> m_rows;
};

}
