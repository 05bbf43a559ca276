// The count reply and the dial pad's balance button: the label texts of
// stored balances, the reply's fields found anywhere, a body without
// "retVal" taken for no answer, what the call screen's query stores, and
// the button against a real listener:
// only the newest query's answer reaches the label, and the tap is armed
// only after a query has ended.
#include "Classes/commerce/CommerceScreens.h"
#include "Classes/commerce/CountQueryReply.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/commerce/ShowZorbitView.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "tests/support/RawHttpListener.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace murrex {
namespace {

using namespace std::chrono_literals;

TEST(CountQueryReplyTest, BalanceTextsFromMoney)
{
    struct Case {
        const char* msg;
        const char* stored;
        const char* label;
    } cases[] = {
        { "12.34", "123.40", "123个" },
        { "12345.6", "123456.00", "123456" },
        { "-1", "-10.00", "-10个" },
        { "0", "0.00", "0个" },
        { "abc", "0.00", "0个" },
        { "", "0.00", "0个" },
    };
    for (const auto& c : cases) {
        CountQueryReply reply;
        reply.msg = c.msg;
        EXPECT_EQ(reply.storedZorbitText(), c.stored) << c.msg;
        EXPECT_EQ(checkOutZorbitValue(reply.storedZorbitText()), c.label) << c.msg;
    }
    // A stored text without exactly one ".".
    EXPECT_EQ(checkOutZorbitValue("12"), "12个");
    EXPECT_EQ(checkOutZorbitValue("1.2.3"), "1.2.3个");
}

TEST(CountQueryReplyTest, ReadsFieldsAnywhereAndThePrivilegeList)
{
    auto reply = CountQueryReply::read("<?xml version=\"1.0\"?><r><jifen>42</jifen><x><msg>3.5</msg></x><retVal>0</retVal>"
                                       "<user_expire>2027-01-01</user_expire><steering>1</steering><coincontrol>9</coincontrol>"
                                       "<servicelist><service name=\"red\" expire_date=\"2027-02-02\" expired=\"0\"/>"
                                       "<service name=\"gold\" expire_date=\"\" expired=\"1\"/></servicelist></r>");
    EXPECT_TRUE(reply.succeeded());
    EXPECT_EQ(reply.msg, "3.5");
    EXPECT_EQ(reply.jifen, "42");
    EXPECT_EQ(reply.steering, "1");
    EXPECT_EQ(reply.user_status, "");
    ASSERT_EQ(reply.servicelist.size(), 2u);
    EXPECT_EQ(reply.servicelist[0].name, "red");
    EXPECT_EQ(reply.servicelist[0].expire_date, "2027-02-02");
    EXPECT_TRUE(isPrivilegeName(reply.servicelist[0].name));
    EXPECT_FALSE(isPrivilegeName(reply.servicelist[1].name));
}

TEST(CountQueryReplyTest, FailuresAndBrokenLists)
{
    EXPECT_FALSE(CountQueryReply::read("<html>bad gateway</html>").succeeded());
    EXPECT_FALSE(CountQueryReply::read("<retVal>1</retVal><msg>5</msg>").succeeded());
    EXPECT_FALSE(CountQueryReply::read("<retVal></retVal>").succeeded());
    // A list cut off before its end keeps nothing of it; the single
    // values still read.
    auto cut = CountQueryReply::read("<r><retVal>0</retVal><msg>1</msg><servicelist><service name=\"red\" expired=\"0\"/>");
    EXPECT_TRUE(cut.succeeded());
    EXPECT_TRUE(cut.servicelist.empty());
    EXPECT_FALSE(cut.servicelistEnded);
}

class BalanceButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(m_dir.path());
        // No balance kept by an earlier test of this process.
        platform::UserDefaults::account().set("DialController_ZorbitValue", platform::PlistValue());
    }
    test::TempDir m_dir;
};

