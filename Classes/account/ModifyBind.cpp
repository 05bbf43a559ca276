/*
 * Runs the two requests behind phone binding and keeps the rows in step with them. GetCode asks
 * for a code; on success OnModifyAck1 locks the request button and starts the timer that
 * onSecondsTimer counts down. OnDone checks and sends the typed code, and OnModifyAck2 records the
 * result and leaves the screen. Requests and timer hold the screen weakly, so a late reply or tick
 * finds a live object or nothing. The cells are null until the table has asked cellForRow for
 * them.
 */
#include "Classes/account/ModifyBind.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountRequests.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/ModifyBindCells.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/widgets/ButtonEx.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

// The view ends editing: whatever holds the keyboard gives it up.
void endEditing()
{
    if (auto* responder = Responder::firstResponder())
        responder->resignFirstResponder();
}

Ref<Label> tipLabel(Rect frame, const std::string& text, double size, const Color& color)
{
    auto label = make<Label>(frame);
    label->setText(text);
    label->setFont(Font(size));
    label->setTextColor(color);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setShadowColor(Color::whiteColor());
    label->setShadowOffset(Size(0.5, 0.5));
    return label;
}

}

ModifyBind::ModifyBind() = default;

ModifyBind::~ModifyBind() { m_myTimer.invalidate(); }

// Needs a shared_ptr that already owns the screen, so it can't be called from the constructor or
// destructor. Handlers keep the weak result because the screen owns the buttons and the timer, and
// a strong pointer stored there would form a cycle.
std::weak_ptr<ModifyBind> ModifyBind::weakSelf() { return std::static_pointer_cast<ModifyBind>(shared_from_this()); }

void ModifyBind::loadView()
{
    Rect screen = Screen::main().bounds();
    setView(make<View>(screen));
    m_nav2 = make<NavigationBar2>(Rect(0, 0, screen.width(), 44));
    m_navItem.setTitle("手机认证");
    m_nav2->setItems({ &m_navItem });
    m_tableView = make<TableView>(Rect(0, 44, screen.width(), screen.height() - 44));
    view()->addSubview(m_tableView);
    view()->addSubview(m_nav2);
}

void ModifyBind::viewDidLoad()
{
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setBackgroundColor(Color::clear());
    TWAppUtils::setViewBackgroundColor(*view());
    auto weak = weakSelf();
    NavigationActionGenerate::setRightButtonForNavagationItem(m_navItem, "提交", [weak] {
        if (auto self = weak.lock())
            self->OnDone();
    });
    NavigationActionGenerate::setBackButtonForNavagationItem(m_navItem, [weak] {
        if (auto self = weak.lock())
            self->onGoBack();
    });
    // System 7 and later: a 64-point bar, the table 20 points lower.
    Rect bar = m_nav2->frame();
    // loadView made the bar 44 high; here it becomes 64 and the table gives up the same 20 points,
    // so its bottom edge stays put. On a 568-point screen the table goes from y 44, height 524 to
    // y 64, height 504.
    m_nav2->setFrame(Rect(bar.x(), bar.y(), bar.width(), 64));
    Rect table = m_tableView->frame();
    m_tableView->setFrame(Rect(table.x(), table.y() + 20, table.width(), table.height() - 20));
    loadTips();
    TWAppUtils::customizeNavigationBar(*m_nav2);
    m_nav2->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
    m_tableView->setTableFooterView(make<View>(Rect(0, 0, Screen::main().bounds().width(), 1)));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void ModifyBind::viewWillAppear(bool animated)
{
    // The screen brings its own bar.
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
    // The account may have changed since the row was last filled, so it is read again; before the
    // row exists, cellForRow does this.
    if (m_cellNumber1)
        m_cellNumber1->labelName()->setText(storedAccount());
}

void ModifyBind::loadTips()
{
    // Relies on the table having its final frame, so viewDidLoad moves the table first. The rows
    // take 50 + 54 = 104 points and 108 leaves a gap of 4: with the table at y 64 the heading
    // starts at 172, the first tip at 192, the second at 210. The labels belong to the view, not
    // to the table, and don't scroll with it.
    double top = m_tableView->frame().y() + 108;
    auto heading = tipLabel(Rect(17, top, 200, 20), "温馨提示：", 15, Color::rgb(168, 84, 0));
    auto tip1 = tipLabel(Rect(15, heading->frame().maxY(), 295, 20), "1、通过手机认证，您将获得20个Zorbit奖励", 14,
        Color::rgb(96, 96, 96));
    auto tip2 = tipLabel(Rect(15, tip1->frame().maxY() - 2, 295, 40),
        "2、点击获取验证码>输入短信中的验证码>提交完成激活>免费打电话、发短信", 14, Color::rgb(96, 96, 96));
    view()->addSubview(heading);
    view()->addSubview(tip1);
    view()->addSubview(tip2);
}

Ref<TableViewCell> ModifyBind::cellForRow(TableView&, IndexPath indexPath)
{
    // Both cells are made once and kept in members, so a reload hands back the same cell with the
    // typed code and the state of the button intact.
    if (indexPath.row == 0) {
        if (!m_cellNumber1) {
            m_cellNumber1 = make<ModifyBindCell3>("ModifyBind3XIdentifier");
            m_cellNumber1->setSelectionStyle(TableViewCellSelectionStyle::None);
            m_cellNumber1->labeltip()->setText("手机号:");
        }
        m_cellNumber1->labelName()->setText(storedAccount());
        return m_cellNumber1;
    }
    if (!m_cellNumber2) {
        m_cellNumber2 = make<ModifyBindCell1>("ModifyBind3XIdentifier");
        m_cellNumber2->setSelectionStyle(TableViewCellSelectionStyle::None);
        m_cellNumber2->labeltip()->setText("验证码:");
        TextField& field = *m_cellNumber2->textField();
        field.setKeyboardType(KeyboardType::NumberPad);
        field.setDelegate(this);
        field.addTarget(this, ControlEvent::EditingDidEndOnExit, [](Control& sender) { sender.resignFirstResponder(); });
        // Runs only when the cell is made, and after m_cellNumber2 is set, which it dereferences.
        // Called on every reload, it would unlock the button in the middle of a countdown.
        resetCodeButton();
        auto weak = weakSelf();
        m_cellNumber2->btnCode()->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
            if (auto self = weak.lock())
                self->GetCode();
        });
        m_cellNumber2->btnCode()->setBackgroundImage(AccountArt::named("ttttt_h.png"), ControlState::Highlighted);
    }
    return m_cellNumber2;
}

