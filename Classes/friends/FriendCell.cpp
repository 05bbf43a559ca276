// Friend list row.
#include "Classes/friends/FriendCell.h"

#include "Classes/storage/HeadImages.h"
#include "Classes/widgets/MurrexBaseCell.h"

#include "platform/ui/Text.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Index i stands for the same badge here, in kBadgeImages and in m_badges, and photoBadge() to
// vipBadge() read fixed indices 0 to 4, so all of them must be reordered together. Slots are 15
// apart and badges 11 wide, which leaves a gap of 4.
constexpr double kBadgeX[FriendCell::kBadgeSlots] = { 270, 255, 240, 225, 210 };
constexpr const char* kBadgeImages[FriendCell::kBadgeSlots] = { "friend_photo_icon.png", "member_blue_icon.png",
    "member_yellow_icon.png", "member_red_icon.png", "member_vip_icon.png" };

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is the bytes C3 A9 and
// counts once. A character joined from several code points counts as several.
size_t codePointCount(std::string_view text)
{
    size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Byte length of the first n code points.
size_t prefixBytes(std::string_view text, size_t n)
{
    size_t i = 0;
    for (size_t seen = 0; i < text.size(); ++i) {
        // The counter grows on lead bytes only, and the loop stops on the lead byte of the code
        // point after the nth, so a cut never splits a character. For "aéb" and n = 2 it stops at
        // "b" and gives 3; a shorter text gives its whole size.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n)
            break;
    }
    return i;
}

}

std::string friendCellSignText(std::string_view signature)
{
    constexpr size_t kLimit = 17;
    // The dots come on top of the limit: 17 code points stay whole, while 18 become 17 plus "...",
    // 20 in all.
    if (codePointCount(signature) <= kLimit)
        return std::string(signature);
    return std::string(signature.substr(0, prefixBytes(signature, kLimit))) + "...";
}

FriendCellObject FriendCellObject::friendCellobjectWithFriendInfo(const FriendInfo* info, std::string_view callerTag)
{
    FriendCellObject object;
    object._friendInfo = info;
    // A null record is treated as an empty signature, so both end in an object without a view,
    // which setExternalFriendCellData accepts.
    std::string text = friendCellSignText(info ? fixedText(info->signature) : std::string_view());
    if (text.empty())
        return object;
    Rect frame = callerTag == "ScenePersonalsFriendListViewController2" ? Rect { 92, 65, 180, 25 } : Rect { 64, 37, 180, 25 };
    auto label = make<CustomLabel>(frame);
    label->cnv_setUIlabelTextColor(Color::darkGray(), Color::rgb(27, 128, 0), Font::named("STHeitiSC-Light", 14));
    label->cnv_setUILabelText(text, "", true);
    label->setLineBreakMode(LineBreakMode::TruncateTail);
    label->setBackgroundColor(Color::clear());
    object.m_view = label;
    return object;
}

// Every subview except the signature label and the pick mark is made once here; later calls only
// fill, move, show or hide them. The unread label is added after its background image so that the
// number draws on top of it.
FriendCell::FriendCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    setFrame({ 0, 0, 320, kHeight });
    contentView()->setBackgroundColor(Color::clear());
    setBackgroundView(make<ImageView>(Image::named("cell_bg.png").stretchable(5, 50)));
    m_imageHead = make<ImageView>(Rect { 8, 7, 50, 50 });
    m_imageHead->setCornerRadius(4);
    m_imageHead->setClipsToBounds(true);
    contentView()->addSubview(m_imageHead);
    m_labelName = make<Label>(Rect { 64, 10, 140, 22 });
    m_labelName->setFont(Font::systemFont(16));
    m_labelName->setLineBreakMode(LineBreakMode::TruncateTail);
    m_labelName->setBackgroundColor(Color::clear());
    contentView()->addSubview(m_labelName);
    m_imageUnread = make<ImageView>(Rect { 0, 11, 20, 20 });
    m_imageUnread->setImage(Image::named("tab_unread_bg.png"));
    m_imageUnread->setHidden(true);
    contentView()->addSubview(m_imageUnread);
    m_labelUnread = make<Label>(Rect { 0, 11, 20, 20 });
    m_labelUnread->setFont(Font::systemFont(11));
    m_labelUnread->setTextColor(Color::whiteColor());
    m_labelUnread->setTextAlignment(TextAlignment::Center);
    m_labelUnread->setHidden(true);
    contentView()->addSubview(m_labelUnread);
    for (int i = 0; i < kBadgeSlots; ++i) {
        m_badges[static_cast<size_t>(i)] = make<ImageView>(Rect { kBadgeX[i], 13, 11, 10 });
        m_badges[static_cast<size_t>(i)]->setImage(Image::named(kBadgeImages[i]));
        m_badges[static_cast<size_t>(i)]->setHidden(true);
        contentView()->addSubview(m_badges[static_cast<size_t>(i)]);
    }
    m_shiledImage = make<ImageView>(Rect { 290, 40, 16, 16 });
    m_shiledImage->setImage(Image::named("friend_shield_icon.png"));
    m_shiledImage->setHidden(true);
    contentView()->addSubview(m_shiledImage);
    customCellBgColorWhite(*this);
}

