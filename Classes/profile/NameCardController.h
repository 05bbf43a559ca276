// The page that hosts the own name card on the root's view stack: its own
// bar (title "我的资料", the back button) over the name card. Leaving asks
// the name card first (an empty nickname keeps the page open), then closes
// the page and tells the More tab that the nickname may have changed.
#pragma once

#include "Classes/profile/NameCardView.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/ViewController.h"

#include <functional>

namespace murrex {

class NameCardController : public platform::ui::ViewController {
public:
    explicit NameCardController(DB* store);
    NameCardView* nameCardView() const { return _nameCardView.get(); }
    // Each opening: the name card loads its gifts and profile again.
    void open();
    void onGoBack();
    // Closes the page through the root.
    std::function<void()> onClose;

    void loadView() override;
    void viewDidLoad() override;

private:
    platform::ui::Ref<NameCardView> _nameCardView;
    platform::ui::Ref<NavigationBar2> m_bar;
};

}
