/*
 * Runs two grouped lists of settings in which a row is known only by its title text. The base
 * screen builds the bar and table, has the subclass fill the row titles, and turns a tap into a
 * title that passes the network gate before the subclass's tapRow acts on it. The same titles
 * choose icons, badges and colours in cellForRow, so a title changed in the row tables must be
 * changed in these comparisons too. Notifications and queued work reach a screen through its alive
 * flag, and screens are opened and closed by name through the router, which may be null.
 */
#include "Classes/settings/CommenModifyView.h"

#include "Classes/common/ReviewAccounts.h"
#include "Classes/settings/MoreCell.h"
#include "Classes/settings/SettingsConstants.h"
#include "Classes/settings/SettingsHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/root/RootAccess.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/device/Application.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <thread>

namespace murrex {

using namespace platform::ui;

namespace {

bool signedInReviewAccount() { return isReviewAccount(storedCredentials().first); }

}

// Any flag other than 0 leads to the update text, while the notice in the about list needs exactly
// 1. The text goes to the root tabs when they exist, otherwise to the router; with neither,
// nothing is shown.
void showUpdateCheckResult(ScreenRouter* router)
{
    if (settingsUpdateFlag() == 0) {
        if (router)
            router->showMessage("恭喜您，您的Murrex已是最新版本");
        return;
    }
    std::string text = "Murrex检测到更新的版本,请去Murrex官网或AppStore安装升级.\n\n" + settingsUpdateMsg();
    // The update alert offers only the download page: nothing fetched is
    // ever run by the client.
    if (MainTabs* tabs = rootTabs())
        tabs->showMessageUp(text);
    else if (router)
        router->showMessage(text);
}

// ---- the shared list ---------------------------------------------------------

SettingsListScreen::SettingsListScreen(ScreenContext context, std::string title)
    : m_context(context)
    , m_title(std::move(title))
{
    setTitle(m_title);
}

// The table is reference counted and can outlive this screen, so its two raw pointers back to the
// screen are cleared here. The table is null when loadView never ran.
SettingsListScreen::~SettingsListScreen()
{
    m_observers.stopObserving();
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

void SettingsListScreen::loadView()
{
    Rect screen = Screen::main().bounds();
    setView(make<View>(screen));
    nav2 = make<NavigationBar2>(Rect(0, 0, screen.width(), 64));
    nav2->setItems({ &_navItem });
    // The table starts under the 64 point bar and loses that height: on a 480 point screen it is
    // 416 high.
    _tableView = make<TableView>(Rect(0, 64, 320, screen.height() - 64), TableViewStyle::Grouped);
    view()->addSubview(_tableView);
    view()->addSubview(nav2);
}

void SettingsListScreen::viewDidLoad()
{
    ViewController::viewDidLoad();
    _navItem.setTitle(m_title);
    // Only the screen owns m_alive, so a failed lock means the screen is gone and `this` must not
    // be touched. The callbacks registered by the subclasses follow the same pattern.
    std::weak_ptr<bool> alive = m_alive;
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this, alive] {
        if (alive.lock())
            onGoBack();
    });
    _tableView->setBackgroundView(nullptr);
    _tableView->setBackgroundColor(Color::clear());
    TWAppUtils::setViewBackgroundColor(*view());
    TWAppUtils::customizeNavigationBar(*nav2);
    auto header = make<View>(Rect(0, 0, Screen::main().bounds().width(), 10));
    header->setBackgroundColor(Color::clear());
    _tableView->setTableHeaderView(header);
    // The rows are filled before the table gets its data source, so its first question about
    // counts already finds them. The call is virtual and belongs here, not in the base
    // constructor, where the subclass does not exist yet.
    initTableViewElement();
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
}

// An unknown section counts as having no rows; the sign is tested before the cast, which would
// turn -1 into a huge index.
int SettingsListScreen::numberOfRows(TableView&, int section)
{
    return section >= 0 && size_t(section) < _tableContents.size() ? int(_tableContents[size_t(section)].size()) : 0;
}

// Out of range gives an empty title, which didSelectRow and setCellImageIcon both take as "no such
// row". A negative index becomes huge in the cast and fails the same bounds test.
std::string SettingsListScreen::titleAt(IndexPath indexPath) const
{
    if (size_t(indexPath.section) < _tableContents.size() && size_t(indexPath.row) < _tableContents[size_t(indexPath.section)].size())
        return _tableContents[size_t(indexPath.section)][size_t(indexPath.row)];
    return {};
}

// A recycled cell still carries its former row's look, so each cellForRow has to set both states
// of whatever it changes, not just the special one.
Ref<MoreCell> SettingsListScreen::dequeueMoreCell(TableView& table)
{
    auto cell = std::dynamic_pointer_cast<MoreCell>(table.dequeueReusableCell(MoreCell::kReuseIdentifier));
    return cell ? cell : make<MoreCell>();
}

void SettingsListScreen::setCellImageIcon(MoreCell& cell, const std::string& title)
{
    if (title.empty())
        return;
    // A title without an icon gets an empty image, which wipes the one left by the cell's previous
    // row.
    const char* icon = settingsRowIcon(title);
    cell.imageIcon()->setImage(icon ? Image::named(icon) : Image());
}

