// The people-list reply and the person row.
#include "Classes/discover/SceneFriendInfoListXmlParser.h"

#include "Classes/common/FixedText.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/XmlParser.h"
#include "platform/ui/Text.h"

#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

std::string attributeOf(const std::map<std::string, std::string>& attributes, const char* key)
{
    auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
}

int64_t integerOf(std::string_view text)
{
    // Copied into a string because strtoll needs a terminated text. It reads the leading number:
    // "25" gives 25, while an empty text or one that starts with a letter gives 0.
    return std::strtoll(std::string(text).c_str(), nullptr, 10);
}

}

SceneFriendInfoListXmlParser::SceneFriendInfoListXmlParser(Decipher decipher, IsFriend isFriend)
    : m_decipher(std::move(decipher))
    , m_isFriend(std::move(isFriend))
{
}

void SceneFriendInfoListXmlParser::BSInitParser(std::string_view reply, int32_t offset)
{
    // Each reply starts with the gate open again for its own offset. People already in serverArray
    // stay there, so a second reply adds to them unless getAllServerArray has taken them out in
    // between.
    currentOffet = offset;
    isNeedParser = true;
    platform::XmlParser parser;
    parser.onStartElement = [this](const std::string& name, const platform::XmlParser::Attributes& attributes) {
        startElement(name, attributes);
    };
    // A reply that breaks off keeps what was read before the fault.
    (void)parser.parse(reply);
}

void SceneFriendInfoListXmlParser::startElement(const std::string& name, const std::map<std::string, std::string>& a)
{
    if (name == "buddies") {
        auto offset = a.find("offset");
        // A missing offset is accepted; only a different one closes the gate. If page 20 was asked
        // for and the reply says offset="0", every buddy after this element is skipped, and
        // nothing but the next BSInitParser opens the gate again.
        if (offset != a.end() && integerOf(offset->second) != currentOffet)
            isNeedParser = false;
        return;
    }
    if (name != "buddy" || !isNeedParser)
        return;
    std::string sealed = attributeOf(a, "username");
    // Three cases end in an empty name and skip the person: no username attribute, no decipher
    // function, and a decipher that returns nothing. A parser built without a decipher function
    // therefore yields nobody.
    std::string userName = sealed.empty() || !m_decipher ? std::string() : m_decipher(sealed);
    if (userName.empty())
        return;
    auto record = std::make_unique<FriendInfo>();
    *record = FriendInfo {};
    setFixedText(record->username, userName);
    std::string shown = attributeOf(a, "name");
    setFixedText(record->showName, shown);
    setFixedText(record->nickName, shown);
    record->uid = static_cast<uint32_t>(std::strtoul(attributeOf(a, "userid").c_str(), nullptr, 10));
    setFixedText(record->faceUrl, attributeOf(a, "small"));
    setFixedText(record->signature, xmlUnescape(attributeOf(a, "sign")));
    record->states = static_cast<int32_t>(integerOf(attributeOf(a, "status")));
    setFixedText(record->sex, attributeOf(a, "sex"));
    // The birthday field carries the age text as it was sent, not a date, and markText1 carries
    // the constellation. ScenePersonalsLisCell::fill reads them back with the same meaning, so
    // both sides must change together.
    setFixedText(record->birthday, attributeOf(a, "age"));
    setFixedText(record->markText1, attributeOf(a, "constellation"));
    setFixedText(record->memberBlue, attributeOf(a, "memberBlue"));
    setFixedText(record->memberRed, attributeOf(a, "membeRed"));
    setFixedText(record->photo, attributeOf(a, "photo"));
    record->memberYellow = static_cast<int32_t>(integerOf(attributeOf(a, "memberYellow")));
    record->vip = static_cast<int32_t>(integerOf(attributeOf(a, "memberVip")));
    // listNote is left empty when no distance was sent, and fill takes an empty listNote as the
    // sign to show the constellation instead.
    if (std::string distance = attributeOf(a, "distance"); !distance.empty())
        setFixedText(record->listNote, distance);
    // Without an isFriend function everyone counts as a stranger.
    record->stranger = !(m_isFriend && m_isFriend(userName));
    serverArray.push_back(std::move(record));
}

std::map<std::string, std::string> peopleReplyProfile(std::string_view reply)
{
    // Read straight from the reply's text, independent of the parser above. The "username" entry
    // is filled from the "name" tag, so the key and the tag differ there.
    std::map<std::string, std::string> profile {
        { "verified", xmlTag(reply, "verified") }, { "username", xmlTag(reply, "name") }, { "sex", xmlTag(reply, "sex") },
        { "address", xmlTag(reply, "address") }, { "small", xmlTag(reply, "small") }, { "large", xmlTag(reply, "large") },
        { "birthday", xmlTag(reply, "birthday") }, { "sign", xmlTag(reply, "sign") } };
    if (std::string stamp = xmlTag(reply, "lastmodified"); !stamp.empty())
        profile["lastmodified"] = stamp;
    return profile;
}

