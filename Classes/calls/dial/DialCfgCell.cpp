// The settings row and the call-record page's first-section row.
#include "Classes/calls/dial/DialCfgCell.h"

namespace murrex {

using namespace platform::ui;

DialCfgCell::DialCfgCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    m_labelText = make<Label>(Rect(15, 0, 250, 44));
    m_labelText->setFont(Font::systemFont(16));
    m_labelText->setBackgroundColor(Color::clear());
    m_imageIcon = make<ImageView>(Rect(280, 11, 22, 22));
    contentView()->addSubview(m_labelText);
    contentView()->addSubview(m_imageIcon);
}

CallRecordSectionOneCell::CallRecordSectionOneCell(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
{
    // The view is only made here. It joins the cell in layoutSubviews, once there is a background
    // view to hold it.
    _bgView = make<View>(frame());
    _bgView->setBackgroundColor(Color::whiteColor());
}

void CallRecordSectionOneCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // The insertion happens once, as later passes find a superview and just resize. While there is
    // no background view, it waits for the next pass.
    if (View* background = backgroundView(); background && !_bgView->superview())
        background->insertSubview(_bgView, 0);
    // The content frame is read after the base class has laid out the cell, so it is the current
    // one.
    Rect content = contentView()->frame();
    _bgView->setFrame(Rect(0, 0, content.size.width, content.size.height));
}

}
