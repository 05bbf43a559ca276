// Paying with a prepaid phone card: the digit counters (typing, replacing a
// selection, digits past the expected length), the checks before sending in
// their order, the return key submitting, the notice's decoding; and
// against the service, a card that pays once with its numbers enciphered.
#include "Classes/commerce/PhoneCardPayViewController.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "testing/service/Service.h"
#include "tests/Classes/commerce/PayServiceFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

TEST(PhoneCard, CountersOfTheDigitsStillExpected)
{
    struct Case {
        int expected;
        size_t current, replaced, inserted;
        int left;
    };
    const Case cases[] = {
        { 17, 0, 0, 1, 16 },  // the first digit
        { 17, 16, 0, 1, 0 },  // the 17th
        { 17, 17, 0, 1, 0 },  // an 18th still goes in; the counter stays at 0
        { 17, 10, 4, 1, 10 }, // four selected digits replaced by one
        { 18, 5, 5, 0, 18 },  // everything deleted
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhoneCardPayViewController::remaining(c.expected, c.current, c.replaced, c.inserted), c.left);
}

TEST(PhoneCard, NoticeOfAReply)
{
    const std::string html = "<p>充值卡只能使用一次。</p>";
    EXPECT_EQ(PhoneCardPayViewController::noticeOfReply("<result><msg>" + platform::base64Encode(html) + "</msg></result>"), html);
    std::string longHtml = "<p>" + std::string(3000, 'x') + "</p>";
    EXPECT_EQ(PhoneCardPayViewController::noticeOfReply("<msg>" + platform::base64Encode(longHtml) + "</msg>"), longHtml);
    EXPECT_FALSE(PhoneCardPayViewController::noticeOfReply("<result></result>"));
    EXPECT_FALSE(PhoneCardPayViewController::noticeOfReply("<msg>%%%</msg>"));
    EXPECT_FALSE(PhoneCardPayViewController::noticeOfReply("<msg>" + platform::base64Encode(std::string("\0abc", 4)) + "</msg>"));
}

TEST(PhoneCard, ChecksBeforeSendingInTheirOrder)
{
    test::TempDir dir;
    platform::setDataRoot(dir.path());
    std::vector<std::string> said;
    std::atomic<int> sent { 0 }; // counted on the payment's worker
    bool online = false;
    PhoneCardPayViewController::Actions actions;
    actions.netStatus = [&] { return online; };
    actions.showMessage = [&](const std::string& t) { said.push_back(t); };
    actions.showWaiting = [&](const std::string& t) { said.push_back("wait:" + t); };
    actions.pay = [&](const std::string&, const std::string&, const std::string&, const std::string&) {
        ++sent;
        return_val reply;
        reply.ret = 0;
        reply.msg = "充值成功";
        return reply;
    };
    auto screen = make<PhoneCardPayViewController>(actions);
    screen->set_payMode("3");
    screen->set_proID("1001");
    screen->view();
    EXPECT_EQ(screen->numCount()->text(), "(17)");
    EXPECT_EQ(screen->scrCount()->text(), "(18)");
    // The card number shows; the card's password is typed as dots.
    EXPECT_FALSE(screen->cardNum()->isSecureTextEntry());
    EXPECT_TRUE(screen->cardScr()->isSecureTextEntry());
    screen->buttonDidClick();
    online = true;
    screen->buttonDidClick();
    screen->cardNum()->setText("12345678901234567");
    screen->buttonDidClick();
    EXPECT_EQ(said, (std::vector<std::string> { "网络不可用", "请输入卡号", "请输入密码" }));
    EXPECT_EQ(sent, 0);
    screen->cardScr()->setText("123456789012345678");
    // The password field's return key submits.
    screen->textFieldShouldReturn(*screen->cardScr());
    // The payment's answer comes back to the main thread: the test ends
    // after it, which shows what the reply says, so that no task of this
    // test is left to run into the next one's.
    platform::RunLoop::main().runUntil([&] { return said.size() == 5; }, murrex::test::kPatience);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(said, (std::vector<std::string> { "网络不可用", "请输入卡号", "请输入密码", "wait:正在购买，请稍候...", "充值成功" }));
}

class PhoneCardServiceTest : public test::PayServiceTest { };

TEST_F(PhoneCardServiceTest, ACardPaysOnceWithItsNumbersEnciphered)
{
    auto notice = fetchPhoneCardPage("", "", "3", "1001");
    ASSERT_TRUE(notice);
    auto html = PhoneCardPayViewController::noticeOfReply(notice->body);
    ASSERT_TRUE(html);
    // The card form names what it pays for and how much the card must hold.
    EXPECT_NE(html->find("60 Zorbit"), std::string::npos) << *html;
    EXPECT_NE(html->find("6元"), std::string::npos) << *html;

    int64_t before = m_service.smsBalance("13800000001");
    auto pay = [](const std::string& serial, const std::string& password) {
        return_val reply;
        payWithPhoneCard("1001", encryptWithAccountKey(serial), encryptWithAccountKey(password), "3", "(null)", reply);
        return reply;
    };
    EXPECT_EQ(pay("12345678901234567", "000000000000000000").ret, 1);
    auto paid = pay("12345678901234567", "123456789012345678");
    EXPECT_EQ(paid.ret, 0) << paid.msg;
    EXPECT_EQ(m_service.smsBalance("13800000001"), before + 70);
    EXPECT_EQ(pay("12345678901234567", "123456789012345678").ret, 2) << "a card pays once";
    // Sent in the clear, the numbers are no card.
    return_val clear;
    payWithPhoneCard("1001", "12345678901234567", "123456789012345678", "3", "(null)", clear);
    EXPECT_NE(clear.ret, 0);
    EXPECT_EQ(m_service.smsBalance("13800000001"), before + 70);
}

}
}
