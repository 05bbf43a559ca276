/*
 * Shows the settings rows from a list of titles and reacts to taps by comparing those titles.
 * initTableViewElement builds the list, cellForRow draws from it, and replaceTitle edits it in
 * place; a reload must follow a change to make it visible. When the page appears it draws the
 * stored settings first, then sends two requests whose answers update the settings record or the
 * cached partner reply and redraw. That cached reply is read again when the partner row is tapped.
 * Settings are copied under their mutex, and delayed callbacks check m_alive before they touch the
 * page.
 */
#include "Classes/settings/MoreHomeView.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/settings/MoreCell.h"
#include "Classes/settings/SettingsHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ShellEvents.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/shell/OpenURLSchemesManager.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/device/Application.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace murrex {

using namespace platform::ui;

namespace {

// Local time of the last usable game centre answer; sendRequest passes it along with the next
// question.
constexpr const char* kGameCenterTimeKey = "gameCenterNewestRequestTime";
// Holds the game centre's whole reply as text, which partnerApplicationSteps parses again at a
// tap.
constexpr const char* kOpenNewAppKey = "murrexOpenNewAppCache";
constexpr const char* kFirstDownAndOpenKey = "firstDownAndOpen";

std::string localTimeText()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    // localtime_r fills the caller's own struct, so the result isn't shared with other threads as
    // localtime's static buffer would be. The formatted text has 19 characters for a four-digit
    // year and fits the buffer with its terminator.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

MurrexNewIconOperate& badges() { return MurrexNewIconOperate::sharedMurrexNewIconOperate(); }

// The first opening of the partner application is reported once; a failed
// report is tried again at the next opening.
void reportFirstOpening()
{
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.boolean(kFirstDownAndOpenKey))
        return;
    return_val reply;
    uploadOpenId(reply);
    // Only a zero result sets the flag; with another value the flag stays unset and the next
    // opening reports again.
    if (reply.ret == 0) {
        defaults.set(kFirstDownAndOpenKey, platform::PlistValue(true));
        defaults.synchronize();
    }
}

}

MoreHomeView::MoreHomeView(ScreenContext context)
    : m_context(context)
{
    setTitle("更多");
}

