/*
 * Changes the account's password through a table of five rows: two read-only ones for account and
 * user id, then the old, new and repeated password. onModifyButton checks the three fields, sends
 * the request and, on success, writes the new password into the settings before the screen is
 * told; onModifyOk then leaves through an alert, while onModifyFail stays. Rows are built on
 * demand and kept in m_cells, the row number serving as index, field tag and button tag. The
 * visibility flags live at file level, so instances share them.
 */
#include "Classes/account/ModifyPwdView.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountRequests.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/PwdCell.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

constexpr int kSuccessAlertTag = 2;
// One flag for each password row at index row - 2, so row 2 uses 0 and row 4 uses 2. True means
// the text is readable.
bool s_showFlags[3] { false, false, false };

}

ModifyPwdView::ModifyPwdView() = default;
ModifyPwdView::~ModifyPwdView() = default;

bool ModifyPwdView::showFlag(int row) { return row >= 2 && row <= 4 ? s_showFlags[row - 2] : false; }

std::weak_ptr<ModifyPwdView> ModifyPwdView::weakSelf()
{
    return std::static_pointer_cast<ModifyPwdView>(shared_from_this());
}

// Null for a row outside 0 to 4 and for one the table hasn't asked for yet, so callers have to
// check.
PwdCell* ModifyPwdView::cell(int row) const { return row >= 0 && row < 5 ? m_cells[size_t(row)].get() : nullptr; }
Button* ModifyPwdView::toggle(int row) const { return row >= 0 && row < 5 ? m_toggles[size_t(row)].get() : nullptr; }

// A row not yet built reads as an empty string, just like an empty field.
std::string ModifyPwdView::fieldText(int row) const
{
    auto* c = cell(row);
    return c ? c->textField()->text() : std::string();
}

void ModifyPwdView::loadView()
{
    Rect screen = Screen::main().bounds();
    setView(make<View>(screen));
    m_nav2 = make<NavigationBar2>(Rect(0, 0, screen.width(), 44));
    m_nav2->setItems({ &m_navItem });
    m_pwdTableView = make<TableView>(Rect(0, 44, screen.width(), screen.height() - 44));
    view()->addSubview(m_pwdTableView);
    view()->addSubview(m_nav2);
}

void ModifyPwdView::viewDidLoad()
{
    auto weak = weakSelf();
    // 1. A tap on the table drops the keyboard and lets the touch through.
    auto tap = make<TapGestureRecognizer>([weak](GestureRecognizer& recognizer) {
        auto self = weak.lock();
        if (!self)
            return;
        // A tap that lands in a password field goes to that field; any
        // other tap on the table drops the keyboard.
        for (int row = 2; row <= 4; ++row) {
            // The tap is converted into the field's own coordinates, the same ones bounds() uses,
            // so the table's scroll position doesn't matter.
            PwdCell* cell = self->cell(row);
            if (cell && cell->textField()->bounds().contains(recognizer.locationIn(cell->textField()))) {
                cell->textField()->becomeFirstResponder();
                return;
            }
        }
        self->viewTapped();
    });
    tap->setCancelsTouchesInView(false);
    m_pwdTableView->addGestureRecognizer(tap);

    // 2. Backgrounds.
    m_pwdTableView->setBackgroundView(nullptr);
    m_pwdTableView->setBackgroundColor(Color::clear());
    TWAppUtils::setViewBackgroundColor(*view());

    // 3, 4. Labels, title, flags.
    m_pwdLabels = { "  手机号：", "  Murrex号：", "  旧密码：", "  新密码：", "确认密码：" };
    setTitle("修改密码");
    m_navItem.setTitle("修改密码");
    // The flags outlive the screen object, so a newly loaded view has to put them back to hidden.
    for (bool& flag : s_showFlags)
        flag = false;

    // 5. Bar buttons.
    NavigationActionGenerate::setBackButtonForNavagationItem(m_navItem, [weak] {
        if (auto self = weak.lock())
            self->onGoBack();
    });
    NavigationActionGenerate::setRightButtonForNavagationItem(m_navItem, "确认", [weak] {
        if (auto self = weak.lock())
            self->onModifyButton();
    });

    // 6. The footer.
    auto footer = make<View>(Rect(0, 0, view()->bounds().width(), 40));
    auto note = make<Label>(Rect(10, 10, 125, 20));
    note->setText("（密码由6～12位字符或数字组成，区分大小写）");
    note->setFont(Font(13));
    note->setTextColor(Color::rgb(107, 107, 107));
    note->setShadowColor(Color::whiteColor());
    note->setShadowOffset(Size(0.5, 0.5));
    // Replaces the 125 by 20 frame given above with the size the text needs.
    note->sizeToFit();
    footer->addSubview(note);
    m_pwdTableView->setTableFooterView(footer);

    // 7. System 7 and later.
    Rect bar = m_nav2->frame();
    m_nav2->setFrame(Rect(bar.x(), bar.y(), bar.width(), 64));
    Rect table = m_pwdTableView->frame();
    m_pwdTableView->setFrame(Rect(table.x(), table.y() + 20, table.width(), table.height() - 20));
    m_pwdTableView->setTableHeaderView(make<View>(Rect(0, 0, Screen::main().bounds().width(), 12)));

    // 8. The bar's look.
    TWAppUtils::customizeNavigationBar(*m_nav2);
    m_nav2->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));

    // Comes after m_pwdLabels is filled, because numberOfRows takes the row count from it.
    m_pwdTableView->setDataSource(this);
    m_pwdTableView->setDelegate(this);
}

