// A one-to-four-row input strip: a text view over a hidden background
// button that grow together by 20 points a row as the text wraps.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

namespace murrex {

class InputView : public platform::ui::View {
public:
    using View::View;
    const char* className() const override { return "InputView"; }

    // Re-measures the text (system font 16 in 220 points) and, when the row
    // count changed since the last measure, resizes both parts to
    // (rows - 1) x 20 + 30 high. The first measure only records the count.
    void SetAdjFrame();

    platform::ui::Button* _btnBg() const { return m_btnBg.get(); }
    void set_btnBg(platform::ui::Ref<platform::ui::Button> button) { m_btnBg = std::move(button); }
    platform::ui::TextView* _textMsg() const { return m_textMsg.get(); }
    void set_textMsg(platform::ui::Ref<platform::ui::TextView> view) { m_textMsg = std::move(view); }
    int lastRowCount() const { return m_lastRowCount; }

    // Both parts are made before the strip first draws.
    void layoutSubviews() override;

    static constexpr int kMaxRows = 4;

private:
    void build();

    platform::ui::Ref<platform::ui::Button> m_btnBg;
    platform::ui::Ref<platform::ui::TextView> m_textMsg;
    int m_lastRowCount { 0 };
    bool m_addFlag { false };
};

}
