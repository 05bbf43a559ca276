// The sign-up: a new number through its three steps against the local
// service, a number already registered to its login, and the timed parts
// (tips, countdowns) under the manual clock.
#include "Classes/account/AccountHooks.h"
#include "Classes/account/EntryView.h"
#include "Classes/account/RegisterFirstStepController.h"
#include "Classes/account/RegisterLoginViewController.h"
#include "Classes/account/RegisterSecondStepController.h"
#include "Classes/account/RegisterThirdStepController.h"
#include "Classes/account/SignUpRequests.h"
#include "Classes/storage/AccountFolder.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include "SignUpFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

using test::SignUpTest;

// Drives the sign-up screens through their own actions and checks labels, recorded messages, saved
// settings and the navigation stack. An action that sends a request is followed by a wait for the
// reply, and by settle where a new screen should then be on top. Countdown checks move the manual
// clock in exact steps. The first test stays ahead of the service: a refused agreement or number
// must not cause a code to be sent.
TEST_F(SignUpTest, StepOneChecksTheNumberAndTheAgreement)
{
    auto step = make<RegisterFirstStepController>(true, std::vector<std::string> { "2", "1" });
    push(step);
    EXPECT_EQ(step->tipLabel()->text(), "Murrex将呼叫您手机，请接听验证码");
    // The agreement starts accepted, so this tap withdraws it and the next one gives it back. No
    // number has been entered yet, and still the message is about the terms: the agreement is
    // checked before the number.
    step->areenButtonAction();
    step->nextStepAction();
    EXPECT_EQ(lastMessage(), "你没有同意使用条款");
    step->areenButtonAction();
    // Empty, ten digits, eleven digits that begin with 12, and ten digits with a letter: length
    // alone does not make a number valid.
    for (const char* bad : { "", "1380000000", "12800000001", "1380000000a" }) {
        step->textField()->setText(bad);
        step->nextStepAction();
        EXPECT_EQ(lastMessage(), "请输入正确的手机号码") << bad;
    }
    EXPECT_EQ(m_env.codesSent(), 0);
    EXPECT_EQ(RegisterFirstStepController::requestType("3"), "akey");
}

TEST_F(SignUpTest, ARegisteredNumberGoesToItsLogin)
{
    auto step = make<RegisterFirstStepController>(true, std::vector<std::string> { "1", "2" });
    push(step);
    // The label checked below shows the number without the spaces, so they are trimmed before the
    // number is used.
    step->textField()->setText(" 13800000001 ");
    step->nextStepAction();
    EXPECT_EQ(m_waiting, "正在检验手机号码...");
    ASSERT_TRUE(test::waitForRequests());
    settle();
    auto* login = top<RegisterLoginViewController>();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->phoneNumberLabel()->text(), "号码 +8613800000001 已注册");

    login->passwordTextField()->setText("");
    login->loginAction();
    EXPECT_EQ(lastMessage(), "请输入您的密码！");
    // One over the limit of 25, the shortest password that must be refused for its length.
    login->passwordTextField()->setText(std::string(26, 'a'));
    login->loginAction();
    EXPECT_EQ(lastMessage(), "密码长度不能超过25个数字.");
    login->passwordTextField()->setText("123456");
    login->loginAction();
    // Three calls of loginAction but one click: the empty and the overlong password stop before
    // the hook. Account and password are already in the settings once the hook has run.
    EXPECT_EQ(m_loginClicks, 1);
    EXPECT_EQ(fixedString(g_settings.account), "13800000001");
    EXPECT_EQ(fixedString(g_settings.password), "123456");
    // The loginClick hook only counts here, so no login takes place and its success is reported by
    // hand. That has to set loggedIn and drop both pushed screens, leaving the root.
    RegisterLoginViewController::current()->onLoginSuccess();
    settle();
    EXPECT_EQ(g_settings.loggedIn, 1);
    EXPECT_EQ(m_nav->viewControllers().size(), 1u);
}

