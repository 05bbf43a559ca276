// The gift panel's host screen.
#include "Classes/games/gifts/PresentPanelPreview.h"

#include "Classes/games/gifts/GiftManager.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"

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
    // A title bar as every screen has, with its back button: the
    // application's light status bar reads on it.
    m_titleBar = make<NavigationBar2>(Rect(0, 0, root->bounds().width(), 64));
    TWAppUtils::customizeNavigationBar(*m_titleBar);
    m_titleItem.setTitle(title());
    NavigationActionGenerate::setBackButtonForNavagationItem(m_titleItem, [this] {
        if (onGoBack)
            onGoBack();
    });
    m_titleBar->setItems({ &m_titleItem });
    root->addSubview(m_titleBar);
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
