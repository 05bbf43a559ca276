// The people of a scene.
#include "Classes/discover/ScenePersonalsFriendListViewController2.h"
#include "Classes/widgets/WidgetHooks.h"

#include "Classes/common/FixedText.h"
#include "Classes/contacts/CallNumHome.h"
#include "Classes/contacts/Utf16.h"
#include "Classes/discover/DiscoverHooks.h"
#include "Classes/discover/ScenePositionStore.h"
#include "Classes/discover/SceneVisibility.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/widgets/CustomLabel.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/Thread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Text.h"
#include "platform/ui/Unicode.h"

#include <algorithm>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;
using platform::PlistValue;

namespace {

// Lists the people of one scene page by page, with pull to refresh, a sex and city filter and,
// when _sceneMode is 1, a list that follows the measured position. Requests leave through
// requestFilterMethod, which gives each a serial key, and replies return through requestFinished
// to listArrived, which drops a page whose key is no longer current. _dataArray holds the order of
// the rows as user names, and the records and signature labels hang on the same names. In a
// location scene a position fix may itself ask for the page, so pulls and fixes share m_offset,
// _loadingUp and the page keys.
std::string dictionaryText(const PlistValue::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    return it == d.end() ? std::string() : it->second.toString().value_or(std::string());
}

}

// Shortens a signature to 17 UTF-16 units plus dots without splitting an emoji code of the form
// "[/x]" or "[/xx]". The search starts at unit 16 and stops at 13, because a five-unit code that
// begins at 12 already ends inside the limit. With "[/ab]" at units 15 to 19 of a longer text, the
// cut moves from 17 to 20 and the code stays whole.
std::string ScenePersonalsFriendListViewController2::processSignTextAndEmoji(const std::string& text)
{
    std::u16string units = contacts::utf16FromUtf8(text);
    if (units.size() <= 17)
        return text;
    size_t cut = 17;
    for (size_t k = 16; k >= 13; --k) {
        if (units[k] != u'[')
            continue;
        if (k + 3 < units.size() && units[k + 1] == u'/' && units[k + 3] == u']') {
            cut = k + 4;
            break;
        }
        if (k + 4 < units.size() && units[k + 1] == u'/' && units[k + 4] == u']') {
            cut = k + 5;
            break;
        }
    }
    // The cut is counted in UTF-16 units while the string holds UTF-8 bytes, so it is converted
    // before substr uses it.
    return text.substr(0, utf8OffsetOfUtf16(text, cut)) + "...";
}

ScenePersonalsFriendListViewController2::ScenePersonalsFriendListViewController2(int32_t sceneId, std::string titleStr,
    const PlistValue::Dictionary& sceneInfo, ScenePeopleActions actions)
    : typeId(sceneId)
    , _titleStr(std::move(titleStr))
    , m_actions(std::move(actions))
    , m_alive(std::make_shared<bool>(true))
{
    // A scene without the key, or with a value that is no integer, gets mode 0 and is listed
    // without measuring a position.
    auto mode = sceneInfo.find("GPSScene");
    _sceneMode = mode == sceneInfo.end() ? 0 : int(mode->second.toInteger().value_or(0));
}

// Blocks still waiting for the main loop test m_alive and return once it is false. The delegate is
// removed before the requests are cancelled, so that cancelling cannot call back into an object
// being destroyed.
ScenePersonalsFriendListViewController2::~ScenePersonalsFriendListViewController2()
{
    *m_alive = false;
    if (CustomBanner)
        CustomBanner->takeDown();
    if (httpDownLoadClass) {
        httpDownLoadClass->setDelegate(nullptr);
        httpDownLoadClass->cancelAllRequest();
    }
}

void ScenePersonalsFriendListViewController2::InitUI()
{
    // The bar's own background view (tag 6183746) goes behind its items.
    if (auto* navigation = navigationController())
        if (View* background = navigation->navigationBar()->viewWithTag(6183746))
            navigation->navigationBar()->sendSubviewToBack(background);
}

void ScenePersonalsFriendListViewController2::loadView()
{
    setView(make<View>(Rect(0, 0, 320, 455)));
}

std::optional<PlistValue::Dictionary> ScenePersonalsFriendListViewController2::storedPosition() const
{
    return ScenePosition::gpsInfo();
}

