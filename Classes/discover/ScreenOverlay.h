// The loading or error overlay a discovery screen lays over its view: one
// HUD at a time, replaced when it was taken off the screen.
#pragma once

#include "platform/ui/ProgressHUD.h"

#include <string>

namespace murrex {

class ScreenOverlay {
public:
    void show(platform::ui::View* on, const std::string& text, bool error)
    {
        if (!m_hud || !m_hud->superview())
            m_hud = platform::ui::ProgressHUD::showAddedTo(on, false);
        m_hud->setMode(error ? platform::ui::HUDMode::Text : platform::ui::HUDMode::Indeterminate);
        m_hud->setLabelText(text);
    }
    void dismiss()
    {
        if (m_hud) {
            m_hud->hide(false);
            m_hud->removeFromSuperview();
        }
        m_hud = nullptr;
    }
    bool visible() const { return m_hud && m_hud->superview(); }
    std::string text() const { return m_hud ? m_hud->labelText() : std::string(); }

private:
    platform::ui::Ref<platform::ui::ProgressHUD> m_hud;
};

}
