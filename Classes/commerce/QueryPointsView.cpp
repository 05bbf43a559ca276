// The wallet page.
#include "Classes/commerce/QueryPointsView.h"

#include <algorithm>

#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/TimeText.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserHandle.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <cstdio>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

// Shows the account's wallet as a grouped table, first from the reply kept on disk and then from a
// fresh one. InitUI starts a round: queryUserInfo parses the kept file, startFetch asks on a
// background queue and comes back to the main thread, and both replies pass through
// parBalanceFromText and onBalance into the fields that cellForRow reads. viewDidLoad only builds
// the table and loads no data. FirstLogin turns true with the first good balance and from then on
// silences the waiting and failure messages. Work that may finish late checks m_alive before it
// touches the page.
constexpr const char* kReplyFile = "BalancePackagePath";
const Color kTitleGrey = Color::rgb(118, 118, 118);
const Color kValueBlue = Color::rgb(0, 127, 173);
const Color kButtonGreen = Color::rgb(42, 136, 20);

enum Section { kAccountSection = 0, kBalanceSection, kPointsSection, kPrivilegeSection, kRecordsSection };

}

QueryPointsView::QueryPointsView(Actions actions)
    : m_actions(std::move(actions))
    , _dicNames { { "red", "红钻特权：" }, { "blue", "蓝钻特权：" }, { "yellow", "黄钻特权：" }, { "vip", "VIP会员：" },
        { "touchuan", "去电显真号：" } }
    , m_alive(std::make_shared<bool>(true))
{
}

QueryPointsView::~QueryPointsView()
{
    *m_alive = false;
    // The table refers back to this page as data source and delegate and may be held elsewhere, so
    // both links are cut before the page goes.
    if (_tableView) {
        _tableView->setDataSource(nullptr);
        _tableView->setDelegate(nullptr);
    }
}

void QueryPointsView::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void QueryPointsView::viewDidLoad()
{
    ViewController::viewDidLoad();
    TWAppUtils::setViewBackgroundColor(*view());
    _showMe = m_actions.showMe ? m_actions.showMe() : 0;
    _tableView = make<TableView>(view()->bounds(), TableViewStyle::Grouped);
    _tableView->setAutoresizingMask(Autoresizing::FlexibleSize);
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setTableHeaderView(make<View>(Rect(0, 0, view()->bounds().width(), 10.01)));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    view()->addSubview(_tableView);
}

std::filesystem::path QueryPointsView::localPackagePath()
{
    return platform::documentsDir() / kReplyFile;
}

void QueryPointsView::InitUI()
{
    (void)view();
    // Read again on each round, because the flag decides the number of sections and rows and may
    // have changed since the view loaded. The reload in queryUserInfo brings the table in line
    // with it.
    _showMe = m_actions.showMe ? m_actions.showMe() : 0;
    if (!FirstLogin)
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载");
    _storeArray.clear();
    // parBalanceFromText writes only a non-zero steering value, so without this reset the value of
    // an earlier round would stay in force.
    userPushButton = 0;
    queryUserInfo();
}

void QueryPointsView::queryUserInfo()
{
    // Counts as not barred until a reply states otherwise, since a reply without the field leaves
    // this value alone.
    _userStatus = 1;
    _expire.clear();
    _retMsg.clear();
    // Puts the last good figures on screen before the network answers. Only replies with retVal
    // "0" are ever written to this file.
    if (auto stored = platform::readFile(localPackagePath()); stored && !stored->empty())
        parBalanceFromText(*stored);
    refreshTableView();
    // Comes after the kept reply has been parsed, so that the fresh one is the last to write the
    // fields.
    startFetch();
}

void QueryPointsView::startFetch()
{
    // The worker gets a copy of the fetch action and a weak handle, so it reads no member of the
    // page while off the main thread. The handle expires with the page.
    std::weak_ptr<bool> alive = m_alive;
    auto fetch = m_actions.fetch;
    // The wallet asked for is the account's signed in now: its reply is
    // kept and shown for that account alone.
    platform::DispatchQueue::global().async([this, alive, fetch, account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        // A missing fetch action and a failed fetch look the same from here: no body, hence an
        // empty retVal, which leads to the failure branch below. A retVal of "0" therefore implies
        // that there is a body.
        std::optional<std::string> body = fetch ? fetch() : std::nullopt;
        std::string retVal = body ? xmlTag(*body, "retVal") : std::string();
        if (retVal == "0")
            (void)account.writeFile(kReplyFile, *body);
        platform::runOnMain([this, alive, body, retVal, account] {
            // Checked on the main thread, right before the fields are used: the page may have
            // gone, or the account changed, while the request was running.
            if (!alive.lock() || !account.inUse())
                return;
            if (retVal == "0") {
                parBalanceFromText(*body);
            } else if (!FirstLogin) {
                // Nothing good was shown yet: end the waiting message
                // instead of leaving it up for good.
                QHProgressHUD::shareInstance().showFailWithMessage("网络连接失败");
            }
        });
    });
}