MoreHomeView::~MoreHomeView()
{
    // The table holds plain pointers to this page as data source and delegate, and another owner
    // of the table could keep it longer than the page. Both are cleared so that it can't call into
    // a destroyed object.
    m_observers.stopObserving();
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

void MoreHomeView::loadView()
{
    setView(make<View>(Screen::main().bounds()));
    _tableView = make<TableView>(view()->bounds(), TableViewStyle::Grouped);
    _tableView->setAutoresizingMask(Autoresizing::FlexibleSize);
    view()->addSubview(_tableView);
}

void MoreHomeView::viewDidLoad()
{
    CommVC::viewDidLoad();
    _tableView->setBackgroundView(nullptr);
    _tableView->setBackgroundColor(Color::clear());
    // The section list is still empty here, so a table that asks early gets zero sections. The
    // real rows come with initTableViewElement below and the reload in updatePrivilege.
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    TWAppUtils::setViewBackgroundColor(*view());
    // m_alive is the page's own shared flag and the callbacks hold it weakly. Once the page is
    // destroyed lock() gives null, and the captured this is not used.
    std::weak_ptr<bool> alive = m_alive;
    // The badge store posts this while it changes (also while it is first
    // built): the reload waits for the store to be done.
    m_observers.observe(kRefreshFeedBackStatus, [this, alive](const platform::Notification&) {
        platform::runOnMain([this, alive] {
            if (alive.lock())
                refreshFeedBackStatus();
        });
    });
    m_observers.observe("NF_RefreshShowMeFlag", [this, alive](const platform::Notification&) {
        if (alive.lock())
            NF_RefreshShowMeFlag();
    });
    m_observers.observe("UpdateUserHeadImageNotification", [this, alive](const platform::Notification&) {
        if (alive.lock())
            refreshHeadInfo();
    });
    m_observers.observe(ShellEvents::OwnNameChanged, [this, alive](const platform::Notification&) {
        if (alive.lock())
            updateNameAndHead();
    });
    // The Murrex number comes with the login's answer, after a sign-in that
    // may already have shown this tab.
    m_observers.observe("LoginSuccess", [this, alive](const platform::Notification&) {
        if (alive.lock())
            reload();
    });
    auto title = make<Label>(Rect(0, 0, 100, 20));
    title->setText("更多");
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor(Color::whiteColor());
    title->setFont(Font::boldSystemFont(18));
    title->setBackgroundColor(Color::clear());
    navigationItem().setTitleView(title);
    // The layout must be built before updatePrivilege reloads the table at the end of this method.
    initTableViewElement();
    _tableView->setTableFooterView(make<View>(Rect(0, 0, Screen::main().bounds().width(), 0.01)));
    auto header = make<View>(Rect(0, 0, Screen::main().bounds().width(), 10));
    header->setBackgroundColor(Color::clear());
    _tableView->setTableHeaderView(header);
    updatePrivilege();
}

void MoreHomeView::viewWillAppear(bool animated)
{
    CommVC::viewWillAppear(animated);
    // Draws what is stored now, without waiting for the network; the answers redraw the rows
    // later.
    reload();
    // Every showing of the tab refreshes the services and the game centre.
    sendRequest();
}

void MoreHomeView::reload()
{
    // The table exists only after loadView, so a reload asked for earlier does nothing.
    if (_tableView)
        _tableView->reloadData();
}

void MoreHomeView::refreshHeadInfo()
{
    // The reload is passed to the main thread, so a caller needn't be on it. The flag is checked
    // when the block runs, as the page may be gone by then.
    std::weak_ptr<bool> alive = m_alive;
    platform::runOnMain([this, alive] {
        if (alive.lock())
            reload();
    });
}

// Replaces the section list but doesn't redraw, so a caller has to reload afterwards. The stored
// password comes with the account and is not used.
void MoreHomeView::initTableViewElement()
{
    _showMe = settingsShowMe();
    auto [account, password] = storedCredentials();
    (void)password;
    uint8_t sex;
    {
        // The lock covers just the copy of one field and is released before the sections are
        // built.
        std::lock_guard lock(globalSettingsMutex());
        sex = g_settings.isMale;
    }
    // A rebuild starts from an empty layout, so no section of an older
    // layout is left behind.
    m_moreDataDic = moreHomeSections(_showMe, isReviewAccount(account), sex);
    // Remembers which sex the rows were built for, so updateNameAndHead can tell whether a rebuild
    // is needed.
    m_layoutSex = sex;
}

void MoreHomeView::updateNameAndHead()
{
    uint8_t sex;
    {
        std::lock_guard lock(globalSettingsMutex());
        sex = g_settings.isMale;
    }
    // A rebuild overwrites the whole list, including a title that replaceTitle put there. With an
    // unchanged sex the list stays and the rows are just drawn again.
    if (sex != m_layoutSex)
        initTableViewElement();
    reload();
}

void MoreHomeView::NF_RefreshShowMeFlag()
{
    _showMe = settingsShowMe();
    // A flag other than 1 is stored, but the rows keep their present layout.
    if (_showMe != 1)
        return;
    initTableViewElement();
    reload();
}

void MoreHomeView::replaceTitle(const std::string& title)
{
    replaceMoreTitle(m_moreDataDic, title);
    reload();
}

int MoreHomeView::numberOfRows(TableView&, int section)
{
    // A section outside the list counts as empty, and the sign is tested before the cast to an
    // unsigned index.
    return section >= 0 && size_t(section) < m_moreDataDic.size() ? int(m_moreDataDic[size_t(section)].size()) : 0;
}

Ref<View> MoreHomeView::viewForFooter(TableView&, int)
{
    // The height of 15 matches heightForFooter; the clear view leaves a plain gap between
    // sections.
    auto footer = make<View>(Rect(0, 0, 320, 15));
    footer->setBackgroundColor(Color::clear());
    return footer;
}

Ref<TableViewCell> MoreHomeView::headRow()
{
    Ref<TableViewCell> reused = _tableView->dequeueReusableCell(MoreSpecialCell::kReuseIdentifier);
    // The cast gives null both when nothing could be reused and when the cell has another type,
    // and either way a new cell is made.
    auto cell = std::dynamic_pointer_cast<MoreSpecialCell>(reused);
    if (!cell)
        cell = make<MoreSpecialCell>();
    std::string name, account, userId, head;
    std::vector<int> marks;
    {
        // The fields are copied in one go under the lock, so name, account and marks belong to the
        // same state of the record. The cell is filled after the lock is released.
        std::lock_guard lock(globalSettingsMutex());
        name = fixedString(g_settings.nickName);
        account = fixedString(g_settings.account);
        userId = std::to_string(g_settings.userId);
        head = fixedString(g_settings.largeHeadImage);
        // The order must match the cell's picture lists: blue, red, yellow, show number, VIP. Blue
        // and red are stored as text, and atoi turns empty or non-numeric text into 0, which draws
        // the unlit picture.
        marks = { std::atoi(fixedString(g_settings.blueMark).c_str()), std::atoi(fixedString(g_settings.redMark).c_str()),
            g_settings.yellowMark, g_settings.showNum, g_settings.vipFlag };
    }
    _showMe = settingsShowMe();
    // This goes first because a change of account removes the badges and resets the picture; after
    // the other setters it would wipe what they had just drawn.
    cell->setAccount(account);
    if (_showMe == 1)
        cell->setDiamondsAndVipInfoArray(marks);
    // The account stands in as the phone number, so it is what shows when the nickname is empty.
    cell->setUserName(name, account, userId);
    // The stored head path replaces the record's address only when the record has one. With an
    // empty address the cell keeps its picture, which is the default one right after a change of
    // account.
    if (!head.empty()) {
        std::string stored = platform::UserDefaults::account().string("userHeadPath");
        if (!stored.empty())
            head = stored;
    }
    cell->setImageUrlPath(head);
    return cell;
}

void MoreHomeView::drawRow(MoreCell& cell, const std::string& title)
{
    cell.setTitle(title);
    cell.setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    // A reused cell may still show the second label of the row it was before, so it is hidden
    // first and unhidden below for rows that need it.
    cell.mixLabel()->setHidden(true);
    const MoreRowLook look = moreRowLook(title);
    if (!title.empty())
        cell.imageIcon()->setImage(look.icon ? Image::named(look.icon) : Image());
    cell.setSelectedLook();
    // A row without a badge key has no badge. With a key, the badge shows until the badge store
    // holds a true value for it.
    bool badge = look.badgeKey && !badges().getDictValueForKey(look.badgeKey);
    cell.imageNewIcon()->setHidden(!badge);
    // The share row's badge shows once: drawing it marks the feature seen.
    if (badge && title == "分享Murrex")
        badges().setDictValue(true, "share");
    if (look.secondLabel) {
        Label* second = cell.mixLabel();
        second->setHidden(false);
        second->setText(look.secondLabel);
        second->setFont(Font::systemFont(14));
        second->setTextAlignment(TextAlignment::Right);
        second->setTextColor(Color::white(117 / 255.0));
        const double width = look.secondLabelWidth;
        // The label ends 30 points before the screen's right edge. On a screen 320 wide a label of
        // 80 starts at 320 - 30 - 80 = 210. While it is visible, the cell's layout holds the title
        // at 170.
        second->setFrame(Rect(Screen::main().bounds().width() - 30 - width, 14, width, 14));
    }
}

Ref<TableViewCell> MoreHomeView::cellForRow(TableView& table, IndexPath indexPath)
{
    // Section 0 is drawn as the head row whatever title the list holds for it; the list only
    // decides how many rows the section has.
    if (indexPath.section == 0)
        return headRow();
    Ref<TableViewCell> reused = table.dequeueReusableCell(MoreCell::kReuseIdentifier);
    auto cell = std::dynamic_pointer_cast<MoreCell>(reused);
    if (!cell)
        cell = make<MoreCell>();
    std::string title;
    // An index outside the current list leaves the title empty, and the row is then drawn without
    // text.
    if (size_t(indexPath.section) < m_moreDataDic.size() && size_t(indexPath.row) < m_moreDataDic[size_t(indexPath.section)].size())
        title = m_moreDataDic[size_t(indexPath.section)][size_t(indexPath.row)];
    drawRow(*cell, title);
    return cell;
}

void MoreHomeView::show(const char* name)
{
    // Without a router a tap opens nothing.
    if (m_context.router)
        m_context.router->show(name, {});
}

void MoreHomeView::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.section == 0) {
        show("ShowNameCardView");
        return;
    }
    std::string title;
    if (size_t(indexPath.section) < m_moreDataDic.size() && size_t(indexPath.row) < m_moreDataDic[size_t(indexPath.section)].size())
        title = m_moreDataDic[size_t(indexPath.section)][size_t(indexPath.row)];
    // An empty title means the index has no row in the current list, so the tap is dropped.
    if (!title.empty())
        tapRow(title, indexPath);
}

