// The friend page: its life, the header and the person it shows, the contact's
// numbers, the profile fetched again at every opening, and the head viewers.
// The rows are in FriendInfoViewTable, the album and gifts in
// FriendInfoViewGifts, the bottom bar and the more sheet in FriendInfoViewActions.
#include "Classes/friends/FriendInfoView.h"

#include "Classes/contacts/ContactsView.h"
#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ShellEvents.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/ImageAlpha.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"

#include <atomic>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

std::atomic<FriendInfoView*> g_page { nullptr };

constexpr double kBottomBarHeight = 49;
constexpr double kHeadSide = 70;
constexpr double kHeadTop = 72;
// The big head picture's tag, as every screen that opens one gives it.
constexpr int kBigHeadTag = 909090;

}

FriendInfoView::FriendInfoView(FriendList& roster, DB* store)
    : m_roster(roster)
    , m_store(store)
    , friendInfoForQueue(std::make_unique<platform::CancellableQueue>("com.murrex.queueForFriend"))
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
        button->setTitleColor(Color::rgb(0, 111, 174));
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
    // fills from the service, or drops when the service knows no such user.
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
    friendInfoForQueue->async([weak, userName, stranger, contactName, start, generation, account = platform::UserHandle::current(),
                               credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        FriendInfo fetched = start;
        WebUserExtras extras;
        StrangerLookupStatus lookup;
        bool ok = stranger ? fetchStrangerInfo(userName, fetched, contactName, extras, &lookup) : fetchUserInfo(userName, fetched, extras, account);
        if (!ok && lookup.replied && lookup.retVal == "404") {
            platform::runOnMain([weak, userName, generation, account] {
                auto self = weak.lock();
                if (self && generation == self->m_fillGeneration)
                    account.write("a number that is no user", [&] {
                        self->notAUser(userName);
                        return true;
                    });
            });
            return;
        }
        if (!ok)
            return;
        // A head image at a new address is fetched before the page shows it.
        if (fetched.faceUrl[0] && !hasHeadImageFile(&fetched)) {
            platform::HttpReply head = downloadImage(fixedString(fetched.faceUrl));
            if (head.transportOk() && head.status == 200 && !head.body.empty() && platform::ui::Image::fromData(head.body))
                saveHeadImageFile(fetched, head.body.data(), static_cast<int32_t>(head.body.size()), false, account);
        }
        FriendInfoExtra extra;
        extra.userId = std::to_string(fetched.uid);
        extra.grownNumber = extras.growth;
        extra.starts = extras.stars;
        extra.charm = extras.charm;
        extra.tyrant = extras.tyrant;
        extra.radioChargePrice = extras.audioPrice;
        extra.videoChargePrice = extras.videoPrice;
        platform::runOnMain([weak, fetched, extra, generation, account] {
            auto self = weak.lock();
            // A reply for a person the page no longer shows is dropped, and
            // so is one of the account that asked once another is in use
            // (the page's record went with that account's roster).
            if (self && generation == self->m_fillGeneration)
                account.write("a friend's profile", [&] {
                    self->applyProfile(fetched, extra);
                    return true;
                });
        });
    });
}

// A number the service does not know has no page: it gets what the number
// search offers such a number, an invitation by SMS, and the page goes
// with the answer. The record that held the number only for this look-up
// (a stranger the service never filled, neither blocked nor blacklisted)
// leaves the roster, as after the number search, so no other page takes the
// number for a user.
// The page keeps its pointer: the roster releases no record before Clear.
void FriendInfoView::notAUser(const std::string& number)
{
    FriendInfo* info = _friendInfo;
    if (info && info->stranger && info->uid == 0 && !isBlockedFriendStatus(info->states) && m_roster.FindFriendByPhoneNumber(number.c_str()) == info)
        m_roster.DeleteFriendByName(number.c_str());
    auto alert = make<AlertView>("Murrex提示您", "该号码还不是Murrex用户，系统将发短信邀请TA加入", nullptr, "取消", std::vector<std::string> { "确定" });
    auto weak = weakSelf();
    alert->onClick = [weak, number, alert = alert.get()](int index) {
        if (alert->buttonTitleAtIndex(index) == "确定")
            ShellEvents::postInviteBySms(number);
        if (auto self = weak.lock(); self && self->onClose)
            self->onClose();
    };
    alert->show();
}

void FriendInfoView::applyProfile(const FriendInfo& fetched, const FriendInfoExtra& extra)
{
    // A person who left the roster since the refresh asked (a friend the
    // user deleted, one who ended the friendship, found gone by a roster
    // download) stays gone: the page's record is no longer the roster's, and
    // the late answer writes nothing back, into the roster or the store.
    if (!_friendInfo || m_roster.FindFriendByPhoneNumber(fixedString(_friendInfo->username).c_str()) != _friendInfo) {
        platform::logInfo("friends", "a profile answer for someone no longer in the roster dropped");
        return;
    }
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

}
