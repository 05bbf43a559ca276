// A host screen for the gift panel (PresentView), which no screen of the
// app holds: the panel along the bottom, built from the catalogue in
// memory and built again when a catalogue refresh arrives, under the
// app's bar with its back button. It stands in for a host in tests and
// driver scripts.
#pragma once

#include "Classes/games/gifts/PresentView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

#include <functional>

namespace murrex::games {

class PresentPanelPreview final : public platform::ui::ViewController {
public:
    // Eight tiles a page over the class tabs; the page dots clear the
    // second row.
    static constexpr double kPanelHeight = 274;

    PresentPanelPreview();
    void loadView() override;
    PresentView* panel() const { return m_panel.get(); }
    // The bar's back button.
    std::function<void()> onGoBack;

private:
    void buildPanel();

    platform::ui::Ref<PresentView> m_panel;
    platform::ui::Ref<platform::ui::NavigationBar> m_titleBar;
    platform::ui::NavigationItem m_titleItem;
    platform::ObserverScope m_observers;
};

}
