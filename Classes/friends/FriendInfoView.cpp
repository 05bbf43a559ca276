// The friend page and its actions.
#include "Classes/friends/FriendInfoView.h"

#include "Classes/chat/screens/MurrexCreateMessageViewController.h"
#include "Classes/contacts/ContactsView.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsView.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/friends/SignatureRow.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/shell/root/MurrexNewIconOperate.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/ImageAlpha.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

std::atomic<FriendInfoView*> g_page { nullptr };

constexpr double kBottomBarHeight = 49;
constexpr double kPicListHeight = 118;
// A page of the album strip reaches this many thumbnails; the page fetches
// them as the strip comes to them.
constexpr size_t kThumbsPerStripPage = 4;
// The album row when the album list could not be had at all.
constexpr const char* kAlbumUnavailable = "相册暂时无法查看";
// An album the service answered without pictures and without a word why.
constexpr const char* kAlbumEmpty = "还没有照片";
constexpr double kHeadSide = 70;
constexpr double kHeadTop = 72;
// The big head picture's tag, as every screen that opens one gives it.
constexpr int kBigHeadTag = 909090;
constexpr int kCharmHeaderTag = 4545;
// The received gifts are asked for in one request this large; only a full
// reply leads to further pages of 50.
constexpr int kFirstGiftLimit = 500000;
constexpr int kGiftPageLimit = 50;
constexpr const char* kAlbumCachePrefix = "FriendPicListCache";
constexpr const char* kPeoplesTalkFlag = "friendViewPeoplesTalk";
constexpr int kNameTag = 1111111;
constexpr int kValueTag = 1111112;

Ref<TableViewCell> detailCell(const std::string& name, const std::string& value)
{
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "FriendInfoCell");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    auto nameLabel = make<Label>(Rect { 8, 10, 72, 24 });
    nameLabel->setTag(kNameTag);
    nameLabel->setText(name);
    nameLabel->setFont(Font::systemFont(15));
    nameLabel->setTextColor(Color::white(120 / 255.0));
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
    if (price.empty())
        return cell;
    auto image = make<ImageView>(Rect { 90, 13, 18, 18 });
    image->setImage(Image::named(icon));
    cell->contentView()->addSubview(image);
    if (auto* value = cell->contentView()->viewWithTag(kValueTag))
        value->setFrame({ 114, 10, 191, 24 });
    return cell;
}

}

FriendInfoView::FriendInfoView(FriendList& roster, DB* store)
    : m_roster(roster)
    , m_store(store)
    , friendInfoForQueue(std::make_unique<platform::DispatchQueue>("com.murrex.queueForFriend"))
{
    g_page = this;
}

FriendInfoView::~FriendInfoView()
{
    FriendInfoView* self = this;
    g_page.compare_exchange_strong(self, nullptr);
    friendInfoForQueue.reset();
}

FriendInfoView* FriendInfoView::currentFriendPage()
{
    return g_page;
}

std::weak_ptr<FriendInfoView> FriendInfoView::weakSelf()
{
    return std::static_pointer_cast<FriendInfoView>(ref());
}

bool FriendInfoView::isOwnAccount() const
{
    return _friendInfo && fixedText(_friendInfo->username) == storedAccount();
}

// The page still shows the person of that fill and has not been left.
bool FriendInfoView::stillFilling(uint64_t generation) const
{
    return generation == m_fillGeneration && !_isClickGoBack;
}

// True, with the message shown, when the page shows the own account: nothing
// is given, sent, requested or blacklisted to oneself.
bool FriendInfoView::refuseOwnAccount(const char* message)
{
    if (!isOwnAccount())
        return false;
    if (showMessage)
        showMessage(message);
    return true;
}

