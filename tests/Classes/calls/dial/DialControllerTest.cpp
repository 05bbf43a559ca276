// The dial tab on its view tree: records and search results in the list,
// taps that call at once or open a line, call-mode buttons, no network,
// deleting records, the keypad moving in and out, and the container.
#include "Classes/calls/dial/DialControllerView.h"
#include "Classes/calls/dial/DialNotificationNames.h"
#include "Classes/calls/dial/DialScreens.h"
#include "Classes/common/FixedText.h"
#include "Classes/contacts/T9SearchManager.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlistValue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

#include "DialFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace platform::ui;

// Tests put records, contacts and roster users in place and then call open(), because the list is
// filled while the tab is being made. A record added after that appears in the list once
// kDialRefreshCallRec is posted, as DeletingRecords does.
class DialControllerTest : public test::DialTest {
protected:
    void SetUp() override
    {
        // The base goes first because it resets dialHooks() and dialDirectory() to empty; a search
        // double set before it would be wiped.
        DialTest::SetUp();
        // Web calls run on a queue of the test's own, drained before the
        // test ends: a call still running on the process-wide queue would
        // race the program's exit.
        m_web = std::make_unique<platform::DispatchQueue>("dial-test-web");
        // The context takes raw pointers to the queue, the store and the router, so the fixture
        // keeps ownership and has to outlast the screens that use them.
        m_context.web = m_web.get();
        m_db = std::make_unique<DB>(DBOptions { m_dir / "murrex.sqlite3", "1", &m_settings });
        m_context.store = m_db.get();
        m_context.router = &m_router;
        dialDirectory().search = [this](const std::string& keys, T9SearchResults& results) {
            results.clear();
            for (auto& [number, contact] : m_contacts) {
                if (number.find(keys) == std::string::npos)
                    continue;
                auto item = std::make_shared<T9SearchItem>();
                item->name = fixedString(contact->name);
                item->phoneArray = { number };
                // The row holds a bare pointer, so keep() hands the results shared ownership of
                // the item. It has to come second: after the move item is null and get() would
                // give nothing. The mark is the match's offset, 0 for "1391" in "13912345678".
                results.push_back(item.get(), T9SearchResults::ByNumber, T9RowMarks { {}, { int64_t(number.find(keys)) } });
                results.keep(std::move(item));
            }
        };
    }
    void TearDown() override
    {
        // An alert left up would be counted by the next test that expects exactly one visible
        // alert. Index 0 is not the confirming button, which is 1 in these tests.
        for (auto* alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // The screens go before the queue and the queue before the store, so that neither a screen
        // nor a web call still being drained is left with a pointer to something already
        // destroyed.
        m_window.reset();
        m_container.reset();
        m_web.reset();
        m_context.web = nullptr;
        m_db.reset();
        DialTest::TearDown();
    }
    std::unique_ptr<platform::DispatchQueue> m_web;
    // Writes to the store alone. The tick counts seconds, so records 86400 apart fall on different
    // days and are not joined into one line.
    void addRecord(const std::string& number, int type, int dir, int64_t tick)
    {
        CallRec rec;
        rec.callType = type;
        rec.dir = dir;
        setFixedText(rec.calledInfo, number);
        rec.tick = tick;
        m_db->AddCallRecord(rec);
    }
    // Builds the tab in a 320 by 568 window and lets half a second pass, so that work deferred or
    // animated by the start is over before a test looks at frames. A second call in the same test
    // would replace both the container and the window.
    DialController& open()
    {
        m_container = make<DialControllerView>(m_context);
        m_window = make<Window>(Rect(0, 0, 320, 568));
        m_window->setRootViewController(m_container);
        m_window->makeKeyAndVisible();
        m_container->InitUI();
        advance(0.5);
        return *m_container->dialController();
    }
    // Posts what the keypad posts when its text changes, so the list reacts as if keys were
    // pressed while the keypad's own number stays as it was.
    void typeNumber(const std::string& number)
    {
        platform::NotificationCenter::defaultCenter().post(kDialNumberChanged, number);
    }

    test::TempDir m_dir;
    // DBOptions gets the address of this object, so it must live longer than m_db; being declared
    // earlier, it is destroyed later.
    MemoryDBSettings m_settings;
    std::unique_ptr<DB> m_db;
    ScreenContext m_context;
    Ref<DialControllerView> m_container;
    Ref<Window> m_window;
};

TEST_F(DialControllerTest, ContainerMakesOneDialTabAndSizesIt)
{
    DialController& dial = open();
    DialController* first = &dial;
    // open() has already called InitUI once. Two more calls must keep the same dial controller, or
    // the pointer taken above and the shared one would part ways.
    m_container->InitUI();
    m_container->InitUI();
    EXPECT_EQ(m_container->dialController(), first);
    EXPECT_EQ(DialController::shared(), first);
    // 519 is the window's 568 less a strip of 49 at the bottom.
    EXPECT_EQ(m_container->view()->frame(), Rect(0, 0, 320, 519));
    EXPECT_EQ(dial.keypad()->view()->frame(), Rect(0, 519 - 221, 320, 221));
    // The table reaches down to 519 and so runs on behind the keypad, whose top is at 298; its
    // height does not depend on the keypad being up.
    EXPECT_EQ(dial.tableView()->frame(), Rect(0, 64, 320, 519 - 64));
    // The optional holds an empty string, which differs from holding nothing: a keypad exists and
    // has no input yet.
    EXPECT_EQ(dialPadInput(), std::optional<std::string>(""));
}

TEST_F(DialControllerTest, RecordsWithoutANumberAndMatchesWithOne)
{
    addRecord("13912345678", 1, 1, 1700000000);
    addRecord("13912345678", 1, 1, 1700000100); // same day: one line of two
    addRecord("18611112222", 2, 2, 1600000000);
    addContact("13912345678", "张伟");
    DialController& dial = open();
    // Three records give two lines, the newest first: row 0 joins the two calls of 13912345678 and
    // row 1 is the older 18611112222.
    ASSERT_EQ(dial.callRecords().size(), 2u);
    EXPECT_FALSE(dial.bShowSearch());
    auto* line = dynamic_cast<CallRecCell*>(dial.tableView()->cellForRow(IndexPath::forRow(0, 0)));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->labelName()->text(), "张伟");
    // The fixture's attribution double gives this place to numbers starting with 139 and an empty
    // string to others.
    EXPECT_EQ(line->labelDetail()->text(), "广东广州移动");
    // The count view is there because the line stands for two calls.
    EXPECT_NE(line->contentView()->viewWithTag(CallRecCell::kGroupCountTag), nullptr);

