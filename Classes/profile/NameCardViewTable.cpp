// The name card's table: its sections and rows (the head, the album and the
// signature, the details, the received gifts), their heights and headers,
// and what a selected row opens.
#include "Classes/profile/NameCardView.h"
#include "Classes/profile/NameCardViewParts.h"

#include "Classes/chat/messages/PDAttributedLabel.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendPageViews.h"
#include "Classes/friends/SignatureRow.h"
#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/profile/StartsView.h"
#include "Classes/profile/ProfileHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/storage/ImageCache.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/CommVC.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/SystemVersion.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/TallScreen.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Unicode.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

const Color kCardCaptionGrey = Color::white(118 / 255.0);
// The gifts' header stands on the table's grey, which asks a darker grey.
const Color kGiftsHeaderGrey = Color::white(108 / 255.0);
const Color kCardPlaceholderGrey = Color::white(117 / 255.0);
// Stands in for an empty birthday, location or signature, the values that can be edited from their
// rows.
constexpr const char* kNotFilled = "未填写";

// The small picture of the album's photo at that place, cut to a centred
// square; null when the device has none.
Image albumThumbnail(const AlbumMap& map, size_t index)
{
    if (index >= map.size())
        return {};
    Image image = PhotoAlbumStore::loadSmallPicture(map[index].fileName);
    if (!image)
        return {};
    // A picture of 100 x 60 gives a side of 60 and is cut from x = 20, y = 0.
    Size size = image.size();
    double side = std::min(size.width, size.height);
    return image.cropped({ (size.width - side) / 2, (size.height - side) / 2, side, side });
}

Ref<View> emptyClearView()
{
    auto empty = make<View>(Rect {});
    empty->setBackgroundColor(Color::clear());
    return empty;
}

}

// The gifts are the last section, so leaving them out shifts no other section's index.
int NameCardView::numberOfSections(TableView&) { return _isHaveGift ? 5 : 4; }

int NameCardView::numberOfRows(TableView&, int section)
{
    // The head; the album and the signature; sex, birthday and location; an empty section; the
    // gifts. The gifts have a single row because one cell draws all their tiles. The empty section
    // must stay as long as the heights, headers and rows here address the gifts as section 4.
    static const int rows[] = { 1, 2, 3, 0, 1 };
    return section >= 0 && section < 5 ? rows[section] : 0;
}

double NameCardView::heightForRow(TableView&, IndexPath indexPath)
{
    switch (indexPath.section) {
    case 0:
        return NameCardCell1::kHeight;
    case 1: {
        if (indexPath.row == 1)
            return labelAutoresizeText();
        // 74 points hold the picture strip, 44 the caption alone. fillAlbumRow makes the same test
        // on the map and places its caption for the same two heights; change both together.
        auto map = PhotoAlbumStore::mappingDictionaryGetData();
        return map && !map->empty() ? 74 : 44;
    }
    case 4:
        // The one gift cell is as tall as all its rows: two rows double kRowHeight, and no gifts
        // give 0.
        return _giftRow * FriendGiftListCell::kRowHeight;
    default:
        return 44;
    }
}

// Besides returning the height, it stores it in _cellSignHight, from which keyboardWillHide
// scrolls. An empty signature keeps the plain row height of 44.
double NameCardView::labelAutoresizeText()
{
    double height = 44;
    if (!_sign.empty())
        height = signatureRowHeight(_sign);
    _cellSignHight = height;
    return height;
}

// A hair's breadth instead of zero, because UIKit's grouped tables take zero as a wish for their
// default height.
double NameCardView::heightForHeader(TableView&, int section) { return section == 4 ? 33 : 0.01; }

// The 20 points set the first two groups apart from what follows.
double NameCardView::heightForFooter(TableView&, int section) { return section <= 1 ? 20 : 0.01; }

std::string NameCardView::titleForHeader(TableView&, int section) { return section == 4 ? "收到礼物" : std::string(); }

