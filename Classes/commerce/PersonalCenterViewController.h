// The personal centre: one screen with two pages, the own name card and the
// wallet, both built when it loads and kept while it lives; an opening
// picks the page that comes to the front and refreshes both. Page 0 is the
// wallet, any other number the name card. Leaving from the name card asks
// it first (an empty nickname keeps the screen open); the wallet leaves at
// once.
#pragma once

#include "Classes/commerce/QueryPointsView.h"
#include "Classes/profile/NameCardView.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>

namespace murrex {

class PersonalCenterViewController : public platform::ui::ViewController {
public:
    static constexpr const char* kWalletTitle = "我的钱包";
    static constexpr const char* kProfileTitle = "我的资料";

    PersonalCenterViewController(platform::ui::Ref<NameCardView> nameCard, platform::ui::Ref<QueryPointsView> wallet);
    const char* className() const { return "PersonalCenterViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void setTitleContent(const std::string& title);
    // Refreshes both pages: the profile from the service, the wallet's
    // count query.
    void getDataData();
    // Posts "CustomSegment_center" (true for the name card) and shows the
    // page.
    void changeSegment(int page);
    void changeView(int page);
    void onGoBack();

    NameCardView* nameCardView() const { return m_nameCardView.get(); }
    QueryPointsView* queryPointView() const { return m_queryPointView.get(); }
    platform::ui::NavigationItem& navItem() { return _navItem; }
    NavigationBar2* navBar() const { return _navBar.get(); }
    // The page in front: 0 the wallet, 1 the name card.
    int frontPage() const { return m_frontPage; }

    // Pops the screen through the root.
    std::function<void()> onClose;

private:
    platform::ui::Ref<NameCardView> m_nameCardView;
    platform::ui::Ref<QueryPointsView> m_queryPointView;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<NavigationBar2> _navBar;
    int m_frontPage { 0 };
};

}