void FriendInfoView::loadView()
{
    auto root = make<View>(Rect { 0, 0, 320, 568 });
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

void FriendInfoView::viewDidLoad()
{
    setTitle("详细资料");
    View& root = *view();
    Rect bounds = root.bounds();
    _friendInfoHeadView = make<FriendInfoHeadView>(Rect { 0, 0, bounds.width(), FriendInfoHeadView::kBaseHeight });
    // The table runs under the bar, which fades in as the header scrolls away.
    _tblInfo = make<TableView>(Rect { 0, 0, bounds.width(), bounds.height() - kBottomBarHeight });
    _tblInfo->setBackgroundColor(Color::clear());
    _tblInfo->setAutoresizingMask(Autoresizing::FlexibleSize);
    _tblInfo->setTableHeaderView(_friendInfoHeadView);
    m_headButton = make<Button>(Rect { (bounds.width() - kHeadSide) / 2, kHeadTop, kHeadSide, kHeadSide });
    m_headButton->setBackgroundColor(Color::clear());
    m_headButton->setAccessibilityLabel("头像");
    m_headButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onTouchUsrHead(); });
    _friendInfoHeadView->addSubview(m_headButton);
    _tblInfo->setDataSource(this);
    _tblInfo->setDelegate(this);
    root.addSubview(_tblInfo);
    auto press = make<LongPressGestureRecognizer>([this](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureState::Began)
            contactCellLongPress(recognizer.locationIn(_tblInfo.get()));
    });
    press->setMinimumPressDuration(0.5);
    _tblInfo->addGestureRecognizer(press);

    m_bottomBar = make<View>(Rect { 0, bounds.height() - kBottomBarHeight, bounds.width(), kBottomBarHeight });
    m_bottomBar->setBackgroundColor(Color::rgb(248, 248, 248));
    m_bottomBar->setAutoresizingMask(Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleWidth);
    auto line = make<View>(Rect { 0, 0, bounds.width(), 0.5 });
    line->setBackgroundColor(Color::separator());
    m_bottomBar->addSubview(line);
    struct Entry {
        const char* title;
        const char* image;
        std::function<void()> action;
    };
    Entry entries[] = {
        { "免费电话", "zk_profile_free_call_icon.png", [this] { onMurrexCall(); } },
        { "发消息", "zk_profile_message_icon.png", [this] { onMurrexTalk(); } },
        { "送礼物", "zk_profile_gift_icon.png", [this] { onMurrexSendPresent(); } },
    };
    double width = bounds.width() / 3;
    for (int i = 0; i < 3; ++i) {
        auto button = make<Button>(Rect { width * i, 0.5, width, kBottomBarHeight - 0.5 });
        button->setTitle(entries[i].title);
        button->setImage(Image::named(entries[i].image));
        button->setTitleColor(Color::rgb(0, 141, 220));
        button->titleLabel()->setFont(Font::systemFont(14));
        // The icon stands a little apart from its title.
        button->setImageEdgeInsets({ 0, -3, 0, 3 });
        button->setTitleEdgeInsets({ 0, 3, 0, -3 });
        button->addTarget(this, ControlEvent::TouchUpInside, [action = entries[i].action](Control&) { action(); });
        m_bottomBar->addSubview(button);
    }
    root.addSubview(m_bottomBar);
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    nav2 = placeScreenBar(*this);
    nav2->setShadowImage(Image());
    applyScrollFade(0);

    auto weak = weakSelf();
    m_observers.observe(FriendsNotificationNames::UserSign, [weak](const platform::Notification& note) {
        auto self = weak.lock();
        if (self && self->_friendInfo && note.text() == fixedText(self->_friendInfo->username))
            self->setHeaderInfo(), self->reload();
    });
    m_observers.observe(FriendsNotificationNames::UserHead, [weak](const platform::Notification& note) {
        auto self = weak.lock();
        if (self && self->_friendInfo && note.text() == fixedText(self->_friendInfo->username))
            self->showHead();
    });
    // A friend came online: the record the IM client changed travels with
    // the event.
    m_observers.observe(ImNotificationNames::UserStatus, [weak](const platform::Notification& note) {
        auto self = weak.lock();
        if (!self || !self->_friendInfo)
            return;
        const FriendInfo* record = note.objectAs<FriendInfo>();
        if (record && fixedText(record->username) == fixedText(self->_friendInfo->username))
            self->showHead();
    });
    // The address book changed outside the application: the contact's
    // numbers are read again.
    m_observers.observe("EDITcontactintosystem2222", [weak](const platform::Notification&) {
        auto self = weak.lock();
        if (!self || !self->_friendInfo || !self->_bHavePhone)
            return;
        self->setContactInfo(fixedString(self->_friendInfo->username));
        self->_bHavePhone = !self->m_phones.empty();
        self->reload();
    });
    // The own nickname changed on the name card: the own page's title
    // shows it at once.
    m_observers.observe(FriendsNotificationNames::OwnNameChanged, [weak](const platform::Notification&) {
        auto self = weak.lock();
        if (!self || !self->isOwnAccount())
            return;
        std::string nickname;
        {
            std::lock_guard lock(globalSettingsMutex());
            nickname = fixedString(g_settings.nickName);
        }
        if (nickname.empty())
            return;
        setFixedText(self->_friendInfo->showName, nickname);
        self->setHeaderInfo();
    });
    m_observers.observe("reloadFirendInfo", [weak](const platform::Notification&) {
        if (auto self = weak.lock(); self && self->_friendInfo)
            self->ShowFriendInfo(fixedString(self->_friendInfo->username), self->_showTalkView, "");
    });
    m_observers.observe("reloadFirendTable", [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->reload();
    });
    if (_friendInfo) {
        setHeaderInfo();
        reload();
    }
}

bool FriendInfoView::ShowFriendInfo(const std::string& userName, bool showTalkView, const std::string& fromWhere)
{
    FriendInfo* info = m_roster.FindFriendByPhoneNumber(userName.c_str());
    // Someone the roster does not know yet (a group member, a caller, a
    // search result): a stranger's record, which the profile refresh below
    // fills from the service.
    if (!info && !userName.empty())
        info = m_roster.CreateFriend(userName.c_str(), true);
    if (!info)
        return false;
    ++m_fillGeneration;
    _friendInfo = info;
    _fromWhere = fromWhere;
    _showTalkView = showTalkView;
    _isClickGoBack = false;
    setContactInfo(userName);
    _bHavePhone = !m_phones.empty();
    _isStranger = info->stranger;
    if (_isStranger) {
        _isHiddenNumber = true;
        if (fromWhere == "SearchFriendView")
            _bHavePhone = false;
    } else {
        _isHiddenNumber = !_bHavePhone;
    }
    if (info == m_roster.assistantRecord())
        _isHiddenNumber = false;
    if (m_store && info->uid)
        _friendInfoExra = m_store->getFriendInfoExtraById(std::to_string(info->uid));
    else
        _friendInfoExra.reset();
    isShield = info->states == 2;
    loadCachedAlbumAndGifts();
    calculateGiftRow();
    setFriendInfoList();
    if (isViewLoaded()) {
        setHeaderInfo();
        reload();
        _tblInfo->setContentOffset({ 0, 0 });
        applyScrollFade(0);
    }
    refreshProfile();
    loadAlbum();
    loadGifts();
    return true;
}

// What the device keeps shows at once: the last album reply and the
// stored received gifts. Nothing of the previous person stays.
void FriendInfoView::loadCachedAlbumAndGifts()
{
    std::string userName = fixedString(_friendInfo->username);
    _isHavePicList = std::atoi(_friendInfo->photo) == 1;
    _friendPicArray.clear();
    m_albumNotice.reset();
    auto& defaults = platform::UserDefaults::standard();
    std::string key = kAlbumCachePrefix + encryptWithAccountKey(userName);
    if (defaults.contains(key))
        _friendPicArray = parseFriendPicList(defaults.string(key));
    if (!_friendPicArray.empty())
        _isHavePicList = true;
    _giftArray = m_store ? m_store->GetGiftListByUserName(userName) : std::vector<Gift> {};
    _allGiftCount = 0;
    for (const Gift& gift : _giftArray)
        _allGiftCount += gift._giftCount;
}