void ScenePersonalsFriendListViewController2::viewDidLoad()
{
    // This must exist before the first requestFilterMethod below, which otherwise notes the
    // request in m_sent but sends nothing.
    httpDownLoadClass = std::make_unique<HttpDownLoadClass>(this);
    m_offset = 0;
    m_limit = kLimit;
    TWAppUtils::setViewBackgroundColor(*view());
    m_table = make<TableView>(view()->bounds());
    m_table->setAutoresizingMask(Autoresizing::FlexibleSize);
    m_table->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
    m_table->setBackgroundColor(Color::whiteColor());
    m_table->setTableFooterView(make<View>(Rect(0, 0, 320, 0)));
    m_table->registerCell(ScenePersonalsLisCell::kReuseIdentifier, [] { return make<ScenePersonalsLisCell>(); });
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    view()->addSubview(m_table);
    m_pullDown = std::make_unique<PullToRefreshManager>(72, *m_table, this);
    m_pullDown->setCustomOffset(0);
    m_loadMore = std::make_unique<LoadMoreManager>(60, *m_table, this);
    m_loadMore->setCustomOffset(0);
    // Stays hidden until finishRefreshViews finds a full page and a reason to expect another.
    m_loadMore->setHidden(true);
    // The banner stands above the list once its page has loaded; only the
    // first one of the run slides in.
    static bool s_bannerShown = false;
    CustomBanner = makeBannerAboveTable("1006", 4, Point { 0, 0 }, *view(), *m_table, s_bannerShown);

    auto position = storedPosition();
    // A location scene shows the list for the stored position at once, if there is one, and lets
    // the new fix correct it. Other scenes ask straight away and merely pass the stored position
    // along.
    if (_sceneMode == 1) {
        if (ScenePosition::isEnableGPS() && m_actions.showWaiting)
            m_actions.showWaiting(*view(), "正在加载中......");
        if (position)
            requestFilterMethod(kFirstPage, position);
        // The position is measured anew on every opening.
        gpsManager_ = std::make_unique<GPSManager>();
        // The delegate and the page kind are set before the start, because the fix handler reads
        // downType to know which page to ask for.
        gpsManager_->setDelegate(this);
        gpsManager_->setDownType(kFirstPage);
        gpsManager_->startGPS();
    } else {
        if (m_actions.showWaiting)
            m_actions.showWaiting(*view(), "正在加载中......");
        requestFilterMethod(kFirstPage, position);
    }

    // The scene's chat background, fetched ahead.
    if (m_actions.sceneBackground) {
        // The address is looked up on its own thread, which must not touch the controller. Members
        // are used only back on the main loop, after the weak pointer shows that the controller
        // still lives. The account is taken before the thread starts, so the background is stored
        // for the user who opened the scene.
        std::weak_ptr<bool> alive = m_alive;
        auto background = m_actions.sceneBackground;
        int32_t scene = typeId;
        platform::detachThread("scene-background", [this, alive, background, scene, account = platform::UserHandle::current()] {
            auto address = background(scene);
            if (!address || address->empty())
                return;
            platform::runOnMain([this, alive, address, scene, account] {
                auto live = alive.lock();
                if (!live || !*live || !httpDownLoadClass)
                    return;
                std::string key = std::to_string(scene);
                // The image is fetched only when the setting was stored, so a refusal here ends
                // the work.
                if (!saveTalkBackgroundImage(*address, key, account))
                    return;
                httpDownLoadClass->addRequestDownLoadAndSavePath(*address, key, key, cachedImageFilePath(*address, key));
            });
        });
    }

    showTitle();
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { leave(); });
    if (typeId == 8 || typeId == 17)
        NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), "查找", [this] { filterScenePersonals(); });
}

void ScenePersonalsFriendListViewController2::viewWillDisappear(bool animated)
{
    // A covered or closed screen stops the position timer; a later pull can start measuring again
    // through restartLocation.
    ViewController::viewWillDisappear(animated);
    if (gpsManager_)
        gpsManager_->stopTimer();
}

// Builds the list address from the account, the scene, the saved filter and the position. A kNewer
// request ignores the paging state and asks from offset 0, so a pull in the middle of a long list
// leaves m_offset as it was.
std::string ScenePersonalsFriendListViewController2::requestUrl(const std::string& kind,
    const std::optional<PlistValue::Dictionary>& position) const
{
    AccountCredentials credentials = currentCredentials();
    bool hidden = SceneVisibility::standard().isHidden();
    bool newer = kind == kNewer;
    RequestUrl url(HostKind::Application, "sns/userlist.php");
    url.param("username", credentials.account).param("pwd", signDoubleDigest(SignFamily::TrueHeart, credentials)).param("sceneid", typeId)
        .param("offset", newer ? 0 : m_offset).param("limit", newer ? kLimit : m_limit);
    // The saved choice is the tag of a box in the filter sheet: "3" is sent as sex 0 and "4" as
    // sex 1. With other values the parameter is left out and both are listed.
    std::string sex = filterSex();
    if (sex == "3")
        url.param("sex", "0");
    else if (sex == "4")
        url.param("sex", "1");
    if (filterCity() == "1") {
        std::string address = dictionaryText(currentUserProfile(), "address");
        // Without an address in the profile, the region is worked out from the account's number,
        // provided the shared CallNumHome exists. The parameter is sent even if it stays empty.
        if (address.empty())
            if (CallNumHome* home = CallNumHome::shared())
                address = home->GetAddressOfChinaMobileNumber(credentials.account);
        url.param("address", address);
    }
    if (newer)
        url.param("lastmodified", dictionaryText(currentUserProfile(), "lastmodified"));
    url.param("status", hidden ? "0" : "1");
    if (position) {
        url.param("longitude", dictionaryText(*position, "longitude"));
        url.param("latitude", dictionaryText(*position, "latitude"));
    }
    return url.str();
}

