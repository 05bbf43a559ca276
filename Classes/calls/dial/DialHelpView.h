// The help panel over the root's call-type sheet: the two paid call modes
// and their prices.
#pragma once

#include "platform/ui/View.h"

namespace murrex {

class DialHelpView final : public platform::ui::View {
public:
    static constexpr int kTag = 120;
    static const char* const kText;

    explicit DialHelpView(platform::ui::Rect frame = { 0, -100, 320, 144 });
    const char* className() const override { return "DialHelpView"; }
};

}