void FriendInfoView::calculateGiftRow()
{
    m_giftRows = murrex::calculateGiftRow(static_cast<int>(_giftArray.size()), _IsShowGiftList);
}

// The album list from the service (the cached reply when it fails), then
// the thumbnails of the first strip page that are not cached yet.
void FriendInfoView::loadAlbum()
{
    if (!_friendInfo || _friendInfo == m_roster.assistantRecord())
        return;
    std::string userName = fixedString(_friendInfo->username);
    uint64_t generation = m_fillGeneration;
    auto weak = weakSelf();
    friendInfoForQueue->async([weak, userName, generation] {
        auto listed = fetchAlbumList(userName);
        std::vector<FriendPic> pictures = listed ? std::move(*listed) : std::vector<FriendPic> {};
        // Without pictures, the reply's word on why (a closed album).
        std::string notice;
        if (listed && pictures.empty()) {
            auto& defaults = platform::UserDefaults::standard();
            std::string key = kAlbumCachePrefix + encryptWithAccountKey(userName);
            if (defaults.contains(key))
                notice = xmlTag(defaults.string(key), "msg");
        }
        size_t first = std::min<size_t>(pictures.size(), kThumbsPerStripPage);
        for (size_t i = 0; i < first; ++i) {
            std::string key = friendPicThumbKey(userName, pictures[i]);
            if (!hasCachedImageFile(pictures[i].picThumb, key))
                downloadImageToCache(pictures[i].picThumb, key);
        }
        platform::runOnMain([weak, pictures = std::move(pictures), notice, generation, hadReply = listed.has_value()] {
            auto self = weak.lock();
            if (!self || !self->stillFilling(generation))
                return;
            // No answer and nothing kept: the row stops loading and says so.
            if (!hadReply) {
                if (self->_friendPicArray.empty()) {
                    self->m_albumNotice = kAlbumUnavailable;
                    self->reload();
                }
                return;
            }
            self->_friendPicArray = pictures;
            if (pictures.empty()) {
                self->m_albumNotice = notice.empty() ? kAlbumEmpty : notice;
            } else {
                self->m_albumNotice.reset();
                self->_isHavePicList = true;
            }
            self->reload();
        });
    });
}

void FriendInfoView::downLoadSmallFriendPic(int page)
{
    if (_isClickGoBack || !_friendInfo || page < 0)
        return;
    size_t count = std::min(static_cast<size_t>(page + 1) * kThumbsPerStripPage, _friendPicArray.size());
    std::string userName = fixedString(_friendInfo->username);
    uint64_t generation = m_fillGeneration;
    auto weak = weakSelf();
    for (size_t i = 0; i < count; ++i) {
        FriendPic pic = _friendPicArray[i];
        friendInfoForQueue->async([weak, pic, userName, generation] {
            std::string key = friendPicThumbKey(userName, pic);
            if (hasCachedImageFile(pic.picThumb, key) || !downloadImageToCache(pic.picThumb, key))
                return;
            platform::runOnMain([weak, generation] {
                auto self = weak.lock();
                if (self && self->stillFilling(generation))
                    self->reload();
            });
        });
    }
}

// The received gifts from the service, page after page while pages come
// full; they replace the stored ones. A failed or empty reply changes
// nothing.
void FriendInfoView::loadGifts()
{
    if (!_friendInfo || _friendInfo == m_roster.assistantRecord())
        return;
    std::string userName = fixedString(_friendInfo->username);
    uint64_t generation = m_fillGeneration;
    DB* store = m_store;
    auto weak = weakSelf();
    friendInfoForQueue->async([weak, userName, generation, store] {
        std::vector<Gift> all;
        int offset = 0;
        int limit = kFirstGiftLimit;
        while (true) {
            std::vector<Gift> page = fetchGiftPage(userName, offset, limit);
            all.insert(all.end(), page.begin(), page.end());
            // The next page starts after what came, so no gift is counted twice.
            if (page.empty() || static_cast<int>(page.size()) < limit)
                break;
            offset += static_cast<int>(page.size());
            limit = kGiftPageLimit;
        }
        if (all.empty())
            return;
        int64_t total = 0;
        for (const Gift& gift : all)
            total += gift._giftCount;
        if (store) {
            store->deleteGiftByFriendName(userName);
            store->insertFriendGiftArray(all, userName);
        }
        platform::runOnMain([weak, all = std::move(all), total, generation] {
            auto self = weak.lock();
            if (!self || !self->stillFilling(generation))
                return;
            self->_giftArray = all;
            self->_allGiftCount = total;
            self->calculateGiftRow();
            self->reload();
        });
    });
}

void FriendInfoView::setHeaderInfo()
{
    if (!_friendInfo || !_friendInfoHeadView)
        return;
    // Every opening starts from a clean header: nothing of the previous
    // person stays when this one gives no sex or constellation.
    _friendInfoHeadView->resetAllInfo();
    _friendInfoHeadView->setUserInfoSex(std::atoi(_friendInfo->sex[0] ? _friendInfo->sex : "-1"),
        fixedString(_friendInfo->birthday), fixedString(_friendInfo->markText1));
    showHead();
    std::string_view remark = fixedText(_friendInfo->remarkName);
    std::string name(remark.empty() ? fixedText(_friendInfo->showName) : remark);
    setTitle(name.empty() ? "详细资料" : name);
    showRightButton();
}

void FriendInfoView::showHead()
{
    if (_friendInfo && _friendInfoHeadView)
        _friendInfoHeadView->setHeadImage(loadHeadImage(_friendInfo));
}

void FriendInfoView::showRightButton()
{
    ContactsView* contacts = ContactsView::shareInstance();
    if (contacts && contacts->getBShowSearch()) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    auto weak = weakSelf();
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), Image::named("btn_more.png"), [weak] {
        if (auto self = weak.lock())
            self->showRightButtonOptions();
    });
}

