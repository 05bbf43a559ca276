/*
 * Takes the six-digit verification code, has it checked and opens step three, while a panel
 * rotates advertising tips. Typing six characters or pressing the button leads to nextStepAction.
 * The panel grows once, on request or after a run of tips, to offer the other registration ways;
 * choosing SMS or voice requests a new code and starts a countdown on that button. Countdown slot
 * 0 belongs to SMS and slot 1 to voice, in both the timer and the seconds arrays. Timers, requests
 * and alerts reach the screen through weak pointers.
 */
#include "Classes/account/RegisterSecondStepController.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/AccountViews.h"
#include "Classes/account/RegisterLoginViewController.h"
#include "Classes/account/RegisterThirdStepController.h"
#include "Classes/account/SMSVerificationCodeViewController.h"
#include "Classes/account/SignUpRequests.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Marks the current tip label, which animationAction finds by this tag. Other views in the panel
// must not use it.
constexpr int kTipTag = 32;
// These titles are also keys: otherWayToReg compares the pressed button's title with them to
// decide what to do. The button captures its original title, so the countdown text does not
// disturb the match.
constexpr const char* kSmsWay = "收短信验证";
constexpr const char* kVoiceWay = "听语音验证";
constexpr const char* kOneKeyWay = "发短信验证";

// An unknown way gives an empty title, which makes notReceiveSMSAction leave out its button.
const char* wayTitle(const std::string& way)
{
    if (way == "1")
        return kSmsWay;
    if (way == "2")
        return kVoiceWay;
    if (way == "3")
        return kOneKeyWay;
    return "";
}

}

// The size is tied to the limit of 10 in animationAction. Adding or removing a tip means changing
// both.
const std::array<const char*, 10>& RegisterSecondStepController::tipTexts()
{
    static const std::array<const char*, 10> texts {
        "Murrex用户突破5千万,越来越多人用Murrex免费电话了",
        "从此免费打手机固话、国内国际长途,每月0月租0话费",
        "联系人都装上Murrex,从此无限免费打电话发短信",
        "免费去电显示真实号码,满足各种需要",
        "玩真心话真人语音交友游戏,刺激好玩",
        "免费高清视频电话,亲朋天天随时相见",
        "拥有高清音质,比固话质量还好,电话唱歌必备神器",
        "用Murrex免费打电话发短信,绝不会扣除手机话费",
        "可以免费订火车票、飞机票、酒店，省钱方便",
        "漫游时也可使用,使用Murrex直拨则无需漫游费",
    };
    return texts;
}

// One counter serves all screens of this class and outlives them. If a visit ends at 4, the next
// still opens with tip 0, but its first animation moves on to tip 5.
int& RegisterSecondStepController::tipCounter()
{
    static int counter = 0;
    return counter;
}

RegisterSecondStepController::RegisterSecondStepController()
{
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { backAction(); });
}

// The timers run on the main run loop, so they are stopped here rather than left ticking for a
// screen that has gone.
RegisterSecondStepController::~RegisterSecondStepController()
{
    m_rotation.invalidate();
    stopCountdown(0);
    stopCountdown(1);
}

std::weak_ptr<RegisterSecondStepController> RegisterSecondStepController::weakSelf()
{
    return std::static_pointer_cast<RegisterSecondStepController>(shared_from_this());
}

// The index must be 0 to 9, since operator[] on the array does no range check. The tag set here is
// what lets the next rotation find the label.
Ref<Label> RegisterSecondStepController::makeTipText(int index)
{
    auto label = make<Label>(Rect(5, 3, 278, 38));
    label->setText(tipTexts()[size_t(index)]);
    label->setNumberOfLines(2);
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font(13));
    label->setTextColor(Color::white(0.41));
    label->setTag(kTipTag);
    return label;
}

