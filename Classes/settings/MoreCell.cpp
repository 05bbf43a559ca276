/*
 * Builds the two kinds of table row and keeps their subviews in place while rows are reused. The
 * constructors create the views once; the setters then change text, pictures and badges on the
 * same views. Setters that change text call setNeedsLayout, and layoutSubviews works out the
 * positions that depend on text width. In the head row setAccount must run before the badge and
 * picture setters, because for a new account it clears both.
 */
#include "Classes/settings/MoreCell.h"

#include "Classes/discover/RemoteImageLoader.h"

#include "platform/ui/Image.h"

namespace murrex {

using namespace platform::ui;

namespace {

Ref<View> stretchedCellBackground(Rect frame)
{
    auto view = make<ImageView>(Image::named("cell_bg.png").stretchable(5, 50));
    view->setFrame(frame);
    return view;
}

}

// The badge and the second label start hidden, so a plain row shows neither until its owner
// unhides them. The second label's frame here is only a starting value, which the page replaces
// when it uses the label.
MoreCell::MoreCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    setBackgroundColor(Color::whiteColor());
    m_imageIcon = make<ImageView>(Rect(15, 10, 24, 24));
    m_imageIcon->setContentMode(ContentMode::AspectFit);
    // A freshly loaded row's title is 10 points wider than its resource's.
    m_labelText = make<Label>(Rect(50, 12, 170, 20));
    m_labelText->setFont(Font::systemFont(16));
    m_labelText->setBackgroundColor(Color::clear());
    m_imageNewIcon = make<ImageView>(Image::named("more_new_icon.png"));
    m_imageNewIcon->setHidden(true);
    m_mixLabel = make<Label>(Rect(170, 14, 120, 14));
    m_mixLabel->setHidden(true);
    m_mixLabel->setBackgroundColor(Color::clear());
    contentView()->addSubview(m_imageIcon);
    contentView()->addSubview(m_labelText);
    contentView()->addSubview(m_imageNewIcon);
    contentView()->addSubview(m_mixLabel);
}

void MoreCell::setTitle(const std::string& title)
{
    m_labelText->setText(title);
    // The badge's position depends on the width of the text, so a new title needs a new layout
    // pass.
    setNeedsLayout();
}

void MoreCell::setSelectedLook()
{
    contentView()->setBackgroundColor(Color::clear());
    setSelectedBackgroundView(stretchedCellBackground(contentView()->bounds()));
}

void MoreCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // Without a second label the title may use the row's whole width.
    Rect title = m_labelText->frame();
    // With a content view 320 wide the room is 320 - 50 - 8 = 262, and a title without a second
    // label gets 262. In a narrow row the result can fall below 170, and the 170 minimum then
    // holds.
    const double room = contentView()->bounds().width() - title.x() - 8;
    m_labelText->setFrame(Rect(title.x(), title.y(), m_mixLabel->isHidden() ? std::max(170.0, room) : 170.0, title.height()));
    // The badge sits just behind the title's text.
    double textWidth = m_labelText->sizeThatFits({ m_labelText->frame().width(), 20 }).width;
    Rect badge = m_imageNewIcon->frame();
    // The text width is capped at the label's width, so a truncated title doesn't push the badge
    // further right. A text 60 wide puts the badge at 50 + 60 + 6 = 116.
    m_imageNewIcon->setFrame(Rect(m_labelText->frame().x() + std::min(textWidth, m_labelText->frame().width()) + 6,
        (contentView()->bounds().height() - badge.height()) / 2, badge.width(), badge.height()));
}

// ---- the head row ---------------------------------------------------------

