// The two rows of the phone-binding screen: the number (ModifyBindCell3)
// and the code with its request button (ModifyBindCell1).
#pragma once

#include "platform/ui/TableViewCell.h"

namespace murrex {

// Holds the subviews that each cell's constructor creates and lends them out as plain pointers,
// through which ModifyBind fills the labels, reads the code and drives the button. The cell keeps
// the references, so a borrowed pointer should not be kept longer than the cell.
class ButtonEx;

class ModifyBindCell3 : public platform::ui::TableViewCell {
public:
    explicit ModifyBindCell3(std::string reuseIdentifier);
    const char* className() const override { return "ModifyBindCell3"; }
    platform::ui::Label* labeltip() const { return m_labeltip.get(); }
    platform::ui::Label* labelName() const { return m_labelName.get(); }

private:
    platform::ui::Ref<platform::ui::Label> m_labeltip;
    platform::ui::Ref<platform::ui::Label> m_labelName;
};

// Attaches no handler and no delegate itself; ModifyBind::cellForRow does that once, when it makes
// the cell.
class ModifyBindCell1 : public platform::ui::TableViewCell {
public:
    explicit ModifyBindCell1(std::string reuseIdentifier);
    const char* className() const override { return "ModifyBindCell1"; }
    platform::ui::Label* labeltip() const { return m_labeltip.get(); }
    platform::ui::TextField* textField() const { return m_textField.get(); }
    ButtonEx* btnCode() const { return m_btnCode.get(); }

private:
    platform::ui::Ref<platform::ui::Label> m_labeltip;
    platform::ui::Ref<platform::ui::TextField> m_textField;
    platform::ui::Ref<ButtonEx> m_btnCode;
};

}
