#include "Classes/profile/NameCardView.h"
#include "Classes/profile/NameCardViewParts.h"

#include "Classes/chat/messages/PDAttributedLabel.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendPageViews.h"
#include "Classes/friends/SignatureRow.h"
#include "Classes/profile/PhotoAlbumCell.h"
#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/profile/StartsView.h"
#include "Classes/profile/ProfileHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/storage/ImageCache.h"
#include "Classes/profile/ProfileChanges.h"
#include "Classes/webapi/AccountChange.h"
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
#include "platform/foundation/File.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Unicode.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

namespace murrex {

using namespace platform::ui;

namespace {

std::atomic<int> g_cardPending { 0 };

std::string fieldText(const std::optional<std::string>& value) { return value.value_or(""); }

}

std::optional<std::string> nameCardDocument(const std::string& name)
{
    if (name.empty() || !documentFileExists(name))
        return std::nullopt;
    // Read as the file writer will leave it: a head just chosen may still
    // be on its way to the disk.
    auto data = platform::readFile(documentFilePath(name));
    if (!data || data->empty())
        return std::nullopt;
    return data;
}

NameCardView::NameCardView(DB* store)
    : m_store(store)
{
    setTitle("个人名片");
}

NameCardView::~NameCardView()
{
    if (_pickerBind)
        _pickerBind->setDelegete(nullptr);
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
    // A gift download in flight ends at once, so the queue's join below
    // does not wait on the network.
    m_transfers->cancel();
    nameCardForQueue.reset();
}

int NameCardView::pending() { return g_cardPending.load(); }

std::weak_ptr<NameCardView> NameCardView::weakSelf()
{
    return std::static_pointer_cast<NameCardView>(ref());
}

std::string NameCardView::account() const { return storedAccount(); }

std::vector<Gift> NameCardView::gifts() const
{
    std::lock_guard lock(m_giftLock);
    return _giftArray;
}

// Below the host's bar; on the 640 x 1136 screen the page is as high as the
// screen under the status bar (its host lets the bar cover its top).
void NameCardView::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = make<View>(Rect { 0, 0, screen.width(), screen.height() - 64 });
    setView(root);
}

void NameCardView::viewDidLoad()
{
    requsetSuccess = false;
    nameCardForQueue = std::make_unique<platform::DispatchQueue>(kQueueLabel);
    auto weak = weakSelf();
    auto on = [this, weak](const char* name, void (NameCardView::*handler)()) {
        m_observers.observe(name, [weak, handler](const platform::Notification&) {
            if (auto self = weak.lock())
                ((*self).*handler)();
        });
    };
    on("NameCardView_getInfo", &NameCardView::onInfoGet);
    on("photoAlbumHasChangeImage", &NameCardView::reload);
    on(PickerBind::kHeadImageUpdatedNotification, &NameCardView::reload);
    // Every live card hears a tap on a head row; the one holding that row
    // answers (a card kept for the run stays alive behind the one shown).
    m_observers.observe(NameCardCell1::kPictureTapped, [weak](const platform::Notification& note) {
        auto self = weak.lock();
        auto* const* row = note.objectAs<View*>();
        if (self && self->isViewLoaded() && row && *row && (*row)->isDescendantOf(self->view()))
            self->SetMyPicture();
    });
    on(kKeyboardWillHideNotification, &NameCardView::keyboardWillHide);
    m_observers.observe(kKeyboardWillShowNotification, [weak](const platform::Notification& note) {
        auto self = weak.lock();
        if (!self)
            return;
        if (const auto* keyboard = note.objectAs<KeyboardInfo>())
            self->keyboardWillShow(*keyboard);
    });
    m_observers.observe("nfbindupdate", [weak](const platform::Notification&) {
        auto self = weak.lock();
        if (!self || !self->_cellImage)
            return;
        bool bound;
        {
            std::lock_guard lock(globalSettingsMutex());
            bound = g_settings.phoneBound == 1;
        }
        if (bound) {
            self->_cellImage->_labelBind()->setText("(已认证)");
            self->_cellImage->_labelBind()->setTextColor(Color::rgb(0, 136, 51));
        }
    });
    _pickerBind = std::make_unique<PickerBind>();
    _pickerBind->setDelegete(this);
    _pickerBind->showMessage = [weak](const std::string& text) {
        auto self = weak.lock();
        if (self && self->showMessage)
            self->showMessage(text);
    };
    _pickerBind->loadElement();
    _IsShowGiftList = true;
    initAllShowData();

    View& root = *view();
    if (isTallScreen()) {
        Rect screen = Screen::main().bounds();
        root.setFrame({ 0, 0, screen.width(), screen.height() - 20 });
    }
    TWAppUtils::setViewBackgroundColor(root);
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [weak] {
        if (auto self = weak.lock())
            self->onBackMoreControl();
    });
    _tableView = make<TableView>(root.bounds());
    _tableView->setAutoresizingMask(Autoresizing::FlexibleSize);
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setBackgroundView(nullptr);
    _tableView->setSectionFooterHeight(1);
    _tableView->setTableHeaderView(make<View>(Rect { 0, 0, root.bounds().width(), 10 }));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    root.addSubview(_tableView);
    initAnimationElement();
}