void ScenePersonalsFriendListViewController2::requestFilterMethod(const std::string& kind, const std::optional<PlistValue::Dictionary>& position)
{
    // A next page already on its way (the position fix asks again for the
    // page the pull asked for) is not asked for twice.
    if (kind == kNextPage && !m_nextPageKey.empty())
        return;
    // The serial number makes each key unique, so two requests of the same kind can be told apart
    // when their replies arrive out of order.
    std::string key = std::to_string(++m_requestSerial);
    // A new first page replaces the list, so it also drops the key of a next page under way. That
    // page's late reply then fails the key test in listArrived and cannot be appended to the wrong
    // list.
    if (kind == kFirstPage) {
        m_offset = 0;
        m_limit = kLimit;
        m_firstPageKey = key;
        m_nextPageKey.clear();
        _loadingUp = true;
    } else if (kind == kNextPage) {
        m_nextPageKey = key;
    }
    std::string url = requestUrl(kind, position);
    // The reply may come after the user has changed, so the asking account is remembered with the
    // key and given to listArrived.
    m_askedBy.insert_or_assign(key, platform::UserHandle::current());
    // Callers compare the size of this list before and after a step to learn whether the step
    // asked for anything.
    m_sent.push_back({ kind, url });
    if (sendOverride)
        sendOverride(kind, url);
    else if (httpDownLoadClass)
        httpDownLoadClass->addRequestDownLoad(url, kind, key);
}

const std::string& ScenePersonalsFriendListViewController2::requestKey(const std::string& kind) const
{
    // The function returns a reference, so the empty answer for other kinds needs a string that
    // outlives the call.
    static const std::string none;
    return kind == kFirstPage ? m_firstPageKey : kind == kNextPage ? m_nextPageKey : none;
}

// Takes back the step made by loadNextPage when no request followed it. If the offset had gone
// from kLimit to twice kLimit, it returns to kLimit, and the next pull asks for the same page
// again. With _loadingUp already true, or a page still on its way, there is nothing to take back.
void ScenePersonalsFriendListViewController2::abandonNextPage()
{
    if (_loadingUp || !m_nextPageKey.empty())
        return;
    m_offset = std::max(0, m_offset - kLimit);
    _loadingUp = true;
}

void ScenePersonalsFriendListViewController2::requestFinished(const DownloadResult& result)
{
    const std::string& kind = result.downLoadType;
    if (kind == kHeadImage) {
        // The remembered picture must go first, or headFor below could return it in place of the
        // file that has just arrived.
        forgetSceneHeadImage(result.downLoadKey);
        m_headsAsked.erase(result.downLoadKey);
        auto it = _dataDinctionary.find(result.downLoadKey);
        if (it == _dataDinctionary.end() || !m_table)
            return;
        // Only rows on screen are changed here; the others take the new picture when cellForRow
        // fills them. Cells are reused, so each is matched by the user name it shows now.
        for (TableViewCell* cell : m_table->visibleCells())
            if (auto* row = dynamic_cast<ScenePersonalsLisCell*>(cell); row && row->userName() == result.downLoadKey)
                row->headImage()->setImage(headFor(*it->second));
        return;
    }
    if (kind != kFirstPage && kind != kNextPage && kind != kNewer)
        return;
    auto asked = m_askedBy.find(result.downLoadKey);
    if (asked == m_askedBy.end())
        return;
    const platform::UserHandle account = asked->second;
    // The entry is used up by its reply, so a second reply with the same key stops at the lookup
    // above.
    m_askedBy.erase(asked);
    listArrived(kind, result.reply.body, result.downLoadKey, account);
}

void ScenePersonalsFriendListViewController2::requestFailed(const DownloadResult& result)
{
    const std::string& kind = result.downLoadType;
    if (kind != kFirstPage && kind != kNextPage && kind != kNewer)
        return;
    m_askedBy.erase(result.downLoadKey);
    if (kind != kNewer && result.downLoadKey != requestKey(kind))
        return; // a request no longer current
    if (kind == kFirstPage) {
        m_firstPageKey.clear();
        // The old list stays on screen, so paging must go on from its last page. If that page
        // began at twice kLimit, the next pull asks from three times kLimit and not from the
        // start.
        m_offset = m_shownOffset;
        m_limit = kLimit;
    }
    // Set before the reload below, because numberOfRows shows the empty tip only once an answer,
    // good or bad, has come.
    _bShowTipFirst = true;
    if (kind == kNextPage) {
        // The key is cleared first, as abandonNextPage does nothing while a next page counts as
        // under way.
        m_nextPageKey.clear();
        abandonNextPage();
    }
    finishRefreshViews();
    if (m_actions.showFailure)
        m_actions.showFailure("网络连接失败");
    if (kind == kFirstPage && m_actions.hideWaiting)
        m_actions.hideWaiting();
    if (m_table)
        m_table->reloadData();
}

