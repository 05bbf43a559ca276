#include "Classes/account/PwdCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace murrex {

using namespace platform::ui;

PwdCell::PwdCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    m_labelText = make<Label>(Rect(8, 0, 96, 44));
    m_labelText->setFont(Font(16));
    m_labelText->setTextColor(Color::black());
    // The row names end in a colon: set against the field, the colons line
    // up whatever the name's length or its leading spaces.
    m_labelText->setTextAlignment(TextAlignment::Right);
    m_textField = make<TextField>(Rect(104, 0, 150, 44));
    m_textField->setFont(Font(16));
    m_textField->setReturnKeyType(ReturnKeyType::Done);
    m_textField->addTarget(this, ControlEvent::EditingDidEndOnExit, [this](Control&) { textFieldDoneEditing(); });
    contentView()->addSubview(m_labelText);
    contentView()->addSubview(m_textField);
}

void PwdCell::textFieldDoneEditing() { m_textField->resignFirstResponder(); }

}