void RegisterSecondStepController::viewDidLoad()
{
    setTitle("新用户注册(2/3)");
    auto weak = weakSelf();
    // An incoming code is just placed in the field; the checks remain in nextStepAction.
    m_codeObserver.observe("murrex_verificationCode", [weak](const platform::Notification& note) {
        if (auto self = weak.lock())
            self->m_textField->setText(note.text());
    });
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    const double W = root.bounds().width();
    std::string first = m_registerType.empty() ? std::string() : m_registerType.front();

    m_tipLabel = make<Label>(Rect(15, 20, 120, 20));
    // Only "2" as the first way gives the calling text. Other ways and an empty list give the
    // wording for a sent code.
    m_tipLabel->setText(first == "2" ? "Murrex正在呼叫:" : "验证码已发到:");
    m_tipLabel->setTextColor(Color::rgb(79, 79, 79));
    m_tipLabel->setFont(Font(16));
    root.addSubview(m_tipLabel);
    m_sendPhoneLabel = make<Label>(Rect(130, 20, 150, 20));
    m_sendPhoneLabel->setTextColor(Color::rgb(79, 79, 79));
    m_sendPhoneLabel->setFont(Font(16));
    root.addSubview(m_sendPhoneLabel);
    root.addSubview(AccountViews::whiteBox(Rect((W - 290) / 2, 49, 290, 45)));
    m_textField = AccountViews::inputField(Rect((W - 280) / 2, 50, 280, 43), "填写验证码", KeyboardType::NumberPad, 18);
    root.addSubview(m_textField);

    auto notReceive = AccountViews::link(Rect(15, 110, 120, 20), "没收到验证码?");
    notReceive->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->notReceiveSMSAction(true);
    });
    root.addSubview(notReceive);
    auto next = AccountViews::blueButton(Rect(203, 100, 100, 40), "下一步");
    next->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->nextStepAction();
    });
    root.addSubview(next);

    m_tipImageView = make<View>(Rect(16, 150, 288, 44));
    m_tipImageView->setBackgroundColor(Color::white(0.97));
    m_tipImageView->setBorderColor(Color::white(0.85));
    m_tipImageView->setBorderWidth(0.5);
    m_tipImageView->setCornerRadius(6);
    // The panel takes no touches while it shows tips alone. notReceiveSMSAction turns them on once
    // it has added buttons.
    m_tipImageView->setUserInteractionEnabled(false);
    // The first label has to be in place before animationAction runs, because that method returns
    // at once when it finds no tagged label.
    m_tipImageView->addSubview(makeTipText(0));
    root.addSubview(m_tipImageView);

    // The call after this starts the first change at once, and the timer repeats it every four
    // seconds. A change takes 0.7 + 0.7 = 1.4 seconds, so it normally ends before the next begins.
    m_rotation = platform::RunLoop::main().scheduleTimer(std::chrono::seconds(4), true, [weak] {
        if (auto self = weak.lock())
            self->animationAction();
    });
    animationAction();
}

void RegisterSecondStepController::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        if (auto* bar = nav->navigationBar()) {
            TWAppUtils::customizeNavigationBar(*bar);
            bar->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
        }
    }
    m_sendPhoneLabel->setText("+86" + m_registerNumber);
    auto weak = weakSelf();
    m_textObserver.observe(kTextFieldTextDidChangeNotification, [weak](const platform::Notification&) {
        auto self = weak.lock();
        // Submits without a button press once six characters are in. The digit test in
        // nextStepAction still applies, so six letters bring up the error message.
        if (self && AccountChecks::characterCount(self->m_textField->text()) == 6)
            self->nextStepAction();
    });
}

// The handler does not ask which field changed; it looks at this screen's own text. That still
// holds six characters after step three opens, so without this stop typing there could submit the
// code again.
void RegisterSecondStepController::viewDidDisappear(bool) { m_textObserver.stopObserving(); }

void RegisterSecondStepController::touchesBegan(const Touches& touches)
{
    m_textField->resignFirstResponder();
    ViewController::touchesBegan(touches);
}