// The visible title is the key, so a string here must equal the one in the row list character for
// character. A title that matches no branch does nothing.
void MoreHomeView::tapRow(const std::string& title, IndexPath indexPath)
{
    // Looks the cell up at the time of the tap and does nothing when the table has none for that
    // row. It changes just the cell on screen; the value written to the badge store is what keeps
    // the badge away at later draws.
    auto hideBadge = [this, indexPath] {
        if (auto* cell = dynamic_cast<MoreCell*>(_tableView ? _tableView->cellForRow(indexPath) : nullptr))
            cell->imageNewIcon()->setHidden(true);
    };
    if (title == "我的钱包") {
        show("ShowQueryPointsView");
    } else if (title == "我的优惠券") {
        badges().setDictValue(true, "coupon");
        show("ShowCouponView");
    } else if (title == "充值Zorbit") {
        hideBadge();
        badges().setDictValue(true, "purchase");
        show("showNewRechargeWay");
    } else if (title == "开通特权") {
        badges().setDictValue(true, "privilege");
        hideBadge();
        show("ShowEnableVipView");
    } else if (title == "积分兑换") {
        badges().setDictValue(true, "integralExchange");
        show("showIntegralViewController");
    } else if (title == "分享Murrex") {
        if (m_context.router)
            m_context.router->show("ShowSignAndShareView:", { std::string("2") });
    } else if (title == "免费获取Zorbit") {
        show("ShowPayView");
    } else if (title == "有奖反馈") {
        show("ShowFeedBackView");
    } else if (title == "设置") {
        show("ShowCommenModifyView");
    } else if (title == "关于Murrex") {
        show("ShowAboutView");
    } else if (title == "疯狂赚Zorbit") {
        // The index goes along because the alert's handler needs it later to find the row's cell.
        partnerApplicationSteps(indexPath);
    } else if (title == "热门软件") {
        badges().setDictValue(true, "gamelist");
        hideBadge();
    } else if (title == "个人名片") {
        badges().setDictValue(true, "personCarIcon");
        hideBadge();
        show("ShowNameCardView");
    } else if (title == "兑换中心") {
        badges().setDictValue(true, "exchange");
        hideBadge();
        show("ShowExchangeCenterView");
    }
}