void ScenePersonalsFriendListViewController2::ownProfileFrom(const std::string& reply, const platform::UserHandle& account)
{
    // Read and written under the handle: the profile read is the asking
    // account's own.
    updateCurrentUserInfo(account, "the own profile", [&](Dictionary& profile) {
        // Fields from the reply overwrite those of the same name, and fields it does not mention
        // keep their values.
        for (const auto& [key, value] : peopleReplyProfile(reply))
            profile[key] = value;
    });
}

void ScenePersonalsFriendListViewController2::listArrived(const std::string& kind, const std::optional<std::string>& body,
    const platform::UserHandle& account)
{
    // Takes the reply as the answer to the current request of its kind, so it passes the key test
    // below.
    listArrived(kind, body, requestKey(kind), account);
}

void ScenePersonalsFriendListViewController2::listArrived(const std::string& kind, const std::optional<std::string>& body,
    const std::string& key, const platform::UserHandle& account)
{
    if (kind != kNewer && key != requestKey(kind))
        return; // a page asked for twice, or of a list since replaced
    // The key argument may be a reference to the very member cleared here, as the shorter overload
    // passes it. It must not be read after this point.
    if (kind == kFirstPage)
        m_firstPageKey.clear();
    else if (kind == kNextPage)
        m_nextPageKey.clear();
    _bShowTipFirst = true;
    std::string reply = body.value_or(std::string());
    if (kind == kFirstPage || (kind == kNewer && !reply.empty()))
        ownProfileFrom(reply, account);
    // A page that comes after another account has signed in shows nobody:
    // its people were found for the account that asked, and the heads their
    // rows fetch would be kept in the folder of the one in use.
    if (!account.inUse()) {
        finishRefreshViews();
        return;
    }
    SceneFriendInfoListXmlParser parser(m_actions.decipher, m_actions.isFriend);
    if (kind == kFirstPage) {
        m_shownOffset = m_offset;
        parser.BSInitParser(reply, m_offset);
        auto page = parser.getAllServerArray();
        // An empty page marks the end of the list and stops loadNextPage until a later page brings
        // people.
        m_isGoonLoadding = !page.empty();
        // The old records must go before the new ones are added, since addObject keeps the record
        // it already has and would ignore the fresh one.
        clearList();
        for (auto& record : page)
            addObject(std::move(record), false);
        showTitle();
        if (m_table)
            m_table->reloadData();
        _loadingUp = true;
        if (m_actions.hideWaiting)
            m_actions.hideWaiting();
    } else if (kind == kNextPage) {
        m_shownOffset = m_offset;
        parser.BSInitParser(reply, m_offset);
        auto page = parser.getAllServerArray();
        m_isGoonLoadding = !page.empty();
        // The number of rows before the page is also the index of its first new row: with 20 rows
        // shown, the table scrolls to row 20. If the page held only people already listed, the
        // size does not grow and there is no row to scroll to.
        size_t before = _dataArray.size();
        bool brought = !page.empty();
        for (auto& record : page)
            addObject(std::move(record), false);
        showTitle();
        if (m_table) {
            m_table->reloadData();
            if (brought && before < _dataArray.size())
                m_table->scrollToRow(IndexPath(0, int(before)), TableViewScrollPosition::Bottom, false);
        }
        _loadingUp = true;
    } else if (kind == kNewer) {
        parser.BSInitParser(reply, 0);
        auto page = parser.getAllServerArray();
        size_t count = page.size();
        // Each record goes in at row 0, so a page of A, B, C ends up on top as C, B, A. People
        // already listed keep their places.
        for (auto& record : page)
            addObject(std::move(record), true);
        if (m_table) {
            m_table->reloadData();
            if (count > 0 && count < _dataArray.size())
                m_table->scrollToRow(IndexPath(0, 0), TableViewScrollPosition::Bottom, false);
        }
    }
    finishRefreshViews();
}

// Adds one person to the order, the records and, if there is a signature, the labels. An empty
// user name is refused because the name is the key to all three. The array and the record map must
// gain the name together, as cellForRow looks up the record without a test.
void ScenePersonalsFriendListViewController2::addObject(std::unique_ptr<FriendInfo> record, bool atTop)
{
    std::string key = fixedString(record->username);
    if (key.empty() || _dataDinctionary.count(key))
        return; // the first record of a user stays
    if (atTop)
        _dataArray.insert(_dataArray.begin(), key);
    else
        _dataArray.push_back(key);
    // The signature line, prepared once per person.
    std::string sign = processSignTextAndEmoji(fixedString(record->signature));
    // No label is made for an empty signature, and cellForRow then passes a null one to the cell.
    if (!sign.empty()) {
        auto label = make<CustomLabel>(Rect(92, 65, 180, 25));
        label->setBackgroundColor(Color::clear());
        label->setFont(Font::systemFont(13));
        label->cnv_setUIlabelTextColor(Color::rgb(107, 107, 107), Color::rgb(107, 107, 107), Font::systemFont(13));
        label->cnv_setUILabelText(sign, "", true);
        _friendCellObject[key] = label;
    }
    // The record is moved away last, after its signature has been read above.
    _dataDinctionary[key] = std::move(record);
}

