// The gift panel's host screen.
#include "Classes/games/gifts/PresentPanelPreview.h"

#include "Classes/games/gifts/GiftManager.h"

#include "platform/ui/Screen.h"

namespace murrex::games {

using namespace platform::ui;

PresentPanelPreview::PresentPanelPreview()
{
    setTitle("礼物面板");
}

void PresentPanelPreview::loadView()
{
    auto root = make<View>(Screen::main().bounds());
    root->setBackgroundColor(Color::hex(0xebebeb));
    setView(root);
    buildPanel();
    // The panel takes the catalogue it finds when built; a refresh builds
    // it anew.
    m_observers.observe(kGiftListRefreshSuccessNotification, [this](const platform::Notification&) { buildPanel(); });
    GiftManager::sharedInstance().getAllGiftRequest();
}

void PresentPanelPreview::buildPanel()
{
    if (m_panel)
        m_panel->removeFromSuperview();
    const Rect b = view()->bounds();
    m_panel = make<PresentView>(Rect { 0, b.height() - kPanelHeight, b.width(), kPanelHeight }, view());
    view()->addSubview(m_panel);
}

}