void FriendCell::setHeadImageForCell(const FriendInfo* info)
{
    if (!info)
        return;
    m_imageHead->setImage(loadHeadImage(info));
}

void FriendCell::ShowUnread(int count)
{
    if (count <= 0) {
        m_imageUnread->setHidden(true);
        m_labelUnread->setHidden(true);
        return;
    }
    // The end of the name comes from its measured text, not from the label's width, so the name
    // and its font must be set before this call. A name 50 wide puts the count at 64 + 50 + 2 =
    // 116.
    double nameEnd = m_labelName->frame().x() + text::measure(m_labelName->text(), m_labelName->font()).width;
    for (View* view : { static_cast<View*>(m_imageUnread.get()), static_cast<View*>(m_labelUnread.get()) }) {
        Rect frame = view->frame();
        frame.origin.x = nameEnd + 2;
        view->setFrame(frame);
        view->setHidden(false);
    }
    m_labelUnread->setText(std::to_string(count));
}

void FriendCell::setExternalFriendCellData(const FriendCellObject& object)
{
    if (m_friendSignView)
        m_friendSignView->removeFromSuperview();
    m_friendSignView = object._friendCellView();
    if (m_friendSignView) {
        m_friendSignView->removeFromSuperview();
        contentView()->addSubview(m_friendSignView);
    }
}

// Packs the visible badges without gaps, in array order: with only blue and VIP shown, blue goes
// to x 270 and VIP to 255. Call it after any change of the hidden flags, since it reads them and
// doesn't set them.
void FriendCell::refreshDioamdImageViewFrame()
{
    int slot = 0;
    for (auto& badge : m_badges) {
        if (badge->isHidden())
            continue;
        Rect frame = badge->frame();
        frame.origin.x = kBadgeX[slot];
        badge->setFrame(frame);
        badge->setTag(slot);
        ++slot;
    }
    m_labelName->setTextColor(vipBadge()->isHidden() ? Color::black() : Color::hex(0xeb0000));
}

void FriendCell::showRecord(const FriendInfo& info)
{
    setUserName(fixedString(info.username));
    std::string_view remark = fixedText(info.remarkName);
    // The remark the user gave a friend wins over the friend's own shown name.
    m_labelName->setText(std::string(remark.empty() ? fixedText(info.showName) : remark));
    setHeadImageForCell(&info);
    m_shiledImage->setHidden(info.states != 2);
    // Clears the count left by the cell's previous user. A caller that has a count must call
    // ShowUnread after showRecord, which also gives it the new name to measure.
    ShowUnread(0);
    photoBadge()->setHidden(fixedText(info.photo) != "1");
    blueBadge()->setHidden(fixedText(info.memberBlue) != "1");
    yellowBadge()->setHidden(info.memberYellow != 1);
    redBadge()->setHidden(fixedText(info.memberRed) != "1");
    vipBadge()->setHidden(info.vip != 1);
    refreshDioamdImageViewFrame();
    m_labelName->setTextColor(info.vip == 1 ? Color::hex(0xeb0000) : Color::black());
}

// The mark is made the first time picking is on, so pickMark() is null until then. Leaving picking
// mode hides the mark but doesn't bring the badges back; showRecord does that.
void FriendCell::setPickMark(bool picking, bool ticked)
{
    if (!picking) {
        if (m_pickMark)
            m_pickMark->setHidden(true);
        return;
    }
    if (!m_pickMark) {
        m_pickMark = make<ImageView>(Rect { 254, 7, 40, 40 });
        m_pickMark->setContentMode(ContentMode::Center);
        contentView()->addSubview(m_pickMark);
    }
    m_pickMark->setHidden(false);
    m_pickMark->setImage(Image::named(ticked ? "select_me.png" : "select_me_no.png"));
    // The mark spans x 254 to 294 and would overlap the first badge slots. showRecord sets the
    // badges again, so it has to run before this call, not after it.
    for (auto& badge : m_badges)
        badge->setHidden(true);
}

// Takes the old user's signature label off the cell, so that a next user without a signature
// doesn't show it. The other parts are set again by showRecord.
void FriendCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    if (m_friendSignView) {
        m_friendSignView->removeFromSuperview();
        m_friendSignView = nullptr;
    }
}

}