// The three containers share their keys and are emptied together; a name left in the array alone
// would lead cellForRow to a null record.
void ScenePersonalsFriendListViewController2::clearList()
{
    _dataArray.clear();
    _dataDinctionary.clear();
    _friendCellObject.clear();
}

// The pointer belongs to the map and ends with clearList, so it must not be kept across the
// arrival of a first page.
const FriendInfo* ScenePersonalsFriendListViewController2::record(const std::string& userName) const
{
    auto it = _dataDinctionary.find(userName);
    return it == _dataDinctionary.end() ? nullptr : it->second.get();
}

void ScenePersonalsFriendListViewController2::showTitle()
{
    std::string sex = filterSex();
    // Without a sex filter the plain title is enough, and a title view left from an earlier filter
    // must be removed so that it does not cover it.
    if (sex != "3" && sex != "4") {
        navigationItem().setTitleView(nullptr);
        setTitle(_titleStr);
        navigationItem().setTitle(_titleStr);
        return;
    }
    Font font = Font::boldSystemFont(17);
    double textWidth = text::measure(_titleStr, font).width;
    Image icon = Image::named(sex == "3" ? "icon_girl.png" : "icon_boy.png");
    // Text, a gap of 12 and the icon are centred as one block on a width of 320. A text 80 wide
    // with an icon 16 wide makes 108, which starts at x 106.
    double width = textWidth + 12 + icon.size().width;
    auto titleView = make<View>(Rect((320 - width) / 2, 0, width, 44));
    auto label = make<Label>(Rect(0, 0, textWidth, 44));
    label->setFont(font);
    label->setTextColor(Color::whiteColor());
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    label->setText(_titleStr);
    titleView->addSubview(label);
    auto image = make<ImageView>(Rect(textWidth + 12, (44 - icon.size().height) / 2, icon.size().width, icon.size().height));
    image->setImage(icon);
    titleView->addSubview(image);
    setTitle(_titleStr);
    navigationItem().setTitleView(titleView);
}

int ScenePersonalsFriendListViewController2::numberOfRows(TableView&, int)
{
    // Before the first answer an empty list only means that nothing has come yet, so no tip is
    // shown. Afterwards each count of the rows also shows or removes the tip, which keeps it in
    // step with every reload.
    if (_bShowTipFirst) {
        if (_dataArray.empty())
            showNoBodyTips(kEmptyTip);
        else
            hideNoBodyTips();
    }
    return int(_dataArray.size());
}

void ScenePersonalsFriendListViewController2::showNoBodyTips(const std::string& text)
{
    // A tip already on screen keeps its text. A position error shown by gpsManager is therefore
    // not replaced by the general empty tip when the table reloads.
    if (_bShowTip || !isViewLoaded())
        return;
    _bShowTip = true;
    TextStyle style;
    style.font = Font::systemFont(14);
    // The text wraps at 300 points, and the label takes the measured size so that centring it
    // works for one line or several.
    Size size = text::measure(text, style, Size { 300, 1000 });
    _noBodyTipsView = make<Label>(Rect(0, 0, size.width, size.height));
    _noBodyTipsView->setFont(Font::systemFont(14));
    _noBodyTipsView->setTextColor(Color::hex(0x6a6a6a));
    _noBodyTipsView->setShadowColor(Color::whiteColor());
    _noBodyTipsView->setShadowOffset({ 0.5, 0.5 });
    _noBodyTipsView->setTextAlignment(TextAlignment::Center);
    _noBodyTipsView->setNumberOfLines(0);
    _noBodyTipsView->setBackgroundColor(Color::clear());
    _noBodyTipsView->setText(text);
    _noBodyTipsView->setCenter({ view()->bounds().width() / 2, 120 });
    view()->addSubview(_noBodyTipsView);
}

void ScenePersonalsFriendListViewController2::hideNoBodyTips()
{
    if (_noBodyTipsView)
        _noBodyTipsView->removeFromSuperview();
    // The view and the flag change together; with the flag left set, showNoBodyTips would refuse
    // the next tip.
    _noBodyTipsView = nullptr;
    _bShowTip = false;
}

Image ScenePersonalsFriendListViewController2::headFor(const FriendInfo& info)
{
    return sceneHeadImage(info);
}