void ModifyPwdView::viewWillAppear(bool animated)
{
    // The screen brings its own bar.
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
}

void ModifyPwdView::InitUI()
{
    if (auto* nav = navigationController(); nav && nav->navigationBar())
        TWAppUtils::sendBackgroundToBack(*nav->navigationBar());
}

int ModifyPwdView::numberOfRows(TableView&, int) { return int(m_pwdLabels.size()); }

Ref<TableViewCell> ModifyPwdView::cellForRow(TableView&, IndexPath indexPath)
{
    int row = indexPath.row;
    // A reference into m_cells, so the cell made below is stored there and later calls get it back
    // with its text.
    auto& made = m_cells[size_t(row)];
    if (!made) {
        made = make<PwdCell>("modifyPwdCell");
        made->setSelectionStyle(TableViewCellSelectionStyle::None);
        made->textField()->setDelegate(this);
        made->textField()->setTag(row);
        if (row >= 2) {
            auto button = make<Button>(Rect(0, 0, 42, 24), ButtonType::System);
            button->setTag(row);
            button->setBackgroundImage(AccountArt::named("modify_pwd_char.png"));
            button->setTitle("显示");
            button->setTitleColor(Color::whiteColor());
            button->titleLabel()->setFont(Font(12));
            auto weak = weakSelf();
            // The handler keeps the row number and a weak pointer; the screen holds the cell and
            // the button, so a strong pointer would form a cycle.
            button->addTarget(this, ControlEvent::TouchDown, [weak, row](Control&) {
                if (auto self = weak.lock())
                    self->showPassWordOrNot(row);
            });
            made->setAccessoryView(button);
            m_toggles[size_t(row)] = button;
        }
    }
    made->labelText()->setText(m_pwdLabels[size_t(row)]);
    TextField& field = *made->textField();
    auto [account, password] = storedCredentials();
    if (row == 0 || row == 1) {
        uint32_t userId = 0;
        {
            std::lock_guard lock(globalSettingsMutex());
            userId = g_settings.userId;
        }
        field.setText(row == 0 ? account : std::to_string(userId));
        field.setEnabled(false);
        field.setSecureTextEntry(false);
    } else {
        // The text isn't set here, so a reload keeps what was typed, and the flag keeps the row
        // hidden or readable as the toggle left it.
        field.setSecureTextEntry(!s_showFlags[row - 2]);
        field.setPlaceholder(row == 2 ? "请输入旧密码" : row == 3 ? "6～12位字母或数字" : "再次输入新密码");
    }
    return made;
}

bool ModifyPwdView::textFieldShouldBeginEditing(TextField& field)
{
    // The rows move up 30 points when the keyboard would cover the last
    // one (the short screen); where all of them stay clear of it they stay
    // put, so the first rows never slide under the bar.
    if (field.tag() >= 2 && field.tag() <= 4 && m_pwdTableView->window()) {
        // The zero-height rect marks the end of the content, converted out of the table's
        // coordinates. With that end at 400, a 568-point screen and a 216-point keyboard, the
        // keyboard starts at 352 and the rows move. The offset is a fixed position, so going from
        // field to field doesn't add another 30.
        double lastRow = m_pwdTableView->convertRect(Rect(0, 0, 0, m_pwdTableView->contentSize().height), nullptr).maxY();
        double keyboardTop = Screen::main().bounds().height() - Keyboard::shared().height();
        if (lastRow > keyboardTop)
            m_pwdTableView->setContentOffset(Point(0, 30), true);
    }
    return true;
}

