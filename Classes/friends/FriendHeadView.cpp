/*
 * Builds a block of pictures, labels and badge buttons at fixed places once, then lets its owner
 * fill and adjust it. Texts are set from outside through the accessors; the owner passes the name
 * and age widths back in to place the sex mark and the constellation. Hidden flags persist between
 * calls, so the last call on a view decides whether it shows.
 */
#include "Classes/friends/FriendHeadView.h"

#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr double kHeadBlockNameX = 104;
constexpr double kBadgeSide = 13;
constexpr double kBadgeY = 70;
constexpr double kBadgeStep = 18;
const Color kHeadBlockGrey = Color::white(117 / 255.0);

Ref<Label> headBlockLabel(Rect frame, const Font& font, Color color)
{
    auto made = make<Label>(frame);
    made->setFont(font);
    made->setTextColor(color);
    made->setBackgroundColor(Color::clear());
    made->setLineBreakMode(LineBreakMode::TruncateTail);
    return made;
}

}

FriendHeadView::FriendHeadView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    m_head = make<ImageView>(Rect { 13, 15, 70, 70 });
    m_head->setCornerRadius(4);
    m_head->setClipsToBounds(true);
    addSubview(m_head);
    m_shield = make<ImageView>(Rect { 67, 69, 16, 16 });
    m_shield->setImage(Image::named("friend_shield_icon.png"));
    m_shield->setHidden(true);
    addSubview(m_shield);
    // Both name labels share one frame and have clear backgrounds, so text in both at once would
    // overlap.
    m_name = headBlockLabel({ kHeadBlockNameX, 18, 200, 24 }, Font::boldSystemFont(17), Color::black());
    addSubview(m_name);
    m_noAccountName = headBlockLabel({ kHeadBlockNameX, 18, 200, 24 }, Font::systemFont(15), kHeadBlockGrey);
    addSubview(m_noAccountName);
    m_sex = make<ImageView>(Rect { kHeadBlockNameX + 8, 23, 14, 14 });
    addSubview(m_sex);
    m_age = headBlockLabel({ kAgeX, 46, 60, 18 }, Font::systemFont(14), kHeadBlockGrey);
    addSubview(m_age);
    m_constellation = headBlockLabel({ kAgeX, 46, 100, 18 }, Font::systemFont(14), kHeadBlockGrey);
    addSubview(m_constellation);
    m_sign = headBlockLabel({ kHeadBlockNameX, 46, 200, 40 }, Font::systemFont(14), kHeadBlockGrey);
    m_sign->setNumberOfLines(2);
    addSubview(m_sign);
    // Same order as m_badges and as the has array in refreshDioamdImageView; all three must change
    // together.
    const char* images[4] = { "vipDioamd_36.png", "redDioamd_36.png", "yellowDioamd_36.png", "blueDioamd_36.png" };
    for (size_t i = 0; i < m_badges.size(); ++i) {
        auto badge = make<Button>(Rect { kAgeX, kBadgeY, kBadgeSide, kBadgeSide });
        badge->setImage(Image::named(images[i]));
        badge->setHidden(true);
        badge->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) {
            // Tested at tap time, so the handler may be set after construction; calling an empty
            // std::function would throw.
            if (diomandActions)
                diomandActions();
        });
        addSubview(badge);
        m_badges[i] = badge;
    }
}

// Hides views but shows none again: mode 1 followed by 2 leaves both sets hidden. A number outside
// 1 to 3 changes nothing.
void FriendHeadView::setHeadMode(int mode)
{
    switch (mode) {
    case 1:
        for (View* view : std::initializer_list<View*> { m_shield.get(), m_sex.get(), m_age.get(), m_constellation.get() })
            view->setHidden(true);
        break;
    case 2:
        m_sign->setHidden(true);
        m_noAccountName->setHidden(true);
        break;
    case 3:
        for (View* view : std::initializer_list<View*> { m_sex.get(), m_age.get(), m_constellation.get() })
            view->setHidden(true);
        break;
    default:
        break;
    }
}

void FriendHeadView::setSexImageAndImageWidth(int sex, double nameWidth)
{
    m_sex->setImage(sex == 1 ? Image::named("icon_boy.png") : sex == 0 ? Image::named("icon_girl.png") : Image());
    Rect frame = m_sex->frame();
    // The 112 is the name's x of 104 plus a gap of 8: a width of 100 puts the mark at 212.
    m_sex->setFrame({ nameWidth < 170 ? nameWidth + 112 : 280, frame.y(), frame.width(), frame.height() });
}

void FriendHeadView::setAgeLabelAndXingZuoLabelWidth(double ageWidth)
{
    Rect age = m_age->frame();
    Rect frame = m_constellation->frame();
    // An age width of 20 gives 108 + 20 + 5 = 133; with no age the gap is dropped too and the
    // constellation takes the age's place at 108.
    m_constellation->setFrame({ ageWidth == 0 ? age.x() : age.x() + ageWidth + 5, frame.y(), frame.width(), frame.height() });
}

void FriendHeadView::refreshDioamdImageView(const FriendInfo* info)
{
    // Hiding all first clears the previous record's badges, and is the whole result for a null
    // record.
    for (auto& badge : m_badges)
        badge->setHidden(true);
    if (!info)
        return;
    bool has[4] = { info->vip == 1, std::atoi(info->memberRed) == 1, info->memberYellow == 1, std::atoi(info->memberBlue) == 1 };
    int slot = 0;
    for (size_t i = 0; i < m_badges.size(); ++i) {
        if (!has[i])
            continue;
        // slot counts only the shown badges, so no gap is left: red and blue alone land at x 108
        // and 126 with tags 0 and 1.
        m_badges[i]->setFrame({ kAgeX + kBadgeStep * slot, kBadgeY, kBadgeSide, kBadgeSide });
        m_badges[i]->setTag(slot);
        m_badges[i]->setHidden(false);
        ++slot;
    }
}

}