Ref<TableViewCell> ScenePersonalsFriendListViewController2::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = std::static_pointer_cast<ScenePersonalsLisCell>(table.dequeueReusableCell(ScenePersonalsLisCell::kReuseIdentifier));
    const std::string& key = _dataArray[size_t(indexPath.row)];
    const FriendInfo& info = *_dataDinctionary[key];
    cell->fill(info, headFor(info));
    auto sign = _friendCellObject.find(key);
    cell->setExternalFriendCellData(sign == _friendCellObject.end() ? nullptr : sign->second);
    // The insert stands last in the condition, so a name is marked only when a request really
    // follows. While the mark stands, scrolling the row in and out does not ask for the same
    // picture again; requestFinished removes it.
    if (!hasHeadImageFile(&info) && !fixedString(info.faceUrl).empty() && httpDownLoadClass && m_headsAsked.insert(key).second)
        httpDownLoadClass->addRequestDownLoadAndSavePath(fixedString(info.faceUrl), kHeadImage, key, headImageFilePath(&info));
    return cell;
}

void ScenePersonalsFriendListViewController2::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    // With an incomplete profile the tap ends here, and the callback handed over can lead the user
    // to complete it.
    if (!requireCompleteProfile(m_actions.showCompleteInfo))
        return;
    const std::string& key = _dataArray[size_t(indexPath.row)];
    const FriendInfo& listed = *_dataDinctionary[key];
    // The list's records are replaced with each first page, so the details screen works from the
    // roster's record, found by user name. Without one the tap does nothing.
    FriendInfo* roster = m_actions.rosterRecord ? m_actions.rosterRecord(key) : nullptr;
    if (!roster)
        return;
    // Only a stranger's record takes the list's words: a friend keeps the
    // name and the shield the user gave.
    if (roster->stranger) {
        setFixedText(roster->username, fixedString(listed.username));
        setFixedText(roster->showName, fixedString(listed.showName));
        roster->uid = listed.uid;
        roster->status = listed.status;
        setFixedText(roster->signature, fixedString(listed.signature));
        setFixedText(roster->faceUrl, fixedString(listed.faceUrl));
        setFixedText(roster->memberRed, fixedString(listed.memberRed));
        setFixedText(roster->memberBlue, fixedString(listed.memberBlue));
        setFixedText(roster->photo, fixedString(listed.photo));
        roster->states = listed.states;
    }
    if (m_actions.showFriendInfo)
        m_actions.showFriendInfo(key);
}

void ScenePersonalsFriendListViewController2::scrollViewDidScroll(ScrollView&)
{
    if (m_pullDown)
        m_pullDown->tableViewScrolled();
    if (m_loadMore)
        m_loadMore->tableViewScrolled();
}

void ScenePersonalsFriendListViewController2::scrollViewDidEndDragging(ScrollView&, bool)
{
    if (m_pullDown)
        m_pullDown->tableViewReleased();
    if (m_loadMore)
        m_loadMore->tableViewReleased();
}

void ScenePersonalsFriendListViewController2::pullToRefreshTriggered(PullToRefreshManager&)
{
    // The work waits for the next turn of the main loop, so it does not run inside the scroll
    // callback that triggered it. The controller may be gone by then, hence the weak pointer.
    platform::runOnMain([this, alive = std::weak_ptr<bool>(m_alive)] {
        auto live = alive.lock();
        if (live && *live)
            pullToRefresh();
    });
}

void ScenePersonalsFriendListViewController2::bottomPullToRefreshTriggered(LoadMoreManager&)
{
    platform::runOnMain([this, alive = std::weak_ptr<bool>(m_alive)] {
        auto live = alive.lock();
        if (!live || !*live)
            return;
        size_t sent = m_sent.size();
        bool locating = gpsManager_ && gpsManager_->isRunning();
        loadNextPage();
        // Nothing more to ask for: the view rests at once.
        if (m_sent.size() == sent && !(gpsManager_ && gpsManager_->isRunning() && !locating))
            finishRefreshViews();
    });
}

void ScenePersonalsFriendListViewController2::finishRefreshViews()
{
    if (!m_table)
        return;
    if (m_pullDown && m_pullDown->view().isLoading())
        m_pullDown->tableViewReloadFinishedAnimated(true);
    if (m_loadMore) {
        // A manager that is not loading only needs its view moved to the new end of the list,
        // since the number of rows may have changed.
        if (m_loadMore->view().isLoading())
            m_loadMore->tableViewReloadFinished();
        else
            m_loadMore->relocatePullToRefreshView();
        // Fewer rows than kLimit mean that even the first page was not full, so there is no next
        // one to offer. loadNextPage tests the same two things.
        m_loadMore->setHidden(!m_isGoonLoadding || int(_dataArray.size()) < kLimit);
    }
}

void ScenePersonalsFriendListViewController2::restartLocation(const std::string& kind)
{
    // A running measurement is left alone and keeps the page kind it was started with.
    if (!gpsManager_ || gpsManager_->isRunning())
        return;
    gpsManager_->setDownType(kind);
    gpsManager_->stopTimer();
    gpsManager_->startGPS();
}