// The cached profile: the settings record and the profile file.
void NameCardView::initAllShowData()
{
    uint32_t userId;
    {
        std::lock_guard lock(globalSettingsMutex());
        _name = fixedString(g_settings.nickName);
        _sex = std::to_string(g_settings.isMale & 1);
        userId = g_settings.userId;
    }
    Dictionary profile = currentUserProfile();
    auto text = [&](const char* key) {
        auto it = profile.find(key);
        return it == profile.end() ? std::string() : it->second.toString().value_or("");
    };
    _sign = text("sign");
    _birthDay = text("birthday");
    _loc = text("address");
    showWaitingFields();
    _LocArr = _loc.empty() ? std::vector<std::string> {} : splitString(_loc, "-");
    if (m_store)
        _friendInfoExra = m_store->getFriendInfoExtraById(std::to_string(userId));
}

void NameCardView::initAnimationElement()
{
    View& root = *view();
    m_bgView = make<View>(root.bounds());
    m_bgView->setBackgroundColor(Color::black());
    m_bgView->setAlpha(0);
    m_bgView->setHidden(true);
    m_bgView->setAutoresizingMask(Autoresizing::FlexibleSize);
    auto weak = weakSelf();
    m_bgView->addGestureRecognizer(make<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto self = weak.lock())
            self->closeLargeHeadImage();
    }));
    root.addSubview(m_bgView);
    m_largeHeadView = make<ImageView>(Rect { 17, 15 - _tableView->contentOffset().y, 80, 80 });
    m_largeHeadView->setBackgroundColor(Color::clear());
    m_largeHeadView->setCornerRadius(6);
    m_largeHeadView->setClipsToBounds(true);
    m_largeHeadView->setContentMode(ContentMode::AspectFit);
    m_largeHeadView->setHidden(true);
    m_largeHeadView->setUserInteractionEnabled(false);
    root.addSubview(m_largeHeadView);
    _indicator = make<ActivityIndicatorView>(ActivityIndicatorView::Style::White);
    _indicator->setFrame({ 150, 150, 20, 20 });
    _indicator->setHidden(true);
    m_largeHeadView->addSubview(_indicator);
}

void NameCardView::InitBar()
{
    // The bar draws its own background here; nothing lies behind it.
}

void NameCardView::placeInHost(View& root, double barHeight)
{
    View& card = *view();
    double height = std::clamp(card.frame().height(), 0.0, root.bounds().height() - 20);
    double top = root.bounds().height() - height;
    card.setFrame({ 0, top, root.bounds().width(), height });
    setTopCovered(barHeight - top);
}

void NameCardView::setTopCovered(double points)
{
    if (!_tableView)
        return;
    points = std::max(0.0, points);
    _tableView->setContentInset({ points, 0, 0, 0 });
    _tableView->setScrollIndicatorInsets({ points, 0, 0, 0 });
    _tableView->setContentOffset({ 0, -points });
    keepLargeHeadWithTable();
}

// ---- loading

void NameCardView::GetNetData()
{
    if (!FirstLogin && isViewLoaded())
        hudWaiting("正在加载...");
    refreshGiftList();
    refreshAlbum();
    auto weak = weakSelf();
    ++g_cardPending;
    // The profile is the account's signed in now: after a change of account
    // its reply is dropped (it would set the next account's badges).
    platform::detachThread("namecard-profile", [weak, account = platform::UserHandle::current(), credentials = currentCredentials(),
                                                   cancel = m_transfers] {
        platform::HttpCancelScope transfers(cancel);
        RequestUrl url(HostKind::Application, "user/info.php");
        url.literal("op=get").param("username", credentials.account).param("pwd", signDoubleDigest(SignFamily::Profile, credentials));
        auto reply = httpGetSync(url);
        platform::runOnMain([weak, account, reply] {
            --g_cardPending;
            auto self = weak.lock();
            if (!self)
                return;
            if (!reply || reply->empty()) {
                self->requsetSuccess = false;
                self->hudFailure("网络不可用");
                return;
            }
            self->parseUserInfoInMainThreadByText(*reply, account);
        });
    });
}

