// The friend page's table: its sections and rows, the detail and price cells,
// the received-gift row with its header, and what a tap or long press on a
// row does.
#include "Classes/friends/FriendInfoView.h"

#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/SignatureRow.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/widgets/MurrexBaseCell.h"

#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"

#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

// Used both as the album row's height in heightForRow and as the height handed to makeAlbumRow in
// cellForRow, so the strip and its row stay the same size.
constexpr double kPicListHeight = 118;
constexpr int kCharmHeaderTag = 4545;
constexpr int kNameTag = 1111111;
// detailCell puts this tag on the value label, and chargeCell finds the label again by it to make
// room for the icon.
constexpr int kValueTag = 1111112;

// Builds a new cell on each call instead of reusing one, so nothing from an earlier row can
// linger. An empty value still gets its label, so viewWithTag(kValueTag) has something to find.
Ref<TableViewCell> detailCell(const std::string& name, const std::string& value)
{
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "FriendInfoCell");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    // The names end where the signature row's caption does (x 75).
    auto nameLabel = make<Label>(Rect { 3, 10, 72, 24 });
    nameLabel->setTag(kNameTag);
    nameLabel->setText(name);
    nameLabel->setFont(Font::systemFont(15));
    nameLabel->setTextColor(Color::white(107 / 255.0));
    nameLabel->setTextAlignment(TextAlignment::Right);
    cell->contentView()->addSubview(nameLabel);
    auto valueLabel = make<Label>(Rect { 90, 10, 215, 24 });
    valueLabel->setTag(kValueTag);
    valueLabel->setText(value);
    valueLabel->setFont(Font::systemFont(15));
    valueLabel->setLineBreakMode(LineBreakMode::TruncateTail);
    cell->contentView()->addSubview(valueLabel);
    customCellBgColorWhite(*cell);
    return cell;
}

// A call price row: the kind of call, its icon and the price.
Ref<TableViewCell> chargeCell(const std::string& name, const std::string& price, const char* icon)
{
    auto cell = detailCell(name, price);
    cell->setClipsToBounds(true);
    // Without a price the cell keeps just its caption. heightForRow gives such a row height 0, and
    // clipping to bounds keeps the caption from spilling over the neighbouring rows.
    if (price.empty())
        return cell;
    auto image = make<ImageView>(Rect { 90, 13, 18, 18 });
    image->setImage(Image::named(icon));
    cell->contentView()->addSubview(image);
    // The value moves right past the icon and narrows by the same 24 points: it ran from 90 to 305
    // (90 + 215) and now runs from 114 to 305 (114 + 191). The icon ends at 108, which leaves a
    // gap of 6.
    if (auto* value = cell->contentView()->viewWithTag(kValueTag))
        value->setFrame({ 114, 10, 191, 24 });
    return cell;
}

}

int FriendInfoView::numberOfSections(TableView&)
{
    // One entry of _frinedInfoArray is one section. Its cellType string decides height, header,
    // cell and tap handling, and its rowCount the number of rows. A cellType that cellForRow does
    // not know gets a 44-point row with an empty cell, so a new type needs a branch there and, for
    // another height, in heightForRow.
    return static_cast<int>(_frinedInfoArray.size());
}

int FriendInfoView::numberOfRows(TableView&, int section)
{
    if (section < 0 || section >= static_cast<int>(_frinedInfoArray.size()))
        return 0;
    return _frinedInfoArray[static_cast<size_t>(section)].rowCount;
}

double FriendInfoView::signatureHeight() const
{
    return signatureRowHeight(_friendInfo ? fixedString(_friendInfo->signature) : std::string());
}

