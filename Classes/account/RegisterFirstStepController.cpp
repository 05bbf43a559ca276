/*
 * Collects a mobile number and the user's consent, asks the service for a verification code and
 * chooses the next screen from the reply. viewDidLoad builds the controls and wires them to the
 * action methods. nextStepAction validates the input, remembers the number and starts the request,
 * whose completion goes through processRequestResult to step two, the login or a message. The
 * first entry of the registration way list decides the type of request. The views exist from
 * viewDidLoad on, and most actions use them without checking.
 */
#include "Classes/account/RegisterFirstStepController.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/AccountViews.h"
#include "Classes/account/RegisterLoginViewController.h"
#include "Classes/account/RegisterSecondStepController.h"
#include "Classes/account/SignUpRequests.h"
#include "Classes/account/StatementView.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/widgets/ButtonEx.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Cuts spaces, tabs and line ends from both ends and leaves inner ones alone. For " 12 34\n" begin
// is 1 and end is 5, so five characters remain, "12 34". Text that is empty or all blanks gives an
// empty string.
std::string trimmed(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

}

// The back callback captures plain this, because shared_from_this cannot be used before
// construction is complete. The weak pointer used for the other handlers is therefore made later,
// in viewDidLoad.
RegisterFirstStepController::RegisterFirstStepController(bool, std::vector<std::string> registTypes)
    : m_registTypeArr(std::move(registTypes))
{
    // The back button goes on whatever the flag says.
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { backAction(); });
}

RegisterFirstStepController::~RegisterFirstStepController() = default;

// A way outside the three known ones gives an empty type, and so does the empty string
// nextStepAction uses when the list has no entries. The caller passes the result on without
// checking it.
std::string RegisterFirstStepController::requestType(const std::string& way)
{
    if (way == "1")
        return "sms";
    if (way == "2")
        return "audio";
    if (way == "3")
        return "akey";
    return {};
}

void RegisterFirstStepController::viewDidLoad()
{
    platform::Analytics::shared().event("Regist");
    platform::Analytics::shared().beginPageView("RegistViewController");
    setTitle("新用户注册(1/3)");
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    const double W = root.bounds().width();
    // The handlers below are stored in controls that this controller owns. Capturing a strong
    // pointer there would form a cycle and keep the screen alive after it is popped.
    auto weak = std::weak_ptr<RegisterFirstStepController>(std::static_pointer_cast<RegisterFirstStepController>(shared_from_this()));

    // The white box goes in before the text field so that it lies behind it. At a width of 320 the
    // box spans 10 to 310 and the field 15 to 305.
    root.addSubview(AccountViews::whiteBox(Rect((W - 300) / 2, 19, 300, 45)));
    m_textField = make<TextField>(Rect((W - 290) / 2, 20, 290, 43));
    m_textField->setBackgroundColor(Color::whiteColor());
    m_textField->setKeyboardType(KeyboardType::NumberPad);
    m_textField->setFont(Font(16));
    m_textField->setPlaceholder("你本人的11位手机号码(限中国大陆)");
    m_textField->setDelegate(this);
    // The clear button follows the text: it hides when the field becomes empty and shows again
    // with the first character.
    m_textField->addTarget(this, ControlEvent::EditingChanged, [weak](Control& sender) {
        if (auto self = weak.lock())
            self->m_btnDel->setHidden(static_cast<TextField&>(sender).text().empty());
    });
    root.addSubview(m_textField);
    m_btnDel = AccountViews::clearButton(Rect(270, 23, 38, 38));
    m_btnDel->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->DelTextAction();
    });
    root.addSubview(m_btnDel);

    m_tipLabel = make<Label>(Rect(13, 70, 300, 20));
    m_tipLabel->setNumberOfLines(3);
    m_tipLabel->setFont(Font(16));
    m_tipLabel->setTextColor(Color::darkGray());
    // The first "1" or "2" in the list picks the hint and ends the search. A "3" is passed over,
    // and with neither present the label gets no text.
    for (const auto& way : m_registTypeArr) {
        if (way == "1" || way == "2") {
            m_tipLabel->setText(way == "1" ? "Murrex将发送短信，请查收验证码" : "Murrex将呼叫您手机，请接听验证码");
            break;
        }
    }
    root.addSubview(m_tipLabel);

    m_buttonArgee = make<Button>(Rect(7, 95, 130, 18), ButtonType::Custom);
    // The ticked picture has to agree with the initial value of m_userArgeen, which is true.
    // Changing that default means changing this picture too.
    m_buttonArgee->setImage(AccountArt::named("agree_reg.png"));
    m_buttonArgee->setTitle(" 已阅读并同意");
    m_buttonArgee->setTitleColor(Color::rgb(79, 79, 79));
    m_buttonArgee->titleLabel()->setFont(Font(15));
    m_buttonArgee->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->areenButtonAction();
    });
    root.addSubview(m_buttonArgee);
    auto terms = make<Button>(Rect(135, 95, 80, 18), ButtonType::Custom);
    terms->setTitle("使用条款");
    terms->titleLabel()->setFont(Font(15));
    terms->setTitleColor(Color::rgb(0, 102, 214));
    terms->setTitleColor(Color::hex(0xa85400), ControlState::Highlighted);
    terms->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->userSheetAction();
    });
    root.addSubview(terms);

    auto reg = AccountViews::blueButton(Rect(203, 120, 100, 40), "注册");
    reg->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->nextStepAction();
    });
    root.addSubview(reg);
}