// The contact's numbers, kinds and regions, the shown user's own number
// first.
void FriendInfoView::setContactInfo(const std::string& userName)
{
    const FriendsHooks& hooks = friendsHooks();
    m_phones.clear();
    if (hooks.contactCard) {
        ContactCard card = hooks.contactCard(userName);
        m_phones = std::move(card.phones);
        // The page shows the person by the address book's name.
        if (_friendInfo && !card.name.empty())
            setFixedText(_friendInfo->showName, card.name);
    } else if (hooks.contactNumbers) {
        for (const std::string& number : hooks.contactNumbers(userName))
            m_phones.push_back({ number, "电话", hooks.numberAttribution ? hooks.numberAttribution(number) : std::string() });
    }
    FriendList& roster = m_roster;
    m_haveMurrexFriendCount = reSortContactPhones(m_phones, userName, [&roster](const std::string& number) {
        return roster.FindFriendByPhoneNumber(number.c_str()) != nullptr;
    });
}

// Back to the list the page came from, whose search bar may show results.
void FriendInfoView::onGoBack()
{
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::EnableCancelButton);
    if (onClose)
        onClose();
}

void FriendInfoView::setFriendInfoList()
{
    FriendInfoFlags flags;
    flags.isHavePicList = _isHavePicList;
    flags.isHaveGift = m_giftRows.isHaveGift;
    flags.giftRow = m_giftRows.giftRow;
    flags.isHiddenNumber = _isHiddenNumber;
    flags.bHavePhone = _bHavePhone;
    flags.numCount = static_cast<int>(m_phones.size());
    _frinedInfoArray = friendInfoSectionList(flags);
}

void FriendInfoView::reload()
{
    setFriendInfoList();
    if (_tblInfo)
        _tblInfo->reloadData();
}

void FriendInfoView::refreshProfile()
{
    if (!_friendInfo || _friendInfo == m_roster.assistantRecord())
        return;
    std::string userName = fixedString(_friendInfo->username);
    bool stranger = _friendInfo->stranger;
    std::string contactName = friendsHooks().addressBookName ? friendsHooks().addressBookName(userName) : std::string();
    FriendInfo start = *_friendInfo;
    uint64_t generation = m_fillGeneration;
    auto weak = weakSelf();
    friendInfoForQueue->async([weak, userName, stranger, contactName, start, generation] {
        FriendInfo fetched = start;
        WebUserExtras extras;
        bool ok = stranger ? fetchStrangerInfo(userName, fetched, contactName, extras) : fetchUserInfo(userName, fetched, extras);
        if (!ok)
            return;
        // A head image at a new address is fetched before the page shows it.
        if (fetched.faceUrl[0] && !hasHeadImageFile(&fetched)) {
            platform::HttpReply head = downloadImage(fixedString(fetched.faceUrl));
            if (head.transportOk() && head.status == 200 && !head.body.empty() && platform::ui::Image::fromData(head.body))
                saveHeadImageFile(fetched, head.body.data(), static_cast<int32_t>(head.body.size()), false);
        }
        FriendInfoExtra extra;
        extra.userId = std::to_string(fetched.uid);
        extra.grownNumber = extras.growth;
        extra.starts = extras.stars;
        extra.charm = extras.charm;
        extra.tyrant = extras.tyrant;
        extra.radioChargePrice = extras.audioPrice;
        extra.videoChargePrice = extras.videoPrice;
        platform::runOnMain([weak, fetched, extra, generation] {
            auto self = weak.lock();
            // A reply for a person the page no longer shows is dropped.
            if (self && generation == self->m_fillGeneration)
                self->applyProfile(fetched, extra);
        });
    });
}

void FriendInfoView::applyProfile(const FriendInfo& fetched, const FriendInfoExtra& extra)
{
    FriendInfo& info = *_friendInfo;
    bool stranger = info.stranger;
    std::string contactName = friendsHooks().addressBookName ? friendsHooks().addressBookName(fixedString(info.username)) : std::string();
    int32_t states = info.states;
    info = fetched;
    info.stranger = stranger;
    if (!stranger)
        info.states = states == 2 ? 2 : 0;
    if (!contactName.empty())
        setFixedText(info.showName, contactName);
    if (m_store) {
        m_store->AddFriendRecord(info);
        m_store->insertOrUpdateInfoExtra(extra);
    }
    _friendInfoExra = extra;
    // A friend outside the address book shows their own number unless they
    // hide it.
    _isStranger = info.stranger;
    if (_isStranger)
        _isHiddenNumber = true;
    else if (&info != m_roster.assistantRecord())
        _isHiddenNumber = _bHavePhone ? false : info.markInteger1;
    setHeaderInfo();
    reload();
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::ProfileRefreshEnded, fixedString(info.username));
}