void SettingsListScreen::setCellSelectedBG(MoreCell& cell) { cell.setSelectedLook(); }

void SettingsListScreen::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    std::string title = titleAt(indexPath);
    if (title.empty())
        return;
    // The order of the two tests matters: needNetwork shows a message when it fails, so it is
    // asked only for rows that need the network.
    if (settingsRowNeedsNetwork(title) && !needNetwork())
        return;
    tapRow(title, indexPath);
}

bool SettingsListScreen::needNetwork()
{
    // Without a router there is nobody to ask, and the network counts as up.
    if (!m_context.router || m_context.router->getNetStatus())
        return true;
    m_context.router->showMessage("网络暂时不可用，请检查网络.");
    return false;
}

void SettingsListScreen::openStorePage()
{
    platform::Application::shared().openExternalURL(appStorePage(settings::settingsValue(settings::kAppStoreId)));
}

// ---- the general settings ----------------------------------------------------

CommenModifyView::CommenModifyView(ScreenContext context)
    : SettingsListScreen(context, "设置")
{
}

void CommenModifyView::viewDidLoad()
{
    SettingsListScreen::viewDidLoad();
    std::weak_ptr<bool> alive = m_alive;
    m_observers.observe("NF_RefreshShowMeFlag", [this, alive](const platform::Notification&) {
        if (alive.lock())
            refreshShowMeFlag();
    });
    // The consent screen changed the upload setting: its row follows.
    m_observers.observe("UefreshUploadAdressBookFlag", [this, alive](const platform::Notification&) {
        if (alive.lock() && _tableView)
            _tableView->reloadData();
    });
}

void CommenModifyView::initTableViewElement()
{
    // The flag and the account are read again on each call, so the sections follow a changed
    // show-me value or a different signed-in account.
    _showMe = settingsShowMe();
    _tableContents = commenModifySections(_showMe, signedInReviewAccount());
}

void CommenModifyView::refreshShowMeFlag()
{
    // The titles must be rebuilt before the reload, because the table asks for its counts and
    // cells from them.
    initTableViewElement();
    _tableView->reloadData();
}

void CommenModifyView::onGoBack()
{
    if (m_context.router)
        m_context.router->hide("HideCommenModifyView");
}

Ref<TableViewCell> CommenModifyView::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = dequeueMoreCell(table);
    const std::string title = titleAt(indexPath);
    // The badge shows only on the notification row, and only while the "general" entry reads
    // false; each other row hides it explicitly because of reuse.
    cell->imageNewIcon()->setHidden(!(title == "提醒设置" && !MurrexNewIconOperate::sharedMurrexNewIconOperate().getDictValueForKey("general")));
    cell->setTitle(title);
    // The sign-out row opens nothing and reads in red.
    bool signOut = title == kSignOutTitle;
    cell->setAccessoryType(signOut ? TableViewCellAccessory::None : TableViewCellAccessory::DisclosureIndicator);
    cell->labelText()->setTextColor(signOut ? Color::hex(0xeb0000) : Color::black());
    // Hidden first for every row; only the address book row below fills it and shows it again.
    cell->mixLabel()->setHidden(true);
    if (title == kUploadAddressBookTitle) {
        bool on = false;
        {
            // The lock covers just the copy of the setting and is released before the label is
            // touched.
            std::lock_guard lock(globalSettingsMutex());
            on = g_settings.uploadContacts == 1;
        }
        cell->mixLabel()->setText(on ? "已启用" : "已停用");
        cell->mixLabel()->setFont(Font::systemFont(13));
        cell->mixLabel()->setTextColor(Color::hex(0x6a6a6a));
        cell->mixLabel()->setTextAlignment(TextAlignment::Right);
        cell->mixLabel()->setHidden(false);
    }
    setCellImageIcon(*cell, title);
    // Only the first section takes the custom selected look.
    if (indexPath.section == 0)
        setCellSelectedBG(*cell);
    else
        cell->setSelectedBackgroundView(nullptr);
    return cell;
}

void CommenModifyView::tapRow(const std::string& title, IndexPath indexPath)
{
    ScreenRouter* router = m_context.router;
    if (!router)
        return;
    if (title == "提醒设置") {
        // The table may have no cell for this row, hence the null test. Only the badge of the cell
        // on screen is hidden here; the next cellForRow reads the stored entry again.
        if (auto* cell = dynamic_cast<MoreCell*>(_tableView->cellForRow(indexPath)))
            cell->imageNewIcon()->setHidden(true);
        router->show("ShowMessageNotifySeting", {});
    } else if (title == "电话设置") {
        // The two colons in the name stand for two arguments: an empty string and false.
        router->show("ShowAreaCodeView::", { std::string(), false });
    } else if (title == "修改密码") {
        router->show("ShowModifyPwdView", {});
    } else if (title == kUploadAddressBookTitle) {
        router->show("showUploadAdressViewController", {});
    } else if (title == "用户反馈") {
        router->show("ShowFeedBackView", {});
    } else if (title == "功能介绍") {
        router->show("ShowSystemHelpView", {});
    } else if (title == "关于Murrex") {
        router->show("ShowAboutView", {});
    } else if (title == "去给Murrex打个分，评价一把") {
        openStorePage();
    } else if (title == kSignOutTitle) {
        confirmSignOut();
    }
}