// ---- the services request and the game centre -------------------------------

void MoreHomeView::sendRequest()
{
    // The request object is kept in a member so that it outlives this method; the next call
    // replaces it.
    requestSEL = std::make_unique<CommRequestSEL>();
    std::weak_ptr<bool> alive = m_alive;
    requestSEL->sendRequestSEL(
        buildCountQueryUrl(),
        [this, alive, account = platform::UserHandle::current()](const std::string& data) {
            if (alive.lock())
                getGoldSucess(data, account);
        },
        [this, alive](const std::string& error) {
            if (alive.lock())
                getGoldFail(error);
        });
    std::string last = platform::UserDefaults::standard().string(kGameCenterTimeKey);
    // The last time and the credentials are captured before the work is queued, so a later change
    // of account doesn't alter this request. The carried object stays in scope for the whole
    // fetch.
    m_context.webQueue().async([this, alive, last, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        std::optional<std::string> reply = fetchGameUpdateTime(last);
        // Without a reply the stored time and the cached partner reply stay as they were, and the
        // next showing of the tab asks again.
        if (!reply)
            return;
        // The answer changes the row list and reloads the table, so it goes back to the main
        // thread, where the page's flag is checked once more.
        platform::runOnMain([this, alive, text = *reply] {
            if (alive.lock())
                gameCenterAnswered(text);
        });
    });
}

void MoreHomeView::getGoldSucess(const std::string& data, const platform::UserHandle& account)
{
    UserProfessionXmlParser parser;
    std::optional<UserProfessionObj> record = parser.xmlParser_(data);
    // A reply that gives no record, or that the parser doesn't report as successful, is dropped
    // whole, so no field is half updated.
    if (!record || !parser.success())
        return;
    // The tab lives across a change of account: a reply of the account that
    // asked before it changes neither the next one's settings nor its rows.
    const bool kept = updateGlobalSettings(account, "the services' marks and balances", [&](GlobalSettingsRecord& settings) {
        // The marks are reduced to 0 or 1. Blue and red are written as the texts "0" and "1",
        // which headRow turns back into numbers.
        settings.showNum = record->showNum ? 1 : 0;
        settings.vipFlag = record->VIP ? 1 : 0;
        settings.pushOn = record->onPush ? 1 : 0;
        setFixedText(settings.blueMark, std::to_string(record->bule ? 1 : 0));
        setFixedText(settings.redMark, std::to_string(record->red ? 1 : 0));
        settings.yellowMark = record->yellow ? 1 : 0;
        // The balance texts hold 9 characters; a longer value is cut rather
        // than spilling into the next field.
        if (record->zorBit)
            setFixedText(settings.zorbitBalance, *record->zorBit);
        // A value missing from the reply leaves the stored one unchanged instead of clearing it.
        if (record->gold)
            setFixedText(settings.goldBalance, *record->gold);
        if (record->growup)
            setFixedText(settings.growthValue, *record->growup);
    });
    // When the update was refused, the page's own record and rows stay untouched as well.
    if (!kept)
        return;
    userProfessionObj = record;
    updatePrivilege();
}