int FriendInfoView::numberOfSections(TableView&)
{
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

double FriendInfoView::heightForRow(TableView&, IndexPath indexPath)
{
    const auto& type = _frinedInfoArray[static_cast<size_t>(indexPath.section)].cellType;
    if (type == "havePicList")
        return kPicListHeight;
    if (type == "FriendGift")
        return m_giftRows.giftRow * FriendGiftListCell::kRowHeight;
    if (type != "FriendInfo" || !_friendInfo)
        return 44;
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
    if (!_friendInfo)
        return make<TableViewCell>();
    if (type == "havePicList") {
        if (!friendsHooks().makeAlbumRow)
            return make<TableViewCell>(TableViewCellStyle::Default, "FriendPicListCell");
        auto weak = weakSelf();
        FriendsHooks::AlbumRow row;
        row.pictures = _friendPicArray;
        row.userName = fixedString(_friendInfo->username);
        row.notice = m_albumNotice;
        row.onTap = [weak](int index) {
            if (auto self = weak.lock())
                self->showBigImageClickButton(index);
        };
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
        cell.setListView(_giftArray, m_giftRows.giftRow);
        return std::static_pointer_cast<TableViewCell>(cell.ref());
    }
    if (type == "havePhoneTell" || type == "notHavePhoneTell") {
        bool assistant = _friendInfo == m_roster.assistantRecord();
        bool contact = type == "havePhoneTell" && indexPath.row >= 0 && indexPath.row < static_cast<int>(m_phones.size());
        ContactPhone phone;
        if (contact) {
            phone = m_phones[static_cast<size_t>(indexPath.row)];
        } else if (assistant) {
            phone = { "80000", "号码", "免费电话" };
        } else {
            std::string own = fixedString(_friendInfo->username);
            phone = { own, "号码", friendsHooks().numberAttribution ? friendsHooks().numberAttribution(own) : std::string() };
        }
        FriendInfo* user = m_roster.FindFriendByPhoneNumber(phone.number.c_str());
        bool free = !contact || user;
        auto cell = make<TableViewCell>(TableViewCellStyle::Default, "FriendTelCell");
        // The number's kind, then its region.
        auto name = make<Label>(Rect { 15, 4, 60, 18 });
        name->setText(phone.label);
        name->setFont(Font::systemFont(13));
        name->setTextColor(Color::white(120 / 255.0));
        name->setLineBreakMode(LineBreakMode::TruncateTail);
        cell->contentView()->addSubview(name);
        auto home = make<Label>(Rect { 80, 4, 130, 18 });
        home->setText(phone.attribution);
        home->setFont(Font::systemFont(13));
        home->setTextColor(Color::white(120 / 255.0));
        home->setLineBreakMode(LineBreakMode::TruncateTail);
        cell->contentView()->addSubview(home);
        auto value = make<Label>(Rect { 15, 20, 180, 22 });
        value->setText(separatedMobileNumber(phone.number));
        value->setFont(Font::systemFont(16));
        // The user's own number stands out among a contact's numbers.
        bool own = !contact || (phone.number == fixedText(_friendInfo->username) && m_haveMurrexFriendCount > 0);
        value->setTextColor(own ? Color::rgb(0, 141, 220) : Color::black());
        cell->contentView()->addSubview(value);
        auto call = make<Button>(Rect { 220, 7, 88, 30 });
        call->setTitle(free ? "免费电话" : "网络电话");
        call->setTitleColor(Color::rgb(0, 141, 220));
        call->titleLabel()->setFont(Font::systemFont(14));
        call->setBorderWidth(0.5);
        call->setBorderColor(Color::rgb(0, 141, 220));
        call->setCornerRadius(4);
        call->setUserInteractionEnabled(false);
        cell->contentView()->addSubview(call);
        customCellBgColorWhite(*cell);
        return cell;
    }
    if (type == "FriendInfo") {
        const FriendInfoExtra* extra = _friendInfoExra ? &*_friendInfoExra : nullptr;
        switch (indexPath.row) {
        case 0: return detailCell("Murrex号", std::to_string(_friendInfo->uid));
        case 1: {
            auto cell = detailCell("星级", "");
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
    title->setTextColor(Color::white(120 / 255.0));
    title->setText("         收到礼物 (" + std::to_string(_allGiftCount) + ")");
    header->addSubview(title);
    auto icon = make<ImageView>(Rect { 12, 9, 16, 16 }); // centred on the title
    icon->setImage(Image::named("title_gift.png"));
    header->addSubview(icon);
    FriendGiftListCell& cell = giftListCell();
    cell.setButton(_IsShowGiftList, m_giftRows.isShowMoreGiftButton);
    cell.showMoreButton()->setFrame({ width - 78, 5, 70, 24 });
    header->addSubview(cell.showMoreButton()->ref());
    return header;
}

// The received-gift row: one cell for the page's life, its show-more
// control answered by the page.
FriendGiftListCell& FriendInfoView::giftListCell()
{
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
    _IsShowGiftList = !_IsShowGiftList;
    calculateGiftRow();
    reload();
}

std::vector<std::string> FriendInfoView::contactNumbers() const
{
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
    if (_friendInfo == const_cast<FriendList&>(m_roster).assistantRecord())
        return "80000";
    const auto& type = _frinedInfoArray[static_cast<size_t>(indexPath.section)].cellType;
    if (type == "havePhoneTell" && indexPath.row >= 0 && indexPath.row < static_cast<int>(m_phones.size()))
        return m_phones[static_cast<size_t>(indexPath.row)].number;
    return fixedString(_friendInfo->username);
}

void FriendInfoView::contactCellLongPress(Point pointInTable)
{
    if (_isHiddenNumber || !_tblInfo)
        return;
    auto indexPath = _tblInfo->indexPathForRowAtPoint(pointInTable);
    if (!indexPath || indexPath->section < 0 || indexPath->section >= static_cast<int>(_frinedInfoArray.size()))
        return;
    const auto& type = _frinedInfoArray[static_cast<size_t>(indexPath->section)].cellType;
    if (type != "havePhoneTell" && type != "notHavePhoneTell")
        return;
    phoneNum = numberAt(*indexPath);
    auto& menu = MenuController::shared();
    menu.setMenuVisible(false);
    if (!becomeFirstResponder())
        return;
    menu.setMenuItems({ MenuItem { "拷贝", "copyWith:" } });
    Rect row = _tblInfo->rectForRow(*indexPath);
    menu.setTargetRect({ row.midX(), row.y(), 1, 50 }, _tblInfo.get());
    menu.setMenuVisible(true, true);
}

void FriendInfoView::performAction(const std::string& action)
{
    if (action == "copyWith:" && !phoneNum.empty())
        Pasteboard::general().setString(phoneNum);
}

void FriendInfoView::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    const auto& type = _frinedInfoArray[static_cast<size_t>(indexPath.section)].cellType;
    if ((type != "havePhoneTell" && type != "notHavePhoneTell") || !_friendInfo)
        return;
    std::string number = m_phones.size() > 1 && indexPath.row < static_cast<int>(m_phones.size())
        ? m_phones[static_cast<size_t>(indexPath.row)].number
        : fixedString(_friendInfo->username);
    if (isServiceShortNumber(number))
        number = "80000";
    if (onCall)
        onCall(number);
}

void FriendInfoView::scrollViewDidScroll(ScrollView& scroll)
{
    if (_friendInfoHeadView)
        _friendInfoHeadView->didScrollTableView(scroll);
    applyScrollFade(scroll.contentOffset().y);
}

// The bar is clear over the header and fades in over the first 64 points.
void FriendInfoView::applyScrollFade(double offsetY)
{
    if (!nav2)
        return;
    double alpha = offsetY <= 0 ? 0.01 : (offsetY <= 64 ? offsetY / 64 : 1);
    Image bar = Image::named("nav_bg_ios7.png");
    nav2->setBackgroundImage(alpha < 0.999999 ? imageByApplyingAlpha(bar, alpha) : bar);
}

// ---- head image and album viewers

void FriendInfoView::onTouchUsrHead()
{
    if (!_friendInfo || !isViewLoaded() || !friendsHooks().makeBigHeadView)
        return;
    View& root = *view();
    if (root.viewWithTag(kBigHeadTag))
        return;
    Rect headFrame { (root.bounds().width() - kHeadSide) / 2, kHeadTop, kHeadSide, kHeadSide };
    std::function<void()> showAlbum;
    if (_isHavePicList && !_friendPicArray.empty()) {
        auto weak = weakSelf();
        showAlbum = [weak] {
            if (auto self = weak.lock())
                self->showFriendBigImage();
        };
    }
    if (auto big = friendsHooks().makeBigHeadView(root.bounds(), headFrame, fixedString(_friendInfo->username), showAlbum))
        root.addSubview(big);
}

void FriendInfoView::showFriendBigImage()
{
    if (_isHavePicList && !_friendPicArray.empty() && onShowPictures)
        onShowPictures(_friendPicArray, 0);
}

void FriendInfoView::showBigImageClickButton(int index)
{
    if (!_isHavePicList || index < 0 || index >= static_cast<int>(_friendPicArray.size()))
        return;
    if (onShowPictures)
        onShowPictures(_friendPicArray, index);
}

// ---- presents

void FriendInfoView::onMurrexSendPresent()
{
    if (!_friendInfo || refuseOwnAccount("抱歉,您无需给自己赠送礼物"))
        return;
    if (onSendPresent)
        onSendPresent(fixedString(_friendInfo->username));
}

void FriendInfoView::sendGiftToFriendClickButton(const Gift& gift)
{
    if (friendsHooks().confirmGift) {
        auto weak = weakSelf();
        friendsHooks().confirmGift(gift, *this, [weak, gift] {
            if (auto self = weak.lock())
                self->sendGift(gift);
        });
        return;
    }
    std::string name = gift._giftName && !gift._giftName->empty() ? *gift._giftName : "礼物";
    auto sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "赠送" });
    // The gift itself above the button, as the present sheet shows it.
    double width = Screen::main().bounds().width() - 16;
    auto card = make<View>(Rect { 0, 0, width, 84 });
    card->setBackgroundColor(Color::whiteColor());
    card->setCornerRadius(8);
    auto picture = make<ImageView>(Rect { 16, 12, 60, 60 });
    picture->setContentMode(ContentMode::AspectFit);
    Image image = gift._giftImageName && !gift._giftImageName->empty() ? loadCachedImageFile(*gift._giftImageName, "gift") : Image();
    picture->setImage(image.isNull() ? giftPlaceholderImage() : image);
    card->addSubview(picture);
    auto title = make<Label>(Rect { 90, 18, width - 106, 24 });
    title->setText(name);
    title->setFont(Font::boldSystemFont(17));
    card->addSubview(title);
    auto detail = make<Label>(Rect { 90, 44, width - 106, 20 });
    detail->setText(gift._giftPrice > 0 ? std::to_string(gift._giftPrice) + " Zorbit" : "已收到 " + std::to_string(gift._giftCount) + " 个");
    detail->setFont(Font::systemFont(14));
    detail->setTextColor(Color::white(120 / 255.0));
    card->addSubview(detail);
    sheet->setContentView(card);
    auto weak = weakSelf();
    sheet->onClick = [weak, gift, sheet = sheet.get()](int index) {
        auto self = weak.lock();
        if (self && sheet->buttonTitleAtIndex(index) == "赠送")
            self->sendGift(gift);
    };
    if (isViewLoaded())
        sheet->showInView(view());
}

void FriendInfoView::sendGift(const Gift& gift)
{
    if (!_friendInfo || refuseOwnAccount("抱歉,您无需给自己赠送礼物"))
        return;
    std::string userName = fixedString(_friendInfo->username);
    if (onSendGift)
        onSendGift(gift, userName);
    else if (friendsHooks().sendGift)
        friendsHooks().sendGift(gift, userName, isViewLoaded() ? view() : nullptr);
    else if (onSendPresent)
        onSendPresent(userName);
}

void FriendInfoView::sendGiftFinished(int64_t giftId, const std::string& userName)
{
    if (userName.empty())
        return;
    if (m_store) {
        // The stored list is written again with that gift's count raised
        // (or the gift added), so the table keeps one row per gift kind.
        std::vector<Gift> stored = m_store->GetGiftListByUserName(userName);
        auto it = std::find_if(stored.begin(), stored.end(), [giftId](const Gift& g) { return g._giftID == giftId; });
        if (it != stored.end()) {
            it->_giftCount = m_store->getGiftCountByUidAndGifId(userName, static_cast<int32_t>(giftId)) + 1;
        } else {
            Gift gift;
            gift._giftID = giftId;
            gift._giftCount = 1;
            stored.push_back(gift);
        }
        m_store->deleteGiftByFriendName(userName);
        m_store->insertFriendGiftArray(stored, userName);
    }
    // The page may show somebody else by now: only that user's grid and
    // total change.
    if (!_friendInfo || fixedText(_friendInfo->username) != userName)
        return;
    for (Gift& gift : _giftArray) {
        if (gift._giftID == giftId) {
            ++gift._giftCount;
            ++_allGiftCount;
        }
    }
    calculateGiftRow();
    reload();
}

// ---- the bottom bar

void FriendInfoView::onMurrexTalk()
{
    if (!_friendInfo)
        return;
    int32_t bound = 0;
    {
        std::lock_guard lock(globalSettingsMutex());
        bound = g_settings.phoneBound;
    }
    if (bound == 0 && onBindPhone) {
        onBindPhone();
        return;
    }
    if (refuseOwnAccount("抱歉,您不能给自己发送Murrex消息"))
        return;
    if (_friendInfo->stranger && _fromWhere == "ScenePersonalsFriendListViewController2") {
        auto profile = currentUserProfile();
        auto verified = profile.find("verified");
        const std::string* text = verified == profile.end() ? nullptr : verified->second.string();
        if (!text || *text != "1") {
            perfectInfoTips();
            return;
        }
    }
    if (_showTalkView) {
        if (onOpenChat)
            onOpenChat(*_friendInfo);
    } else {
        _showTalkView = true;
        if (onClose)
            onClose();
    }
}

void FriendInfoView::perfectInfoTips()
{
    auto box = make<AlertView>("Murrex提示", "亲，99%的用户填写了真实资料认识了新朋友，你也填一下吧", nullptr, "确定", std::vector<std::string> {});
    box->setTag(2);
    auto weak = weakSelf();
    box->onClick = [weak](int) {
        if (auto self = weak.lock(); self && self->onCompleteProfile)
            self->onCompleteProfile();
    };
    box->show();
}

void FriendInfoView::onMurrexCall()
{
    if (!_friendInfo || !onCall)
        return;
    bool assistant = _friendInfo == m_roster.assistantRecord() || isServiceShortNumber(fixedText(_friendInfo->username));
    onCall(assistant ? "80000" : fixedString(_friendInfo->username));
}

// ---- the "more" sheet

std::vector<std::string> FriendInfoView::moreSheetTitles() const
{
    std::vector<std::string> titles;
    if (!_friendInfo)
        return titles;
    std::string name = fixedString(_friendInfo->username);
    std::string block = blockActionFor(_friendInfo->states).label;
    if (isServiceShortNumber(name) || _friendInfo == m_roster.assistantRecord()) {
        titles = { "语音一下" };
    } else if (!_friendInfo->stranger) {
        bool contact = friendsHooks().contactNumbers && !friendsHooks().contactNumbers(name).empty();
        titles = { "语音一下", "多人聊天", contact ? "编辑联系人" : "备注名", block, "删除好友" };
    } else if (name != storedAccount()) {
        titles = { "加为好友", block, "举报对方" };
    } else {
        titles = { "编辑资料" };
    }
    titles.push_back("取消");
    return titles;
}

void FriendInfoView::showRightButtonOptions()
{
    auto titles = moreSheetTitles();
    if (titles.empty())
        return;
    titles.pop_back();
    auto sheet = make<ActionSheet>("", nullptr, "", "", std::vector<std::string> {});
    for (const auto& title : titles)
        sheet->addButton(title);
    sheet->setCancelButtonIndex(sheet->addButton("取消"));
    auto weak = weakSelf();
    sheet->onClick = [weak, sheet = sheet.get()](int index) {
        if (auto self = weak.lock())
            self->chooseSheetEntry(sheet->buttonTitleAtIndex(index));
    };
    sheet->showInView(view());
}

void FriendInfoView::chooseSheetEntry(const std::string& title)
{
    if (!_friendInfo)
        return;
    std::string name = fixedString(_friendInfo->username);
    if (title == "编辑资料") {
        if (onEditOwnCard)
            onEditOwnCard();
    } else if (title == "加为好友") {
        int32_t bound = 0;
        {
            std::lock_guard lock(globalSettingsMutex());
            bound = g_settings.phoneBound;
        }
        if (bound == 0 && onBindPhone)
            onBindPhone();
        else
            onAddFriend();
    } else if (title == "举报对方") {
        auto sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "骚扰信息", "色情信息", "性别不符" });
        auto weak = weakSelf();
        sheet->onClick = [weak, sheet = sheet.get()](int index) {
            if (auto self = weak.lock())
                self->chooseSheetEntry(sheet->buttonTitleAtIndex(index));
        };
        sheet->showInView(view());
    } else if (title == "骚扰信息" || title == "色情信息" || title == "性别不符") {
        reportUser(title == "骚扰信息" ? "1" : title == "色情信息" ? "2" : "3");
    } else if (title == "拉黑对方" || title == "解除拉黑") {
        onShieldMurrexFriend();
    } else if (title == "删除好友") {
        alert("是否确定删除?", [this] { deleteFriend(); }, true);
    } else if (title == "语音一下") {
        if (onCall)
            onCall(isServiceShortNumber(name) ? "80000" : name);
    } else if (title == "多人聊天") {
        MurrexNewIconOperate::sharedMurrexNewIconOperate().setDictValue(true, kPeoplesTalkFlag);
        showClusterView();
    } else if (title == "编辑联系人") {
        showModifyContactView();
    } else if (title == "备注名") {
        if (onEditRemark)
            onEditRemark(fixedString(_friendInfo->remarkName), fixedString(_friendInfo->username));
    }
}