void NameCardView::parseUserInfoInMainThreadByText(const std::string& reply, const platform::UserHandle& account)
{
    std::string ret = xmlTag(reply, "retVal");
    if (ret.empty() || std::strtol(ret.c_str(), nullptr, 10) != 0 || ret.find_first_not_of("0123456789-") != std::string::npos) {
        // Dropped: the cached values stay; the waiting notice goes.
        hudHide();
        return;
    }
    // The profile is the asking account's: once another one is in use the
    // page (that account's) takes nothing of it either.
    const bool kept = account.write("the profile's badges", [&] {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.redMark, xmlTag(reply, "membeRed"));
        setFixedText(g_settings.blueMark, xmlTag(reply, "memberBlue"));
        g_settings.yellowMark = static_cast<int32_t>(std::strtol(xmlTag(reply, "memberYellow").c_str(), nullptr, 10));
        g_settings.vipFlag = static_cast<int32_t>(std::strtol(xmlTag(reply, "memberVip").c_str(), nullptr, 10));
        return true;
    });
    if (!kept) {
        hudHide();
        return;
    }
    _name = xmlTag(reply, "name");
    _sign = xmlUnescape(xmlTag(reply, "sign"));
    _sex = xmlTag(reply, "sexes");
    _birthDay = xmlTag(reply, "birthday");
    _loc = xmlTag(reply, "address");
    showWaitingFields();
    _LocArr = splitString(_loc, "-");
    FirstLogin = true;
    onInfoGet();
    requsetSuccess = true;
}

// A field whose change waits in the account's log shows as asked, not as
// the service or the stored profile still has it.
void NameCardView::showWaitingFields()
{
    const platform::UserHandle account = platform::UserHandle::current();
    for (auto [field, shown] : { std::pair { "truename", &_name }, std::pair { "sign", &_sign }, std::pair { "sexes", &_sex },
             std::pair { "birthday", &_birthDay }, std::pair { "address", &_loc } })
        if (auto waiting = waitingProfileField(account, field))
            *shown = *waiting;
}

void NameCardView::onInfoGet()
{
    hudHide();
    reload();
}

void NameCardView::reload()
{
    if (_tableView)
        _tableView->reloadData();
}

// ---- gifts

void NameCardView::refreshGiftList()
{
    std::string own = account();
    std::vector<Gift> cached = m_store ? m_store->GetGiftListByUserName(own) : std::vector<Gift> {};
    {
        std::lock_guard lock(m_giftLock);
        _giftArray = cached;
    }
    _allGiftCount = 0;
    for (const Gift& gift : cached)
        _allGiftCount += gift._giftCount;
    calculateGiftRow();
    if (!nameCardForQueue)
        return;
    DB* store = m_store;
    auto weak = weakSelf();
    ++g_cardPending;
    nameCardForQueue->async([weak, store, own, cancel = m_transfers, account = platform::UserHandle::current()] {
        std::vector<Gift> fetched;
        {
            platform::HttpCancelScope transfers(cancel);
            fetched = fetchAllGifts(own, account);
        }
        // The page has gone: its store is not touched.
        if (cancel->isCancelled())
            fetched.clear();
        // Kept in the store of the account that asked, and shown only then.
        if (!fetched.empty() && !account.write("the own gifts", [&] {
                if (store) {
                    store->deleteGiftByFriendName(own);
                    store->insertFriendGiftArray(fetched, own);
                }
                return true;
            }))
            fetched.clear();
        platform::runOnMain([weak, fetched = std::move(fetched)] {
            --g_cardPending;
            auto self = weak.lock();
            if (!self || fetched.empty())
                return;
            int64_t total = 0;
            for (const Gift& gift : fetched)
                total += gift._giftCount;
            self->_allGiftCount = total;
            {
                std::lock_guard lock(self->m_giftLock);
                self->_giftArray = fetched;
            }
            self->calculateGiftRow();
            self->reload();
        });
    });
}

// ---- the album row

