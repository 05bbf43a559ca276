// Sign-up by a text from the phone: the SMS sign-up screen and the entry
// screen's one-key registration against the local service, whose inbox
// receives what the phone's composer sends; the waiting under the manual
// clock.
#include "Classes/account/EntryView.h"
#include "Classes/account/RegisterFirstStepController.h"
#include "Classes/account/RegisterLoginViewController.h"
#include "Classes/account/RegisterThirdStepController.h"
#include "Classes/account/SMSVerificationCodeViewController.h"
#include "Classes/account/SmsSignUp.h"
#include "platform/device/SmsComposer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include "SignUpFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Plays the phone's part in a sign-up by text: a test finishes the composer as sent or cancelled,
// and what reached the service's inbox decides the answer to the flow's checks. composing leads to
// the open composer; after finish, settle lets the flow start waiting and send its first check,
// and waitForRequests brings the reply. The composer is a shared object, so the sender's number or
// the carrier must be set before the text is finished.
class SmsSignUpTest : public test::SignUpTest {
protected:
    void SetUp() override
    {
        SignUpTest::SetUp();
        platform::SmsComposer::shared().setOwnNumber("13900000091");
    }
    platform::SmsComposer& composer() { return platform::SmsComposer::shared(); }
    // An absent alert or label gives an empty string, so a lost alert shows up as a failed
    // comparison and not as a null access.
    std::string countdown(SmsSignUp& flow)
    {
        auto* alert = flow.progressAlert();
        auto* label = alert ? dynamic_cast<Label*>(alert->viewWithTag(SmsSignUp::kCountdownLabelTag)) : nullptr;
        return label ? label->text() : std::string();
    }
    // The screen opened from step 2, with its code requested and the
    // composer open.
    Ref<SMSVerificationCodeViewController> composing()
    {
        auto screen = make<SMSVerificationCodeViewController>();
        screen->setRegisterNumber("13900000091");
        screen->setStepTag("2");
        // Stands where step 2 would be, which makes the SMS screen the third on the stack; going
        // back from it leaves two.
        push(make<ViewController>());
        push(screen);
        screen->sendAction();
        // The composer opens only after the code has arrived, so the reply comes first and settle
        // second. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(test::waitForRequests());
        settle();
        return screen;
    }
};

TEST_F(SmsSignUpTest, WithoutSmsNothingReachesTheService)
{
    composer().setCanSendText(false);
    auto screen = make<SMSVerificationCodeViewController>();
    push(screen);
    screen->sendAction();
    EXPECT_EQ(lastMessage(), "该设备不支持短信功能");
    // Nothing is pending, so the device's ability to send is checked before a code is requested.
    EXPECT_EQ(AccountTask::pending(), 0);
    EXPECT_FALSE(composer().isPresented());
}

TEST_F(SmsSignUpTest, TheTextCarriesTheCodeOnceAndTheSenderIsTheAccount)
{
    auto screen = composing();
    auto pending = composer().pending();
    ASSERT_TRUE(pending);
    ASSERT_EQ(pending->recipients, std::vector<std::string> { SmsSignUp::kSmsScreenNumber });
    // The prefix is put on in the text only. If it were kept in registerNumber, the second
    // sendAction below would add it again.
    EXPECT_EQ(pending->body, "murrex:" + screen->registerNumber() + "(请勿修改)");
    EXPECT_EQ(screen->registerNumber().find("murrex:"), std::string::npos);

    // Cancelled: no wait, no alert; "发送" starts again.
    composer().finish(platform::SmsResult::Cancelled);
    settle();
    EXPECT_FALSE(screen->flow().isWaiting());
    EXPECT_EQ(screen->flow().progressAlert(), nullptr);
    screen->sendAction();
    ASSERT_TRUE(test::waitForRequests());
    settle();
    ASSERT_TRUE(composer().isPresented());

    // Sent: the first check right away finds the text.
    composer().finish(platform::SmsResult::Sent);
    settle();
    // The settle moved the clock by half a second, less than one step, so the count still reads
    // 60. It has to be read before the reply is taken, because a found text ends the wait.
    EXPECT_EQ(countdown(screen->flow()), "该过程将在10-60秒内完成，请耐心等待(60)");
    ASSERT_TRUE(test::waitForRequests());
    settle();
    EXPECT_FALSE(screen->flow().isWaiting());
    ASSERT_TRUE(screen->resultAlert());
    EXPECT_EQ(screen->resultAlert()->message(), "恭喜，验证通过。请简单填写资料");
    screen->resultAlert()->tapButton(0);
    settle();
    auto* third = top<RegisterThirdStepController>();
    ASSERT_TRUE(third);
    // The number that sent the text is the account, not the code.
    EXPECT_EQ(third->registerNumber(), "13900000091");
    third->passwordTextField()->setText("pass_91");
    third->finishRegisterAction();
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_TRUE(m_env.service().account("13900000091"));
}