MoreSpecialCell::MoreSpecialCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    setBackgroundColor(Color::whiteColor());
    setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    contentView()->setBackgroundColor(Color::clear());
    setSelectedBackgroundView(stretchedCellBackground(Rect(0, 0, 320, 79)));
    m_headImageView = make<ImageView>(Rect(12, 12, 55, 55));
    m_headImageView->setImage(Image::named("head_murrex_normal.png"));
    m_headImageView->setCornerRadius(4);
    m_headImageView->setClipsToBounds(true);
    // The text column starts at 12 + 55 + 11 = 78. layoutSubviews derives the same x from the head
    // image again, so the two gaps of 11 must change together.
    const double x = m_headImageView->frame().maxX() + 11;
    m_nameLabel = make<Label>(Rect(x, m_headImageView->frame().y(), 200, 20));
    m_nameLabel->setFont(Font::systemFont(16));
    m_nameLabel->setBackgroundColor(Color::clear());
    m_numberLabel = make<Label>(Rect(x, m_nameLabel->frame().maxY() + 5, 200, 16));
    m_numberLabel->setFont(Font::systemFont(13));
    m_numberLabel->setTextColor(Color::white(107 / 255.0));
    m_numberLabel->setBackgroundColor(Color::clear());
    contentView()->addSubview(m_headImageView);
    contentView()->addSubview(m_nameLabel);
    contentView()->addSubview(m_numberLabel);
    // Position i here and in the dark list is one badge, and the caller's values use the same
    // order. Both lists must stay equally long, since the drawing loop checks its index against
    // this one only.
    arrayImageName = { "person_blueDioamd.png", "person_redDioamd.png", "person_yellowDioamd.png", "person_showPhoneNum.png",
        "person_vipDioamd.png" };
    arrayImageName_dark = { "person_blueDioamd_dark.png", "person_redDioamd_dark.png", "person_yellowDioamd_dark.png",
        "person_noPhoneNum.png", "person_vip_dark.png" };
}

void MoreSpecialCell::setUserName(const std::string& name, const std::string& phoneNumber, const std::string& murrexNumber)
{
    m_nameLabel->setText(name.empty() ? phoneNumber : name);
    // sizeToFit leaves the natural width in the frame, and layoutSubviews later caps it at 200.
    m_nameLabel->sizeToFit();
    m_numberLabel->setText("Murrex号：" + murrexNumber);
    m_numberLabel->sizeToFit();
    setNeedsLayout();
}

void MoreSpecialCell::setAccount(const std::string& account)
{
    // Redrawing the same account keeps its picture and badges. A new row has an empty account and
    // already shows the default picture, so an empty account may return here too.
    if (account == m_account)
        return;
    m_account = account;
    // A download the last account's head asked for leaves the row alone.
    RemoteImageLoader::shared().show(m_headImageView, Image::named("head_murrex_normal.png"));
    removeDiamondsAndVipInfo();
}

void MoreSpecialCell::setImageUrlPath(const std::string& address)
{
    if (address.empty())
        return;
    RemoteImageLoader::shared().load(m_headImageView, address, Image::named("head_murrex_normal.png"));
}

void MoreSpecialCell::removeDiamondsAndVipInfo()
{
    for (size_t i = 0; i < arrayImageName.size(); ++i)
        if (View* badge = contentView()->viewWithTag(kBadgeTag + int(i)))
            badge->removeFromSuperview();
}

// A badge is created the first time its position is drawn and found again by its tag, 100 + i, so
// repeated draws don't stack views. Position 2 lands at x = 67 + 11 + 40 = 118, y = 67 - 15 = 52.
// Values beyond the five pictures are ignored.
void MoreSpecialCell::setDiamondsAndVipInfoArray(const std::vector<int>& values)
{
    const Rect head = m_headImageView->frame();
    for (size_t i = 0; i < values.size() && i < arrayImageName.size(); ++i) {
        const int tag = kBadgeTag + int(i);
        auto* badge = dynamic_cast<ImageView*>(contentView()->viewWithTag(tag));
        if (!badge) {
            auto made = make<ImageView>(Rect(head.maxX() + 11 + 20 * double(i), head.maxY() - 15, 18, 18));
            made->setTag(tag);
            contentView()->addSubview(made);
            // The raw pointer outlives the local reference, so it relies on the content view
            // holding the badge.
            badge = made.get();
        }
        badge->setImage(Image::named(values[i] != 0 ? arrayImageName[i] : arrayImageName_dark[i]));
    }
}

void MoreSpecialCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const Rect head = m_headImageView->frame();
    // The two lines sit a little higher than the head image's top: their
    // font's line height leaves no room above the badges otherwise.
    Rect name = m_nameLabel->frame();
    m_nameLabel->setFrame(Rect(head.maxX() + 11, head.y() - 4, std::min(name.width(), 200.0), name.height()));
    Rect number = m_numberLabel->frame();
    m_numberLabel->setFrame(Rect(head.maxX() + 11, m_nameLabel->frame().maxY(), std::min(number.width(), 200.0), number.height()));
}

}
