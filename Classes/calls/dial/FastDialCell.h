// The dial list's line of one keypad search result: the contact's name,
// the pinyin or the number with the matched keys coloured, and the number.
#pragma once

#include "Classes/calls/dial/OpenCell.h"
#include "Classes/widgets/CustomLabel.h"

#include "platform/ui/Label.h"

namespace murrex {

class FastDialCell final : public OpenCell {
public:
    FastDialCell();
    const char* className() const override { return "FastDialCell"; }

    // Builds the three labels, on the first call only.
    void initUI();
    platform::ui::Label* labelName() const { return m_name.get(); }
    CustomLabel* labelTel() const { return m_tel.get(); }
    CustomLabel* labelNumber() const { return m_number.get(); }

private:
    bool m_bInitUI { false };
    // Where the layout places the name and the matched text.
    platform::ui::Rect m_layoutName { 15, 0, 115, 18 };
    platform::ui::Rect m_layoutTel { 92, 0, 150, 20 };
    platform::ui::Ref<platform::ui::Label> m_name;
    platform::ui::Ref<CustomLabel> m_tel;
    platform::ui::Ref<CustomLabel> m_number;
};

}
