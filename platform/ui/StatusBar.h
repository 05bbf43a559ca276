// The status bar across the top of the screen: time, signal, battery.
// Drawn above normal windows and below windows at StatusBar level or higher.
#pragma once

#include "platform/ui/Geometry.h"

namespace murrex::platform::ui {

enum class StatusBarStyle { Default, LightContent };

class StatusBar {
public:
    static StatusBar& shared();

    StatusBarStyle style() const { return m_style; }
    void setStyle(StatusBarStyle style) { m_style = style; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    double height() const { return 20; }
    Rect frame() const;
    // Spinner shown while the network is busy.
    bool networkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool on) { m_networkActivity = on; }

private:
    StatusBarStyle m_style { StatusBarStyle::Default };
    bool m_hidden { false };
    bool m_networkActivity { false };
};

}
