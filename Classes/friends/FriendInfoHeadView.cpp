// Profile header.
#include "Classes/friends/FriendInfoHeadView.h"

#include "platform/ui/Text.h"

namespace murrex {

using namespace platform::ui;

FriendInfoHeadView::FriendInfoHeadView(Rect frame)
    : View(frame)
{
    // Pulling the table down grows the background above this view's top edge; clipping here would
    // cut it off.
    setClipsToBounds(false);
    m_bg = make<ImageView>(Rect { 0, 0, frame.width(), kBaseHeight });
    m_bg->setImage(Image::named("zk_profile_top_bg@2x.png"));
    m_bg->setContentMode(ContentMode::ScaleToFill);
    m_bg->setBackgroundColor(Color::rgb(39, 120, 190));
    addSubview(m_bg);
    m_head = make<ImageView>(Rect { (frame.width() - 70) / 2, 72, 70, 70 });
    m_head->setClipsToBounds(true);
    m_head->setCornerRadius(35);
    m_head->setImage(Image::named("head_murrex_normal"));
    addSubview(m_head);
    m_constellation = make<Label>(Rect { 0, 0, 200, 20 });
    m_constellation->setBackgroundColor(Color::clear());
    m_constellation->setFont(Font::systemFont(14));
    m_constellation->setTextColor(Color::whiteColor());
    addSubview(m_constellation);
    m_sexAge = make<Button>(Rect { 0, 0, 32, 13 });
    // The button serves as an icon with a title, not as a control.
    m_sexAge->setUserInteractionEnabled(false);
    m_sexAge->titleLabel()->setFont(Font::systemFont(10));
    m_sexAge->setTitleColor(Color::whiteColor());
    // The title moves right of the icon without losing width.
    m_sexAge->setTitleEdgeInsets({ 0, 2.5, 0, -2.5 });
    m_sexAge->setImageEdgeInsets({ 0, 0, 0, 2.5 });
    addSubview(m_sexAge);
}

// setUserInfoSex and setHeadImage both ignore missing data, so a view reused for another person
// must be reset first or the old badge, text or picture stays.
void FriendInfoHeadView::resetAllInfo()
{
    m_head->setImage(Image::named("head_murrex_normal"));
    m_sexAge->setTitle("");
    m_sexAge->setBackgroundImage({});
    m_sexAge->setImage({});
    m_constellation->setText("");
    setNeedsLayout();
}

void FriendInfoHeadView::setUserInfoSex(int sex, const std::string& age, const std::string& constellation)
{
    if ((sex != 0 && sex != 1) || constellation.empty())
        return;
    bool man = sex == 1;
    m_sexAge->setBackgroundImage(Image::named(man ? "zk_profile_man_bg.png" : "zk_profile_woman_bg.png"));
    m_sexAge->setImage(Image::named(man ? "zk_profile_man_icon.png" : "zk_profile_woman_icon.png"));
    m_sexAge->setTitle(age);
    m_constellation->setText(constellation);
    // The label is cut to its text so that layoutSubviews can centre by the true width; only the
    // size changes here, the position is set there.
    Size fitted = text::measure(constellation, m_constellation->font());
    Rect frame = m_constellation->frame();
    frame.size = fitted;
    m_constellation->setFrame(frame);
    setNeedsLayout();
}

// An empty image keeps the current picture, which after resetAllInfo is the default head.
void FriendInfoHeadView::setHeadImage(const Image& image)
{
    if (image)
        m_head->setImage(image);
}

void FriendInfoHeadView::layoutSubviews()
{
    Rect label = m_constellation->frame();
    Rect badge = m_sexAge->frame();
    // Text, gap and badge are centred as one: in a width of 320, a label of 60 and the badge of 32
    // make 97, so the label starts at 111.5 and the badge at 176.5.
    double width = label.width() + 5 + badge.width();
    label.origin = { (bounds().width() - width) / 2, m_head->frame().maxY() + 7 };
    m_constellation->setFrame(label);
    badge.origin = { label.maxX() + 5, label.midY() - badge.height() / 2 };
    m_sexAge->setFrame(badge);
}

void FriendInfoHeadView::didScrollTableView(ScrollView& table)
{
    double y = table.contentOffset().y;
    if (y > 0)
        return;
    // The offset is negative while pulled. At -46 the height is 230, and the same 1.25 scale turns
    // a width of 320 into 400 at x -40. The top moves to -46, so the bottom edge stays at 184; an
    // offset of 0 restores the base frame.
    double height = kBaseHeight - y;
    double width = height / kBaseHeight * bounds().width();
    m_bg->setFrame({ (bounds().width() - width) / 2, y, width, height });
}

}
