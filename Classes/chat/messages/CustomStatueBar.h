// The in-app banner: a small black strip over the right of the status bar
// that announces a group message whose chat is not on screen, its text
// scrolling in; a tap opens the announced chat. One shared window.
#pragma once

#include "Classes/widgets/ZQCyclingLabel.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

class CustomStatueBar : public platform::ui::Window {
public:
    static CustomStatueBar& sharedInstance();
    CustomStatueBar();
    const char* className() const override { return "CustomStatueBar"; }

    void showClusterMessage(const std::string& text, const std::string& name, uint32_t clusterId);
    // One-to-one and SMS messages are not announced.
    void showStatusMessage(const std::string& text, const std::string& name) { (void)text; (void)name; }
    void hide();
    void timerStart() { m_MessageTimer.invalidate(); }
    void changeMessge(const std::string& text) { m_label->setText(text, true); }

    const std::string& _peerName() const { return m_peerName; }
    void set_peerName(std::string name) { m_peerName = std::move(name); }
    int64_t _messageType() const { return m_messageType; }
    void set_messageType(int64_t type) { m_messageType = type; }
    uint32_t _clusterId() const { return m_clusterId; }
    void set_clusterId(uint32_t id) { m_clusterId = id; }
    ZQCyclingLabel* defaultLabel() const { return m_label.get(); }

    static inline const platform::ui::Rect kStatusFrame { 188, 0, 132, 20 };

    // What a tap opens: the group chat when the group is known, else the
    // friend's chat when the sender is a friend. Filled by start-up.
    struct Openers {
        std::function<bool(uint32_t clusterId)> showClusterTalkView;
        std::function<bool(const std::string& peerName)> showTalkView;
    };
    static Openers& openers();
    void touchesEnded(const platform::ui::Touches& touches) override;

private:
    platform::ui::Ref<ZQCyclingLabel> m_label;
    std::string m_peerName;
    int64_t m_messageType { 0 };
    uint32_t m_clusterId { 0 };
    platform::ScopedTimer m_MessageTimer;
};

}