// ---- head images

namespace {

struct KeptHead {
    std::string path; // the face URL the file belongs to
    Image image;
};

std::map<std::string, KeptHead>& keptHeads()
{
    static std::map<std::string, KeptHead> heads;
    return heads;
}

}

Image sceneHeadImage(const FriendInfo& info)
{
    std::string user = fixedString(info.username);
    std::string face = fixedString(info.faceUrl);
    auto& heads = keptHeads();
    // A kept picture counts only while the record's face URL is the one it was stored under. When
    // a user's URL changes, the lookup falls through and the new picture overwrites the old entry.
    if (auto it = heads.find(user); it != heads.end() && it->second.path == face)
        return it->second.image;
    // With a face URL but no file yet, the decode is skipped and the default is shown. That
    // default is not stored under the user, so a later call finds the file once it exists.
    if (hasHeadImageFile(&info) || face.empty()) {
        Image head = loadHeadImageFile(info);
        if (!head.isNull()) {
            // A simple bound on memory: the map grows to at most 513 pictures, then is emptied
            // whole and starts again with this one.
            if (heads.size() > 512)
                heads.clear();
            heads[user] = { face, head };
            return head;
        }
    }
    static Image fallback = Image::named("head_murrex_normal.png");
    return fallback;
}

void forgetSceneHeadImage(const std::string& userName)
{
    // Needed when a file is replaced under an unchanged face URL, since the URL comparison in
    // sceneHeadImage would not notice it.
    keptHeads().erase(userName);
}

// ---- person row

ScenePersonalsLisCell::ScenePersonalsLisCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    setAccessoryType(TableViewCellAccessory::None);
    setSelectionStyle(TableViewCellSelectionStyle::Blue);
    setBackgroundColor(Color::whiteColor());
    setSelectedBackgroundView(make<ImageView>(Image::named("cell_bg.png").stretchable(5, 50)));
    View& content = *contentView();
    content.setBackgroundColor(Color::clear());
    _headImage = make<ImageView>(Rect(10, 10, 67, 67));
    _headImage->setCornerRadius(4);
    _headImage->setClipsToBounds(true);
    _nameLabel = make<Label>(Rect(89, 10, 150, 22));
    _nameLabel->setFont(Font::systemFont(16));
    _nameLabel->setBackgroundColor(Color::clear());
    // The x of 0 is provisional: fill places this picture behind the name once the name's width is
    // known.
    _sexImage = make<ImageView>(Rect(0, 14, 14, 14));
    _uiSexLabel = make<Label>(Rect(89, 38, 32, 14));
    _uiSexLabel->setHidden(true);
    _sexImageView = make<ImageView>(Rect(91, 39, 12, 12));
    _sexImageView->setHidden(true);
    _uiAgeLabel = make<Label>(Rect(92, 38, 36, 20));
    _uiAgeLabel->setFont(Font::systemFont(13));
    _uiConstellationLabel = make<Label>(Rect(92, 38, 90, 20));
    _uiConstellationLabel->setFont(Font::systemFont(13));
    for (Label* label : { _uiAgeLabel.get(), _uiConstellationLabel.get() }) {
        label->setBackgroundColor(Color::clear());
        label->setTextColor(Color::rgb(59, 59, 59));
    }
    // The five badges get no position here. refreshImageViewsFrame places those that fill leaves
    // visible.
    _photoImageView = make<ImageView>(Image::named("friend_photo_icon.png"));
    _blueDioamd = make<ImageView>(Image::named("member_blue_icon.png"));
    _yellowDioamd = make<ImageView>(Image::named("member_yellow_icon.png"));
    _redDioamd = make<ImageView>(Image::named("member_red_icon.png"));
    _vipDioamd = make<ImageView>(Image::named("member_vip_icon.png"));
    for (Ref<View> view : std::initializer_list<Ref<View>> { _headImage, _nameLabel, _sexImage, _uiSexLabel, _sexImageView, _uiAgeLabel,
             _uiConstellationLabel, _photoImageView, _blueDioamd, _yellowDioamd, _redDioamd, _vipDioamd })
        content.addSubview(view);
}

