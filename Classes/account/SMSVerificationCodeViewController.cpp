/*
 * Verifies a phone by having it send a text message that carries a code from the service. The send
 * button starts m_flow, the code is wrapped into a message and passed to its compose step, and the
 * service's result leads to step 3, to the login of an existing account, or to more waiting. A
 * failure leads back to the other ways of signing up. The flow belongs to the screen and is
 * stopped on going back and on destruction.
 */
#include "Classes/account/SMSVerificationCodeViewController.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/RegisterFirstStepController.h"
#include "Classes/account/RegisterLoginViewController.h"
#include "Classes/account/RegisterThirdStepController.h"
#include "Classes/account/SmsSignUp.h"
#include "Classes/common/FixedText.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Marks the failure alert, which shares m_resultAlert with the success alert.
constexpr int kFailureAlertTag = 87;

Ref<Label> textLabel(Rect frame, const std::string& text, const Color& color)
{
    auto label = make<Label>(frame);
    label->setText(text);
    label->setFont(Font(17));
    label->setTextColor(color);
    label->setBackgroundColor(Color::clear());
    return label;
}

}

SMSVerificationCodeViewController::SMSVerificationCodeViewController()
{
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { backAction(); });
}

SMSVerificationCodeViewController::~SMSVerificationCodeViewController()
{
    // The flow is made in viewDidLoad, so a screen that was created but never shown has none to
    // stop.
    if (m_flow)
        m_flow->stop();
}

std::weak_ptr<SMSVerificationCodeViewController> SMSVerificationCodeViewController::weakSelf()
{
    return std::static_pointer_cast<SMSVerificationCodeViewController>(shared_from_this());
}

// An empty setting means no restriction: all three ways are offered. Anything else is left to
// AccountChecks to split up.
std::vector<std::string> SMSVerificationCodeViewController::registWaysFrom(const std::string& authentication)
{
    if (authentication.empty())
        return { "1", "2", "3" };
    return AccountChecks::registWays(authentication);
}

// Without an IMProtocol instance the string stays empty, so the result is again "1", "2", "3".
std::vector<std::string> SMSVerificationCodeViewController::getActiveRegistWay() const
{
    std::string authentication;
    if (auto* im = IMProtocol::shared())
        authentication = fixedString(im->updateInfo().authentication);
    return registWaysFrom(authentication);
}

void SMSVerificationCodeViewController::viewDidLoad()
{
    // The step tag is read here once, so it has to be set before the view loads; "1" gives
    // "新用户注册(1/3)".
    setTitle("新用户注册(" + m_stepTag + "/3)");
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    const double W = root.bounds().width();

    auto picture = make<ImageView>(AccountArt::named("SMSCheckingVeriCode.png"));
    picture->setCenter(Point(W / 2, 60));
    root.addSubview(picture);
    auto explanation = textLabel(Rect(10, 110, W - 20, 50), "Murrex将使用你的手机发送一条短信,验证你的身份", Color::rgb(79, 79, 79));
    explanation->setNumberOfLines(0);
    explanation->setLineBreakMode(LineBreakMode::WordWrap);
    root.addSubview(explanation);
    root.addSubview(textLabel(Rect(10, 165, W - 20, 20), "温馨提示:", Color::rgb(168, 84, 0)));
    root.addSubview(textLabel(Rect(10, 185, W - 20, 20), "短信通信费按运营商短信资费正常收取", Color::rgb(79, 79, 79)));

    m_sendButton = make<Button>(Rect(203, 230, 100, 40), ButtonType::System);
    m_sendButton->setBackgroundImage(AccountArt::named("ttttt_n.png"));
    m_sendButton->setBackgroundImage(AccountArt::named("ttttt_h.png"), ControlState::Highlighted);
    m_sendButton->setTitle("发送");
    m_sendButton->setTitleColor(Color::whiteColor());
    auto weak = weakSelf();
    m_sendButton->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->sendAction();
    });
    root.addSubview(m_sendButton);

    // The flow gets a weak reference, as the screen owns the flow and a strong one would keep both
    // alive. It must be set up here, because sendAction uses it without a check.
    m_flow = SmsSignUp::createFor(weak, &SMSVerificationCodeViewController::verificationFailed);
}

void SMSVerificationCodeViewController::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        if (auto* bar = nav->navigationBar()) {
            TWAppUtils::customizeNavigationBar(*bar);
            bar->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
        }
    }
}

