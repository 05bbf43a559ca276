/*
 * Builds the subviews of a conversation row once and later moves only the parts that depend on the
 * name and the unread count. The row's filler sets the texts and the RecentSMS pointer, then calls
 * setPhoneIconWidth, which places the phone mark and goes on to AdjustUnread for the badge. Two
 * highlighting labels are created only when first asked for.
 */
#include "Classes/chat/messages/SMSCell.h"

#include "Classes/chat/messages/RowLabel.h"
#include "Classes/widgets/MurrexBaseCell.h"

#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace murrex {

using namespace platform::ui;

SMSCell::SMSCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    setFrame({ 0, 0, 320, 64 });
    contentView()->setBackgroundColor(Color::clear());
    setSelectedBackgroundView(make<ImageView>(Image::named("cell_bg.png").stretchable(5, 50)));
    imageHead = make<ImageView>(Rect { 8, 7, 50, 50 });
    imageHead->setCornerRadius(4);
    imageHead->setClipsToBounds(true);
    labelName = rowLabel({ 64, 9, 150, 22 }, 16, Color::black());
    labelMsg = rowLabel({ 64, 32, 250, 21 }, 14, Color::rgb(117, 117, 117));
    labelDate = rowLabel({ 232, 39, 80, 18 }, 11, Color::rgb(117, 117, 117));
    labelDate->setTextAlignment(TextAlignment::Right);
    phoneIcon = make<ImageView>(Rect { 0, 13, 14, 14 });
    phoneIcon->setImage(Image::named("sms_phone_icon.png"));
    imageUnread = make<ImageView>(Rect { 0, 10, 22, 22 });
    imageUnread->setImage(Image::named("tab_unread_bg.png"));
    imageUnread->setHidden(true);
    labelUnread = rowLabel({ 0, 10, 22, 22 }, 11, Color::whiteColor());
    labelUnread->setTextAlignment(TextAlignment::Center);
    labelUnread->setHidden(true);
    imageSendFail = make<ImageView>(Rect { 66, 38, 4, 15 });
    imageSendFail->setImage(Image::named("msgSendFailed.png"));
    imageSendFail->setHidden(true);
    // Later subviews lie on top, so labelUnread has to follow imageUnread for the count to show
    // over its badge.
    for (View* v : std::initializer_list<View*> { imageHead.get(), labelName.get(), labelMsg.get(), labelDate.get(), phoneIcon.get(),
             imageUnread.get(), labelUnread.get(), imageSendFail.get() })
        contentView()->addSubview(v->ref());
    customCellBgColorWhite(*this);
}

CustomLabel* SMSCell::nameLabel()
{
    // The first call creates the label, and from then on IsCustomLabelName answers true; test with
    // that method when no label is wanted. The frame starts empty, so the caller has to set it.
    // The cell keeps ownership of the returned pointer.
    if (!m_nameLabel) {
        m_nameLabel = make<CustomLabel>(Rect {});
        m_nameLabel->setTag(500);
        m_nameLabel->setBackgroundColor(Color::clear());
        m_nameLabel->setLineBreakMode(LineBreakMode::TruncateTail);
        contentView()->addSubview(m_nameLabel);
    }
    return m_nameLabel.get();
}

CustomLabel* SMSCell::previewLabel()
{
    // Created on demand like the name label, with IsCustomLabelMsg as the test that creates
    // nothing.
    if (!m_previewLabel) {
        m_previewLabel = make<CustomLabel>(Rect {});
        m_previewLabel->setTag(501);
        m_previewLabel->setBackgroundColor(Color::clear());
        m_previewLabel->setLineBreakMode(LineBreakMode::TruncateTail);
        contentView()->addSubview(m_previewLabel);
    }
    return m_previewLabel.get();
}

// The phone mark sits right after a name up to 172 points wide (x = width
// + 64, so up to 236) and at x 222 for anything wider.
void SMSCell::setPhoneIconWidth(int width)
{
    m_nameWidth = std::min(width, int(labelName->frame().width()));
    Rect frame = phoneIcon->frame();
    frame.origin.x = width < 173 ? width + 64 : 222;
    phoneIcon->setFrame(frame);
    // The badge is placed from labelName's own text and not from the width given here, so the name
    // must be set before this call.
    AdjustUnread();
}

// The badge starts 18 points after the end of the name's text; its count
// label takes the same place one point smaller each way.
void SMSCell::AdjustUnread()
{
    // The cell holds a plain pointer, so the record must outlive its use here; without one the
    // count is 0.
    int32_t unread = m_recentSMS ? m_recentSMS->unread : 0;
    if (unread < 1) {
        // A reused row may still show the badge of its previous conversation, so both parts are
        // hidden here and shown again below.
        imageUnread->setHidden(true);
        labelUnread->setHidden(true);
        return;
    }
    Rect name = labelName->frame();
    // With the name label at x 64 and a text 40 points wide, the badge starts at 64 + 40 + 18 =
    // 122.
    double x = std::floor(name.x()) + text::measure(labelName->text(), labelName->font()).width + 2 + 16;
    Rect badge = imageUnread->frame();
    badge.origin.x = x;
    imageUnread->setFrame(badge);
    labelUnread->setFrame(Rect(x, badge.y(), badge.width() - 1, badge.height() - 1));
    imageUnread->setHidden(false);
    labelUnread->setHidden(false);
    labelUnread->setText(std::to_string(unread));
}

}
