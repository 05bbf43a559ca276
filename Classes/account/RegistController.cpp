/*
 * Runs the sign-up by mobile number and password, from the layout to the hand-over to the name
 * step. The register button checks the agreement and the fields, an action sheet asks about the
 * address book, and its answer starts a worker. A good reply stores the account in the global
 * settings and starts a countdown, after which a message leads on to the next step; a bad one
 * takes down the waiting alert and shows the reason. Apart from this, starting to edit the
 * password sends a check of the number alone. Timers and replies hold the controller weakly and do
 * nothing once it is gone.
 */
#include "Classes/account/RegistController.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountRequests.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/AccountViews.h"
#include "Classes/account/ProvideNameView.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/widgets/ButtonEx.h"
#include "Classes/widgets/HyperLinkLabel.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

Rect offsetBy(const Rect& r, double dx, double dy) { return Rect(r.x() + dx, r.y() + dy, r.width(), r.height()); }

// Links the label made in ShowWaitting to setSecondsViewMsg, which finds it by this tag instead of
// through a member.
constexpr int kSecondsLabelTag = 520;
// One delegate method answers both sheets and goes by these tags.
constexpr int kAddressBookSheet = 101;
constexpr int kSmsSheet = 102;

constexpr const char* kAddressBookQuestion
    = "Murrex将使用你的通讯录来自动找到通讯录里使用Murrex的好友，好友间可以免费电话、信息、视频（不保存通讯录任何资料，"
      "仅使用特征码做识别匹配）你也可以在更多-设置-手机通讯录匹配里启用。";
constexpr const char* kSmsQuestion = "Murrex将使用您的手机发1条普通短信进行验证(费用由运营商收取,不会产生额外费用)";

std::string secondsText(int seconds) { return "(" + std::to_string(seconds) + "秒)"; }

}

RegistController::RegistController() = default;

RegistController::~RegistController()
{
    // HideWaitting does not stop m_loginTimer, so both timers are ended here, and the alert goes
    // without animation.
    m_myTimer.invalidate();
    m_loginTimer.invalidate();
    if (m_waittingView)
        m_waittingView->dismissWithClickedButtonIndex(0, false);
}

std::weak_ptr<RegistController> RegistController::weakSelf()
{
    // The controller must already be owned by a shared pointer, so this cannot be used in the
    // constructor or the destructor.
    return std::static_pointer_cast<RegistController>(shared_from_this());
}

void RegistController::loadView()
{
    Rect screen = Screen::main().bounds();
    setView(make<View>(Rect(0, 0, screen.width(), screen.height())));
    m_nav2 = make<NavigationBar2>(Rect(0, 0, screen.width(), 44));
    m_navItem.setTitle("注册");
    m_nav2->setItems({ &m_navItem });
    m_editName = make<TextField>(Rect(25, 62, 270, 44));
    m_editName->setPlaceholder("请输入手机号码");
    m_editName->setKeyboardType(KeyboardType::NumberPad);
    m_editPwd1 = make<TextField>(Rect(25, 114, 270, 44));
    m_editPwd1->setPlaceholder("6～12位字母或数字");
    m_editPwd1->setSecureTextEntry(true);
    m_editPwd1->setKeyboardType(KeyboardType::ASCIICapable);
    for (auto* field : { m_editName.get(), m_editPwd1.get() })
        field->setFont(Font(17));
    auto agreeText = make<Label>(Rect(38, 165.5, 82, 21));
    agreeText->setText("已阅读并同意");
    agreeText->setFont(Font(13));
    agreeText->setTextColor(Color::white(0.3));
    m_linklab = make<HyperLinkLabel>(Rect(120, 165.5, 68, 21));
    m_linklab->setText("使用条款");
    m_linklab->setFont(Font(13));
    m_linklab->setTag(5);
    m_btnReg = make<ButtonEx>(Rect(15, 200, 290, 44));
    m_btnReg->setTitle("注册");
    m_btnReg->setTitleColor(Color::whiteColor());
    m_btnReg->titleLabel()->setFont(Font::boldSystemFont(18));
    m_labTips = make<Label>(Rect(15, 256, 290, 40));
    m_labTips->setText("注册成功后即可与Murrex好友免费通话、免费发短信。");
    m_labTips->setFont(Font(13));
    m_labTips->setTextColor(Color::white(0.40));
    m_labTips->setNumberOfLines(0);
    m_labTips->setLineBreakMode(LineBreakMode::WordWrap);
    for (auto v : std::initializer_list<Ref<View>> { m_editName, m_editPwd1, agreeText, m_linklab, m_btnReg, m_labTips })
        view()->addSubview(v);
    view()->addSubview(m_nav2);
}

