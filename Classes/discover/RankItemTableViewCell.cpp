// The ranking row and the random-chat row.
#include "Classes/discover/RankItemTableViewCell.h"

#include "Classes/chat/messages/ChatMessagesSetup.h"
#include "Classes/discover/RemoteImageLoader.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/widgets/CachedImageForIOS9.h"

#include "platform/foundation/File.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Text.h"
#include "platform/ui/Unicode.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

// Builds, fills and lays out the two kinds of row on a ranking page. In both, the constructor
// creates the views once, a setter fills them and gives the labels their sizes, and layoutSubviews
// then only places them by those sizes, so the setter has to run first. The ranking row uses the
// same signature code for showing and for measuring its height. Its order badge is set by a
// separate call, because filling the row leaves the badge as it was; a reused row needs both
// calls.
const Color kGreyText = Color::rgb(118, 118, 118);

Image cachedImage(int64_t key)
{
    return CachedImageForIOS9::sharedCacheImage().getCachedImageByName(key);
}

// Changes the position only, so the size a label got from its text survives the layout.
void moveTo(View& view, double x, double y)
{
    Rect frame = view.frame();
    view.setFrame(Rect(x, y, frame.width(), frame.height()));
}

}

// ---- ranking row

RankItemTableViewCell::RankItemTableViewCell(std::string reuseIdentifier)
    : MurrexBaseCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    View& content = *contentView();
    _headImageView = make<ImageView>(Rect(12, 10, 75, 75));
    _headImageView->setCornerRadius(4);
    _headImageView->setClipsToBounds(true);
    _headImageView->setUserInteractionEnabled(false);

    _orderButton = make<Button>(Rect(0, 0, 31, 31));
    _orderButton->setUserInteractionEnabled(false);
    _orderButton->setTitleColor(Color::whiteColor());
    _orderButton->titleLabel()->setFont(Font::systemFont(13));
    // The negative insets on the top and left shift the number towards the upper left corner of
    // the badge.
    _orderButton->setTitleEdgeInsets({ -15, -15, 0, 0 });
    _orderButton->setBackgroundImage(cachedImage(1));
    m_orderBadgeName = "zk_rankings_bg.png";
    // The badge lies inside the head picture, so its coordinates count from there and the
    // picture's rounded clipping cuts its corner too.
    _headImageView->addSubview(_orderButton);

    // The left edge is 12 + 75 + 12 = 99, which the lines below share. The height of 0 is replaced
    // once the label is sized to its text.
    _nameLabel = make<Label>(Rect(_headImageView->frame().maxX() + 12, 10, 150, 0));
    _nameLabel->setNumberOfLines(1);
    _nameLabel->setBackgroundColor(Color::clear());
    _nameLabel->setFont(Font::systemFont(16));

    // The left edge and the size of 32 by 13 stay; layoutSubviews sets the top anew from the
    // height of the name.
    _ageAndSexButton = make<Button>(Rect(_nameLabel->frame().minX(), _nameLabel->frame().maxY() + 12, 32, 13));
    _ageAndSexButton->setUserInteractionEnabled(false);
    _ageAndSexButton->setTitleEdgeInsets({ 0, 2.5, 0, 0 });
    _ageAndSexButton->setImageEdgeInsets({ 0, -2.5, 0, 0 });
    _ageAndSexButton->titleLabel()->setFont(Font::systemFont(10));
    _ageAndSexButton->titleLabel()->setLineBreakMode(LineBreakMode::Clip);
    _ageAndSexButton->setTitleColor(Color::whiteColor());

    Rect badge = _ageAndSexButton->frame();
    _photoImageView = make<ImageView>(Rect(badge.maxX() + 4, badge.minY(), 16, 13));
    _photoImageView->setImage(cachedImage(9));

    _rightLabel = make<Label>();
    _rightLabel->setNumberOfLines(1);
    _rightLabel->setBackgroundColor(Color::clear());
    _rightLabel->setFont(Font::systemFont(12));
    _rightLabel->setTextColor(Color::rgb(113, 113, 113));

    _signTextLabel = make<Label>(Rect(_nameLabel->frame().minX(), badge.maxY() + 12, kSignWidth, 0));
    _signTextLabel->setBackgroundColor(Color::clear());
    _signTextLabel->setFont(Font::systemFont(14));
    _signTextLabel->setTextColor(kGreyText);
    _signTextLabel->setLineBreakMode(LineBreakMode::CharWrap);
    _signTextLabel->setNumberOfLines(0);

    _rankValueLabel = make<Label>();
    _rankValueLabel->setBackgroundColor(Color::clear());
    _rankValueLabel->setFont(Font::systemFont(14));
    _rankValueLabel->setTextColor(kGreyText);
    _rankValueLabel->setLineBreakMode(LineBreakMode::CharWrap);
    _rankValueLabel->setNumberOfLines(1);

    // The element type is spelled out because the references are to different view classes. The
    // order badge is not listed, as the head picture already holds it.
    for (Ref<View> view : std::initializer_list<Ref<View>> { _headImageView, _nameLabel, _ageAndSexButton, _photoImageView, _rightLabel,
             _signTextLabel, _rankValueLabel })
        content.addSubview(view);
}