void MoreHomeView::gameCenterAnswered(const std::string& reply)
{
    const std::string earnTitle = xmlTag(reply, "earntitle");
    const std::string news = xmlTag(reply, "newsoftware");
    const std::string scheme = xmlTag(reply, "scheme");
    const std::string itunes = xmlTag(reply, "itunesurl");
    const std::string appUrl = xmlTag(reply, "appurl");
    auto& defaults = platform::UserDefaults::standard();
    // partnerApplicationSteps gives up without these three values, so a reply lacking one neither
    // replaces the cached reply nor renames the row.
    if (!itunes.empty() && !appUrl.empty() && !scheme.empty()) {
        defaults.set(kOpenNewAppKey, platform::PlistValue(reply));
        defaults.synchronize();
        replaceTitle(earnTitle);
    }
    // Only these two answers move the stored time. After another answer the next request sends the
    // old time again, and no period is skipped.
    if (news == "0" || news == "1") {
        defaults.set(kGameCenterTimeKey, platform::PlistValue(localTimeText()));
        defaults.synchronize();
        if (news == "1")
            reload();
    }
}

void MoreHomeView::partnerApplicationSteps(IndexPath indexPath)
{
    platform::Analytics::shared().event("QiYeCellClick");
    const std::string cached = platform::UserDefaults::standard().string(kOpenNewAppKey);
    // Until a complete reply has been cached, a tap on the row only records the analytics event.
    if (cached.empty())
        return;
    const std::string openDefault = xmlTag(cached, "opendefault");
    const std::string scheme = xmlTag(cached, "scheme");
    const std::string appOrStore = xmlTag(cached, "apporappstore");
    const std::string itunes = xmlTag(cached, "itunesurl");
    const std::string appUrl = xmlTag(cached, "appurl");
    const std::string tips = xmlTag(cached, "downloadtips");
    // Besides the three addresses the reply must carry exactly "1" in its opendefault tag; a
    // missing or different value ends the steps here.
    if (itunes.empty() || appUrl.empty() || scheme.empty() || openDefault != "1")
        return;
    auto& app = platform::Application::shared();
    // The rules of every companion road: only a listed companion is opened,
    // and only a web address, or the store's page of an application id, is
    // offered as its download (never a call, a message or an installer).
    if (OpenURLSchemesManager::isCompanionScheme(scheme) && app.canOpenURL(scheme)) {
        // The report runs on the web queue with the credentials of this moment, so opening the
        // application doesn't wait for it.
        m_context.webQueue().async([credentials = currentCredentials()] { CarriedCredentials carried(credentials); reportFirstOpening(); });
        // The partner application is opened without the user's password: a
        // secret never leaves the application in an address.
        app.openExternalURL(scheme);
        // An application that could be opened needs no download offer.
        return;
    }
    // all_of is true for an empty text, but an empty value was already turned away above. The
    // unsigned char parameter matters because isdigit is undefined for negative values. "12345"
    // counts as an id, "id12345" does not.
    const bool storeId = std::all_of(itunes.begin(), itunes.end(), [](unsigned char c) { return std::isdigit(c); });
    // With "0" the store page is built from a numeric id, and a non-numeric one gives an empty
    // address. Other values use the web address. An empty result stops before the alert.
    std::string download = appOrStore == "0" ? (storeId ? appStorePage(itunes) : std::string())
                                             : OpenURLSchemesManager::webDownload(appUrl);
    if (download.empty() || !app.canOpenURL(download))
        return;
    // The address and the row are kept in members because the alert answers after this method has
    // returned.
    itunesURL = download;
    selectIndexPath = indexPath;
    auto alert = make<AlertView>("Murrex提示您", tips, nullptr, "下次吧", std::vector<std::string> { "马上下载" });
    std::weak_ptr<bool> alive = m_alive;
    alert->onClick = [this, alive](int index) {
        if (!alive.lock())
            return;
        // Index 0 is the cancel button "下次吧", which hides the row's badge and goes on to the pay
        // page. The other button opens the download address.
        if (index == 0) {
            if (selectIndexPath)
                if (auto* cell = dynamic_cast<MoreCell*>(_tableView->cellForRow(*selectIndexPath)))
                    cell->imageNewIcon()->setHidden(true);
            show("ShowPayView");
            platform::Analytics::shared().event("QiYeBtnClickNo");
        } else {
            platform::Application::shared().openExternalURL(itunesURL);
            platform::Analytics::shared().event("QiYeBtnClickYES");
        }
    };
    alert->show();
}

}
