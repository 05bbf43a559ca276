/*
 * Lays out the rows by fixed frames and hangs the parts in the content view; ModifyBind adds the
 * label texts, the handlers and the button image.
 */
#include "Classes/account/ModifyBindCells.h"

#include "Classes/widgets/ButtonEx.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace murrex {

using namespace platform::ui;

namespace {

Ref<Label> rowLabel(Rect frame)
{
    auto label = make<Label>(frame);
    label->setFont(Font(16));
    label->setTextColor(Color::white(0.2));
    return label;
}

}

ModifyBindCell3::ModifyBindCell3(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    // The label heights, 50 here and 54 in ModifyBindCell1, repeat ModifyBind::heightForRow and
    // have to change with it.
    m_labeltip = rowLabel(Rect(15, 0, 70, 50));
    m_labelName = rowLabel(Rect(85, 0, 200, 50));
    contentView()->addSubview(m_labeltip);
    contentView()->addSubview(m_labelName);
}

ModifyBindCell1::ModifyBindCell1(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    m_labeltip = rowLabel(Rect(15, 0, 70, 54));
    // Across, the field runs from 85 to 195 and the button from 200 to 305; down, both are centred
    // in the 54-point row: 5 + 44 + 5 and 9 + 36 + 9.
    m_textField = make<TextField>(Rect(85, 5, 110, 44));
    m_textField->setFont(Font(16));
    m_textField->setPlaceholder("输入验证码");
    m_btnCode = make<ButtonEx>(Rect(200, 9, 105, 36));
    m_btnCode->setTitle("获取验证码");
    m_btnCode->setTitleColor(Color::whiteColor());
    m_btnCode->titleLabel()->setFont(Font(14));
    contentView()->addSubview(m_labeltip);
    contentView()->addSubview(m_textField);
    contentView()->addSubview(m_btnCode);
}

}