void RankItemTableViewCell::setSignText(const std::string& sign)
{
    // Emoji codes of the signature draw as the chat draws them: pictures
    // placed over the label, which measures with room for them.
    for (const Ref<View>& picture : std::vector<Ref<View>>(_signTextLabel->subviews()))
        picture->removeFromSuperview();
    _signTextLabel->setText("");
    if (sign.empty()) {
        // The zero frame clears the size of an earlier signature, which the height calculation
        // would otherwise pick up.
        _signTextLabel->setFrame(Rect(0, 0, 0, 0));
        return;
    }
    // First pass: the text is built in a frame of full width and ample height, only to learn how
    // much room it takes.
    _signTextLabel->setFrame(Rect(0, 0, kSignWidth, 2000));
    buildEmojiLabel(sign, kGreyText, "", kGreyText, *_signTextLabel, _signTextLabel->font());
    Size size = _signTextLabel->sizeThatFits(Size { kSignWidth, 2000 });
    // The pictures placed while measuring must go before the second pass, or they would stay in
    // the label beside the new ones.
    for (const Ref<View>& picture : std::vector<Ref<View>>(_signTextLabel->subviews()))
        picture->removeFromSuperview();
    // The width is capped at kSignWidth and the height is the measured one. The origin of 0, 0 is
    // provisional; layoutSubviews moves the label into place.
    _signTextLabel->setFrame(Rect(0, 0, std::min(size.width, kSignWidth), size.height));
    buildEmojiLabel(sign, kGreyText, "", kGreyText, *_signTextLabel, _signTextLabel->font());
}

void RankItemTableViewCell::setRankItemEntity(const RankItemEntity& entity)
{
    _rankItemEntity = entity;
    std::string user = entity.userPhoneName;
    std::string address = entity.smallAvatar;
    // The callback can run after this row has been given to another person or the account has
    // changed. It therefore holds copies of the name, the address and the account as they are now,
    // and does not touch the row.
    RemoteImageLoader::shared().load(_headImageView, address, cachedImage(0),
        [user, address, account = platform::UserHandle::current()](const Image& image, bool fromNetwork) {
            // A head fetched now is kept as the user's head-image file too,
            // for the account whose ranking asked for it.
            if (!fromNetwork || user.empty() || hasHeadImageFileForUser(user, address))
                return;
            // An image that yields no PNG data is shown but leaves no file.
            if (auto png = image.pngData())
                account.writeFile(headImageFileNameForUser(user, address), *png);
        });
    _nameLabel->setText(entity.showName);
    _nameLabel->sizeToFit();
    _rankValueLabel->setText(entity.rankValue);
    _rankValueLabel->sizeToFit();
    // Both colours are set explicitly, because a reused row may still have the red of a VIP
    // member.
    _nameLabel->setTextColor(entity.memberVip == 1 ? Color::hex(0xeb0000) : Color::black());
    _photoImageView->setHidden(entity.photo != 1);
    _rightLabel->setText(entity.lastlogin);
    _rightLabel->sizeToFit();
    // Only 0 counts as a woman here; 1 and the unknown -1 both get the other pair of pictures.
    bool woman = entity.sex == 0;
    _ageAndSexButton->setBackgroundImage(cachedImage(woman ? 5 : 7));
    _ageAndSexButton->setImage(cachedImage(woman ? 6 : 8));
    m_sexBadgeName = woman ? "zk_profile_woman_bg.png" : "zk_profile_man_bg.png";
    // A reused row must not keep the age of the person it showed before.
    _ageAndSexButton->setTitle(entity.age > 0 && entity.age < 100 ? std::to_string(entity.age) : std::string());
    setSignText(entity.sign);
    // Must follow all the sizing above, as layoutSubviews reads those sizes. The layout is done at
    // once, so the frames are final when this returns.
    setNeedsLayout();
    layoutIfNeeded();
}