Ref<View> NameCardView::viewForHeader(TableView& table, int section)
{
    return section == 4 ? giftHeader(table.bounds().width()) : emptyClearView();
}

Ref<View> NameCardView::viewForFooter(TableView&, int) { return emptyClearView(); }

// Each row is made once, kept in a member and filled again whenever the table asks, with no reuse
// by identifier. The nickname field therefore survives a reload together with its text and focus.
// New values reach the screen only through this refill.
Ref<TableViewCell> NameCardView::cellForRow(TableView&, IndexPath indexPath)
{
    // The row is taken by reference so that the first call fills the page's own member; later
    // calls find it there and just set the texts again.
    auto detail = [this](Ref<NameCardCell2>& row, const char* caption, const std::string& value, bool indicator) {
        if (!row) {
            row = make<NameCardCell2>();
            customCellBgColorWhite(*row);
        }
        row->_labelTip()->setText(caption);
        row->setAccessoryType(indicator ? TableViewCellAccessory::DisclosureIndicator : TableViewCellAccessory::None);
        row->setSelectionStyle(indicator ? TableViewCellSelectionStyle::Default : TableViewCellSelectionStyle::None);
        bool empty = value.empty();
        // Only a row that opens a picker invites filling in. An empty birthday reads "未填写", while
        // an unknown sex stays blank, since its row has no arrow and didSelectRow opens nothing
        // for it.
        row->_labelDetail()->setText(empty && indicator ? kNotFilled : value);
        row->_labelDetail()->setTextColor(empty ? kCardPlaceholderGrey : Color::black());
        return row;
    };
    switch (indexPath.section) {
    case 0:
        if (!_cellImage) {
            _cellImage = make<NameCardCell1>();
            // Goes in at index 0, beneath the row's labels and field, and takes no touches itself.
            auto white = make<View>(Rect { 0, 0, Screen::main().bounds().width(), NameCardCell1::kHeight });
            white->setBackgroundColor(Color::whiteColor());
            white->setUserInteractionEnabled(false);
            _cellImage->contentView()->insertSubview(white, 0);
            auto stars = make<StartsView>(Rect { 112, 103, 200, 20 });
            stars->setBackgroundColor(Color::clear());
            // Without a loaded profile the level is 0; atoi also gives 0 for text that does not
            // begin with a number.
            stars->setStartsLevel(_friendInfoExra ? std::atoi(_friendInfoExra->starts.c_str()) : 0);
            _cellImage->contentView()->addSubview(stars);
            _cellImage->_textField()->setDelegate(this);
            _cellImage->_textField()->setTag(0);
            // Reads the settings at the moment of asking, so a phone bound while the page is open
            // counts at once.
            _cellImage->isPhoneBound = [] {
                std::lock_guard lock(globalSettingsMutex());
                return g_settings.phoneBound == 1;
            };
            // The page owns the cell and the cell owns this handler, so a strong reference would
            // keep both alive for good. The page's own callback is looked up at the tap and may be
            // set after the row was made.
            auto weak = weakSelf();
            _cellImage->onShowBindView = [weak] {
                auto self = weak.lock();
                if (self && self->onShowBindView)
                    self->onShowBindView();
            };
            _cellImage->_textField()->setText(_name);
        }
        fillHeadRow(*_cellImage);
        return _cellImage;
    case 1:
        if (indexPath.row == 0) {
            if (!_cellPhoto) {
                _cellPhoto = make<NameCardCell6>();
                _cellPhoto->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
                customCellBgColorWhite(*_cellPhoto);
            }
            fillAlbumRow(*_cellPhoto);
            return _cellPhoto;
        }
        if (!_cellSign) {
            _cellSign = make<NameCardCell5>();
            _cellSign->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
            customCellBgColorWhite(*_cellSign);
        }
        fillSignRow(*_cellSign);
        return _cellSign;
    case 2:
        // "1" and "0" are the two known values; anything else, the empty string included, shows
        // blank.
        if (indexPath.row == 0)
            return detail(_cellSex, "性别", _sex == "1" ? "男" : _sex == "0" ? "女" : "", false);
        if (indexPath.row == 1)
            return detail(_cellBirth, "生日", _birthDay, true);
        return detail(_cellLoc, "所在地", _loc, true);
    // Only the gifts arrive here, as section 3 has no rows.
    default:
        return giftRowCell();
    }
}