// This runs at each appearance, not just the first, so the bar comes back after a screen that hid
// it.
void RegisterFirstStepController::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        if (auto* bar = nav->navigationBar()) {
            TWAppUtils::customizeNavigationBar(*bar);
            bar->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
        }
    }
}

// Flag and picture change together here; nextStepAction reads the flag alone.
void RegisterFirstStepController::areenButtonAction()
{
    m_userArgeen = !m_userArgeen;
    m_buttonArgee->setImage(AccountArt::named(m_userArgeen ? "agree_reg.png" : "agree_unreg.png"));
}

void RegisterFirstStepController::userSheetAction()
{
    m_textField->resignFirstResponder();
    if (auto* nav = navigationController())
        nav->pushViewController(make<StatementView>(), true);
}

void RegisterFirstStepController::DelTextAction()
{
    m_textField->setText("");
    // Hidden directly, so the result does not depend on whether setText raises the EditingChanged
    // event.
    m_btnDel->setHidden(true);
}

void RegisterFirstStepController::backAction()
{
    // The back button is installed in the constructor, before viewDidLoad creates the field, hence
    // the null check.
    if (m_textField)
        m_textField->resignFirstResponder();
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

void RegisterFirstStepController::touchesBegan(const Touches& touches)
{
    m_textField->resignFirstResponder();
    ViewController::touchesBegan(touches);
}

// The click is counted before validation, so refused attempts are included in the event. Consent
// is tested before the number, and a user who fails both sees the consent message first.
void RegisterFirstStepController::nextStepAction()
{
    m_textField->resignFirstResponder();
    auto& analytics = platform::Analytics::shared();
    analytics.event("newClickRegButtonAtStepOne");
    std::string first = m_registTypeArr.empty() ? std::string() : m_registTypeArr.front();
    if (first == "1")
        analytics.event("newClickRegButtonAtStepOneByFree");
    else if (first == "2")
        analytics.event("newClickRegButtonAtStepOneByVoice");
    if (!m_userArgeen) {
        AccountRoot::ShowMessage("你没有同意使用条款");
        return;
    }
    std::string number = trimmed(m_textField->text());
    // Digits only: the number goes into requests and, later, the settings.
    bool digits = !number.empty() && number.size() <= 20 && number.find_first_not_of("0123456789") == std::string::npos;
    // Both tests must pass. An inner space survives trimming, so "12 34" fails the digits test and
    // no request is sent.
    if (!isMobileNumber(number) || !digits) {
        AccountRoot::ShowMessage("请输入正确的手机号码");
        return;
    }
    AccountRoot::ShowWaitting("正在检验手机号码...");
    // Kept before the request starts, because processRequestResult hands this value to the next
    // screen. Edits made to the field while waiting do not change it.
    m_registerNumber = number;
    std::string type = requestType(first);
    auto weak = std::weak_ptr<RegisterFirstStepController>(std::static_pointer_cast<RegisterFirstStepController>(shared_from_this()));
    // The work lambda owns copies of the number and type and does not touch the controller, which
    // may be gone before the request ends.
    AccountTask::run<AccountRequests::Reply>("signup-code", [number, type] { return SignUpRequests::requestCode(number, type); },
        [weak](AccountRequests::Reply reply) {
            // Done before the lock, so the waiting alert is taken down even when this screen no
            // longer exists.
            AccountRoot::HideWaitting();
            if (auto self = weak.lock())
                self->processRequestResult(reply.code, reply.text);
        });
}

// Code 0 opens step two and 101 opens the login for a number that already has an account. For 100
// and 500 the text from the reply is shown, and other codes get a fixed message. Without a
// navigation controller the new screen is built but not pushed.
void RegisterFirstStepController::processRequestResult(int code, const std::string& text)
{
    auto* nav = navigationController();
    std::string first = m_registTypeArr.empty() ? std::string() : m_registTypeArr.front();
    switch (code) {
    case 0: {
        if (first == "1")
            platform::Analytics::shared().event("newSuccessfullyRequestFreeVerifyCode");
        else if (first == "2")
            platform::Analytics::shared().event("newSuccessfullyRequestVoiceVerifyCode");
        auto step = make<RegisterSecondStepController>();
        // Number and ways are set before the push, since step two reads the ways while building
        // its view and the number when it appears.
        step->setRegisterNumber(m_registerNumber);
        step->setRegisterType(m_registTypeArr);
        if (nav)
            nav->pushViewController(step, true);
        break;
    }
    case 101: {
        auto login = make<RegisterLoginViewController>(true);
        login->setRegisterNumber(m_registerNumber);
        if (nav)
            nav->pushViewController(login, true);
        break;
    }
    case 100:
    case 500:
        AccountRoot::ShowMessage(text);
        break;
    default:
        AccountRoot::ShowMessage("注册失败，请稍后再试");
    }
}

}