// A new group starting with the shown friend.
void FriendInfoView::showClusterView()
{
    if (_friendInfo && onInviteToGroup)
        onInviteToGroup(fixedString(_friendInfo->username));
}

// The address book's person editor for a contact, else its new-person
// screen with the number (or, for a hidden number, the name).
void FriendInfoView::showModifyContactView()
{
    if (!_friendInfo)
        return;
    std::string userName = fixedString(_friendInfo->username);
    int64_t recordId = friendsHooks().contactRecordId ? friendsHooks().contactRecordId(userName) : 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    if (recordId != 0)
        center.post(FriendsNotificationNames::EditContact, std::to_string(recordId));
    else if (_friendInfo->markInteger1)
        center.post(FriendsNotificationNames::AddContactWithName, fixedString(_friendInfo->showName));
    else
        center.post(FriendsNotificationNames::AddContact, userName);
}

void FriendInfoView::friendStatesChanged()
{
    if (!_friendInfo)
        return;
    isShield = _friendInfo->states == 2;
    if (isViewLoaded())
        reload();
}

void FriendInfoView::hudWaiting(const std::string& text)
{
    if (onHudWaiting)
        onHudWaiting(text);
}

void FriendInfoView::hudResult(bool success, const std::string& text)
{
    if (onHudResult)
        onHudResult(success, text);
}