void QueryPointsView::parBalanceFromText(const std::string& text)
{
    auto reply = CountQueryReply::read(text);
    _retMsg = reply.msg;
    _expire = reply.user_expire;
    // Zero, an empty field and a text that is no number all come out as 0 and leave userPushButton
    // as it is.
    if (int32_t steering = int32_t(std::strtol(reply.steering.c_str(), nullptr, 10)))
        userPushButton = steering;
    // A reply without points keeps the number shown before instead of dropping it to 0.
    if (!reply.jifen.empty())
        _integralNumber = std::strtoll(reply.jifen.c_str(), nullptr, 10);
    // The list is replaced only if its end was read, so a reply cut short cannot wipe or halve the
    // privilege rows. It reloads here because onBalance does so only for a good balance.
    if (reply.servicelistEnded) {
        _storeArray = reply.servicelist;
        refreshTableView();
    }
    // Only a stated 0 bars the account; a reply without the field says
    // nothing about it.
    if (!reply.user_status.empty())
        _userStatus = int32_t(std::strtol(reply.user_status.c_str(), nullptr, 10));
    onBalance(_retMsg);
}

bool QueryPointsView::IsNumber(const std::string& text)
{
    // True as soon as one digit or point occurs anywhere: "12.50" passes, while a message of plain
    // words does not.
    return text.find_first_of("0123456789.") != std::string::npos;
}

// The reply's message is either the balance or a failure text, and this is where the two part. On
// a failure the figures already on screen stay, and the user is told only if no balance was shown
// before.
void QueryPointsView::onBalance(const std::string& message)
{
    if (message.empty() || !IsNumber(message)) {
        if (!FirstLogin)
            QHProgressHUD::shareInstance().showFailWithMessage(message == "网络连接失败" ? "网络连接失败" : "请求失败，请重试");
        return;
    }
    QHProgressHUD::shareInstance().hideProgress();
    float value = std::strtof(message.c_str(), nullptr);
    char callback[64];
    // The call-back figure rests on the balance divided by 1.5: a message of "30" gives "20.00",
    // which then goes through balanceText like the direct one. Even the largest float has 39
    // digits before the point, so 64 characters hold it.
    std::snprintf(callback, sizeof callback, "%.2f", double(value / 1.5f));
    // The order matches the rows of the balance section: 0 the Zorbit count, 1 direct calls, 2
    // call-backs, 3 messages. A figure that cannot be made becomes an empty text, not a missing
    // entry.
    _arrStoreQuery = std::array<std::string, 4> { balanceText(message, 2).value_or(""), balanceText(message, 1).value_or(""),
        balanceText(callback, 1).value_or(""), balanceText(message, 3).value_or("") };
    FirstLogin = true;
    refreshTableView();
}

void QueryPointsView::refreshTableView()
{
    if (_tableView)
        _tableView->reloadData();
}

int QueryPointsView::numberOfSections(TableView&)
{
    // Any flag other than 1 leaves just the account and balance sections; the enum order has to
    // keep those two first.
    return _showMe == 1 ? 5 : 2;
}

int QueryPointsView::numberOfRows(TableView&, int section)
{
    switch (section) {
    case kAccountSection:
        return 1;
    case kBalanceSection:
        // With flag 1 there are the Zorbit row, the expiry date and three figures; with 0 the date
        // is left out; with any other value only the Zorbit row remains.
        return _showMe == 1 ? 5 : _showMe == 0 ? 4 : 1;
    case kPointsSection:
        // The section itself stays when it has no row, so the indexes of the sections after it do
        // not move.
        return m_actions.isMale && m_actions.isMale() ? 1 : 0;
    case kPrivilegeSection:
        return int(_storeArray.size());
    case kRecordsSection:
        return 1;
    default:
        return 0;
    }
}

double QueryPointsView::heightForFooter(TableView& table, int section)
{
    // An empty points section would still leave a gap of 15 between its neighbours; this closes
    // it.
    return section == kPointsSection && numberOfRows(table, section) == 0 ? 0.01 : 15;
}

Ref<View> QueryPointsView::viewForHeader(TableView&, int)
{
    auto v = make<View>(Rect());
    v->setBackgroundColor(Color::clear());
    return v;
}

Ref<View> QueryPointsView::viewForFooter(TableView&, int)
{
    auto v = make<View>(Rect());
    v->setBackgroundColor(Color::clear());
    return v;
}