// indexPath.section must be a valid index into _frinedInfoArray, as it is not checked here. Rows
// of the "FriendInfo" section with nothing to show get height 0 instead of being left out, so row
// numbers stay fixed and agree with the switch in cellForRow. Without a voice price, for example,
// row 2 collapses and the video price is still row 3.
double FriendInfoView::heightForRow(TableView&, IndexPath indexPath)
{
    const auto& type = _frinedInfoArray[static_cast<size_t>(indexPath.section)].cellType;
    if (type == "havePicList")
        return kPicListHeight;
    // m_giftRows comes from calculateGiftRow(), so that has to run after a change to _giftArray or
    // _IsShowGiftList and before the table reloads. Otherwise the height belongs to the old list.
    if (type == "FriendGift")
        return m_giftRows.giftRow * FriendGiftListCell::kRowHeight;
    if (type != "FriendInfo" || !_friendInfo)
        return 44;
    // Null until the extra information is there, and both price rows stay collapsed until then.
    const FriendInfoExtra* extra = _friendInfoExra ? &*_friendInfoExra : nullptr;
    switch (indexPath.row) {
    case 2: return extra && !extra->radioChargePrice.empty() ? 44 : 0;
    case 3: return extra && !extra->videoChargePrice.empty() ? 44 : 0;
    case 4: return _friendInfo->address[0] ? 44 : 0;
    case 5: return _friendInfo->signature[0] ? signatureHeight() : 0;
    default: return 44;
    }
}