void FriendInfoView::alert(const std::string& message, std::function<void()> onConfirm, bool withCancel)
{
    auto box = withCancel ? make<AlertView>("", message, nullptr, "取消", std::vector<std::string> { "确定" })
                          : make<AlertView>("", message, nullptr, "确定", std::vector<std::string> {});
    box->onClick = [box = box.get(), onConfirm, withCancel](int index) {
        if (onConfirm && (!withCancel || box->buttonTitleAtIndex(index) == "确定"))
            onConfirm();
    };
    box->show();
}

// A contact with several numbers acts on every friend among them.
std::vector<FriendInfo*> FriendInfoView::affectedFriends()
{
    if (m_phones.size() < 2)
        return { _friendInfo };
    std::vector<FriendInfo*> friends;
    for (const ContactPhone& phone : m_phones) {
        FriendInfo* info = m_roster.FindFriendByPhoneNumber(phone.number.c_str());
        if (info && info != m_roster.assistantRecord())
            friends.push_back(info);
    }
    return friends;
}

// The remark the editor saved with the service: the record, its row and
// the page show it.
void FriendInfoView::refreshRemarkName(const std::string& remark)
{
    if (!_friendInfo)
        return;
    setFixedText(_friendInfo->remarkName, remark);
    if (m_store)
        m_store->AddFriendRecord(*_friendInfo);
    setHeaderInfo();
    platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::UserRefreshUpdate);
}