void RegistController::viewDidLoad()
{
    Rect screen = Screen::main().bounds();
    const double W = screen.width();
    auto weak = weakSelf();
    // 1, 2. Frame and the background-touch observer.
    view()->setFrame(Rect(0, 0, W, screen.height() - 20));
    m_observers.observe(kBackgroundTouchNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) {
            // Makes the next CheckUsername return without a request: after a touch on the
            // background, the next start of password editing sends no check and clears the flag.
            self->m_checkFlag = true;
            self->m_editName->resignFirstResponder();
            self->m_editPwd1->resignFirstResponder();
        }
    });
    // 3. State and field events.
    m_agreeFlag = 1;
    // Runs before the clear buttons exist; its handlers look them up when an event fires.
    InitInterface();
    // 4. The agreement link.
    m_linklab->setFrame(Rect(120, 165.5, 68, 21));
    m_linklab->setTextColor(Color::rgb(7, 73, 209));
    // 5. The fields; the number takes the keyboard at once.
    m_editName->setFrame(Rect(25, 62, 270, 44));
    m_editPwd1->setFrame(Rect(25, 114, 270, 44));
    m_editName->setDelegate(this);
    m_editPwd1->setDelegate(this);
    // 6, 7. Field backgrounds behind everything, the grey screen.
    for (double y : { 62.0, 114.0 }) {
        auto background = make<ImageView>(AccountArt::named("login_input.png"));
        background->setFrame(Rect(15 * W / 320, y, 290 * W / 320, 44));
        view()->addSubview(background);
        view()->sendSubviewToBack(background.get());
    }
    TWAppUtils::setViewBackgroundColor(*view());
    // 8. The agreement box.
    m_btn = make<ButtonEx>(Rect(18 * W / 320, 169, 15, 15));
    m_btn->setBackgroundImage(AccountArt::named("agree_reg.png"));
    m_btn->setBackgroundImage(AccountArt::named("agree_reg.png"), ControlState::Highlighted);
    m_btn->setHitTestEdgeInsets(EdgeInsets { -8, -8, -8, -8 });
    m_btn->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->SelectAllAction();
    });
    view()->addSubview(m_btn);
    // 9. Clear buttons.
    m_btnDel1 = AccountViews::clearButton(Rect(264 * W / 320, 65, 38, 38));
    m_btnDel2 = AccountViews::clearButton(Rect(264 * W / 320, 117, 38, 38));
    m_btnDel1->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) {
            self->m_btnDel1->setHidden(true);
            self->m_editName->setText("");
        }
    });
    m_btnDel2->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) {
            self->m_btnDel2->setHidden(true);
            self->m_editPwd1->setText("");
        }
    });
    view()->addSubview(m_btnDel1);
    view()->addSubview(m_btnDel2);
    // 10. Back item.
    NavigationActionGenerate::setBackButtonForNavagationItem(m_navItem, [weak] {
        if (auto self = weak.lock())
            self->onGoBack();
    });
    // 11. Register button.
    m_btnReg->setBackgroundImage(AccountArt::named("ttttt_n.png"));
    m_btnReg->setBackgroundImage(AccountArt::named("ttttt_h.png"), ControlState::Highlighted);
    m_btnReg->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->onRegisterClick();
    });
    // 13, 14. The bar.
    Rect bar = m_nav2->frame();
    m_nav2->setFrame(Rect(bar.x(), 0, bar.width(), 64));
    TWAppUtils::customizeNavigationBar(*m_nav2);
    m_nav2->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
    // The box and the clear buttons were added after the bar, so it has to be raised above them
    // again.
    view()->bringSubviewToFront(m_nav2.get());
    // Everything sits below the taller bar.
    for (auto& sub : view()->subviews())
        if (sub != m_nav2)
            sub->setFrame(offsetBy(sub->frame(), 0, 20));
    m_editName->becomeFirstResponder();
}