// The album row shows the account's own album, also on a device where its
// album screen was never opened: its list is asked for with the page's, and
// the pictures the row shows are fetched when the device lacks them. The
// list and pictures are the account's that asked: after a change of
// account they are dropped. A reply that is not a success, or an empty
// list, keeps the stored album (as the album screen does).
void NameCardView::refreshAlbum()
{
    if (!nameCardForQueue)
        return;
    auto weak = weakSelf();
    ++g_cardPending;
    nameCardForQueue->async([weak, account = platform::UserHandle::current(), cancel = m_transfers] {
        AlbumMap map;
        std::vector<std::pair<std::string, Image>> pictures;
        {
            platform::HttpCancelScope transfers(cancel);
            auto reply = fetchAlbumListXml("", account);
            if (reply && xmlTagInt(*reply, "retVal", -1) == 0)
                map = PhotoAlbumStore::mapFromListReply(*reply);
            showWaitingAlbumChanges(map, account);
            for (size_t i = 0; i < std::min<size_t>(map.size(), NameCardCell6::kPictures) && !cancel->isCancelled(); ++i) {
                const AlbumMapEntry& entry = map[i];
                if (!PhotoAlbumStore::loadSmallPicture(entry.fileName).isNull())
                    continue;
                auto bytes = PhotoAlbumCell::fetchThumbnail(entry.thumbUrl);
                Image picture = bytes ? Image::fromData(*bytes) : Image();
                if (!picture.isNull())
                    pictures.emplace_back(entry.fileName, picture);
            }
        }
        platform::runOnMain([weak, account, cancel, map = std::move(map), pictures = std::move(pictures)] {
            --g_cardPending;
            if (cancel->isCancelled() || map.empty())
                return;
            if (!PhotoAlbumStore::writeMap(map, account))
                return;
            for (const auto& [name, picture] : pictures)
                (void)PhotoAlbumStore::keepSmallPicture(name, picture, account);
            if (auto self = weak.lock())
                self->reload();
        });
    });
}

void NameCardView::calculateGiftRow()
{
    {
        std::lock_guard lock(m_giftLock);
        _giftCount = int(_giftArray.size());
    }
    if (_giftCount > 3)
        _isShowMoreGiftButton = true;
    if (_giftCount >= 1) {
        _isHaveGift = true;
        _giftRow = giftRowCount(_giftCount, _IsShowGiftList);
    }
}

int NameCardView::giftRowCount(int kinds, bool showWholeList)
{
    if (kinds <= 0)
        return 0;
    if (kinds <= 3)
        return 1;
    return showWholeList ? (kinds + 3) / 4 : 1;
}

void NameCardView::ShowGiftListButtonClick()
{
    _IsShowGiftList = !_IsShowGiftList;
    calculateGiftRow();
    reload();
}

// ---- leaving and the nickname

bool NameCardView::onBackMoreControl()
{
    if (!requsetSuccess)
        return true;
    std::string text = _cellImage ? _cellImage->_textField()->text() : _name;
    if (text.empty()) {
        if (showMessage)
            showMessage("昵称不能为空");
        return false;
    }
    mutableArg.clear();
    if (text != _name) {
        mutableArg += "&data[truename]=" + escapeUrlComponent(text);
        ++g_cardPending;
        // The page closes: the nickname waits in the account's log until
        // the service answers, and what the answer decides is kept by the
        // change's main-thread step alone, for the account that sent it
        // (the user may have signed out and another account in meanwhile).
        // It goes on the queue of the account's changes, after a name sent
        // with Return before it, never ahead of it.
        runProfileFieldChange("truename", text, [](ChangeOutcome, const platform::UserHandle&) { --g_cardPending; });
    }
    if (_cellImage)
        _cellImage->_textField()->resignFirstResponder();
    return true;
}

bool NameCardView::textFieldShouldBeginEditing(TextField& field)
{
    currentTextField = &field;
    return true;
}

bool NameCardView::shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement)
{
    std::string result = replaceUtf16Range(field.text(), range.location, range.length, replacement);
    return replacement.empty() || utf16Length(result) <= size_t(kNicknameLimit);
}

bool NameCardView::textFieldShouldReturn(TextField& field)
{
    if (field.tag() != 0)
        return true;
    std::string text = field.text();
    if (text.empty()) {
        if (showMessage)
            showMessage("昵称不能为空");
        return false;
    }
    field.resignFirstResponder();
    if (text != _name) {
        _modifyRow = 1;
        onModify();
    }
    return true;
}

