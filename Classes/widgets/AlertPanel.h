// A toast at a fixed place (30, 180, 260 x 80) that removes itself 2 s
// after it was made, and a hint strip that goes when touched.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/View.h"

#include <string>

namespace murrex {

class AlertPanel : public platform::ui::View {
public:
    // The frame passed is replaced by the fixed one.
    explicit AlertPanel(platform::ui::Rect ignored = {});
    ~AlertPanel() override;
    const char* className() const override { return "AlertPanel"; }

    void SetAlertText(std::string text);
    const std::string& hintText() const { return m_hintText1; }
    std::string textForSearch() const override { return m_hintText1; }

    // Touches on the toast go no further.
    void touchesBegan(const platform::ui::Touches&) override { }
    void touchesEnded(const platform::ui::Touches&) override { }

private:
    std::string m_hintText1;
    platform::ui::Ref<platform::ui::Label> m_label;
    platform::ScopedTimer m_removal;
};

class HintPanel : public platform::ui::View {
public:
    using View::View;
    const char* className() const override { return "HintPanel"; }

    static constexpr const char* kFriendsView = "TipSuperViewFriendsView";
    static constexpr const char* kCreateMsgView = "TipSuperViewCreateMsgView";

    void SetHintText(std::string text, std::string fromWhere);
    const std::string& _showText() const { return m_showText; }
    const std::string& _fromWhere() const { return m_fromWhere; }
    std::string textForSearch() const override { return m_showText; }

    void touchesBegan(const platform::ui::Touches&) override { }
    // Leaves; from the friends list it then opens the own name card.
    void touchesEnded(const platform::ui::Touches&) override;

private:
    void build();
    std::string m_showText;
    std::string m_fromWhere;
};

}