void ScenePersonalsFriendListViewController2::pullToRefresh()
{
    auto position = storedPosition();
    // Other scenes add newcomers on top of the list. A location scene loads its first page again,
    // because the order depends on where the user is now.
    if (_sceneMode != 1) {
        requestFilterMethod(kNewer, position);
        return;
    }
    if (position) {
        m_offset = 0;
        m_limit = kLimit;
        requestFilterMethod(kFirstPage, position);
    }
    restartLocation(kFirstPage);
}

void ScenePersonalsFriendListViewController2::loadNextPage()
{
    // A page is asked for only when the last one brought people, no other page or first page is
    // under way, and the list holds at least one full page.
    if (!m_isGoonLoadding || !_loadingUp || !m_firstPageKey.empty() || int(_dataArray.size()) < kLimit)
        return;
    _loadingUp = false;
    // The offset moves before the request because requestUrl reads it. If no request follows,
    // abandonNextPage moves it back.
    m_offset += kLimit;
    m_limit = kLimit;
    auto position = storedPosition();
    if (_sceneMode != 1) {
        requestFilterMethod(kNextPage, position);
        return;
    }
    // With a stored position the page is asked for at once and the new fix only checks the place.
    // Without one, the fix itself asks for the page through downType.
    if (position)
        requestFilterMethod(kNextPage, position);
    restartLocation(kNextPage);
}

// Turns the end of a measurement into a request, or into a tip on failure. A move of more than 200
// metres from the stored position starts the list again, and a smaller one asks nothing. With no
// stored position, an empty list gets its first page and a filled one the page the measurement was
// started for.
void ScenePersonalsFriendListViewController2::gpsManager(GPSManager& manager, double longitude, double latitude, int errorCode)
{
    if (_sceneMode != 1)
        return;
    if (errorCode == GPSManager::kFix) {
        size_t sent = m_sent.size();
        char lng[32], lat[32];
        std::snprintf(lng, sizeof lng, "%f", longitude);
        std::snprintf(lat, sizeof lat, "%f", latitude);
        PlistValue::Dictionary position { { "longitude", std::string(lng) }, { "latitude", std::string(lat) } };
        // The old position must be read before storeFix below replaces it, or the distance would
        // come out as zero.
        auto stored = storedPosition();
        if (stored) {
            double oldLat = std::strtod(dictionaryText(*stored, "latitude").c_str(), nullptr);
            double oldLng = std::strtod(dictionaryText(*stored, "longitude").c_str(), nullptr);
            if (ScenePosition::distanceMetres(oldLat, oldLng, latitude, longitude) > 200) {
                m_offset = 0;
                m_limit = kLimit;
                requestFilterMethod(kFirstPage, position);
            }
        } else if (_dataArray.empty()) {
            m_offset = 0;
            m_limit = kLimit;
            requestFilterMethod(kFirstPage, position);
        } else {
            requestFilterMethod(manager.downType(), position);
        }
        ScenePosition::storeFix(longitude, latitude);
        ScenePosition::userAppleApiAccessLocation(latitude, longitude);
        // A position that moved little asks nothing: a pull ends here.
        if (m_sent.size() == sent) {
            // Only a page step that never led to a request is taken back here; one still on its
            // way keeps its offset.
            abandonNextPage();
            finishRefreshViews();
        }
        return;
    }
    // After a failure the old position no longer counts, so the next fix asks for a page without
    // comparing distances.
    ScenePosition::forgetFix();
    abandonNextPage();
    finishRefreshViews();
    if (m_actions.hideWaiting)
        m_actions.hideWaiting();
    _bShowTipFirst = true;
    // People already listed stay in view, and the tips below are only for an empty screen.
    if (!_dataArray.empty())
        return;
    switch (errorCode) {
    case GPSManager::kTimeOut:
        showNoBodyTips("获取位置信息失败");
        break;
    case GPSManager::kRefused:
        showNoBodyTips("无法获取你的位置信息。\r\n请到手机系统的[设置]->[隐私]->[定位服务]中打开定位服务，并允许Murrex使用定位服务。");
        break;
    case 0:
    case 2:
        showNoBodyTips("获取位置信息失败，请尝试返回后重新进入本功能");
        break;
    default:
        break;
    }
}