void RegistController::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
}

void RegistController::InitInterface()
{
    auto weak = weakSelf();
    // Takes a pointer to the member, not the button itself, because m_btnDel1 and m_btnDel2 are
    // still empty when viewDidLoad calls this. Each event reads the member afresh and so finds the
    // button made later.
    auto wire = [&](TextField& field, Ref<ButtonEx> RegistController::*button) {
        field.addTarget(this, ControlEvent::EditingDidEndOnExit, [](Control& sender) { sender.resignFirstResponder(); });
        field.addTarget(this, ControlEvent::EditingDidEnd, [weak, button](Control&) {
            if (auto self = weak.lock())
                AccountViews::setClearImages(*((*self).*button), true);
        });
        field.addTarget(this, ControlEvent::EditingChanged, [weak, button](Control& sender) {
            auto self = weak.lock();
            if (!self)
                return;
            ButtonEx& clear = *((*self).*button);
            AccountViews::setClearImages(clear, false);
            // Text in the field brings the clear button into view; pressing that button hides it
            // again.
            if (!static_cast<TextField&>(sender).text().empty())
                clear.setHidden(false);
        });
    };
    wire(*m_editName, &RegistController::m_btnDel1);
    wire(*m_editPwd1, &RegistController::m_btnDel2);
    // Moving on to the password is the sign that the number has been entered, so the number is
    // checked at this point.
    m_editPwd1->addTarget(this, ControlEvent::EditingDidBegin, [weak](Control&) {
        if (auto self = weak.lock())
            self->CheckUsername();
    });
}

bool RegistController::shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement)
{
    // For the number just the position of the edit is judged, not the text that comes in.
    if (&field == m_editName.get())
        return AccountChecks::registNumberAccepts(range.location);
    if (&field == m_editPwd1.get()) {
        auto verdict = AccountChecks::registPasswordEdit(range.location, replacement);
        // The message and the verdict are separate: a message is shown whether or not the edit is
        // accepted.
        if (verdict.message)
            AccountRoot::ShowMessage(*verdict.message);
        return verdict.accept;
    }
    return true;
}

void RegistController::SelectAllAction()
{
    // The flag moves between 1 and 0, and another value is left as it is. onRegisterClick goes on
    // with 1 alone.
    if (m_agreeFlag != 0 && m_agreeFlag != 1)
        return;
    m_agreeFlag = m_agreeFlag == 1 ? 0 : 1;
    const char* image = m_agreeFlag == 1 ? "agree_reg.png" : "agree_unreg.png";
    m_btn->setBackgroundImage(AccountArt::named(image));
    m_btn->setBackgroundImage(AccountArt::named(image), ControlState::Highlighted);
}

void RegistController::CheckUsername()
{
    // The flag works once: it is cleared here, so the start of editing after this one checks the
    // number again.
    if (m_checkFlag) {
        m_checkFlag = false;
        return;
    }
    std::string number = m_editName->text();
    // An unfinished or malformed number ends the check silently; the user hears about it from
    // onRegisterClick.
    if (!isMobileNumber(number) || !AccountChecks::isDigits(number))
        return;
    m_registMobile = number;
    runWorker(Mode::UserCheck, false);
}

void RegistController::onRegisterClick()
{
    if (m_agreeFlag != 1) {
        AccountRoot::ShowMessage("必须同意使用条款才能注册.");
        return;
    }
    m_editName->resignFirstResponder();
    m_editPwd1->resignFirstResponder();
    if (auto message = AccountChecks::registFields(true, m_editName->text(), m_editPwd1->text())) {
        AccountRoot::ShowMessage(*message);
        return;
    }
    // Nothing has been sent so far; the request starts when the sheet is answered.
    showActionSheet(kAddressBookSheet);
}