TEST_F(SignUpTest, ANewNumberThroughTheThreeSteps)
{
    auto step = make<RegisterFirstStepController>(true, std::vector<std::string> { "1", "2" });
    push(step);
    step->textField()->setText("13900000077");
    step->nextStepAction();
    ASSERT_TRUE(test::waitForRequests());
    settle();
    auto* second = top<RegisterSecondStepController>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->sendPhoneLabel()->text(), "+8613900000077");
    std::string code = m_env.codeSentTo("13900000077");
    ASSERT_EQ(code.size(), 6u);

    // A wrong code, typed: the sixth digit starts the check by itself.
    second->textField()->becomeFirstResponder();
    // The real code differs from run to run, so the wrong one is chosen against it: zeros, or ones
    // if the code is itself 000000. Five digits go in first to show that they start no check.
    second->textField()->insertText(code == "000000" ? "11111" : "00000");
    EXPECT_EQ(m_waiting, "");
    second->textField()->insertText(code == "000000" ? "1" : "0");
    EXPECT_EQ(m_waiting, "正在检验验证码...");
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(lastMessage(), "验证码错误");

    second->textField()->setText(code);
    second->nextStepAction();
    ASSERT_TRUE(test::waitForRequests());
    ASSERT_TRUE(second->passedAlert());
    EXPECT_EQ(second->passedAlert()->message(), "恭喜，验证通过。请简单填写资料");
    second->passedAlert()->tapButton(0);
    settle();
    auto* third = top<RegisterThirdStepController>();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->registerNumber(), "13900000077");

    third->passwordTextField()->setText("abc");
    third->finishRegisterAction();
    EXPECT_EQ(lastMessage(), "请输入正确的密码\n(支持6-12位数字或字母)");
    third->passwordTextField()->setText("new_pass1");
    // The upload choice starts switched on; one tap turns it off, which is the 0 read from the
    // settings below.
    third->enableUploadContactAction(); // no address-book upload
    // With another account's folder in use, the choice must be stored for the new account. Opening
    // the new account's folder again below would otherwise bring back a different value.
    ASSERT_TRUE(accountfolder::useAccount("13800000001")); // someone else used the device before
    third->finishRegisterAction();
    EXPECT_EQ(m_waiting, "正在注册...");
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_EQ(fixedString(g_settings.account), "13900000077");
    EXPECT_EQ(fixedString(g_settings.password), "new_pass1");
    EXPECT_EQ(g_settings.uploadContacts, 0);
    // The login that follows keeps the new account's choice.
    EXPECT_TRUE(accountfolder::useAccount("13900000077"));
    EXPECT_EQ(g_settings.uploadContacts, 0);
    (void)platform::setUserFolder("");
    // The hook is called once even with the contact upload switched off. The fixture counts calls
    // and ignores the arguments.
    EXPECT_EQ(m_uploads, 1);
    ASSERT_TRUE(third->registerAlertView());
    // Finds the label anew on each call and gives an empty string if it is missing, so the
    // comparison fails instead of the test crashing. The alert itself must exist, hence the
    // assertion before.
    auto countText = [&] {
        auto* label = dynamic_cast<Label*>(third->registerAlertView()->viewWithTag(524));
        return label ? label->text() : std::string();
    };
    // Starts at 6 and loses one a second: 5 after 1 s, 1 after 5 s, and the login is clicked at 6
    // s. There is no settle in between, since its half second would shift the count.
    EXPECT_EQ(countText(), "(6)秒...");
    advance(1);
    EXPECT_EQ(countText(), "(5)秒...");
    advance(4);
    EXPECT_EQ(countText(), "(1)秒...");
    EXPECT_EQ(m_loginClicks, 0);
    advance(1);
    settle();
    EXPECT_EQ(m_loginClicks, 1);
    // The flag is kept in the user defaults and outlives the screens, which is why SetUp removes
    // it.
    EXPECT_EQ(platform::UserDefaults::standard().integer(kRegisterSuccessToLogin), 1);
    EXPECT_EQ(m_nav->viewControllers().size(), 1u);
    auto account = m_env.service().account("13900000077");
    ASSERT_TRUE(account);
}

TEST_F(SignUpTest, TipsTurnAndOpenTheOtherWaysAtTheTenthTurn)
{
    auto second = make<RegisterSecondStepController>();
    second->setRegisterNumber("13900000078");
    second->setRegisterType({ "1", "2", "3" });
    push(second);
    EXPECT_FALSE(second->tipImageViewIsExpanded());
    // push has already moved the clock by 0.5 s, so the two checks stand at 35.5 s and 37 s; the
    // tenth turn has to fall between them.
    advance(35);
    EXPECT_FALSE(second->tipImageViewIsExpanded());
    advance(1.5);
    EXPECT_TRUE(second->tipImageViewIsExpanded());
    EXPECT_EQ(second->tipImageView()->frame().height(), 250);
    ASSERT_TRUE(second->button1());
    ASSERT_TRUE(second->button2());
    EXPECT_EQ(second->button2()->frame().y(), 134);

    // The voice way: disabled with its countdown, the SMS way still works.
    second->otherWayToReg("听语音验证");
    EXPECT_EQ(second->tipLabel()->text(), "Murrex正在呼叫:");
    ASSERT_TRUE(test::waitForRequests());
    advance(1);
    EXPECT_FALSE(second->button2()->isEnabled());
    EXPECT_EQ(second->button2()->title(ControlState::Disabled), "等待(29秒)");
    EXPECT_TRUE(second->button1()->isEnabled());
    // One second gave 29, so these 29 more complete the 30 s and the button is enabled again.
    advance(29);
    EXPECT_TRUE(second->button2()->isEnabled());
    EXPECT_EQ(second->button2()->title(), "听语音验证");
}

TEST_F(SignUpTest, EntryOpensStepOneForTheFirstWay)
{
    auto entry = make<EntryView>();
    push(entry);
    // No request is waited for here: step one opens with its list of ways without a reply from the
    // service.
    entry->onEntryRegView();
    settle();
    auto* step = top<RegisterFirstStepController>();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->registTypeArr(), (std::vector<std::string> { "1", "2" }));
}

}
