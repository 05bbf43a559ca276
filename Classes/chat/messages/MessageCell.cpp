/*
 * Builds a conversation row once with fixed frames, then lets the list adjust the parts that
 * depend on the record. The unread badge, the block mark and the member badges start hidden and
 * are placed by separate calls, which set both the shown and the hidden state so that a reused row
 * keeps nothing from its last record. The badge position is measured from the name label, so the
 * name has to be filled in first.
 */
#include "Classes/chat/messages/MessageCell.h"

#include "Classes/common/FriendInfo.h"
#include "Classes/chat/messages/RowLabel.h"
#include "Classes/widgets/MurrexBaseCell.h"

#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

// The time's place at the right edge of the row.
const Rect kDateFrame { MessageCell::kDateX, 39, 80, 18 };

// Icons start hidden; whoever fills the row shows the ones that apply.
Ref<ImageView> icon(Rect frame, const char* name)
{
    auto v = make<ImageView>(frame);
    v->setImage(Image::named(name));
    v->setHidden(true);
    return v;
}

}

MessageCell::MessageCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    setFrame({ 0, 0, 320, 64 });
    contentView()->setBackgroundColor(Color::clear());
    setSelectedBackgroundView(make<ImageView>(Image::named("cell_bg.png").stretchable(5, 50)));
    imageHead = make<ImageView>(Rect { 8, 7, 50, 50 });
    imageHead->setCornerRadius(4);
    imageHead->setClipsToBounds(true);
    labelName = rowLabel({ 64, 9, 150, 22 }, 16, Color::black());
    labelMsg = rowLabel({ 64, 31, 260, 21 }, 14, Color::rgb(117, 117, 117));
    labelDate = rowLabel(kDateFrame, 11, Color::rgb(117, 117, 117));
    labelDate->setTextAlignment(TextAlignment::Right);
    imageUnread = icon({ 0, 10, 22, 22 }, "tab_unread_bg.png");
    labelUnread = rowLabel({ 0, 10, 22, 22 }, 11, Color::whiteColor());
    labelUnread->setTextAlignment(TextAlignment::Center);
    labelUnread->setHidden(true);
    labelStatus = rowLabel({ 64, 31, 40, 21 }, 12, Color::rgb(117, 117, 117));
    labelStatus->setHidden(true);
    shieldImageView = icon({ 296, 38, 16, 16 }, "friend_shield_icon.png");
    sendFailedIcon = icon({ 66, 38, 4, 15 }, "msgSendFailed.png");
    vipImageView = icon({ kSlotX[0], 16, 11, 11 }, "member_vip_icon.png");
    redDiamondImageView = icon({ kSlotX[1], 16, 11, 11 }, "member_red_icon.png");
    yellowDiamondImageView = icon({ kSlotX[2], 16, 11, 11 }, "member_yellow_icon.png");
    blueDiamondImageView = icon({ kSlotX[3], 16, 11, 11 }, "member_blue_icon.png");
    for (View* v : std::initializer_list<View*> { imageHead.get(), labelName.get(), labelMsg.get(), labelDate.get(), imageUnread.get(),
             labelUnread.get(), labelStatus.get(), shieldImageView.get(), sendFailedIcon.get(), vipImageView.get(),
             redDiamondImageView.get(), yellowDiamondImageView.get(), blueDiamondImageView.get() })
        contentView()->addSubview(v->ref());
    customCellBgColorWhite(*this);
}

// Made on first use and kept for the life of the cell, so IsCustomLabelMsg stays true from then
// on. The label starts with an empty frame, which the caller has to set.
CustomLabel* MessageCell::previewLabel()
{
    if (!m_previewLabel) {
        m_previewLabel = make<CustomLabel>(Rect {});
        m_previewLabel->setTag(kPreviewTag);
        m_previewLabel->setBackgroundColor(Color::clear());
        m_previewLabel->setLineBreakMode(LineBreakMode::TruncateTail);
        contentView()->addSubview(m_previewLabel);
    }
    return m_previewLabel.get();
}

// Reads the record through the pointer given to setRecentTalk, which is not copied, so the record
// must still be alive here. Without a record the count is 0 and the badge is hidden.
void MessageCell::AdjustUnread()
{
    int32_t unread = m_recentTalk ? m_recentTalk->unread : 0;
    if (unread <= 0) {
        imageUnread->setHidden(true);
        labelUnread->setHidden(true);
        return;
    }
    // The text width is capped at the label's width, since a longer name is cut off there. With
    // the label at x 64 and 150 wide, a 60 point name puts the badge at 126 and a 200 point name
    // at 216.
    double width = std::min(text::measure(labelName->text(), labelName->font()).width, labelName->frame().width());
    double x = std::trunc(labelName->frame().x()) + width + 2;
    for (View* v : { static_cast<View*>(imageUnread.get()), static_cast<View*>(labelUnread.get()) }) {
        // Both views take the image's frame, so the number stays centred on its background.
        Rect frame = imageUnread->frame();
        frame.origin.x = x;
        v->setFrame(frame);
        v->setHidden(false);
    }
    // 99 is still written out; from 100 on the badge shows dots, as its 22 points leave little
    // room.
    labelUnread->setText(unread > 99 ? "..." : std::to_string(unread));
}

// The time starts from kDateFrame on every call, so repeated calls do not shift it further. With
// the mark at 296 it moves to 296 - 4 - 80 = 212, and without the mark it returns to 232.
void MessageCell::setShielded(bool shielded)
{
    shieldImageView->setHidden(!shielded);
    Rect date = kDateFrame;
    if (shielded)
        date.origin.x = shieldImageView->frame().minX() - 4 - date.width();
    labelDate->setFrame(date);
}

void MessageCell::refreshDiamondImageView(const RecentTalk& talk, const FriendInfo* info)
{
    ImageView* badges[4] = { vipImageView.get(), redDiamondImageView.get(), yellowDiamondImageView.get(), blueDiamondImageView.get() };
    for (auto* b : badges)
        b->setHidden(true);
    // Rows of type 4 and the row of uid 1001 show no member badges, whatever info holds.
    bool newFriendRow = talk.uid == 1001 && talk.type != 4;
    if (talk.type == 4 || newFriendRow || !info)
        return;
    const bool on[4] = { info->vip == 1, std::atoi(info->memberRed) == 1, info->memberYellow == 1, std::atoi(info->memberBlue) == 1 };
    int count = int(std::count(std::begin(on), std::end(on), true));
    // Filling starts late enough to end in the last slot: two badges give slot 2, so they land at
    // 283 and 298, still in the order of the badges array.
    int slot = 4 - count;
    for (int i = 0; i < 4; ++i) {
        if (!on[i])
            continue;
        badges[i]->setFrame({ kSlotX[slot++], 16, 11, 11 });
        badges[i]->setHidden(false);
    }
}

}