void RegistController::showActionSheet(int tag)
{
    bool addressBook = tag == kAddressBookSheet;
    m_sheet = make<ActionSheet>(addressBook ? kAddressBookQuestion : kSmsQuestion, this, "取消", "",
        std::vector<std::string> { "确定" });
    m_sheet->setTag(addressBook ? kAddressBookSheet : kSmsSheet);
    m_sheet->showInView(view());
}

void RegistController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index)
{
    // Title and tag are read before m_sheet is reset, because the reset may destroy the sheet that
    // the reference points to.
    std::string title = sheet.buttonTitleAtIndex(index);
    int tag = sheet.tag();
    m_sheet.reset();
    if (title != "确定" && title != "取消")
        return;
    // Cancel refuses the address book, not the sign-up: both answers register, and they differ in
    // the flag passed on.
    if (tag == kAddressBookSheet)
        startRegister(title == "确定");
    else if (tag == kSmsSheet)
        startTimers();
}

void RegistController::startRegister(bool useAddressBook)
{
    // Both members must be set before runWorker, which copies them. registerSuccess later stores
    // these values, not what the fields hold by then.
    m_registMobile = m_editName->text();
    m_registPwd = m_editPwd1->text();
    runWorker(Mode::Registration, useAddressBook);
    // The start value of the countdown, which startTimers shows but does not set. Until a good
    // reply arrives the alert shows dots instead of seconds.
    m_seconds = 5;
    ShowWaitting("注册中，请稍候      ");
}

// Each worker gets its road when it starts, so a user check still being
// built can never turn a registration into a check (or the reverse).
void RegistController::runWorker(Mode mode, bool useAddressBook)
{
    // Copies for the worker, so it does not read the members while the main code changes them.
    std::string number = m_registMobile;
    std::string password = m_registPwd;
    auto weak = weakSelf();
    AccountTask::run<return_val>(
        mode == Mode::UserCheck ? "regist-check" : "regist",
        [mode, number, password, useAddressBook] {
            return mode == Mode::UserCheck ? AccountRequests::checkUser(number)
                                           : AccountRequests::registerOlder(number, password, useAddressBook);
        },
        [weak, mode, useAddressBook](return_val reply) {
            auto self = weak.lock();
            if (!self)
                return;
            if (mode == Mode::UserCheck) {
                // "200": the number is free. Only a refusal concerns the user.
                if (reply.ret != 0)
                    self->registerFailed(reply.msg);
                return;
            }
            // Here "200" is a failure even with ret 0, and since it tells the user nothing, a
            // fixed sentence replaces it. With ret 0 and another text the sign-up has succeeded
            // and that text is kept for the final message; with a nonzero ret the reply's own text
            // is shown.
            if (reply.msg == "200" || reply.ret != 0) {
                self->registerFailed(reply.msg == "200" ? std::string("注册失败，请稍后再试") : reply.msg);
                return;
            }
            {
                std::lock_guard lock(globalSettingsMutex());
                g_settings.uploadContacts = useAddressBook ? 1 : 0;
            }
            saveGlobalSettings();
            // Set before registerSuccess, whose timer shows this text six seconds later.
            self->m_successMsg = reply.msg;
            self->registerSuccess(useAddressBook);
        });
}

void RegistController::registerSuccess(bool)
{
    {
        // The name step signs its request with these two settings, so they must be stored before
        // it is confirmed. The block releases the mutex before the settings are saved.
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, m_registMobile);
        setFixedText(g_settings.password, m_registPwd);
    }
    saveGlobalSettings();
    if (auto& upload = accountHooks().uploadABMain)
        upload("1", false);
    startTimers();
}

void RegistController::registerFailed(const std::string& message)
{
    // Takes the waiting alert down and stops the countdown first, so the reason does not appear
    // together with them.
    HideWaitting();
    AccountRoot::ShowMessage(message);
}

void RegistController::ShowWaitting(const std::string& title)
{
    // Removes an alert left from an earlier attempt, so that one at most is up.
    HideWaitting();
    m_waittingView = make<AlertView>(title, "");
    auto content = make<View>(Rect(0, 0, 200, 50));
    auto spinner = make<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    spinner->setFrame(Rect(40, 5, 40, 40));
    spinner->startAnimating();
    auto seconds = make<Label>(Rect(100, 0.5, 60, 50));
    seconds->setFont(Font(17));
    seconds->setText("......");
    seconds->setTextColor(Color::white(0.3));
    seconds->setTag(kSecondsLabelTag);
    content->addSubview(spinner);
    content->addSubview(seconds);
    m_waittingView->setContentView(content);
    m_waittingView->show();
}

