// A right-aligned, underlined text whose tag chooses what a touch does:
// 1, 2 invite ("INVITEMSGfrt" with the tag), 3 friend recommendations,
// 4 "FAEDHHE", 5 the user agreement, 6 the pay home, 7 the help page.
#pragma once

#include "platform/ui/Label.h"

namespace murrex {

class HyperLinkLabel : public platform::ui::Label {
public:
    using Label::Label;
    const char* className() const override { return "HyperLinkLabel"; }

    void draw(platform::ui::GraphicsContext& context) override;
    // Acts at the start of the touch, without waiting for it to end.
    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches&) override { }
    // The action of the tag.
    void performTagAction();
};

}