void ScenePersonalsFriendListViewController2::filterScenePersonals()
{
    // The content stands on the sheet's own background, in the room that a
    // blank title makes; the room grows to the content's height. A location
    // scene sorts by distance: the city choice means nothing there, and the
    // sex row alone fills the room.
    bool located = _sceneMode == 1;
    // The heights follow from the rows: the sex boxes begin 22 below their caption and are 30
    // high. They end at 118 with the city row and at 60 without it, which fits in 128 and 68.
    _uiView = make<View>(Rect(8, 12, 304, located ? 68 : 128));
    _uiView->setBackgroundColor(Color::clear());
    m_checkBoxes.clear();
    auto caption = [this](const char* text, double y) {
        auto label = make<Label>(Rect(16, y, 200, 20));
        label->setText(text);
        label->setFont(Font::systemFont(13));
        label->setTextColor(Color::rgb(113, 113, 113));
        _uiView->addSubview(label);
        return label;
    };
    double sexTop = located ? 8 : 66;
    _uiLabel1 = caption("城市", 8);
    _uiLabel2 = caption("性别", sexTop);
    struct Box {
        int tag;
        const char* title;
        double x, y;
    };
    const Box boxes[] = { { 1, "同城", 16, 30 }, { 2, "全部城市", 112, 30 }, { 3, "女生", 16, sexTop + 22 },
        { 4, "男生", 112, sexTop + 22 }, { 5, "全部", 208, sexTop + 22 } };
    std::string city = filterCity();
    std::string sex = filterSex();
    for (const Box& box : boxes) {
        auto button = make<Button>(Rect(box.x, box.y, 96, 30));
        // The tags double as the saved values, with 1 and 2 for the city and 3 to 5 for the sex.
        // The ranges do not overlap, so one test serves both groups.
        bool checked = std::to_string(box.tag) == city || std::to_string(box.tag) == sex;
        button->setImage(Image::named(checked ? "btn_checkbox_h.png" : "btn_checkbox_n.png"));
        button->setTitle(box.title);
        button->setTitleColor(Color::rgb(52, 52, 52));
        button->titleLabel()->setFont(Font::systemFont(15));
        button->titleLabel()->setLineBreakMode(LineBreakMode::Clip);
        button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
        button->setTitleEdgeInsets({ 0, 6, 0, -6 });
        button->setTag(box.tag);
        int tag = box.tag;
        button->addAction(ControlEvent::TouchUpInside, [this, tag](Control&) { filterScenePersonalsClick(tag); });
        _uiView->addSubview(button);
        m_checkBoxes[box.tag] = button;
    }
    // The city boxes are made in any case and merely hidden, so the map has an entry for each tag.
    m_checkBoxes[1]->setHidden(located);
    m_checkBoxes[2]->setHidden(located);
    _uiLabel1->setHidden(located);
    _uiLabel2->setHidden(false);
    m_filterSheet = make<ActionSheet>("\n", nullptr, "取消", "", std::vector<std::string> { "确定" });
    m_filterSheet->setContentView(_uiView);
    ActionSheet* raw = m_filterSheet.get();
    // The sheet owns this handler, so it holds a plain pointer; a counted one would keep the sheet
    // alive through itself. Any button but cancel confirms.
    m_filterSheet->onClick = [this, raw](int index) { closeFilter(index != raw->cancelButtonIndex()); };
    m_filterSheet->show();
}

// Works like two groups of radio buttons: ticking one box clears the others of its group and
// leaves the other group alone. The choice is saved at the tap, so closeFilter has nothing to
// store and only loads the list again. A tag outside 1 to 5 changes nothing.
void ScenePersonalsFriendListViewController2::filterScenePersonalsClick(int tag)
{
    auto check = [this](int box, bool on) {
        if (auto it = m_checkBoxes.find(box); it != m_checkBoxes.end())
            it->second->setImage(Image::named(on ? "btn_checkbox_h.png" : "btn_checkbox_n.png"));
    };
    if (tag == 1 || tag == 2) {
        check(1, tag == 1);
        check(2, tag == 2);
        saveFilterCity(std::to_string(tag));
    } else if (tag >= 3 && tag <= 5) {
        for (int box = 3; box <= 5; ++box)
            check(box, box == tag);
        saveFilterSex(std::to_string(tag));
    }
}

void ScenePersonalsFriendListViewController2::closeFilter(bool confirmed)
{
    m_filterSheet = nullptr;
    if (!confirmed)
        return;
    if (m_actions.showWaiting)
        m_actions.showWaiting(*view(), "正在加载中......");
    m_offset = 0;
    m_limit = kLimit;
    auto position = storedPosition();
    // The new filter calls for a fresh first page. A location scene without a stored position
    // leaves that request to the fix, which is why the measurement is started with kFirstPage.
    if (_sceneMode != 1) {
        requestFilterMethod(kFirstPage, position);
    } else {
        if (position)
            requestFilterMethod(kFirstPage, position);
        restartLocation(kFirstPage);
    }
    // The icon beside the title follows the saved sex filter, so it is drawn again without waiting
    // for the reply.
    showTitle();
}

void ScenePersonalsFriendListViewController2::leave()
{
    if (httpDownLoadClass) {
        // As in the destructor, the delegate goes first, so that neither the cancelling nor a late
        // reply reaches a screen on its way out.
        httpDownLoadClass->setDelegate(nullptr);
        httpDownLoadClass->cancelAllRequest();
    }
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
    // Scene 0 stands for no scene, as the user has now left this one.
    if (m_actions.setSceneID)
        m_actions.setSceneID(0);
}

}