// Works downwards from the name label, which itself stays put. With a name 20 high starting at 10,
// the badge goes to 30 + 12 = 42 and ends at 55, and the signature starts at 67.
void RankItemTableViewCell::layoutSubviews()
{
    MurrexBaseCell::layoutSubviews();
    Rect name = _nameLabel->frame();
    moveTo(*_ageAndSexButton, _ageAndSexButton->frame().minX(), name.maxY() + 12);
    // Read again after the move, since everything below is placed by the badge's new top.
    Rect badge = _ageAndSexButton->frame();
    moveTo(*_signTextLabel, name.minX(), badge.maxY() + 12);
    moveTo(*_photoImageView, badge.maxX() + 4, badge.minY());
    // Keeps the right edge 16 from the row's edge whatever the width of the text.
    moveTo(*_rightLabel, bounds().width() - 16 - _rightLabel->frame().width(), name.minY());
    // The ranking value closes the gap of a hidden album icon: the badge ends at 99 + 32 = 131, so
    // the value starts at 135 without the icon and at 155 with it.
    double x = (_photoImageView->isHidden() ? badge.maxX() : _photoImageView->frame().maxX()) + 4;
    moveTo(*_rankValueLabel, x, badge.minY());
    // Centres the value on the badge vertically, as the two differ in height; the horizontal
    // position stays as just set.
    _rankValueLabel->setCenter({ _rankValueLabel->frame().midX(), badge.midY() });
}

void RankItemTableViewCell::setOrderIconHidden(bool hidden, int64_t oderNumber)
{
    // Hidden first, so that leaving early for a place outside 1 to 10 also removes the badge of
    // the row's earlier use.
    _orderButton->setHidden(true);
    if (hidden || oderNumber > 10 || oderNumber < 1)
        return;
    _orderButton->setHidden(false);
    if (oderNumber <= 3) {
        // Places 1, 2 and 3 use cache keys 2, 3 and 4; key 1 is the common badge of places 4 to
        // 10.
        _orderButton->setBackgroundImage(cachedImage(oderNumber + 1));
        m_orderBadgeName = "zk_rankings_bg_" + std::to_string(oderNumber) + ".png";
    } else {
        _orderButton->setBackgroundImage(cachedImage(1));
        m_orderBadgeName = "zk_rankings_bg.png";
    }
    _orderButton->setTitle(std::to_string(oderNumber));
}

// The fixed parts add up to 57: margins of 10 above and below, two gaps of 12 and the badge's 13.
// They must match the distances in layoutSubviews. A name 20 high with no signature gives 57 + 20
// + 20 = 97, as the signature counts for at least 20. Since the labels change, a row on show must
// be filled again afterwards.
double RankItemTableViewCell::rankItemTableViewCellHeightWithEntity(const RankItemEntity& entity)
{
    _nameLabel->setText(entity.showName);
    _nameLabel->sizeToFit();
    setSignText(entity.sign);
    return 10 + 10 + 12 + 12 + 13 + std::max(_signTextLabel->frame().height(), 20.0) + _nameLabel->frame().height();
}

// ---- random-chat row