void CommenModifyView::confirmSignOut()
{
    auto alert = make<AlertView>("Murrex提示", "退出后将不再收到消息和来电，确定退出登录吗？", nullptr, "取消", std::vector<std::string> { "退出" });
    // The handler is stored in the alert itself, so it captures a raw pointer; a counted reference
    // would make the alert keep itself alive. The sign-out hook may be unset and is tested before
    // the call.
    alert->onClick = [alert = alert.get()](int index) {
        if (index != alert->cancelButtonIndex() && settingsHooks().SignOut)
            settingsHooks().SignOut();
    };
    alert->show();
}

// ---- the about list ------------------------------------------------------------

AboutMurrexView::AboutMurrexView(ScreenContext context)
    : SettingsListScreen(context, "关于Murrex")
{
}

void AboutMurrexView::viewDidLoad()
{
    SettingsListScreen::viewDidLoad();
    std::weak_ptr<bool> alive = m_alive;
    m_observers.observe("NF_RefreshShowMeFlag", [this, alive](const platform::Notification&) {
        if (alive.lock())
            refreshShowMeFlag();
    });
    m_observers.observe(kRefreshFeedBackStatus, [this, alive](const platform::Notification&) {
        if (alive.lock())
            refreshFeedBackStatus();
    });
}

void AboutMurrexView::initTableViewElement()
{
    _showMe = settingsShowMe();
    // The about rows form a single section, so they are wrapped in an outer list of one.
    _tableContents = { aboutMurrexRows(_showMe, signedInReviewAccount()) };
}

void AboutMurrexView::refreshShowMeFlag()
{
    initTableViewElement();
    _tableView->reloadData();
}

void AboutMurrexView::refreshFeedBackStatus() { _tableView->reloadData(); }

void AboutMurrexView::onGoBack()
{
    if (m_context.router)
        m_context.router->hide("HideAboutMurrexView");
}

// Earlier notices are recognised by their text, so the label added below must use kNewVersionText
// too. The removal loop walks a copy of the subviews, since taking a label out changes the real
// list.
Ref<TableViewCell> AboutMurrexView::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = dequeueMoreCell(table);
    // A reused row never keeps an earlier row's notice.
    for (auto& child : std::vector<Ref<View>>(cell->contentView()->subviews()))
        if (auto* label = dynamic_cast<Label*>(child.get()); label && label->text() == kNewVersionText)
            child->removeFromSuperview();
    const std::string title = titleAt(indexPath);
    cell->imageNewIcon()->setHidden(!(title == "用户反馈" && !platform::UserDefaults::account().boolean("feedBacknew")));
    if (title == "软件升级" && settingsUpdateFlag() == 1) {
        auto notice = make<Label>(Rect(180, 11, 100, 20));
        notice->setText(kNewVersionText);
        notice->setFont(Font::boldSystemFont(14));
        notice->setTextColor(Color::hex(0xeb0000));
        notice->setHighlightedTextColor(Color::whiteColor());
        notice->setBackgroundColor(Color::clear());
        cell->contentView()->addSubview(notice);
    }
    cell->setTitle(title);
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cell->mixLabel()->setHidden(true);
    setCellImageIcon(*cell, title);
    setCellSelectedBG(*cell);
    return cell;
}

// The upgrade and rating rows work without a router; the other three need one and otherwise do
// nothing.
void AboutMurrexView::tapRow(const std::string& title, IndexPath)
{
    ScreenRouter* router = m_context.router;
    if (title == "软件升级") {
        // The progress display stays up until onCheckOut hides it.
        QHProgressHUD::shareInstance().showWating(*view(), "检测版本，请稍候...");
        ThreadUpdateVersion();
    } else if (router && title == "软件帮助") {
        router->show("ShowSystemHelpView", {});
    } else if (router && title == "用户反馈") {
        router->show("ShowFeedBackView", {});
    } else if (router && title == "关于我们") {
        router->show("ShowAboutView", {});
    } else if (title == "去给Murrex打个分，评价一把") {
        openStorePage();
    }
}

void AboutMurrexView::ThreadUpdateVersion()
{
    // The answer is the root's record of the last check: the worker only
    // hands over to the main thread.
    std::weak_ptr<bool> alive = m_alive;
    // The hop to the global queue and back lets this call return before the result is shown. The
    // alive flag is tested only in the inner block, on the main thread, right before `this` is
    // used.
    platform::DispatchQueue::global().async([this, alive] {
        platform::runOnMain([this, alive] {
            if (alive.lock())
                onCheckOut();
        });
    });
}

void AboutMurrexView::onCheckOut()
{
    QHProgressHUD::shareInstance().hideProgress();
    showUpdateCheckResult(m_context.router);
}

}