void SMSVerificationCodeViewController::sendAction()
{
    platform::Analytics::shared().event("newClickSendAtOneKeyReg");
    m_flow->requestCode();
}

// From here on m_registerNumber holds the code and no longer the number given by
// newSmsVerification. A stripped code of 483920 makes the text "murrex:483920(请勿修改)".
void SMSVerificationCodeViewController::sendVerificationCodeToStartFastRegister(const std::string& code)
{
    // Called directly to show the navigation bar and apply its style again before the message is
    // composed.
    viewWillAppear(true);
    // Held without the prefix; the text carries it exactly once.
    m_registerNumber = SmsSignUp::withoutPrefix(code);
    m_flow->compose(m_registerNumber, "murrex:" + m_registerNumber + "(请勿修改)",
        SmsSignUp::signUpNumber(SmsSignUp::kSmsScreenNumber));
}

// True ends the wait. The number the service reports is the account that
// step 3 registers: it is the number that sent the text.
bool SMSVerificationCodeViewController::processSendSMSResult(int code, const std::string& text, const std::string& userName)
{
    m_errorMessage = text;
    // Stored in the controller because the alert's handler reads it only later, when the user
    // closes the alert.
    m_userName = userName;
    if (code == 0) {
        platform::Analytics::shared().event("newPollSuccessfully");
        m_resultAlert = make<AlertView>("Murrex提示您", "恭喜，验证通过。请简单填写资料", nullptr, "确定");
        m_resultAlert->setAccessibilityLabel("验证码通过");
        auto weak = weakSelf();
        m_resultAlert->onDismiss = [weak](int) {
            auto self = weak.lock();
            if (!self)
                return;
            auto third = make<RegisterThirdStepController>();
            third->setRegisterNumber(self->m_userName);
            // This passes on the code, which sendVerificationCodeToStartFastRegister put into
            // m_registerNumber; the account number comes from m_userName.
            third->setVerificationCode(self->m_registerNumber);
            if (auto* nav = self->navigationController())
                nav->pushViewController(third, true);
        };
        m_resultAlert->show();
        return true;
    }
    // Both parts are needed: the login screen is filled with the reported name, so a 101 without
    // one counts as undecided and falls through to false.
    if (code == 101 && !userName.empty()) {
        // The number is registered already: its login, with the service's text.
        AccountRoot::ShowMessage(text);
        auto login = make<RegisterLoginViewController>(true);
        login->setRegisterNumber(userName);
        if (auto* nav = navigationController())
            nav->pushViewController(login, true);
        return true;
    }
    // No decision yet. The text stays in m_errorMessage and nothing is shown.
    return false;
}

void SMSVerificationCodeViewController::verificationFailed()
{
    m_resultAlert = make<AlertView>("Murrex提示您", "验证失败，请选择其他注册方式", nullptr, "确定");
    m_resultAlert->setTag(kFailureAlertTag);
    auto weak = weakSelf();
    m_resultAlert->onDismiss = [weak](int) {
        auto self = weak.lock();
        if (!self)
            return;
        auto* nav = self->navigationController();
        if (!nav)
            return;
        // As step 1 this screen has no earlier sign-up page to return to, so the number form is
        // pushed with the ways currently allowed. With any other tag the page below is simply
        // uncovered again.
        if (self->m_stepTag == "1") {
            auto ways = self->getActiveRegistWay();
            auto first = make<RegisterFirstStepController>(true, ways);
            first->setRegistTypeArr(ways);
            nav->pushViewController(first, true);
        } else {
            nav->popViewController(true);
        }
    };
    m_resultAlert->show();
}

void SMSVerificationCodeViewController::backAction()
{
    // Stopped before the pop, so the flow does not run on behind a screen that is being left.
    m_flow->stop();
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

// A hook, when set, supplies the screen instead, with the same number and tag. Inside this
// condition the name make means the hook and hides platform::ui::make.
Ref<ViewController> makeSmsVerification(const std::string& number, const std::string& stepTag)
{
    if (auto& make = accountHooks().makeSmsVerification)
        return make(number, stepTag);
    return newSmsVerification(number, stepTag);
}

// Builds the real screen without asking the hook. Number and tag are set before it is returned,
// and thus before its title is put together.
Ref<ViewController> newSmsVerification(const std::string& number, const std::string& stepTag)
{
    auto screen = platform::ui::make<SMSVerificationCodeViewController>();
    screen->setRegisterNumber(number);
    screen->setStepTag(stepTag);
    return screen;
}

}