void NameCardView::onModify()
{
    if (_modifyRow != 1 || !_cellImage)
        return;
    // Each upload carries the name it sends and the one it replaces: a
    // second Return before the first reply changes neither.
    std::string previous = _name;
    _name = _cellImage->_textField()->text();
    uint64_t upload = ++m_nameUpload;
    hudWaiting("正在修改姓名");
    // The nickname waits in the account's log until the service answers;
    // the one it took is kept for the account that sent it whether or not
    // the page is still there (ProfileChanges.h).
    ++g_cardPending;
    runProfileFieldChange("truename", _name,
        [weak = weakSelf(), upload, sent = _name, previous](ChangeOutcome outcome, const platform::UserHandle& account) {
            --g_cardPending;
            auto self = weak.lock();
            if (!self || !account.inUse())
                return;
            if (outcome == ChangeOutcome::Unknown) {
                // No answer is no refusal: the name stays as asked.
                if (upload == self->m_nameUpload)
                    self->hudFailure(kChangeWaitingText);
                return;
            }
            self->nameUploadFinished(upload, outcome == ChangeOutcome::Taken, sent, previous,
                outcome == ChangeOutcome::Taken ? "数据上传成功" : "数据上传失败", account);
        });
}

void NameCardView::nameUploadFinished(uint64_t upload, bool success, const std::string& sent, const std::string& previous,
    const std::string& message, const platform::UserHandle& account)
{
    // A newer nickname is on its way: its reply decides.
    if (upload != m_nameUpload)
        return;
    if (!success) {
        hudFailure(message);
        // The nickname that did not reach the service is not taken as
        // saved: leaving the page sends the field again.
        _name = previous;
        return;
    }
    // The nickname taken is kept by the change itself (keepProfileField).
    (void)sent, (void)account;
    hudHide();
    reload();
}

// ---- what PickerBind and the editor report

void NameCardView::pickerBindShowImgPicker(Ref<ImagePickerController> picker)
{
    ViewController* host = _superViewControl ? _superViewControl : this;
    host->presentViewController(make<ImagePickerStack>(std::move(picker)), true);
}

void NameCardView::pickerBindImgPickerShouldDismiss()
{
    ViewController* host = _superViewControl ? _superViewControl : this;
    host->dismissViewController(true);
}

void NameCardView::pickerbindStartUploading(const std::string& text) { hudWaiting(text); }

void NameCardView::pickerBindUpLoadHeadImgFinish(bool success, const std::optional<std::string>& message)
{
    if (!success) {
        hudFailure(message.value_or("上传头像失败"));
        return;
    }
    hudHide();
    if (auto jpeg = nameCardDocument(account()))
        _largeImgData = jpeg;
    reload();
}

void NameCardView::pickerBindshowActionSheet(ActionSheet& sheet) { sheet.showInView(view()); }

void NameCardView::pickerBindUploadInfoFinish(bool success, int style, const std::optional<std::string>& value, const std::string& message,
    const platform::UserHandle& account)
{
    if (!success) {
        hudFailure(message);
        return;
    }
    switch (style) {
    case kStyleSex:
        _sex = fieldText(value);
        break;
    case kStyleBirthday:
        _birthDay = fieldText(value);
        break;
    case kStyleAddress: {
        _loc = fieldText(value);
        size_t dash = _loc.find('-');
        _LocArr = { _loc.substr(0, dash), dash == std::string::npos ? std::string() : _loc.substr(dash + 1) };
        (void)account;
        break;
    }
    default:
        break;
    }
    // No answer yet: the value shows as asked, and the box says it waits.
    if (message == kChangeWaitingText)
        hudFailure(message);
    else
        hudHide();
    reload();
}

void NameCardView::signModifyStart() { hudWaiting("正在修改签名"); }

void NameCardView::signModifyWaiting() { hudFailure(kChangeWaitingText); }

void NameCardView::signModifyDidFinshed_withArg(bool ok, const std::optional<std::string>& value)
{
    if (!ok) {
        hudFailure("签名更新失败");
        return;
    }
    if (value)
        _sign = *value;
    hudHide();
    reload();
}

// ---- the HUD

void NameCardView::hudWaiting(const std::string& text)
{
    if (isViewLoaded())
        QHProgressHUD::shareInstance().showWating(*view(), text);
}

// A late answer relabels or hides the box only while it is this card's.
bool NameCardView::ownsBox() { return isViewLoaded() && QHProgressHUD::shareInstance().standsIn(*view()); }

void NameCardView::hudFailure(const std::string& text)
{
    if (ownsBox())
        QHProgressHUD::shareInstance().showFailWithMessage(text);
}

void NameCardView::hudHide()
{
    if (ownsBox())
        QHProgressHUD::shareInstance().hideProgress();
}

}