// The code is copied once and used for both the check and step three, so the next screen receives
// the code that was accepted, whatever the field holds by then.
void RegisterSecondStepController::nextStepAction()
{
    m_textField->resignFirstResponder();
    platform::Analytics::shared().event("newClickNextButtonAtStepTwo");
    std::string code = m_textField->text();
    if (!AccountChecks::isDigits(code) || code.size() != 6) {
        AccountRoot::ShowMessage("请输入正确的验证码");
        return;
    }
    AccountRoot::ShowWaitting("正在检验验证码...");
    std::string number = m_registerNumber;
    auto weak = weakSelf();
    AccountTask::run<AccountRequests::Reply>("signup-check", [number, code] { return SignUpRequests::checkCode(number, code); },
        [weak, code](AccountRequests::Reply reply) {
            AccountRoot::HideWaitting();
            auto self = weak.lock();
            if (!self)
                return;
            if (reply.code != 0) {
                AccountRoot::ShowMessage(reply.text);
                return;
            }
            self->m_alert = make<AlertView>("Murrex提示您", "恭喜，验证通过。请简单填写资料", nullptr, "确定");
            // The controller owns the alert and the alert owns this handler. A strong pointer here
            // would close the circle and keep all of them alive.
            std::weak_ptr<RegisterSecondStepController> again = self;
            self->m_alert->onDismiss = [again, code](int) {
                auto step = again.lock();
                if (!step)
                    return;
                auto third = make<RegisterThirdStepController>();
                third->setRegisterNumber(step->m_registerNumber);
                third->setVerificationCode(code);
                if (auto* nav = step->navigationController())
                    nav->pushViewController(third, true);
            };
            self->m_alert->show();
        });
}

void RegisterSecondStepController::animationAction()
{
    auto* old = dynamic_cast<Label*>(m_tipImageView->viewWithTag(kTipTag));
    if (!old)
        return;
    // Keeps the old label alive through the fade and its removal from the panel.
    Ref<View> fading = old->ref();
    int& counter = tipCounter();
    counter += 1;
    // Starting from 0, the call in viewDidLoad makes the counter 1 and the ninth timer tick makes
    // it 10, about 36 seconds later. The other ways are then offered without being asked for, and
    // the tips restart at 0.
    if (counter >= 10) {
        notReceiveSMSAction(false);
        counter = 0;
    }
    // Copied because the counter is shared and may have moved on when the fade ends.
    int index = counter;
    auto weak = weakSelf();
    Animator::animate(0.7, [fading] { fading->setAlpha(0); }, [weak, fading, index](bool) {
        fading->removeFromSuperview();
        auto self = weak.lock();
        if (!self)
            return;
        auto fresh = self->makeTipText(index);
        fresh->setAlpha(0);
        self->m_tipImageView->addSubview(fresh);
        Animator::animate(0.7, [fresh] { fresh->setAlpha(1); });
    });
}

void RegisterSecondStepController::notReceiveSMSAction(bool fromButton)
{
    m_textField->resignFirstResponder();
    if (fromButton)
        platform::Analytics::shared().event("newClickNotGetVerifyCodeButton");
    // The button and the tip rotation both lead here, so this check prevents a second heading and
    // a second set of buttons.
    if (m_expanded)
        return;
    m_expanded = true;
    Rect f = m_tipImageView->frame();
    m_tipImageView->setFrame(Rect(f.x(), f.y(), f.width(), 250));
    auto heading = make<Label>(Rect(10, 45, 268, 20));
    heading->setText("如果收不到验证码，还可以选择以下方式注册:");
    heading->setFont(Font(13));
    heading->setTextColor(Color::white(0.41));
    m_tipImageView->addSubview(heading);
    auto weak = weakSelf();
    for (size_t i = 0; i < m_registerType.size(); ++i) {
        std::string title = wayTitle(m_registerType[i]);
        if (title.empty())
            continue;
        // The panel is now 250 high. Buttons start at 80, 134 and 188, and the third ends at 232,
        // so three fit. Skipped ways still use up their index and leave a gap.
        auto button = AccountViews::blueButton(Rect(50, 80 + 54 * double(i), 180, 44), title);
        button->addTarget(this, ControlEvent::TouchUpInside, [weak, title](Control&) {
            if (auto self = weak.lock())
                self->otherWayToReg(title);
        });
        m_tipImageView->addSubview(button);
        // Kept so that countdownTick can relabel them. The third way has no countdown, so its
        // button is not remembered.
        if (title == kSmsWay)
            m_button1 = button;
        else if (title == kVoiceWay)
            m_button2 = button;
    }
    m_tipImageView->setUserInteractionEnabled(true);
}