Ref<TableViewCell> FriendInfoView::cellForRow(TableView& table, IndexPath indexPath)
{
    const auto& type = _frinedInfoArray[static_cast<size_t>(indexPath.section)].cellType;
    // The branches below use _friendInfo without checking it again, so this return has to stay
    // ahead of them.
    if (!_friendInfo)
        return make<TableViewCell>();
    if (type == "havePicList") {
        if (!friendsHooks().makeAlbumRow)
            return make<TableViewCell>(TableViewCellStyle::Default, "FriendPicListCell");
        auto weak = weakSelf();
        FriendsHooks::AlbumRow row;
        row.pictures = _friendPicArray;
        row.userName = fixedString(_friendInfo->username);
        // loadAlbum sets the notice when it ends up without pictures, either because the list
        // could not be had or because the album is empty or closed. It clears the notice once
        // pictures arrive.
        row.notice = m_albumNotice;
        // The row's callbacks hold the page weakly: they do not keep it alive, and a tap that
        // comes after the page is gone does nothing.
        row.onTap = [weak](int index) {
            if (auto self = weak.lock())
                self->showBigImageClickButton(index);
        };
        // Pages count from 0. downLoadSmallFriendPic covers everything up to the end of the given
        // page, so page 1 means the first eight pictures, and thumbnails already cached are
        // skipped. loadAlbum itself fetches the first page's thumbnails only, so later ones depend
        // on this call.
        row.onPage = [weak](int page) {
            if (auto self = weak.lock())
                self->downLoadSmallFriendPic(page);
        };
        auto cell = friendsHooks().makeAlbumRow({ table.bounds().width(), kPicListHeight }, std::move(row));
        customCellBgColorWhite(*cell);
        return cell;
    }
    if (type == "FriendGift") {
        FriendGiftListCell& cell = giftListCell();
        // The same giftRow that heightForRow multiplies by the row height goes to the cell, so
        // what the cell lays out and the space it gets agree.
        cell.setListView(_giftArray, m_giftRows.giftRow);
        return std::static_pointer_cast<TableViewCell>(cell.ref());
    }
    if (type == "havePhoneTell" || type == "notHavePhoneTell") {
        bool assistant = _friendInfo == m_roster.assistantRecord();
        // A contact's number needs both the "havePhoneTell" section and a row inside m_phones. Any
        // other row falls back to the assistant's number or to the friend's own username.
        bool contact = type == "havePhoneTell" && indexPath.row >= 0 && indexPath.row < static_cast<int>(m_phones.size());
        ContactPhone phone;
        if (contact) {
            phone = m_phones[static_cast<size_t>(indexPath.row)];
        } else if (assistant) {
            phone = { "80000", "号码", "免费电话" };
        } else {
            std::string own = fixedString(_friendInfo->username);
            // Without the numberAttribution hook the region is an empty string and its label stays
            // blank.
            phone = { own, "号码", friendsHooks().numberAttribution ? friendsHooks().numberAttribution(own) : std::string() };
        }
        FriendInfo* user = m_roster.FindFriendByPhoneNumber(phone.number.c_str());
        // A contact's number counts as free only when the roster knows it as a friend. With two
        // numbers of which one is found, that row's button reads "免费电话" and the other's "网络电话".
        // Rows that do not come from m_phones are free without regard to the lookup.
        bool free = !contact || user;
        auto cell = make<TableViewCell>(TableViewCellStyle::Default, "FriendTelCell");
        // The number's kind, then its region.
        auto name = make<Label>(Rect { 15, 4, 60, 18 });
        name->setText(phone.label);
        name->setFont(Font::systemFont(13));
        name->setTextColor(Color::white(107 / 255.0));
        name->setLineBreakMode(LineBreakMode::TruncateTail);
        cell->contentView()->addSubview(name);
        auto home = make<Label>(Rect { 80, 4, 130, 18 });
        home->setText(phone.attribution);
        home->setFont(Font::systemFont(13));
        home->setTextColor(Color::white(107 / 255.0));
        home->setLineBreakMode(LineBreakMode::TruncateTail);
        cell->contentView()->addSubview(home);
        auto value = make<Label>(Rect { 15, 20, 180, 22 });
        value->setText(separatedMobileNumber(phone.number));
        value->setFont(Font::systemFont(16));
        // The user's own number stands out among a contact's numbers.
        bool own = !contact || (phone.number == fixedText(_friendInfo->username) && m_haveMurrexFriendCount > 0);
        // Among a contact's numbers, blue needs a match with the friend's username and
        // m_haveMurrexFriendCount above 0. The remaining numbers are black.
        value->setTextColor(own ? Color::rgb(0, 111, 174) : Color::black());
        cell->contentView()->addSubview(value);
        auto call = make<Button>(Rect { 220, 7, 88, 30 });
        call->setTitle(free ? "免费电话" : "网络电话");
        call->setTitleColor(Color::rgb(0, 111, 174));
        call->titleLabel()->setFont(Font::systemFont(14));
        call->setBorderWidth(0.5);
        call->setBorderColor(Color::rgb(0, 141, 220));
        call->setCornerRadius(4);
        // The button is only a label for the kind of call. With its interaction off, a tap there
        // counts as a tap on the row, and didSelectRow starts the call.
        call->setUserInteractionEnabled(false);
        cell->contentView()->addSubview(call);
        customCellBgColorWhite(*cell);
        return cell;
    }
    if (type == "FriendInfo") {
        const FriendInfoExtra* extra = _friendInfoExra ? &*_friendInfoExra : nullptr;
        // These row numbers must match the ones in heightForRow. A row moved in one switch alone
        // would take another row's height or be collapsed by another row's missing value.
        switch (indexPath.row) {
        // No number before the service has named one.
        case 0: return detailCell("Murrex号", _friendInfo->uid ? std::to_string(_friendInfo->uid) : std::string());
        case 1: {
            auto cell = detailCell("星级", "");
            // The level arrives as text and atoi turns it into a number, with 0 when the text is
            // not numeric or there is no extra information yet. Without the hook the row shows its
            // caption alone.
            auto stars = friendsHooks().makeStarsView
                ? friendsHooks().makeStarsView(Rect { 90, 12, 300, 20 }, extra ? std::atoi(extra->starts.c_str()) : 0)
                : nullptr;
            if (stars)
                cell->contentView()->addSubview(stars);
            return cell;
        }
        case 2: return chargeCell("语音通话", extra ? extra->radioChargePrice : std::string(), "zk_profile_free_call_icon.png");
        case 3: return chargeCell("视频通话", extra ? extra->videoChargePrice : std::string(), "zk_list_video_icon.png");
        case 4: return detailCell("所在地", fixedString(_friendInfo->address));
        default: {
            auto cell = make<TableViewCell>(TableViewCellStyle::Default, "FriendInfoCell");
            cell->setSelectionStyle(TableViewCellSelectionStyle::None);
            cell->setClipsToBounds(true);
            // An empty signature is laid out for 44 points although heightForRow gives the row 0;
            // clipping to bounds hides it. A real signature uses signatureHeight() in both places,
            // so text and row height match.
            fillSignatureRow(*cell, fixedString(_friendInfo->signature), _friendInfo->signature[0] ? signatureHeight() : 44);
            customCellBgColorWhite(*cell);
            return cell;
        }
        }
    }
    return make<TableViewCell>();
}