// Runs on each reload, so it has to be cheap to repeat and must not disturb an edit. The picture
// is looked for source by source, each one tried only while none has been found, with the network
// last.
void NameCardView::fillHeadRow(NameCardCell1& row)
{
    std::string nickname, address, headFile;
    uint32_t userId;
    bool bound;
    {
        // Everything needed is copied in one go, so the values belong together and the lock is
        // free before the labels and files are touched.
        std::lock_guard lock(globalSettingsMutex());
        nickname = fixedString(g_settings.nickName);
        address = fixedString(g_settings.largeHeadImage);
        headFile = fixedString(g_settings.headImageName);
        userId = g_settings.userId;
        bound = g_settings.phoneBound == 1;
    }
    row._labelID()->setText(nickname);
    row._labelnum()->setText(std::to_string(userId));
    row._labelBind()->setText(bound ? "(已认证)" : "(未认证)");
    row._labelBind()->setTextColor(bound ? Color::rgb(0, 136, 51) : kCardPlaceholderGrey);
    // A reload can come while the user types, for instance when a picture arrives; writing _name
    // then would wipe the unfinished nickname.
    if (!row._textField()->isEditing())
        row._textField()->setText(_name);
    row._textField()->setPlaceholder("请填写昵称");
    row._labelEditHead()->setCornerRadius(4);
    row._labelEditHead()->setClipsToBounds(true);
    // With no address in the settings, the one kept in the account's defaults is used for the
    // cache lookup and the download.
    if (address.empty())
        address = platform::UserDefaults::account().string("userHeadPath");
    // The picture: the one just uploaded, the own file, the downloaded one.
    Image picture;
    if (!address.empty())
        picture = ImageCache::Load(address);
    if (!picture) {
        if (auto jpeg = nameCardDocument(account()))
            picture = Image::fromData(*jpeg);
    }
    if (!picture && !headFile.empty() && documentFileExists(headFile))
        picture = Image::fromFile(documentFilePath(headFile));
    if (!picture && !address.empty()) {
        picture = loadCachedImageFile(address, "");
        if (!picture && m_headDownloading != address) {
            // Noted before the thread starts, because the row may be filled many times until the
            // answer comes. If address A fails, further reloads do not ask for A again; a
            // different address B does start a download.
            m_headDownloading = address;
            auto weak = weakSelf();
            // The account is read here, as the thread is set up, and handed to the download: if
            // another user signs in meanwhile, the picture still goes with the one it was fetched
            // for.
            platform::detachThread("namecard-album", [weak, address, cancel = m_transfers, account = platform::UserHandle::current()] {
                platform::HttpCancelScope transfers(cancel);
                bool got = downloadImageToCache(address, "", account);
                platform::runOnMain([weak, got] {
                    auto self = weak.lock();
                    // Only a success is worth a reload: the row is then filled again and finds the
                    // file in the cache. After a failure the stock picture stays.
                    if (got && self)
                        self->reload();
                });
            });
        }
    }
    // The stock picture also bridges the time until a download has ended.
    row._myPicture()->setImage(picture ? picture : Image::named("head_murrex_normal.png"));
    row._myPicture()->setCornerRadius(4);
}