void ScenePersonalsLisCell::fill(const FriendInfo& info, const Image& head)
{
    // Rows are reused for other people, so each field is set on both branches, also to blank or
    // hidden. A branch that skipped one would leave the previous person's value on screen.
    m_userName = fixedString(info.username);
    std::string name = fixedString(info.nickName);
    _nameLabel->setText(name);
    // Names come back page after page: their widths are measured once.
    static std::map<std::string, double> widths;
    // The name alone can be the key because the constructor gives the name label the same font in
    // every row.
    auto known = widths.find(name);
    if (known == widths.end()) {
        if (widths.size() > 2048)
            widths.clear();
        known = widths.emplace(name, text::measure(name, _nameLabel->font()).width).first;
    }
    // Long names are cut at 155. A name measured at 200 gets a label 157 wide, and the sex picture
    // below starts at 155 + 89 + 8 = 252, where 89 is the label's left edge and 8 the gap.
    double width = std::min(known->second, 155.0);
    Rect nameFrame = _nameLabel->frame();
    _nameLabel->setFrame(Rect(nameFrame.minX(), nameFrame.minY(), width + 2, nameFrame.height()));
    _nameLabel->setTextColor(info.vip != 0 ? Color::hex(0xeb0000) : Color::black());

    // A person who gave no sex shows no sex picture, neither of the two.
    std::string sexText = fixedString(info.sex);
    bool female = sexText == "0";
    static const Image girl = Image::named("icon_girl.png"), boy = Image::named("icon_boy.png");
    static const Image girlBadge = Image::named("scene_girl_icon.png"), boyBadge = Image::named("scene_boy_icon.png");
    if (!female && sexText != "1") {
        _sexImage->setImage(Image());
        _sexImageView->setImage(Image());
    } else {
        _sexImage->setImage(female ? girl : boy);
        _sexImageView->setImage(female ? girlBadge : boyBadge);
    }
    _uiSexLabel->setHidden(true);
    _sexImageView->setHidden(true);
    Rect sex = _sexImage->frame();
    _sexImage->setFrame(Rect(width + 89 + 8, sex.minY(), sex.width(), sex.height()));

    std::string age = fixedString(info.birthday);
    int64_t years = integerOf(age);
    Rect constellation = _uiConstellationLabel->frame();
    // An age outside 10 to 80 is treated as not given. "25" shows with its unit and moves the
    // constellation to 130 to make room; "8" or an empty text leaves the age blank, and the
    // constellation takes its place at 92.
    if (years >= 10 && years <= 80) {
        _uiAgeLabel->setText(age + "岁");
        _uiConstellationLabel->setFrame(Rect(130, constellation.minY(), constellation.width(), constellation.height()));
    } else {
        _uiAgeLabel->setText("");
        _uiConstellationLabel->setFrame(Rect(92, constellation.minY(), constellation.width(), constellation.height()));
    }
    std::string distance = fixedString(info.listNote);
    // The distance shares the constellation's label and wins over it. It stands at 130 even when
    // no age is shown, so this must come after the age has placed the label.
    if (!distance.empty()) {
        _uiConstellationLabel->setFrame(Rect(130, _uiConstellationLabel->frame().minY(), 90, constellation.height()));
        _uiConstellationLabel->setText(distance);
    } else {
        _uiConstellationLabel->setText(fixedString(info.markText1));
    }

    _headImage->setImage(head);

    std::string blue = fixedString(info.memberBlue);
    std::string red = fixedString(info.memberRed);
    std::string photo = fixedString(info.photo);
    // Blue, red and photo are texts that must read as exactly 1, while yellow and vip are numbers
    // that show for any value but 0. A 2 therefore hides the blue badge but shows the yellow one.
    _blueDioamd->setHidden(blue.empty() || integerOf(blue) != 1);
    _redDioamd->setHidden(red.empty() || integerOf(red) != 1);
    _photoImageView->setHidden(photo.empty() || integerOf(photo) != 1);
    _yellowDioamd->setHidden(info.memberYellow == 0);
    _vipDioamd->setHidden(info.vip == 0);
    // Comes last because it reads the hidden flags and the name's width set above.
    refreshImageViewsFrame();
}

void ScenePersonalsLisCell::setExternalFriendCellData(Ref<View> signView)
{
    // The previous person's view is taken out first, otherwise a reused row would stack one on the
    // other. Passing null just removes it. fill does not touch this view, so a reused row needs
    // this call as well.
    if (_friendSignView)
        _friendSignView->removeFromSuperview();
    _friendSignView = std::move(signView);
    if (_friendSignView)
        contentView()->addSubview(_friendSignView);
}

void ScenePersonalsLisCell::refreshImageViewsFrame()
{
    int slot = 0;
    // The list order is the order from right to left, and hidden badges leave no gap. With only
    // photo and vip visible, photo stands at 300 and vip at 285.
    for (ImageView* badge : { _photoImageView.get(), _blueDioamd.get(), _yellowDioamd.get(), _redDioamd.get(), _vipDioamd.get() }) {
        if (badge->isHidden())
            continue;
        badge->setTag(slot);
        badge->setFrame(Rect(300 - 15 * slot, 17, 11, 10));
        ++slot;
    }
    // Keeps the sex picture from running into the badges. With a name at full width it covers 252
    // to 266, and a fourth badge would start at 300 - 45 = 255, on top of it; three badges end at
    // 270 and leave it free. The picture is shown again here when a reused row has room.
    _sexImage->setHidden(slot >= 4 && _nameLabel->frame().width() > 140);
}

}