void ModifyBind::resetCodeButton()
{
    ButtonEx& button = *m_cellNumber2->btnCode();
    button.setUserInteractionEnabled(true);
    button.setBackgroundImage(AccountArt::named("ttttt_n.png"));
    button.setTitle("获取验证码");
    button.setTitleColor(Color::whiteColor());
}

void ModifyBind::GetCode()
{
    AccountRoot::ShowWaitting("正在请求验证码,请稍候");
    if (m_cellNumber2)
        m_cellNumber2->textField()->resignFirstResponder();
    std::string account = storedAccount();
    auto weak = weakSelf();
    // The work gets a copy of the account and doesn't touch the screen. The cover comes down on
    // both paths: in OnModifyAck1 if the screen lives, else right here.
    AccountTask::run<return_val>("bind-code", [account] { return AccountRequests::requestBindCode(account); },
        [weak](return_val reply) {
            if (auto self = weak.lock())
                self->OnModifyAck1(reply);
            else
                AccountRoot::HideWaitting();
        });
}

void ModifyBind::OnModifyAck1(const return_val& reply)
{
    AccountRoot::HideWaitting();
    AccountRoot::ShowMessage(reply.msg);
    if (reply.ret != 0 || !m_cellNumber2)
        return;
    m_cellNumber2->btnCode()->setUserInteractionEnabled(false);
    // The first tick comes after one second and lowers 31 to 30, so the title counts from 30 down
    // to 0. The tick that reaches -1 frees the button, about 32 seconds after the reply.
    m_seconds = 31;
    // Ends a countdown that is still running, as two timers would lower m_seconds twice a second.
    m_myTimer.invalidate();
    auto weak = weakSelf();
    m_myTimer = platform::RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, [weak] {
        if (auto self = weak.lock())
            self->onSecondsTimer();
    });
}

void ModifyBind::onSecondsTimer()
{
    --m_seconds;
    if (!m_cellNumber2)
        return;
    ButtonEx& button = *m_cellNumber2->btnCode();
    if (m_seconds < 0) {
        m_myTimer.invalidate();
        m_myTimer = {};
        resetCodeButton();
        return;
    }
    button.setBackgroundImage(AccountArt::named("ttttt_2.png"));
    button.setTitle("(" + std::to_string(m_seconds) + "秒后)重获");
    button.setTitleColor(Color::rgb(93, 93, 93));
}

void ModifyBind::OnDone()
{
    endEditing();
    std::string code = m_cellNumber2 ? m_cellNumber2->textField()->text() : std::string();
    if (auto message = AccountChecks::bindCode(code)) {
        AccountRoot::ShowMessage(*message);
        return;
    }
    AccountRoot::ShowWaitting("正在认证手机号码,请稍候");
    m_cellNumber2->textField()->resignFirstResponder();
    std::string account = storedAccount();
    auto weak = weakSelf();
    // The signed-in user is captured as the request goes out, not when the reply comes, so that
    // OnModifyAck2 can tell whether the record still belongs to the account that asked.
    AccountTask::run<return_val>("bind-check", [account, code] { return AccountRequests::authenMobile(account, code); },
        [weak, binding = platform::UserHandle::current()](return_val reply) {
            if (auto self = weak.lock()) {
                self->OnModifyAck2(reply, binding);
            } else {
                AccountRoot::HideWaitting();
                AccountRoot::ShowMessage(reply.msg);
            }
        });
}

// The number bound is the one of the account that asked: once another
// account has signed in, its record is left as it is and nothing is told.
void ModifyBind::OnModifyAck2(const return_val& reply, const platform::UserHandle& account)
{
    AccountRoot::HideWaitting();
    if (reply.ret == 0) {
        if (!updateGlobalSettings(account, "the bound number", [](GlobalSettingsRecord& settings) { settings.phoneBound = 1; }))
            return;
        if (m_cellNumber2)
            m_cellNumber2->textField()->setText("");
        // Posted after the flag is in the record, so that observers reading the settings find
        // phoneBound already 1.
        platform::NotificationCenter::defaultCenter().post(kBindUpdateNotification);
        if (auto& hide = accountHooks().HideBindView)
            hide();
        else if (auto* nav = navigationController())
            nav->popViewController(true);
    }
    AccountRoot::ShowMessage(reply.msg);
}

// Neither the timer nor the code field is touched, so a countdown goes on while the screen is
// hidden.
void ModifyBind::onGoBack()
{
    endEditing();
    if (auto& hide = accountHooks().HideBindView)
        hide();
    else if (auto* nav = navigationController())
        nav->popViewController(true);
}

}