void ModifyPwdView::viewTapped()
{
    for (int row = 2; row <= 4; ++row)
        if (auto* c = cell(row))
            c->textField()->resignFirstResponder();
}

void ModifyPwdView::showPassWordOrNot(int tag)
{
    if (tag < 2 || tag > 4)
        return;
    bool& flag = s_showFlags[tag - 2];
    // wasSet is the state before the tap. On the first tap it is false: secure entry goes off and
    // the button offers 隐藏. On the second it is true: secure entry comes back on and the button
    // offers 显示.
    bool wasSet = flag;
    flag = !flag;
    Button* button = toggle(tag);
    PwdCell* row = cell(tag);
    if (button) {
        button->setBackgroundImage(AccountArt::named(wasSet ? "modify_pwd_char.png" : "modify_pwd_sc.png"));
        button->setTitle(wasSet ? "显示" : "隐藏");
    }
    if (row)
        row->textField()->setSecureTextEntry(wasSet);
}

void ModifyPwdView::alertShow(const std::string& text)
{
    m_alert = make<AlertView>("Murrex", text, nullptr, "确定");
    m_alert->show();
}

void ModifyPwdView::onModifyButton()
{
    auto [account, stored] = storedCredentials();
    std::string current = fieldText(2), fresh = fieldText(3), repeated = fieldText(4);
    auto verdict = AccountChecks::changeFields(stored, current, fresh, repeated);
    // A message means the fields were refused, and nothing is sent; inAlert picks between an alert
    // and the root's message.
    if (verdict.message) {
        if (verdict.inAlert)
            alertShow(*verdict.message);
        else
            AccountRoot::ShowMessage(*verdict.message);
        return;
    }
    viewTapped();
    QHProgressHUD::shareInstance().showWating(*view(), "正在修改密码");
    auto weak = weakSelf();
    // The passwords are copied into the lambdas, so the one sent and the one stored are those of
    // the tap, whatever the fields hold when the reply comes.
    AccountTask::run<return_val>(
        "modify-pwd", [account, stored, current, fresh] { return AccountRequests::modifyPassword(account, stored, current, fresh); },
        [weak, fresh](return_val reply) {
            bool ok = reply.ret == 0 || reply.ret == 200;
            if (ok) {
                // The service has the new password: keep it even when the
                // screen has gone meanwhile.
                {
                    // The inner braces release the settings lock before saveGlobalSettings runs.
                    std::lock_guard lock(globalSettingsMutex());
                    setFixedText(g_settings.password, fresh);
                }
                saveGlobalSettings();
            }
            auto self = weak.lock();
            // The progress display is shared and outlives the screen, so it is taken down here
            // too; with the screen alive, onModifyOk or onModifyFail sees to it.
            if (!self) {
                QHProgressHUD::shareInstance().hideProgress();
                return;
            }
            if (ok)
                self->onModifyOk(reply.msg);
            else
                self->onModifyFail(reply.msg);
        });
}

// The reply's text is ignored in favour of a fixed one. The screen is left from the alert's click,
// not before, and m_alert holds on to the alert until then.
void ModifyPwdView::onModifyOk(const std::string&)
{
    QHProgressHUD::shareInstance().hideProgress();
    m_alert = make<AlertView>("提示", "修改密码成功", nullptr, "确定");
    m_alert->setTag(kSuccessAlertTag);
    auto weak = weakSelf();
    m_alert->onClick = [weak](int) {
        if (auto self = weak.lock())
            self->onGoBack();
    };
    m_alert->show();
}

void ModifyPwdView::onModifyFail(const std::string& message) { QHProgressHUD::shareInstance().showFailWithMessage(message); }

void ModifyPwdView::onGoBack()
{
    viewTapped();
    // The cells live on with the screen object, so passwords left in them would still be there at
    // its next showing.
    for (int row = 2; row <= 4; ++row)
        if (auto* c = cell(row))
            c->textField()->setText("");
    // Takes back the 30 points that textFieldShouldBeginEditing may have scrolled.
    m_pwdTableView->setContentOffset(Point(0, 0));
    if (auto& hide = accountHooks().HideModifyPwdView)
        hide();
    else if (auto* nav = navigationController())
        nav->popViewController(true);
}

}
