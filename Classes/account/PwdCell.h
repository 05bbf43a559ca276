// A row of the password-change table: a label and a text field.
#pragma once

#include "platform/ui/TableViewCell.h"

namespace murrex {

class PwdCell : public platform::ui::TableViewCell {
public:
    explicit PwdCell(std::string reuseIdentifier);
    const char* className() const override { return "PwdCell"; }

    platform::ui::Label* labelText() const { return m_labelText.get(); }
    platform::ui::TextField* textField() const { return m_textField.get(); }
    void textFieldDoneEditing();

private:
    platform::ui::Ref<platform::ui::Label> m_labelText;
    platform::ui::Ref<platform::ui::TextField> m_textField;
};

}
