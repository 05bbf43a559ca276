// The phone's keyboard as a picture: the panel the platform shows where the
// keyboard stands while a text input has focus, so a screenshot with the
// keyboard up looks as the phone does. Letters for ordinary text, a digit
// grid for number and phone pads, the return key named for its input.
// Typing still comes from the real keyboard or a driver script; a touch on
// the panel ends there, as on the phone, and reaches nothing beneath it.
#pragma once

#include "platform/ui/KeyboardKinds.h"
#include "platform/ui/View.h"

namespace murrex::platform::ui {

class KeyboardPanel : public View {
public:
    KeyboardPanel();
    const char* className() const override { return "KeyboardPanel"; }

    void setKind(KeyboardType type, ReturnKeyType returnKey);
    KeyboardType keyboardType() const { return m_type; }
    // The return key's title ("换行", "发送", "完成", ...).
    static const char* returnTitle(ReturnKeyType returnKey);

    void draw(GraphicsContext& context) override;

private:
    void drawLetters(GraphicsContext& g);
    void drawDigits(GraphicsContext& g);

    KeyboardType m_type { KeyboardType::Default };
    ReturnKeyType m_return { ReturnKeyType::Default };
};

}