TEST_F(SmsSignUpTest, NoTextAsksEverySixSecondsAndFailsAfterSixty)
{
    auto screen = composing();
    // The network loses the text.
    composer().setCarrier({});
    composer().finish(platform::SmsResult::Sent);
    settle();
    ASSERT_TRUE(test::waitForRequests());
    EXPECT_TRUE(screen->flow().isWaiting());
    // The first check found nothing, so the full gap to the next one starts now, from the reply
    // and not from the request.
    EXPECT_EQ(screen->flow().secondsToNextCheck(), SmsSignUp::kWaitSeconds);
    int checks = 1;
    // Fifty-nine steps, one short of the limit. Checks about every six seconds, near 6, 12 and so
    // on to 54, add nine to the first and make ten; the bounds below leave room for where in a
    // second each one falls.
    for (int second = 1; second < 60; ++second) {
        advance(1);
        // The reply is taken within the same step, since the gap to the next check runs only from
        // there.
        if (AccountTask::pending() > 0) {
            ++checks;
            ASSERT_TRUE(test::waitForRequests());
        }
        if (second == 1) {
            EXPECT_EQ(countdown(screen->flow()), "该过程将在10-60秒内完成，请耐心等待(59)");
        }
    }
    // A reply, then 6 s before the next: about one check in six seconds.
    EXPECT_GE(checks, 8);
    EXPECT_LE(checks, 11);
    EXPECT_EQ(screen->resultAlert(), nullptr);
    // The sixtieth step ends the wait, and only now may the result alert appear.
    advance(1);
    settle();
    EXPECT_FALSE(screen->flow().isWaiting());
    ASSERT_TRUE(screen->resultAlert());
    EXPECT_EQ(screen->resultAlert()->message(), "验证失败，请选择其他注册方式");
    // Opened from step 2: back there.
    screen->resultAlert()->tapButton(0);
    settle();
    EXPECT_EQ(m_nav->viewControllers().size(), 2u);
}

TEST_F(SmsSignUpTest, AReplyAfterTheFlowStoppedChangesNothing)
{
    auto screen = composing();
    composer().finish(platform::SmsResult::Sent);
    // Drains without settle, so the check goes out while the clock stands still and its reply has
    // not been waited for. The stop then comes between request and reply.
    platform::RunLoop::main().drain();
    // The check is on its way; the user leaves.
    screen->flow().stop();
    ASSERT_TRUE(test::waitForRequests());
    settle();
    EXPECT_EQ(screen->resultAlert(), nullptr);
    EXPECT_FALSE(screen->flow().isWaiting());
    // Ten seconds are longer than the six-second gap, so a timer left running would have sent
    // another check by now.
    advance(10);
    EXPECT_EQ(AccountTask::pending(), 0);
}

TEST_F(SmsSignUpTest, ARegisteredSenderGoesToItsLogin)
{
    // Replaces the number from SetUp with a registered one, while the screen is still given
    // 13900000091. The login below shows the sender's number, so the sender decides and not what
    // the screen was told.
    composer().setOwnNumber("13800000001");
    auto screen = composing();
    composer().finish(platform::SmsResult::Sent);
    settle();
    ASSERT_TRUE(test::waitForRequests());
    settle();
    EXPECT_EQ(lastMessage(), "您输入的号已经注册,请直接登陆");
    auto* login = top<RegisterLoginViewController>();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->phoneNumberLabel()->text(), "号码 +8613800000001 已注册");
}

TEST_F(SmsSignUpTest, OneKeyRegistrationFromTheEntryScreen)
{
    auto entry = make<EntryView>();
    push(entry);
    entry->startFastRegister();
    ASSERT_TRUE(test::waitForRequests());
    settle();
    auto pending = composer().pending();
    ASSERT_TRUE(pending);
    // The entry screen sends the code as it came, without a prefix.
    EXPECT_EQ(pending->body, entry->registerVeriCode() + "(请勿修改)");
    EXPECT_EQ(pending->recipients, std::vector<std::string> { SmsSignUp::kEntryScreenNumber });
    composer().finish(platform::SmsResult::Sent);
    settle();
    ASSERT_TRUE(test::waitForRequests());
    settle();
    // The test never gave the entry screen a number; it comes from the reply, which names the
    // sender of the text.
    EXPECT_EQ(entry->registerNumber(), "13900000091");
    ASSERT_TRUE(entry->fastRegisterAlert());
    EXPECT_EQ(entry->fastRegisterAlert()->message(), "恭喜，一键注册成功。请简单填写资料");
    // Its button goes on to the password of the reported number.
    entry->fastRegisterAlert()->tapButton(0);
    settle();
    auto* third = top<RegisterThirdStepController>();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->registerNumber(), "13900000091");
}

TEST_F(SmsSignUpTest, OneKeyRegistrationWithoutTheTextEndsInTheNormalEntry)
{
    auto entry = make<EntryView>();
    push(entry);
    entry->startFastRegister();
    ASSERT_TRUE(test::waitForRequests());
    settle();
    // Has to come before finish, which hands the text to the carrier; with an empty one the inbox
    // gets nothing and each check comes back without a sender.
    composer().setCarrier({});
    composer().finish(platform::SmsResult::Sent);
    settle();
    for (int second = 0; second < 60; ++second) {
        advance(1);
        // Called in every second, also when no check is out, so a reply never lags behind the
        // clock and holds up the next check.
        ASSERT_TRUE(test::waitForRequests());
    }
    // The failure needs no tap on an alert: the message is shown and step one of the normal
    // sign-up is pushed, which settle brings to the top.
    settle();
    EXPECT_EQ(lastMessage(), "一键注册失败，请使用免费注册");
    EXPECT_TRUE(top<RegisterFirstStepController>());
}

}