double FriendInfoView::heightForHeader(TableView&, int section)
{
    const auto& type = _frinedInfoArray[static_cast<size_t>(section)].cellType;
    // The 44 points of the charm view plus the 15-point gap that plain sections have.
    if (section == 0 && _friendInfoExra)
        return 59;
    return type == "FriendGift" ? 35 : 15;
}

Ref<View> FriendInfoView::viewForHeader(TableView& table, int section)
{
    double width = table.bounds().width();
    const auto& type = _frinedInfoArray[static_cast<size_t>(section)].cellType;
    if (type == "FriendGift")
        return giftHeader(width);
    // Takes the height from heightForHeader, so the view and the space the table reserves cannot
    // drift apart.
    auto header = make<View>(Rect { 0, 0, width, heightForHeader(table, section) });
    header->setBackgroundColor(Color::clear());
    if (section == 0 && _friendInfoExra) {
        auto charm = make<CharmTyrantView>(Rect { 0, 0, width, 44 });
        charm->setTag(kCharmHeaderTag);
        charm->setCharm(_friendInfoExra->charm, _friendInfoExra->tyrant);
        header->addSubview(charm);
    }
    return header;
}

// "收到礼物 (total)" and, with more than one row of gifts, the button that
// shows every row or only the first.
Ref<View> FriendInfoView::giftHeader(double width)
{
    auto header = make<View>(Rect { 0, 0, width, 35 });
    header->setBackgroundColor(Color::clear());
    auto title = make<Label>(Rect { 0, 7, width, 20 });
    title->setFont(Font::systemFont(14));
    title->setBackgroundColor(Color::white(239 / 255.0));
    title->setTextColor(Color::white(107 / 255.0));
    // The leading spaces push the text clear of the icon, which covers x 12 to 28. The total adds
    // up the pieces and not the kinds: two kinds received 3 and 5 times show as 8.
    title->setText("         收到礼物 (" + std::to_string(_allGiftCount) + ")");
    header->addSubview(title);
    auto icon = make<ImageView>(Rect { 12, 9, 16, 16 }); // centred on the title
    icon->setImage(Image::named("title_gift.png"));
    header->addSubview(icon);
    // The show-more button belongs to the gift cell but is displayed in this header.
    // giftListCell() creates the cell if needed, so the header can be built before the gift row
    // has ever been asked for.
    FriendGiftListCell& cell = giftListCell();
    cell.setButton(_IsShowGiftList, m_giftRows.isShowMoreGiftButton);
    // Keeps the button 8 points from the right edge: at width 320 it runs from 242 to 312.
    cell.showMoreButton()->setFrame({ width - 78, 5, 70, 24 });
    header->addSubview(cell.showMoreButton()->ref());
    return header;
}

// The received-gift row: one cell for the page's life, its show-more
// control answered by the page.
FriendGiftListCell& FriendInfoView::giftListCell()
{
    // Created on first use and kept in m_giftCell, so the callbacks are set once. They hold the
    // page weakly because the page owns the cell and the cell owns the callbacks; strong
    // references would form a cycle and neither would be freed.
    if (!m_giftCell) {
        m_giftCell = make<FriendGiftListCell>();
        auto weak = weakSelf();
        m_giftCell->onTapGift = [weak](const Gift& gift) {
            if (auto self = weak.lock())
                self->sendGiftToFriendClickButton(gift);
        };
        m_giftCell->setDelegate([weak](Button&) {
            if (auto self = weak.lock())
                self->ShowGiftListButtonClick();
        });
        customCellBgColorWhite(*m_giftCell);
    }
    return *m_giftCell;
}

