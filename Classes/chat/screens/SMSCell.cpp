// The SMS conversation row.
#include "Classes/chat/screens/SMSCell.h"

#include "platform/ui/Text.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

// Builds a row from eight views at fixed positions, then moves only the unread badge and the phone
// icon to suit the name. The row's text comes from outside through the label accessors, and the
// unread count through recentSMS. AdjustUnread measures the name label, so the name and the record
// have to be set before it is called. The failed mark and the badge start hidden.
SMSCell::SMSCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    View& content = *contentView();
    m_imageHead = make<ImageView>(Rect(10, 10, 50, 50));
    m_imageHead->setImage(Image::named("defaultHead.png"));
    m_labelName = make<Label>(Rect(70, 12, 150, 22));
    m_labelName->setFont(Font::boldSystemFont(16));
    m_labelName->setBackgroundColor(Color::clear());
    m_imagePhoneIcon = make<ImageView>(Rect(222, 15, 16, 16));
    m_imagePhoneIcon->setImage(Image::named("sms_phone_icon.png"));
    m_labelDate = make<Label>(Rect(220, 12, 90, 20));
    m_labelDate->setFont(Font(12));
    m_labelDate->setTextColor(Color::gray());
    m_labelDate->setTextAlignment(TextAlignment::Right);
    m_labelDate->setBackgroundColor(Color::clear());
    m_imageSendFail = make<ImageView>(Rect(70, 40, 16, 16));
    m_imageSendFail->setImage(Image::named("msgSendFailedIcon.png"));
    m_imageSendFail->setHidden(true);
    m_labelMsg = make<Label>(Rect(70, 38, 230, 20));
    m_labelMsg->setFont(Font(14));
    m_labelMsg->setTextColor(Color::gray());
    m_labelMsg->setBackgroundColor(Color::clear());
    m_imageUnread = make<ImageView>(Rect(0, 13, 22, 20));
    m_imageUnread->setImage(Image::named("unread_bg.png"));
    m_imageUnread->setHidden(true);
    m_labelUnread = make<Label>(Rect(0, 13, 21, 19));
    m_labelUnread->setFont(Font::boldSystemFont(12));
    m_labelUnread->setTextColor(Color::whiteColor());
    m_labelUnread->setTextAlignment(TextAlignment::Center);
    m_labelUnread->setBackgroundColor(Color::clear());
    m_labelUnread->setHidden(true);
    // Later subviews lie over earlier ones, so the count label has to follow the badge picture or
    // its digits would be covered.
    for (View* v : std::initializer_list<View*> { m_imageHead.get(), m_labelName.get(), m_imagePhoneIcon.get(), m_labelDate.get(),
             m_imageSendFail.get(), m_labelMsg.get(), m_imageUnread.get(), m_labelUnread.get() })
        content.addSubview(v->ref());
}

void SMSCell::AdjustUnread()
{
    // A row without a record counts as 0 unread. Both badge views are then hidden explicitly,
    // because a reused cell may still show the previous row's count.
    int32_t unread = recentSMS ? recentSMS->unread : 0;
    if (unread < 1) {
        m_imageUnread->setHidden(true);
        m_labelUnread->setHidden(true);
        return;
    }
    Rect name = m_labelName->frame();
    // The badge starts 18 points after the measured text: a name at x 70 whose text is 60 wide
    // puts it at 148.
    double x = std::floor(name.x()) + text::measure(m_labelName->text(), m_labelName->font()).width + 2 + 16;
    Rect badge = m_imageUnread->frame();
    m_imageUnread->setFrame(Rect(x, badge.y(), badge.width(), badge.height()));
    m_labelUnread->setFrame(Rect(x, badge.y(), badge.width() - 1, badge.height() - 1));
    m_labelUnread->setText(std::to_string(unread));
    m_imageUnread->setHidden(false);
    m_labelUnread->setHidden(false);
}

void SMSCell::setPhoneIconWidth(int32_t width)
{
    Rect f = m_imagePhoneIcon->frame();
    double x = width < 173 ? width + 64 : 222;
    m_imagePhoneIcon->setFrame(Rect(x, f.y(), f.width(), f.height()));
}

}