// The labels are built anew at every fill, because the signature may have changed its text, its
// height and even whether there is one.
void NameCardView::fillSignRow(NameCardCell5& row)
{
    // Walks over a copy of the list, since removing a view changes the original. Only labels are
    // taken out; other views in the row stay.
    for (auto& sub : std::vector<Ref<View>>(row.contentView()->subviews()))
        if (dynamic_cast<Label*>(sub.get()))
            sub->removeFromSuperview();
    auto caption = make<Label>(Rect { 15, 9, 60, 24 });
    caption->setText("个性签名");
    caption->setTextAlignment(TextAlignment::Right);
    caption->setFont(Font::systemFont(15));
    caption->setTextColor(kCardCaptionGrey);
    caption->setHighlightedTextColor(kCardCaptionGrey);
    caption->setBackgroundColor(Color::clear());
    row.contentView()->addSubview(caption);
    if (_sign.empty()) {
        auto empty = make<Label>(Rect { 90, 9, 210, 24 });
        // The tag marks this label as the placeholder, to tell it from a real signature.
        empty->setTag(kSignEmptyTag);
        empty->setFont(Font::systemFont(15));
        empty->setTextColor(kCardPlaceholderGrey);
        empty->setText(kNotFilled);
        row.contentView()->addSubview(empty);
        return;
    }
    // The same measure heightForRow returns, so the label is placed for the height the row really
    // has.
    double height = labelAutoresizeText();
    auto label = signatureLabel(_sign, 90);
    Rect f = label->frame();
    // Only the position is set; the size signatureLabel chose for the text is kept.
    label->setFrame({ 90, signatureTop(*caption, *label, height), f.width(), f.height() });
    row.contentView()->addSubview(label);
}

void NameCardView::fillAlbumRow(NameCardCell6& row)
{
    auto map = PhotoAlbumStore::mappingDictionaryGetData();
    if (!map || map->empty()) {
        row._lableValue()->setHidden(false);
        for (int i = 1; i <= NameCardCell6::kPictures; ++i)
            row._imageView(i)->setHidden(true);
        // 10 points above and below the 24-point caption fill the 44-point row; with pictures it
        // starts at (74 - 24) / 2 = 25.
        row._lableKey()->setFrame({ 15, 10, 60, 24 });
        _cellPhotoHasLoaded = false;
        return;
    }
    row._lableValue()->setHidden(true);
    row._lableKey()->setFrame({ 15, (74 - 24) / 2.0, 60, 24 });
    size_t n = map->size();
    for (int i = 1; i <= NameCardCell6::kPictures; ++i) {
        // The views count from 1, the map from 0. With two photos, views 1 and 2 take entries 0
        // and 1; the others are hidden and emptied, so no thumbnail of a removed photo lingers.
        // Photos beyond kPictures are not shown here.
        bool shown = size_t(i) <= n;
        row._imageView(i)->setHidden(!shown);
        // A photo whose small picture is not on the device leaves its view visible but empty, and
        // the later ones keep their places.
        row._imageView(i)->setImage(shown ? albumThumbnail(*map, size_t(i - 1)) : Image());
    }
    _cellPhotoHasLoaded = true;
}

// Makes the single gift cell on first use, which may come from the table or from giftHeader, whose
// button the cell owns. Both handlers hold the page weakly, as the page owns the cell.
Ref<TableViewCell> NameCardView::giftRowCell()
{
    if (!m_giftCell) {
        m_giftCell = make<FriendGiftListCell>("_FriendGiftListCell_");
        auto weak = weakSelf();
        m_giftCell->onTapGift = [weak](const Gift& gift) {
            auto self = weak.lock();
            if (!self)
                return;
            // The hook is optional; without it a tap on a gift does nothing.
            if (profileHooks().playGift)
                profileHooks().playGift(gift, *self->view());
        };
        m_giftCell->setDelegate([weak](Button&) {
            if (auto self = weak.lock())
                self->ShowGiftListButtonClick();
        });
        customCellBgColorWhite(*m_giftCell);
    }
    // The cell lays its tiles anew only when the list changed.
    m_giftCell->setListView(gifts(), _giftRow);
    return m_giftCell;
}

