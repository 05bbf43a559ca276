// The user agreement: one long scrolling text under a bar with a back
// button. Opened from the sign-up (pushed on its navigation stack) or from
// a link label (on the root's view stack); back knows which at the moment
// it is tapped.
#pragma once

#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

#include <string_view>

namespace murrex {

class NavigationBar2;

class StatementView : public platform::ui::ViewController {
public:
    // The opening paragraph and the body, shown one after the other.
    static std::string_view openingText();
    static std::string_view bodyText();

    void onGoBack();

    platform::ui::TextView* statementText() const { return m_statementText.get(); }
    platform::ui::NavigationItem& navItem() { return m_navItem; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    platform::ui::NavigationItem m_navItem;
    platform::ui::Ref<NavigationBar2> m_nav;
    platform::ui::Ref<platform::ui::TextView> m_statementText;
};

}