// The call screen's balance query stores a balance only from a reply that
// says so; anything else leaves the stored balance as it was.
TEST_F(BalanceButtonTest, TheCallScreensQueryStoresOnlyAGoodReply)
{
    struct Case {
        const char* what;
        const char* body;
        bool stored;
    };
    const Case cases[] = {
        { "a good reply", "<r><retVal>0</retVal><msg>12.34</msg></r>", true },
        { "refused", "<r><retVal>1</retVal><msg>12.34</msg></r>", false },
        { "no retVal (a proxy's page)", "<html><msg>12.34</msg></html>", false },
        { "retVal 0 without a balance", "<r><retVal>0</retVal></r>", false },
        { "not XML", "bad gateway", false },
        { "empty", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::UserDefaults::account().set("DialController_ZorbitValue", std::string("7.00"));
        setFixedText(g_settings.zorbitBalance, "7");
        EXPECT_EQ(storeCountReply(c.body, platform::UserHandle::current()), c.stored);
        EXPECT_EQ(platform::UserDefaults::account().string("DialController_ZorbitValue"), c.stored ? "123.40" : "7.00");
        EXPECT_EQ(fixedString(g_settings.zorbitBalance), c.stored ? "123" : "7");
    }
}

TEST_F(BalanceButtonTest, ANewQueryCancelsTheOneUnderWay)
{
    // The first query's answer comes late; the second one's at once.
    std::atomic<int> served { 0 };
    test::RawHttpListener listener([&](int connection, const std::string& head) {
        std::string target = test::RawHttpListener::target(head);
        ++served;
        if (target.find("first") != std::string::npos) {
            std::this_thread::sleep_for(300ms);
            test::RawHttpListener::answer(connection, 200, "<retVal>0</retVal><msg>1</msg>");
        } else {
            test::RawHttpListener::answer(connection, 200, "<retVal>0</retVal><msg>12.34</msg>");
        }
    });
    auto button = platform::ui::make<ShowZorbitView>(platform::ui::Rect(0, 0, 83, 30));
    button->initZorbitView();
    EXPECT_EQ(button->valueLabel()->text(), "");
    int ended = 0;
    button->onQueryEnded = [&] { ++ended; };
    std::string which = "first";
    button->requestUrl = [&] { return listener.base() + "/user/getcount_api.php?" + which; };
    button->startRequestCurrrntZorbit();
    platform::RunLoop::main().runUntil([&] { return served.load() >= 1; }, murrex::test::kPatience);
    which = "second";
    button->startRequestCurrrntZorbit();
    platform::RunLoop::main().runUntil([&] { return ended >= 1; }, murrex::test::kPatience);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(button->valueLabel()->text(), "123个");
    // The first answer, late, changes nothing.
    EXPECT_TRUE(murrex::test::awaitBackgroundWork());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(button->valueLabel()->text(), "123个");
    EXPECT_EQ(platform::UserDefaults::account().string("DialController_ZorbitValue"), "123.40");
    EXPECT_FALSE(button->queryUnderWay());
}

TEST_F(BalanceButtonTest, FailuresKeepTheLabelAndStillEndTheQuery)
{
    ShowZorbitView::storeZorbit("50.00", platform::UserHandle::current());
    test::RawHttpListener listener([&](int connection, const std::string& head) {
        if (test::RawHttpListener::target(head).find("down") != std::string::npos)
            test::RawHttpListener::answer(connection, 500, "oops");
        else
            test::RawHttpListener::answer(connection, 200, "<retVal>3</retVal><msg>99</msg>");
    });
    auto button = platform::ui::make<ShowZorbitView>(platform::ui::Rect(0, 0, 83, 30));
    button->initZorbitView();
    // The stored balance shows before any answer.
    EXPECT_EQ(button->valueLabel()->text(), "50个");
    int ended = 0;
    button->onQueryEnded = [&] { ++ended; };
    for (const char* path : { "/down", "/refused" }) {
        std::string address = listener.base() + path;
        button->requestUrl = [address] { return address; };
        int before = ended;
        button->startRequestCurrrntZorbit();
        platform::RunLoop::main().runUntil([&] { return ended > before; }, murrex::test::kPatience);
        EXPECT_EQ(ended, before + 1) << path;
        EXPECT_EQ(button->valueLabel()->text(), "50个") << path;
    }
    EXPECT_EQ(ShowZorbitView::getZorbit(), "50.00");
    // "queryNewPoints" starts a query too.
    int before = ended;
    platform::NotificationCenter::defaultCenter().post("queryNewPoints");
    EXPECT_TRUE(button->queryUnderWay());
    platform::RunLoop::main().runUntil([&] { return ended > before; }, murrex::test::kPatience);
    EXPECT_EQ(ended, before + 1);
}


// The dial page stays while another account signs in: the first one's
// balance neither stays on its label nor comes in late for the next one.
TEST_F(BalanceButtonTest, AnotherAccountNeverSeesTheFirstOnesBalance)
{
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    ShowZorbitView::storeZorbit("50.00", platform::UserHandle::current());
    std::atomic<bool> answer { false };
    test::RawHttpListener listener([&](int connection, const std::string& head) {
        if (test::RawHttpListener::target(head).find("slow") != std::string::npos)
            while (!answer.load())
                std::this_thread::sleep_for(5ms);
        if (test::RawHttpListener::target(head).find("down") != std::string::npos)
            test::RawHttpListener::answer(connection, 500, "oops");
        else
            test::RawHttpListener::answer(connection, 200, "<retVal>0</retVal><msg>77</msg>");
    });
    auto button = platform::ui::make<ShowZorbitView>(platform::ui::Rect(0, 0, 83, 30));
    button->initZorbitView();
    EXPECT_EQ(button->valueLabel()->text(), "50个");
    int ended = 0;
    button->onQueryEnded = [&] { ++ended; };
    // The first account's query is under way as the second one signs in
    // (the balance kept is the first account's, in its own defaults).
    std::string address = listener.base() + "/slow";
    button->requestUrl = [&] { return address; };
    button->startRequestCurrrntZorbit();
    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    answer = true;
    platform::RunLoop::main().runUntil([&] { return ended >= 1; }, murrex::test::kPatience);
    EXPECT_EQ(ended, 1) << "the query still ends, so the button is armed";
    EXPECT_EQ(button->valueLabel()->text(), "50个");
    EXPECT_EQ(ShowZorbitView::getZorbit(), std::nullopt) << "nothing kept for the second account";
    // The second account's own query fails: the first one's balance is gone
    // from the label all the same.
    address = listener.base() + "/down";
    button->startRequestCurrrntZorbit();
    EXPECT_EQ(button->valueLabel()->text(), "");
    platform::RunLoop::main().runUntil([&] { return ended >= 2; }, murrex::test::kPatience);
    EXPECT_EQ(button->valueLabel()->text(), "");
    ASSERT_TRUE(platform::switchUserFolder(""));
}

// After a direct call the call screen refreshes the balance: the dial's
// button asks anew and its label shows the new balance at once.
TEST_F(BalanceButtonTest, TheCallScreensRefreshUpdatesTheDialLabel)
{
    ShowZorbitView::storeZorbit("50.00", platform::UserHandle::current());
    test::RawHttpListener listener([&](int connection, const std::string&) {
        test::RawHttpListener::answer(connection, 200, "<retVal>0</retVal><msg>12.34</msg>");
    });
    auto button = platform::ui::make<ShowZorbitView>(platform::ui::Rect(0, 0, 83, 30));
    button->initZorbitView();
    button->requestUrl = [&] { return listener.base() + "/user/getcount_api.php"; };
    int ended = 0;
    button->onQueryEnded = [&] { ++ended; };
    EXPECT_EQ(button->valueLabel()->text(), "50个");
    // From the call screen's worker, as a call ends.
    std::thread([] { refreshDialBalance(); }).join();
    platform::RunLoop::main().runUntil([&] { return ended >= 1; }, murrex::test::kPatience);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(button->valueLabel()->text(), "123个");
    EXPECT_EQ(ShowZorbitView::getZorbit(), "123.40");
}

}
}