// "收到礼物 (total)" and, with more than three kinds, the button that
// shows every row or only the first.
Ref<View> NameCardView::giftHeader(double width)
{
    auto header = make<View>(Rect { 0, 7, width, 20 });
    header->setBackgroundColor(Color::clear());
    auto title = make<Label>(Rect { 0, 7, width, 20 });
    title->setFont(Font::systemFont(14));
    title->setBackgroundColor(Color::white(239 / 255.0));
    title->setTextColor(kGiftsHeaderGrey);
    // The leading spaces keep the text clear of the icon, which covers x = 12 to 28 of the same
    // label.
    title->setText("         收到礼物 (" + std::to_string(_allGiftCount) + ")");
    header->addSubview(title);
    auto icon = make<ImageView>(Rect { 12, 9, 16, 16 });
    icon->setImage(Image::named("title_gift.png"));
    header->addSubview(icon);
    // The table may ask for the header before the row, and the button below lives in the gift
    // cell, so the cell must exist by now. Its return value is not needed.
    if (!m_giftCell)
        (void)giftRowCell();
    m_giftCell->setButton(_IsShowGiftList, _isShowMoreGiftButton);
    // At a width of 320 the button runs from 242 to 312, 8 points short of the right edge.
    m_giftCell->showMoreButton()->setFrame({ width - 78, 5, 70, 24 });
    // Every call builds a new header, but there is one button, which moves into the newest.
    header->addSubview(m_giftCell->showMoreButton()->ref());
    return header;
}

void NameCardView::didSelectRow(TableView& table, IndexPath indexPath)
{
    // The nickname field gives up the keyboard first, so that it does not stand over the screen or
    // picker about to open.
    if (_cellImage)
        _cellImage->_textField()->resignFirstResponder();
    if (indexPath.section == 1 && indexPath.row == 0) {
        if (onShowPhotoAlbum)
            onShowPhotoAlbum();
    } else if (indexPath.section == 1 && indexPath.row == 1) {
        // The editor gets the page as a weak delegate and so cannot keep it alive after it is
        // closed.
        if (onShowModifyNameCard)
            onShowModifyNameCard(_sign, std::static_pointer_cast<NameCardView>(ref()), 0);
    } else if (indexPath.section == 2 && indexPath.row == 1) {
        // Kind 1 is the birthday, started from the present value; kind 2 is the location, which
        // travels in the list instead of the value.
        showPicker(1, _birthDay, {});
    } else if (indexPath.section == 2 && indexPath.row == 2) {
        // With no location yet, the picker needs a pair to start from. The default goes into
        // _LocArr itself, while _loc stays empty and the row still reads "未填写".
        if (_loc.empty())
            _LocArr = { "北京", "东城" };
        showPicker(2, std::nullopt, _LocArr);
    }
    // The offer is recognised by its text among the direct subviews of the selected row, whatever
    // section it is in.
    if (TableViewCell* cell = table.cellForRow(indexPath)) {
        for (const auto& sub : cell->contentView()->subviews())
            if (auto* label = dynamic_cast<Label*>(sub.get()); label && label->text() == "开通服务" && onShowEnableVip)
                onShowEnableVip();
    }
    // Done for every row, including those that open nothing, so no highlight stays behind.
    table.deselectRow(indexPath, true);
}

// From iOS 8 on in an alert controller that the root presents, before in
// an action sheet in this page.
void NameCardView::showPicker(int kind, const std::optional<std::string>& value, const std::vector<std::string>& location)
{
    if (!isIOS8OrLater()) {
        _pickerBind->playActionSheet(kind, value, location, 0);
        return;
    }
    // The root may be unset or may return null; either way the host is tried next, then the page
    // itself, so there is a presenter in every case.
    ViewController* presenter = rootPresenter ? rootPresenter() : nullptr;
    if (!presenter)
        presenter = _superViewControl ? _superViewControl : this;
    _pickerBind->playActionSheetViewController(*presenter, kind, value, location, 0);
}

}
