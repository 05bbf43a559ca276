// The call screen's twelve-key keypad. It draws its keys itself; a
// completed press plays the key tone, posts "smallKeyPad00" with the
// character and, in a direct call through the relay, sends it as DTMF
// (DialHooks::sendDtmf, installed by the call screens while a relay link
// exists).
#pragma once

#include "platform/ui/DrawnText.h"
#include "platform/ui/View.h"

#include <array>
#include <string>

namespace murrex {

struct kbutton_info {
    char text[12] {};
    std::string normal;
    std::string hover;
    platform::ui::Rect rect;
};

class PhoneKeyboardView final : public platform::ui::View, public platform::ui::DrawsText {
public:
    static constexpr int kDirectCallMode = 2;

    explicit PhoneKeyboardView(platform::ui::Rect frame = { 25, 58, 270, 216 });
    const char* className() const override { return "PhoneKeyboardView"; }

    void InitKeyButton(int index, const char* normal, const char* hover, const char* text);
    void setCallMode(int mode) { _callMode = mode; }
    int HitTestButton(platform::ui::Point point) const;
    void OnKeyDial(int index);
    int indexHitButton() const { return m_indexHitButton; }
    const kbutton_info& key(int index) const { return _key_buttons[size_t(index)]; }

    void draw(platform::ui::GraphicsContext& context) override;
    // The keys' digits and marks, each centred on its key.
    std::vector<platform::ui::TextRun> drawnText() const override;
    void layoutSubviews() override;
    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;

private:
    void placeKeys(double width, double height);

    std::array<kbutton_info, 12> _key_buttons;
    int m_indexHitButton { -1 };
    int _callMode { 0 };
};

}