void FriendInfoView::onAddFriend()
{
    if (!_friendInfo || refuseOwnAccount("抱歉,您无需添加自己为好友"))
        return;
    hudWaiting("正在发送请求");
    std::string peer = fixedString(_friendInfo->username);
    int hidden = _fromWhere == "SearchFriendView" ? 0 : 1;
    auto weak = weakSelf();
    friendInfoForQueue->async([weak, peer, hidden] {
        return_val reply;
        sendFriendRequest(peer, "", hidden, reply);
        platform::runOnMain([weak, reply] {
            if (auto self = weak.lock()) {
                if (reply.ret == 0)
                    self->hudResult(true, "发送请求成功");
                else
                    self->hudResult(false, reply.msg.empty() ? "发送请求失败" : reply.msg);
            }
        });
    });
}

void FriendInfoView::reportUser(const std::string& type)
{
    if (!_friendInfo)
        return;
    hudWaiting("正在处理，请稍候…");
    std::string peer = fixedString(_friendInfo->username);
    auto weak = weakSelf();
    friendInfoForQueue->async([weak, peer, type] {
        return_val reply;
        murrex::reportUser(peer, type, reply);
        platform::runOnMain([weak, reply] {
            if (auto self = weak.lock())
                self->hudResult(reply.ret == 0, reply.msg);
        });
    });
}

void FriendInfoView::onShieldMurrexFriend()
{
    if (!_friendInfo || refuseOwnAccount("抱歉,您无法拉黑自己"))
        return;
    if (preventDoubleClick == 1)
        return;
    preventDoubleClick = 1;
    if (!_friendInfo->username[0]) {
        alert("自己不能拉黑自己");
        preventDoubleClick = 0;
        return;
    }
    BlockAction action = blockActionFor(_friendInfo->states);
    std::vector<FriendInfo*> friends = action.blacklist ? std::vector<FriendInfo*> { _friendInfo } : affectedFriends();
    hudWaiting("正在处理请求");
    auto weak = weakSelf();
    friendInfoForQueue->async([weak, action, friends] {
        return_val reply;
        requestBlockChange(action, friends, reply);
        platform::runOnMain([weak, action, friends, reply] {
            auto self = weak.lock();
            if (!self)
                return;
            self->preventDoubleClick = 0;
            if (reply.ret != 0) {
                self->hudResult(false, reply.msg.empty() ? "请求操作失败" : reply.msg);
                return;
            }
            if (!action.blacklist)
                self->isShield = action.shieldValue != 0;
            storeBlockState(action, friends, self->m_store);
            self->reload();
            self->hudResult(true, reply.msg.empty() ? "请求操作成功" : reply.msg);
        });
    });
}

void FriendInfoView::deleteFriend()
{
    if (!_friendInfo)
        return;
    hudWaiting("正在删除...");
    std::vector<FriendInfo*> friends = affectedFriends();
    auto weak = weakSelf();
    friendInfoForQueue->async([weak, friends] {
        return_val reply;
        setBuddyValue(std::vector<const FriendInfo*>(friends.begin(), friends.end()), 1, reply);
        platform::runOnMain([weak, friends, reply] {
            auto self = weak.lock();
            if (!self)
                return;
            if (!replySucceeded(reply)) {
                self->hudResult(false, reply.msg.empty() ? "删除失败" : reply.msg);
                self->alert(reply.msg.empty() ? "删除失败" : reply.msg);
                return;
            }
            // A deleted friend picked in an open composer leaves its recipients.
            for (const FriendInfo* gone : friends)
                MurrexCreateMessageViewController::deleteOneFriendWithFriendInfo(fixedString(gone->username));
            deleteFriendsLocally(friends, self->m_roster, self->m_store);
            self->hudResult(true, "删除成功");
            // The page closes once the user saw the result, and only while
            // it is still the page of that friend.
            FriendInfo* shown = self->_friendInfo;
            self->alert("删除成功", [weak, shown] {
                auto self = weak.lock();
                if (!self || self->_friendInfo != shown)
                    return;
                self->_isClickGoBack = true;
                platform::NotificationCenter::defaultCenter().post(FriendsNotificationNames::EnableCancelButton);
                if (self->onClose)
                    self->onClose();
            });
        });
    });
}

}