    typeNumber("1391");
    EXPECT_TRUE(dial.bShowSearch());
    ASSERT_EQ(dial.searchResult().size(), 1u);
    // The same row 0 now yields another cell class. A cast that gives null here would mean the
    // table still shows records.
    auto* match = dynamic_cast<FastDialCell*>(dial.tableView()->cellForRow(IndexPath::forRow(0, 0)));
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->labelName()->text(), "张伟");
    EXPECT_EQ(match->labelTel()->text(), "13912345678");
    EXPECT_EQ(dial.labelTel()->text(), "1391");

    // Empty text ends the search and brings back the two record lines, with no refresh post
    // needed.
    typeNumber("");
    EXPECT_FALSE(dial.bShowSearch());
    EXPECT_EQ(dial.tableView()->numberOfRows(0), 2);
}

TEST_F(DialControllerTest, TapCallsAtOnceOrOpensTheLine)
{
    // Added first but older, this number lands in row 1. The friend's newer call takes row 0.
    addRecord("18611112222", 1, 1, 1600000000);
    addRecord("13912345678", 1, 1, 1700000000);
    addUser("13912345678", 9);
    DialController& dial = open();
    TableView& table = *dial.tableView();

    // Direct calls only: an unknown number is called at once.
    setPreference(2);
    dial.didSelectRow(table, IndexPath::forRow(1, 0));
    EXPECT_EQ(m_calls, (std::vector<test::PlacedCall> { { "direct", "18611112222" } }));
    EXPECT_FALSE(dial.selectIndexPath());

    // The friend's line opens to 90 points; a second tap closes it.
    dial.didSelectRow(table, IndexPath::forRow(0, 0));
    EXPECT_EQ(dial.selectIndexPath(), std::optional<int>(0));
    // An open line is 90 high against 46 when closed: the strip's buttons start at 50 and are 40
    // high.
    EXPECT_EQ(table.rectForRow(IndexPath::forRow(0, 0)).size.height, 90);
    auto* cell = dynamic_cast<OpenCell*>(table.cellForRow(IndexPath::forRow(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->btn1()->title(), "免费");

    // Its free-call button calls the friend.
    cell->btn1()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(m_calls.back(), (test::PlacedCall { "free", "13912345678" }));
    // The call closed the line; a tap opens it again. A button without a
    // mode starts nothing and leaves the line open.
    EXPECT_FALSE(dial.selectIndexPath());
    dial.didSelectRow(table, IndexPath::forRow(0, 0));
    ASSERT_EQ(dial.selectIndexPath(), std::optional<int>(0));
    size_t before = m_calls.size();
    // Fetched again because the line was closed and reopened in between, and the table may use a
    // different cell for it.
    cell = dynamic_cast<OpenCell*>(table.cellForRow(IndexPath::forRow(0, 0)));
    // A friend under preference 2 gets three modes, so the fourth button has an empty title and
    // type -1.
    cell->btn4()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(m_calls.size(), before);
    EXPECT_EQ(dial.selectIndexPath(), std::optional<int>(0));

    // Without network nothing is called and the line stays open.
    m_router.online = false;
    // getNetStatus() of the router double returns the online flag. The refusal shows up as a
    // router message, and the line stays open so the user can try again.
    cell->btn1()->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(m_calls.size(), before);
    EXPECT_EQ(m_router.messages.back(), "网络不可用，请检查.");
    EXPECT_EQ(dial.selectIndexPath(), std::optional<int>(0));
    // With network this tap would call at once, as it did at the start of the test, so the check
    // covers the path without a strip too.
    dial.didSelectRow(table, IndexPath::forRow(1, 0));
    EXPECT_EQ(m_calls.size(), before);
}

TEST_F(DialControllerTest, OpeningALineClosesTheOtherOne)
{
    // Each record has its own number and its own day, which gives six separate lines. The newest,
    // i = 5, is row 0, and i = 0 is row 5.
    for (int i = 0; i < 6; ++i)
        addRecord("1391234567" + std::to_string(i), 1, 1, 1500000000 + i * 86400);
    // Preference 1 asks for the mode, so even numbers of nobody open a line and no call is placed.
    setPreference(1);
    DialController& dial = open();
    dial.didSelectRow(*dial.tableView(), IndexPath::forRow(5, 0));
    EXPECT_EQ(dial.selectIndexPath(), std::optional<int>(5));
    dial.didSelectRow(*dial.tableView(), IndexPath::forRow(2, 0));
    EXPECT_EQ(dial.selectIndexPath(), std::optional<int>(2));
    // Row 5 has to shrink back to 46; checking selectIndexPath alone would miss a row that stayed
    // tall.
    EXPECT_EQ(dial.tableView()->rectForRow(IndexPath::forRow(5, 0)).size.height, 46);
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(DialControllerTest, DeletingRecords)
{
    // The two calls of this number are far apart in time with another number's call between them,
    // so they make two lines. Deleting by user name must take both, from the list and from the
    // store.
    addRecord("13800000002", 0, 1, 1600000000);
    addRecord("18611112222", 1, 1, 1650000000);
    addRecord("13800000002", 0, 0, 1700000000);
    DialController& dial = open();
    ASSERT_EQ(dial.callRecords().size(), 3u);
    dial.deleteRecCallWithUserName("13800000002");
    ASSERT_EQ(dial.callRecords().size(), 1u);
    EXPECT_EQ(m_db->GetCallRecords().size(), 1u);

    dial.commitEditingStyle(*dial.tableView(), TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 0));
    EXPECT_TRUE(dial.callRecords().empty());
    EXPECT_TRUE(m_db->GetCallRecords().empty());

    addRecord("18611112222", 1, 1, 1650000000);
    // Adding to the store does not tell the tab, so the test posts the refresh and then gives the
    // reload time to run.
    platform::NotificationCenter::defaultCenter().post(kDialRefreshCallRec);
    advance(0.1);
    ASSERT_EQ(dial.callRecords().size(), 1u);
    dial.onDeleteCallRecBtn();
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "是否确定删除所有通话记录?");
    // Button 1 confirms. Only then are list and store emptied, not when the delete button is
    // pressed.
    alerts[0]->tapButton(1);
    EXPECT_TRUE(dial.callRecords().empty());
    EXPECT_TRUE(m_db->GetCallRecords().empty());
}

TEST_F(DialControllerTest, KeypadGoesDownAndComesBack)
{
    DialController& dial = open();
    // The flag reads the other way round from its name: true takes the keypad down and false
    // brings it back. The key's spelling is what the receiver looks up, so it must stay as it is.
    auto toggle = [](bool visible, bool animated) {
        platform::PlistValue::Dictionary info;
        info["visbleflag"] = platform::PlistValue(visible);
        info["aniflag"] = platform::PlistValue(animated);
        platform::NotificationCenter::defaultCenter().post(kDialHideKeypad, info);
    };
    toggle(true, true);
    advance(0.5);
    EXPECT_FALSE(dial.keypadVisibleStatus());
    // 548 lies below the tab's lower edge at 519, so the keypad is wholly outside the tab's area.
    // The delete button comes in from x -47 to 0 as the keypad leaves, and goes back when it
    // returns.
    EXPECT_EQ(dial.keypad()->view()->frame().origin.y, 568 - 20);
    EXPECT_EQ(dial.deleteCallRecBtn()->frame().origin.x, 0);
    toggle(false, true);
    advance(0.5);
    EXPECT_TRUE(dial.keypadVisibleStatus());
    EXPECT_EQ(dial.keypad()->view()->frame().origin.y, 519 - 221);
    EXPECT_EQ(dial.deleteCallRecBtn()->frame().origin.x, -47);
}

TEST_F(DialControllerTest, LongPressOffersTheRootsChoice)
{
    addRecord("13800000002", 0, 1, 1600000000);
    addRecord("18611112222", 1, 1, 1650000000);
    DialController& dial = open();
    dial.dialCellLongPress(1); // a free call whose peer is no user any more
    EXPECT_TRUE(m_calls.empty());
    dial.dialCellLongPress(0);
    // The flag true tells the placing code that a long press started the call.
    EXPECT_EQ(m_calls, (std::vector<test::PlacedCall> { { "make", "18611112222", true } }));
    // The user is added while the tab is open, and the same press now calls: the roster is asked
    // at each press, not when the list is loaded.
    addUser("13800000002", 5);
    dial.dialCellLongPress(1);
    EXPECT_EQ(m_calls.back(), (test::PlacedCall { "make", "13800000002", true }));
}

// The switch shows while the service's configuration says "showme" 1,
// which a start may learn only after the tab was made: the tab follows the
// flag both ways, as a tab made after it does.
TEST_F(DialControllerTest, ShowOwnNumberSwitchFollowsTheServicesFlag)
{
    g_settings.showMe = 0;
    DialController& dial = open();
    EXPECT_TRUE(dial.showPhoneNumButton()->isHidden());
    g_settings.showMe = 1;
    platform::NotificationCenter::defaultCenter().post(kDialRefreshShowMeFlag);
    EXPECT_FALSE(dial.showPhoneNumButton()->isHidden());
    g_settings.showMe = 0;
    platform::NotificationCenter::defaultCenter().post(kDialRefreshShowMeFlag);
    EXPECT_TRUE(dial.showPhoneNumButton()->isHidden());
}

TEST_F(DialControllerTest, ShowOwnNumberSwitch)
{
    DialController& dial = open();
    // The service's "1" shows the number, "0" hides it: the switch's picture
    // follows both.
    dial.getShowRealPhoneNumberStatusSucceed("1");
    // The flag is the service's digit plus one: "0" gives 1, "1" gives 2 and "2" gives 3.
    EXPECT_EQ(dial.showPhoneNumFlag(), 2);
    EXPECT_EQ(dial.showPhoneNumButton()->image().name(), "show_phone_Numer_1.png");
    dial.getShowRealPhoneNumberStatusSucceed("0");
    EXPECT_EQ(dial.showPhoneNumFlag(), 1);
    EXPECT_EQ(dial.showPhoneNumButton()->image().name(), "show_phone_Numer_2.png");
    dial.getShowRealPhoneNumberStatusSucceed("2");
    EXPECT_EQ(dial.showPhoneNumFlag(), 3);
    // In state 3 the switch offers the privilege instead of changing anything, and button 1 of
    // that alert leads to the screen that enables it.
    dial.showPhoneNumber();
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "您还未开通此项特权");
    alerts[0]->tapButton(1);
    EXPECT_EQ(m_router.shown.back(), "ShowEnableVipView");
    // The notification carries the new state as a bool; true moves the flag from 3 to 2 without
    // another answer from the service.
    platform::NotificationCenter::defaultCenter().post(kDialChangeShowNumStatus, true);
    EXPECT_EQ(dial.showPhoneNumFlag(), 2);
    dial.setShowPhoneNumberSucceed(false);
    EXPECT_EQ(dial.showPhoneNumFlag(), 1);
}

}
}