// SMS waits 60 seconds and voice 30 before the button can be used again. The third way requests no
// code here but opens its own screen, provided one was made and there is a navigation controller.
void RegisterSecondStepController::otherWayToReg(const std::string& title)
{
    if (title == kSmsWay) {
        m_tipLabel->setText("验证码已发到:");
        startCountdown(0, 60);
        platform::Analytics::shared().event("newInitiativeClickFreeReg");
        requestCode("sms");
    } else if (title == kVoiceWay) {
        m_tipLabel->setText("Murrex正在呼叫:");
        startCountdown(1, 30);
        platform::Analytics::shared().event("newInitiativeClickVoiceReg");
        requestCode("audio");
    } else if (title == kOneKeyWay) {
        m_textField->resignFirstResponder();
        if (auto screen = makeSmsVerification(m_registerNumber, "2"); screen && navigationController())
            navigationController()->pushViewController(screen, true);
        platform::Analytics::shared().event("newInitiativeClickOneKeyReg");
    }
}

void RegisterSecondStepController::requestCode(const std::string& type)
{
    AccountRoot::ShowWaitting("正在请求验证码");
    std::string number = m_registerNumber;
    auto weak = weakSelf();
    AccountTask::run<AccountRequests::Reply>("signup-again", [number, type] { return SignUpRequests::requestCode(number, type); },
        [weak](AccountRequests::Reply reply) {
            AccountRoot::HideWaitting();
            if (auto self = weak.lock())
                self->processRequestResult(reply.code, reply.text);
        });
}

// Code 0 needs no action, because the user is already where the new code is entered. A 101 leads
// to the login with the same number.
void RegisterSecondStepController::processRequestResult(int code, const std::string& text)
{
    switch (code) {
    case 0:
        break;
    case 101: {
        auto login = make<RegisterLoginViewController>(true);
        login->setRegisterNumber(m_registerNumber);
        if (auto* nav = navigationController())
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

void RegisterSecondStepController::startCountdown(int which, int seconds)
{
    m_timeLong[size_t(which)] = seconds;
    // A running timer is kept and only its seconds start over. A second timer on the same slot
    // would count down twice as fast.
    if (m_timers[size_t(which)].isValid())
        return;
    auto weak = weakSelf();
    m_timers[size_t(which)] = platform::RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, [weak, which] {
        if (auto self = weak.lock())
            self->countdownTick(which);
    });
}

void RegisterSecondStepController::countdownTick(int which)
{
    int& left = m_timeLong[size_t(which)];
    left -= 1;
    // The button is null when its way was not in the list. The count still runs to its end, hence
    // the checks below.
    Button* button = which == 0 ? m_button1.get() : m_button2.get();
    if (left > 0) {
        if (button) {
            button->setEnabled(false);
            button->setTitle("等待(" + std::to_string(left) + "秒)");
            // The title is set for the disabled state as well, since that is the state the button
            // is in while counting. From 30 the first tick shows 29, and the thirtieth reaches 0
            // and restores the button.
            button->setTitle("等待(" + std::to_string(left) + "秒)", ControlState::Disabled);
        }
        return;
    }
    stopCountdown(which);
    if (button) {
        button->setEnabled(true);
        button->setTitle(which == 0 ? kSmsWay : kVoiceWay);
        button->setTitle(which == 0 ? kSmsWay : kVoiceWay, ControlState::Disabled);
    }
}

void RegisterSecondStepController::stopCountdown(int which)
{
    m_timers[size_t(which)].invalidate();
    // Emptying the slot makes isValid false, so the next startCountdown schedules a new timer.
    m_timers[size_t(which)] = {};
}

void RegisterSecondStepController::backAction()
{
    if (m_textField)
        m_textField->resignFirstResponder();
    // The countdowns end as soon as the user leaves. The tip rotation is not stopped here but in
    // the destructor.
    stopCountdown(0);
    stopCountdown(1);
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}
