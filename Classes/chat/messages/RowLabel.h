// The one-line labels of the message and SMS list rows: system font, clear
// background, cut at the tail.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace murrex {

inline platform::ui::Ref<platform::ui::Label> rowLabel(platform::ui::Rect frame, double size, platform::ui::Color color)
{
    using namespace platform::ui;
    auto l = make<Label>(frame);
    l->setFont(Font::systemFont(size));
    l->setTextColor(color);
    l->setBackgroundColor(Color::clear());
    l->setLineBreakMode(LineBreakMode::TruncateTail);
    return l;
}

}