Ref<Label> QueryPointsView::titleLabel(const std::string& text, double width) const
{
    // Right-aligned up to the values' column; a title too long to keep
    // clear of the screen's edge takes a smaller size.
    constexpr double kEdge = 9;
    Font font = Font::systemFont(15);
    // For a width of 90 the text may take 81. The size falls from 15 by halves and stops at 12, so
    // there are at most six steps, and a text still too long is left at 12.
    while (font.size() > 12 && text::measure(text, font).width > width - kEdge)
        font = font.withSize(font.size() - 0.5);
    auto label = make<Label>(Rect(0, 15, width, 15));
    label->setText(text);
    label->setTextAlignment(TextAlignment::Right);
    label->setFont(font);
    label->setTextColor(kTitleGrey);
    label->setBackgroundColor(Color::clear());
    return label;
}

Ref<Label> QueryPointsView::valueLabel(const std::string& text, double x) const
{
    auto label = make<Label>(Rect(x, 15, 150, 15));
    label->setText(text);
    label->setTextAlignment(TextAlignment::Left);
    label->setFont(Font::systemFont(15));
    label->setTextColor(kValueBlue);
    label->setBackgroundColor(Color::clear());
    return label;
}

Ref<Button> QueryPointsView::rowButton(const std::string& title, std::function<void()> action) const
{
    auto button = make<Button>(Rect(240, 2, 60, 40));
    button->setTitle(title);
    button->setTitleColor(kButtonGreen);
    button->titleLabel()->setFont(Font::systemFont(15));
    button->addAction(ControlEvent::TouchUpInside, [action](Control&) { action(); });
    return button;
}

Ref<Label> QueryPointsView::getLable() const
{
    auto label = make<Label>(Rect(140, 14, 100, 15));
    label->setText("已过期");
    label->setFont(Font::systemFont(15));
    label->setTextColor(Color::rgb(164, 164, 164));
    label->setTextAlignment(TextAlignment::Left);
    label->setBackgroundColor(Color::clear());
    return label;
}

Ref<TableViewCell> QueryPointsView::cellForRow(TableView&, IndexPath indexPath)
{
    // Every cell is built afresh: the rows change with each reply.
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "QueryPointsCell");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(Color::whiteColor());
    View& content = *cell->contentView();
    std::weak_ptr<bool> alive = m_alive;
    // Wraps a button's action so that a tap arriving after the page is gone does nothing, since
    // the button may outlive it.
    auto act = [this, alive](std::function<void()> action) {
        return [this, alive, action] {
            if (alive.lock())
                action();
        };
    };
    // No balance yet means four empty texts, so the figure rows appear with their titles and blank
    // values.
    const std::array<std::string, 4> figures = _arrStoreQuery.value_or(std::array<std::string, 4> {});
    // An 18-point place; a smaller picture (the friend pages' diamonds are
    // 13 points) sits in its middle at its own size, never blown up.
    auto icon = [&content](const char* name, double x, double y) {
        Image picture = Image::named(name);
        // A 13-point picture asked for at x 111 lands at 113.5. One that reports no size gets the
        // full 18.
        const double w = std::min(18.0, picture.size().width > 0 ? picture.size().width : 18.0);
        const double h = std::min(18.0, picture.size().height > 0 ? picture.size().height : 18.0);
        auto image = make<ImageView>(Rect(x + (18 - w) / 2, y + (18 - h) / 2, w, h));
        image->setImage(picture);
        content.addSubview(image);
    };
    switch (indexPath.section) {
    case kAccountSection: {
        uint32_t id = m_actions.userId ? m_actions.userId() : 0;
        content.addSubview(titleLabel("Murrex号：", 90));
        content.addSubview(valueLabel(std::to_string(id), 110));
        if (_userStatus == 0) {
            auto barred = make<Label>(Rect(210, 14, 60, 15));
            barred->setText("禁止");
            barred->setFont(Font::systemFont(15));
            barred->setTextColor(Color::rgb(187, 25, 25));
            barred->setBackgroundColor(Color::clear());
            content.addSubview(barred);
        }
        break;
    }
    case kBalanceSection: {
        int row = indexPath.row;
        if (row == 0) {
            content.addSubview(titleLabel("我的Zorbit：", 90));
            icon("gd_i2_2t22.png", 111, 13);
            // The unit is added only once a balance is known; otherwise it would stand there
            // without a number.
            content.addSubview(valueLabel(_arrStoreQuery ? figures[0] + "个" : std::string(), 137));
            auto button = rowButton(userPushButton == 0 ? "我要充值" : "", act([this] { ShowPaymentView(); }));
            button->setTag(1189);
            content.addSubview(button);
            break;
        }
        if (_showMe == 1) {
            if (row == 1) {
                content.addSubview(titleLabel("有效日期：", 90));
                content.addSubview(valueLabel(_expire, 110));
                content.addSubview(rowButton("续费延期", act([this] { showSelectWay(); })));
                break;
            }
            // With flag 1 the date takes row 1, so the rows after it move up by one to fit the
            // titles and figures: row 4 becomes 3 and shows the message figure. With flag 0 row 3
            // is already that one.
            --row;
        }
        static const char* const titles[] = { "直拨：", "或回拨：", "或短信：" };
        if (row >= 1 && row <= 3) {
            content.addSubview(titleLabel(titles[row - 1], 90));
            content.addSubview(valueLabel(figures[size_t(row)], 110));
        }
        break;
    }
    case kPointsSection:
        content.addSubview(titleLabel("我的积分：", 90));
        icon("zk_profile_gold_icon.png", 111, 13);
        content.addSubview(valueLabel(std::to_string(_integralNumber) + "个", 137));
        content.addSubview(rowButton("积分兑换", act([this] { open("showIntegralViewController"); })));
        break;
    case kPrivilegeSection: {
        const auto services = _storeArray;
        // The table may still count rows from before the list was cleared, so the index is tested
        // against the list as it is now.
        if (indexPath.row < 0 || size_t(indexPath.row) >= services.size())
            break;
        const auto& service = services[size_t(indexPath.row)];
        // An entry with all three fields empty still counts as a row but shows a blank cell.
        if (service.name.empty() && service.expire_date.empty() && service.expired.empty())
            break;
        auto name = _dicNames.find(service.name);
        content.addSubview(titleLabel(name == _dicNames.end() ? std::string() : name->second, 105));
        // The file name is built from the service name, so "red" asks for "redDioamd_36.png". The
        // joined text lives only until this call ends, so icon must not keep the pointer.
        icon((service.name + "Dioamd_36.png").c_str(), 110, 14);
        // Only a stated "0" shows the date; anything else, an empty field included, shows the row
        // as expired.
        if (service.expired == "0")
            content.addSubview(valueLabel(service.expire_date, 135));
        else
            content.addSubview(getLable());
        content.addSubview(rowButton("续费延期", act([this] { open("ShowEnableVipView"); })));
        break;
    }
    case kRecordsSection:
        content.addSubview(titleLabel("账户记录：", 90));
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        break;
    default:
        break;
    }
    return cell;
}