void RegistController::HideWaitting()
{
    m_myTimer.invalidate();
    m_myTimer = {};
    // The member is emptied before the alert is dismissed, so a second call finds nothing to
    // dismiss and setSecondsViewMsg returns early.
    if (auto alert = std::move(m_waittingView))
        alert->dismissWithClickedButtonIndex(0, true);
}

void RegistController::setSecondsViewMsg(const std::string& text)
{
    if (!m_waittingView)
        return;
    // The cast gives null when no view has the tag or the view is not a label, and the text is
    // then dropped.
    if (auto* label = dynamic_cast<Label*>(m_waittingView->viewWithTag(kSecondsLabelTag)))
        label->setText(text);
}

// Shows the first number at once, then runs two timers side by side: one counts down, the other
// ends the wait. Old ones are stopped first, so a restart leaves one of each.
void RegistController::startTimers()
{
    setSecondsViewMsg(secondsText(m_seconds));
    if (m_waittingView)
        m_waittingView->setHidden(false);
    m_myTimer.invalidate();
    auto weak = weakSelf();
    // From 5, the ticks at 1.1, 2.2, 3.3, 4.4 and 5.5 seconds show 4, 3, 2, 1 and 0. The next
    // would come at 6.6, but the other timer fires at 6 and HideWaitting stops this one.
    m_myTimer = platform::RunLoop::main().scheduleTimer(std::chrono::milliseconds(1100), true, [weak] {
        if (auto self = weak.lock())
            self->onSecondsTimer();
    });
    m_loginTimer.invalidate();
    m_loginTimer = platform::RunLoop::main().runAfter(std::chrono::seconds(6), [weak] {
        if (auto self = weak.lock())
            self->onShowLoginTimer();
    });
}

void RegistController::onSecondsTimer()
{
    --m_seconds;
    // Reached if the six-second timer runs late: zero stays as the last number shown and the
    // ticking ends.
    if (m_seconds < 0) {
        m_myTimer.invalidate();
        m_myTimer = {};
        return;
    }
    setSecondsViewMsg(secondsText(m_seconds));
}

void RegistController::onShowLoginTimer()
{
    m_loginTimer = {};
    // The waiting alert goes before the message comes, so the two do not stand on each other.
    HideWaitting();
    ShowMessage(m_successMsg);
    auto& hooks = accountHooks();
    if (hooks.setFromRegisterView)
        hooks.setFromRegisterView();
    if (hooks.HideEntryView)
        hooks.HideEntryView();
}

// For the success message alone: its click closes this screen and opens the name step. Refusals go
// through AccountRoot::ShowMessage, which must stay separate, or a failed sign-up would lead on as
// well.
void RegistController::ShowMessage(const std::string& text)
{
    m_messageAlert = make<AlertView>("Murrex提示您", text, nullptr, "确定");
    auto weak = weakSelf();
    m_messageAlert->onClick = [weak](int) {
        // The strong pointer lasts to the end of the handler, so the fields can still be read
        // below even if HideRegistView drops the controller.
        auto self = weak.lock();
        if (!self)
            return;
        auto& hooks = accountHooks();
        if (hooks.HideRegistView)
            hooks.HideRegistView();
        if (hooks.ShowProvideNameView)
            hooks.ShowProvideNameView(true);
        // Comes after ShowProvideNameView because a step is recorded in its loadView; asked
        // earlier, current() could give nullptr or an older step. With no step the hand-over is
        // left out.
        if (auto step = ProvideNameView::current())
            step->SetPhone(self->m_editName->text(), self->m_editPwd1->text());
    };
    m_messageAlert->show();
}

void RegistController::onGoBack()
{
    m_editName->resignFirstResponder();
    m_editPwd1->resignFirstResponder();
    // Keeps a password edit that begins while the screen is leaving from sending a check.
    m_checkFlag = true;
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}