void FriendInfoView::ShowGiftListButtonClick()
{
    // The order matters: calculateGiftRow() reads the flag just flipped, and reload() then asks
    // for heights and headers that depend on the new row count.
    _IsShowGiftList = !_IsShowGiftList;
    calculateGiftRow();
    reload();
}

std::vector<std::string> FriendInfoView::contactNumbers() const
{
    // Keeps the order of m_phones, so an index into the result is also the row number in the
    // "havePhoneTell" section.
    std::vector<std::string> numbers;
    for (const ContactPhone& phone : m_phones)
        numbers.push_back(phone.number);
    return numbers;
}

// The number a numbers row shows (the contact's, else the user's own).
std::string FriendInfoView::numberAt(IndexPath indexPath) const
{
    if (!_friendInfo)
        return {};
    // The assistant is recognised by being the roster's own record, a pointer comparison, and not
    // by its username.
    if (_friendInfo == const_cast<FriendList&>(m_roster).assistantRecord())
        return "80000";
    const auto& type = _frinedInfoArray[static_cast<size_t>(indexPath.section)].cellType;
    if (type == "havePhoneTell" && indexPath.row >= 0 && indexPath.row < static_cast<int>(m_phones.size()))
        return m_phones[static_cast<size_t>(indexPath.row)].number;
    return fixedString(_friendInfo->username);
}

void FriendInfoView::contactCellLongPress(Point pointInTable)
{
    // When numbers are hidden on this page, a long press must not offer one for copying.
    if (_isHiddenNumber || !_tblInfo)
        return;
    auto indexPath = _tblInfo->indexPathForRowAtPoint(pointInTable);
    if (!indexPath || indexPath->section < 0 || indexPath->section >= static_cast<int>(_frinedInfoArray.size()))
        return;
    const auto& type = _frinedInfoArray[static_cast<size_t>(indexPath->section)].cellType;
    if (type != "havePhoneTell" && type != "notHavePhoneTell")
        return;
    // Remembered here because performAction receives only the action's name and has no way to tell
    // which row was pressed.
    phoneNum = numberAt(*indexPath);
    auto& menu = MenuController::shared();
    menu.setMenuVisible(false);
    // The menu is set up only once the page has become first responder. If that is refused, no
    // menu appears.
    if (!becomeFirstResponder())
        return;
    menu.setMenuItems({ MenuItem { "拷贝", "copyWith:" } });
    Rect row = _tblInfo->rectForRow(*indexPath);
    // A target one point wide at the row's middle makes the menu point at the centre of the row,
    // wherever the finger was.
    menu.setTargetRect({ row.midX(), row.y(), 1, 50 }, _tblInfo.get());
    menu.setMenuVisible(true, true);
}

void FriendInfoView::performAction(const std::string& action)
{
    // The string has to equal the action of the menu item set in contactCellLongPress. Other
    // actions are ignored, and an empty number leaves the pasteboard as it was.
    if (action == "copyWith:" && !phoneNum.empty())
        Pasteboard::general().setString(phoneNum);
}

void FriendInfoView::didSelectRow(TableView& table, IndexPath indexPath)
{
    // Deselecting comes before the checks so that the highlight also goes away on rows where a tap
    // does nothing.
    table.deselectRow(indexPath, true);
    const auto& type = _frinedInfoArray[static_cast<size_t>(indexPath.section)].cellType;
    if ((type != "havePhoneTell" && type != "notHavePhoneTell") || !_friendInfo)
        return;
    std::string number = m_phones.size() > 1 && indexPath.row < static_cast<int>(m_phones.size())
        ? m_phones[static_cast<size_t>(indexPath.row)].number
        : fixedString(_friendInfo->username);
    // Whatever isServiceShortNumber accepts is called as the one number the assistant's row shows.
    if (isServiceShortNumber(number))
        number = "80000";
    if (onCall)
        onCall(number);
}

}