void QueryPointsView::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, false);
    // The other sections act through the buttons in their rows, so a tap on the row itself only
    // clears its selection.
    if (indexPath.section == kRecordsSection)
        open("ShowAccountRecordsListVC:", { "0" });
}

void QueryPointsView::ShowPaymentView()
{
    bool newUser = m_actions.isNewUser && m_actions.isNewUser();
    // The steering value of the last reply picks the page: non-zero leads to "ShowPayView", 0 to
    // the recharge list. The event is counted for new users only.
    if (userPushButton != 0) {
        if (newUser)
            platform::Analytics::shared().event("newClickZorbitJinBiFree");
        open("ShowPayView");
    } else {
        if (newUser)
            platform::Analytics::shared().event("newClickZorbitBuy");
        open("showNewRechargeWay");
    }
}

void QueryPointsView::showSelectWay()
{
    // The order of these options is the order of the cases in selectWay; a change to one needs the
    // same change in the other.
    m_sheet = make<ActionSheet>("续费方式选择", nullptr, "取消", "",
        std::vector<std::string> { "通过充值Zorbit延期", "通过免费获取Zorbit延期", "通过签到得Zorbit延期", "通过分享Murrex得Zorbit延期",
            "通过开通特权延期" });
    std::weak_ptr<bool> alive = m_alive;
    // A plain pointer, because the handler is stored in the sheet itself: an owning reference
    // captured there would keep the sheet alive for good.
    ActionSheet* sheet = m_sheet.get();
    m_sheet->onClick = [this, alive, sheet](int index) {
        if (!alive.lock())
            return;
        if (index != sheet->cancelButtonIndex())
            selectWay(index - (sheet->cancelButtonIndex() == 0 ? 1 : 0));
    };
    m_sheet->showInView(view());
}

void QueryPointsView::selectWay(int index)
{
    switch (index) {
    case 0: open("showNewRechargeWay"); break;
    case 1: open("ShowPayView"); break;
    case 2: open("ShowAccountRecordsListVC:", { "1" }); break;
    case 3: open("ShowSignAndShareView:", { "2" }); break;
    case 4: open("ShowEnableVipView"); break;
    default: break;
    }
}

void QueryPointsView::open(const std::string& name, std::vector<std::string> args)
{
    // Pages are opened by name through this one action, so the names have to match what its
    // receiver knows. Without the action the call does nothing.
    if (m_actions.show)
        m_actions.show(name, args);
}

void QueryPointsView::onGoBack()
{
    // The table is not reloaded here, so it may still ask for a privilege row; the index test in
    // cellForRow then yields an empty cell. goBack comes last, so nothing here uses the page after
    // its owner has taken over.
    _storeArray.clear();
    if (m_actions.goBack)
        m_actions.goBack();
}

}