RandomChatViewCell::RandomChatViewCell(std::string reuseIdentifier)
    : MurrexBaseCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    auto background = make<ImageView>(Rect(0, 0, 320, kHeight));
    background->setImage(Image::named("ms_found_speed_bj@2x.png"));
    background->setContentMode(ContentMode::ScaleToFill);
    setBackgroundView(background);

    _iconImageView = make<ImageView>(Rect(12, 10.5, 75, 48));
    _iconImageView->setImage(Image::named("zk_find_paired_icon.png"));
    _titleLabel = make<Label>(Rect(_iconImageView->frame().maxX() + 12, 16, 250, 0));
    _titleLabel->setBackgroundColor(Color::clear());
    _titleLabel->setTextColor(Color::rgb(0, 114, 160));
    _titleLabel->setFont(Font::systemFont(16));
    // The top is provisional, as the title has no height yet; layoutSubviews puts this label
    // directly under the sized title.
    _subTitleLabel = make<Label>(Rect(_titleLabel->frame().minX(), _titleLabel->frame().maxY() - 2, 250, 0));
    _subTitleLabel->setBackgroundColor(Color::clear());
    _animateImageView = make<ImageView>(Rect(0, 0, 21, 12));
    _animateImageView->setAnimationImages(
        { Image::named("ms_found_speed_gif1.png"), Image::named("ms_found_speed_gif2.png"), Image::named("ms_found_speed_gif3.png") });
    // Three pictures in 1.2 seconds show each for 0.4. Nothing moves until startAnimateFlashing is
    // called.
    _animateImageView->setAnimationDuration(1.2);
    for (Ref<View> view : std::initializer_list<Ref<View>> { _iconImageView, _titleLabel, _subTitleLabel, _animateImageView })
        contentView()->addSubview(view);
}

void RandomChatViewCell::setRandomChatWithDesc(const std::string& desc, const std::string& replaceString, const std::string& title)
{
    _titleLabel->setText(title);
    _titleLabel->sizeToFit();
    std::string text = replaceAll(desc, "{num}", replaceString);
    TextAttributes base;
    base.color = Color::rgb(107, 107, 107);
    base.font = Font::systemFont(14);
    AttributedString attributed(text, base);
    size_t length = attributed.length();
    size_t wanted = utf16Length(replaceString);
    // The count is highlighted where it stands in the text.
    size_t placeholder = desc.find("{num}");
    // Ranges count UTF-16 units while find gives bytes, so the text before the placeholder is
    // measured again. For "在线{num}人" and "25", find gives 6, which becomes 2, and the range is 2
    // units from position 2. The description is searched because the finished text no longer has
    // the placeholder. Without one, the position is the text's length and nothing is highlighted.
    size_t at = placeholder == std::string::npos ? length : utf16Length(std::string_view(desc).substr(0, placeholder));
    if (at < length && wanted > 0) {
        TextAttributes highlight;
        highlight.color = Color::rgb(230, 6, 57);
        highlight.font = Font::systemFont(16);
        attributed.addAttributes({ at, std::min(wanted, length - at) }, highlight);
    }
    _subTitleLabel->setAttributedText(attributed);
    _subTitleLabel->sizeToFit();
    // Only asks for a layout, so the description moves under a title of new height at the next
    // pass and not before this returns.
    setNeedsLayout();
}

void RandomChatViewCell::startAnimateFlashing()
{
    _animateImageView->startAnimating();
}

// Starts the flashing again after every change, highlighted or not, once the base class has
// applied its own.
void RandomChatViewCell::setHighlighted(bool highlighted, bool animated)
{
    MurrexBaseCell::setHighlighted(highlighted, animated);
    startAnimateFlashing();
}

void RandomChatViewCell::layoutSubviews()
{
    MurrexBaseCell::layoutSubviews();
    Rect sub = _subTitleLabel->frame();
    _subTitleLabel->setFrame(Rect(sub.minX(), _titleLabel->frame().maxY(), sub.width(), sub.height()));
    // Keeps the indicator 20 from the right edge and centred in height: in a row of 320 by 67 it
    // stands at 279, 27.5.
    _animateImageView->setFrame(Rect(bounds().width() - 20 - 21, (bounds().height() - 12) / 2, 21, 12));
}

}
