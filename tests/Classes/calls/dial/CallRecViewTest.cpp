// The call-record page: the history texts as a table, the row heights,
// the number rule and the page for a group of calls.
#include "Classes/calls/dial/CallRecTexts.h"
#include "Classes/calls/dial/CallRecView.h"
#include "Classes/widgets/WidgetHooks.h"
#include "Classes/common/FixedText.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"

#include "Classes/common/ContactInfo.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

#include "DialFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace murrex {
namespace {

using namespace platform::ui;

// The number is always the same here; the fixture's store() overwrites it with the one a test
// needs.
CallRec rec(int type, int dir, int seconds, int64_t tick = 1700000000)
{
    CallRec r;
    r.callType = type;
    r.dir = dir;
    r.seconds = seconds;
    r.tick = tick;
    setFixedText(r.calledInfo, "13800000002");
    return r;
}

TEST(CallRecTexts, TypeDirectionAndDuration)
{
    // assistant and hidden affect just the type text, while the duration text depends on the
    // direction as well as the seconds.
    struct Case {
        int type, dir, seconds;
        bool assistant, hidden;
        const char* typeText;
        const char* dirText;
        const char* duration;
    };
    // Below 60 seconds the text counts seconds, padded with four trailing spaces; from there it
    // counts started minutes, so 60 gives 1, 61 gives 2 and 121 gives 3. Direction 2 reads as
    // incoming yet not connected, even with 30 seconds. The hidden flag renames type 0, and the
    // assistant flag turns type 1 into a free call.
    const Case cases[] = {
        { 0, 1, 59, false, false, "免费电话", "呼出", "59秒    " },
        { 0, 0, 60, false, true, "语音电话", "呼入", "1分钟" },
        { 1, 1, 61, false, false, "Murrex直拨", "呼出", "2分钟" },
        { 2, 1, 0, false, false, "Murrex回拨", "呼出", "未接通" },
        { 3, 2, 30, false, false, "Murrex视频", "呼入", "未接通" },
        { 7, 3, 0, false, false, "免费电话", "未接", "未接通" },
        { 1, 1, 121, true, false, "免费电话", "呼出", "3分钟" },
    };
    for (const Case& c : cases) {
        CallRec r = rec(c.type, c.dir, c.seconds);
        EXPECT_EQ(callrec::getCallType(r, c.assistant, c.hidden), c.typeText);
        EXPECT_EQ(callrec::getCallDir(r), c.dirText);
        EXPECT_EQ(callrec::ConvertSecondsAndDirToStr(c.seconds, c.dir), c.duration);
    }
    // Rounds up to whole minutes and never goes below zero: 59 seconds is 1 minute, 61 is 2, and
    // -5 is 0.
    const std::pair<int, int> minutes[] = { { -5, 0 }, { 0, 0 }, { 1, 1 }, { 59, 1 }, { 60, 1 }, { 61, 2 }, { 121, 3 } };
    for (auto [seconds, expected] : minutes)
        EXPECT_EQ(callrec::ConvertSecondsToMinutes(seconds), expected) << seconds;
}

TEST(CallRecTexts, SavingsCountOnlyCallsThatWereNotIncoming)
{
    // The outgoing 121 seconds count as 3 minutes. The 300 incoming seconds would add 5 more, but
    // direction 0 is left out. Three minutes at 0.20 make the 0.60 in the text.
    std::vector<CallRec> group { rec(1, 1, 121), rec(1, 0, 300) };
    EXPECT_EQ(callrec::totalCallMinutes(group), 3);
    EXPECT_EQ(callrec::savingsText(3), "以下通话共为您节省了: 0.60元.");
}

TEST(CallRecTexts, DatesInTheLocalZone)
{
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards old serves
    // only to tell whether TZ was set at all.
    std::string saved = old ? old : "";
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // This tick is 22:13 UTC on 14 November; eight hours later it is 06:13 on the 15th, so both
    // the day and the hour depend on the zone.
    EXPECT_EQ(callrec::ConvertDateToDay(1700000000), "2023年11月15日");
    EXPECT_EQ(callrec::ConvertDateToHour(1700000000), "06:13");
    // TZ belongs to the whole process, so it is put back for later tests. A variable that was not
    // set is removed, since an empty one is not the same.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CallRecTexts, HistoryHeights)
{
    // Collapsed, the row is 80 high whatever the count. Expanded, three calls give 120, which is
    // 20 for each call after the first. Seven would reach 200 at that rate but stop at 140, so the
    // growth is capped. The third argument takes off 29: 80 becomes 51 and 140 becomes 111.
    EXPECT_EQ(callrec::historyHeight(1, false, false), 80);
    EXPECT_EQ(callrec::historyHeight(1, true, true), 51);
    EXPECT_EQ(callrec::historyHeight(3, true, false), 120);
    EXPECT_EQ(callrec::historyHeight(7, true, false), 140);
    EXPECT_EQ(callrec::historyHeight(7, true, true), 111);
    EXPECT_EQ(callrec::historyHeight(7, false, false), 80);
}

TEST(CallRecTexts, SeparatedMobileNumber)
{
    // Eleven digits alone are not enough for the 3-4-4 split: 02087654321 has as many, but starts
    // with 0 and comes back unchanged.
    EXPECT_EQ(CallRecView::separatephoneNumber("13800000002"), "138-0000-0002");
    EXPECT_EQ(CallRecView::separatephoneNumber("02087654321"), "02087654321");
    EXPECT_EQ(CallRecView::separatephoneNumber("80000"), "80000");
}

// Runs the page against a real database in a temporary directory. A test puts users and contacts
// in the base fixture's lists, writes calls with store(), hands one to showCallRec, and then
// checks the page, the router's records and m_calls.
class CallRecViewTest : public test::DialTest {
protected:
    void SetUp() override
    {
        DialTest::SetUp();
        // The database receives the address of m_settings, which is therefore declared before m_db
        // and destroyed after it.
        m_db = std::make_unique<DB>(DBOptions { m_dir / "murrex.sqlite3", "1", &m_settings });
        ScreenContext context;
        context.store = m_db.get();
        context.router = &m_router;
        m_page = make<CallRecView>(context);
        m_window = make<Window>(Rect(0, 0, 320, 568));
        m_window->setRootViewController(m_page);
        m_window->makeKeyAndVisible();
        advance(0.3);
    }
    void TearDown() override
    {
        // The page's context holds a plain pointer to the database, so the window and the page
        // must be gone before m_db is released.
        m_window.reset();
        m_page.reset();
        m_db.reset();
        DialTest::TearDown();
    }
    // Writes the call to the database and returns the record, so a test can pass the same call
    // straight to showCallRec.
    CallRec store(const std::string& number, int type, int dir, int seconds, int64_t tick)
    {
        CallRec r = rec(type, dir, seconds, tick);
        setFixedText(r.calledInfo, number);
        m_db->AddCallRecord(r);
        return r;
    }
    test::TempDir m_dir;
    MemoryDBSettings m_settings;
    std::unique_ptr<DB> m_db;
    Ref<CallRecView> m_page;
    Ref<Window> m_window;
};

TEST_F(CallRecViewTest, GroupHistoryAndNumberRows)
{
    store("13912345678", 1, 1, 121, 1700000000);
    store("13912345678", 1, 0, 300, 1700000100);
    // The page is given just the newest call; the other two in groupList must come from the
    // database by their shared number.
    CallRec newest = store("13912345678", 1, 3, 0, 1700000200);
    addContact("13912345678", "张伟");
    m_page->showCallRec(newest);
    EXPECT_EQ(m_page->groupList().size(), 3u);
    EXPECT_EQ(m_page->showName(), "张伟");
    EXPECT_FALSE(m_page->inviteDisabled());
    TableView& table = *m_page->tableView();
    EXPECT_EQ(table.numberOfSections(), 2);
    // Section 0 is the history and section 1 the numbers. The heights agree with historyHeight for
    // three calls: 80 collapsed, 120 expanded.
    EXPECT_EQ(table.rectForRow(IndexPath::forRow(0, 0)).size.height, 80);
    m_page->expandCallRecordClick();
    EXPECT_EQ(table.rectForRow(IndexPath::forRow(0, 0)).size.height, 120);

    m_page->didSelectRow(table, IndexPath::forRow(0, 1));
    EXPECT_EQ(m_calls, (std::vector<test::PlacedCall> { { "make", "13912345678", false } }));
}

TEST_F(CallRecViewTest, StrangersNumberIsHidden)
{
    // The third argument makes the user a stranger. That outweighs the address-book entry added
    // next: the number stays hidden although the contact is known.
    addUser("13800000003", 3, true);
    addContact("13800000003", "陈静");
    CallRec r = store("13800000003", 0, 1, 30, 1700000000);
    m_page->showCallRec(r);
    EXPECT_TRUE(m_page->isHiddenNumber());
    EXPECT_TRUE(m_page->inviteDisabled());
    EXPECT_EQ(m_page->tableView()->numberOfSections(), 1);
    // The table has no section 1 now, but the handler is called for it anyway, to show that it
    // places no call to a hidden number by itself.
    m_page->didSelectRow(*m_page->tableView(), IndexPath::forRow(0, 1));
    EXPECT_TRUE(m_calls.empty());

    // A number of nobody shows its number again.
    CallRec other = store("18611112222", 1, 1, 30, 1700000000);
    // The same page is reused, so the hidden state of the previous call must not carry over.
    m_page->showCallRec(other);
    EXPECT_FALSE(m_page->isHiddenNumber());
    EXPECT_EQ(m_page->showName(), "18611112222");
}

}
}

namespace murrex {
namespace {

// The menu follows from who the number belongs to, the user's state and the address book. An entry
// in the book replaces the remark entry with contact editing, and one's own account gets profile
// editing alone.
TEST_F(CallRecViewTest, MenuByPeerState)
{
    struct Case {
        const char* name;
        std::string number;
        int kind; // 0 nobody, 1 friend, 2 stranger, 3 own account as stranger, 4 service number
        // States 2 and 4 lead to the unblock entry; 0, 1 and 3 lead to the block entry.
        int states;
        bool inBook;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        { "nobody", "18611112222", 0, 0, false, { "删除通话纪录" } },
        { "nobody in the book", "18611112222", 0, 0, true, { "编辑联系人", "删除通话纪录" } },
        { "friend", "13800000002", 1, 0, false, { "多人聊天", "备注名", "拉黑对方", "删除通话纪录" } },
        { "blocked friend in the book", "13800000002", 1, 2, true, { "多人聊天", "编辑联系人", "解除拉黑", "删除通话纪录" } },
        { "friend of an odd status", "13800000002", 1, 1, false, { "多人聊天", "备注名", "拉黑对方", "删除通话纪录" } },
        { "stranger", "13800000003", 2, 3, false, { "加为好友", "拉黑对方", "举报对方", "删除通话纪录" } },
        { "blacklisted stranger", "13800000003", 2, 4, false, { "加为好友", "解除拉黑", "举报对方", "删除通话纪录" } },
        { "own account", "13800000001", 3, 3, false, { "编辑资料" } },
        { "service number", "80000", 4, 0, false, { "删除通话纪录" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and repeat numbers, so users and contacts of the previous
        // case must go first.
        m_users.clear();
        m_contacts.clear();
        // addUser returns the stored user, so the state is in place before showCallRec looks the
        // user up.
        if (c.kind != 0)
            addUser(c.number, 7, c.kind == 2 || c.kind == 3).states = c.states;
        if (c.inBook)
            addContact(c.number, "某人");
        m_page->showCallRec(store(c.number, 1, 1, 30, 1700000000));
        EXPECT_EQ(m_page->menuEntries(), c.entries);
    }
}

TEST_F(CallRecViewTest, GroupChatEntryCarriesTheNewMarkUntilChosen)
{
    auto& icons = MurrexNewIconOperate::sharedMurrexNewIconOperate();
    // The flag lives in a shared object that outlasts the test. It is set to false here, meaning
    // not chosen yet, and again at the end for later tests.
    icons.setDictValue(false, "friendViewPeoplesTalk");
    addUser("13800000002", 7);
    m_page->showCallRec(store("13800000002", 1, 1, 30, 1700000000));
    // Opens the options sheet and looks through the subviews of its buttons for an image whose
    // text is "NEW". The result is true if the last such image sits on the group-chat button. The
    // sheet is closed by its cancel button, so no menu choice is made.
    auto marked = [&] {
        m_page->showRightButtonOptions();
        auto* sheet = dynamic_cast<ActionSheet*>(m_page->openSheet());
        // EXPECT with a separate return, because ASSERT macros need a function returning void and
        // this lambda returns bool.
        EXPECT_TRUE(sheet);
        if (!sheet)
            return false;
        bool found = false;
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            for (auto& sub : sheet->buttonAtIndex(i)->subviews())
                if (auto* image = dynamic_cast<ImageView*>(sub.get()); image && image->textForSearch() == "NEW")
                    found = sheet->buttonTitleAtIndex(i) == "多人聊天";
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        return found;
    };
    EXPECT_TRUE(marked());
    m_page->onMenuChoice("多人聊天");
    EXPECT_TRUE(icons.getDictValueForKey("friendViewPeoplesTalk"));
    EXPECT_FALSE(marked()) << "gone for good once chosen";
    icons.setDictValue(false, "friendViewPeoplesTalk");
}

// Title and command are derived from the same state and must agree, or an entry that says block
// would send "remove". States 0 and 3 add to the blacklist, 2 and 4 remove from it.
TEST(CallRecBlock, TheBlacklistCommandDoesWhatTheEntrySays)
{
    struct Case {
        int32_t states;
        const char* entry;
        const char* command;
    };
    for (const Case& c : { Case { 0, "拉黑对方", "add" }, Case { 3, "拉黑对方", "add" }, Case { 4, "解除拉黑", "remove" },
             Case { 2, "解除拉黑", "remove" } }) {
        SCOPED_TRACE(c.states);
        EXPECT_STREQ(CallRecView::blockEntryTitle(c.states), c.entry);
        EXPECT_STREQ(CallRecView::blacklistCommand(c.states), c.command);
    }
}

TEST_F(CallRecViewTest, BlockingYourselfIsRefused)
{
    addUser("13800000001", 1);
    m_page->showCallRec(store("13800000001", 0, 1, 30, 1700000000));
    m_page->onShieldMurrexFriend();
    EXPECT_EQ(m_router.messages, (std::vector<std::string> { "抱歉,您无法拉黑自己" }));
    // Nothing was started, so preventDoubleClick has to read 0 after the refusal.
    EXPECT_EQ(m_page->preventDoubleClick(), 0);
}

TEST_F(CallRecViewTest, DeletingTheGroupClosesThePage)
{
    // An older call of the same number, never passed to the page. The empty database below proves
    // that deleting takes the whole group.
    store("13912345678", 1, 1, 30, 1700000000);
    CallRec newest = store("13912345678", 1, 1, 30, 1700000100);
    m_page->showCallRec(newest);
    m_page->onMenuChoice("删除通话纪录");
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "是否确定删除通话纪录?");
    // Button 1 confirms; the records are removed and the page closed after this tap, not by the
    // menu choice.
    alerts[0]->tapButton(1);
    EXPECT_TRUE(m_db->GetCallRecords().empty());
    EXPECT_EQ(m_router.hidden, (std::vector<std::string> { "HideCallRecView" }));
}

}
}

namespace murrex {
namespace {

TEST_F(CallRecViewTest, MessageGoesToTheNumbersUserElseBySms)
{
    // A landline whose digits equal a user's id stays an SMS to the number.
    addUser("13800000002", 87654321);
    // The lookup must go by phone number: matching the id 87654321 would open a chat with an
    // unrelated user.
    m_page->showCallRec(store("87654321", 1, 1, 30, 1700000000));
    m_page->onSendMessage();
    EXPECT_EQ(m_router.shown.back(), "sendSmsMsg:");
    EXPECT_EQ(m_router.lastArgs.text(0), "87654321");

    m_page->showCallRec(store("13800000002", 0, 1, 30, 1700000000));
    m_page->onSendMessage();
    EXPECT_EQ(m_router.shown.back(), "ShowTalkView::");
}

TEST_F(CallRecViewTest, CopyTakesTheNumberOfTheRow)
{
    addContact("13912345678", "张伟");
    m_page->showCallRec(store("13912345678", 1, 1, 30, 1700000000));
    // The long press picks the row whose number the copy command takes, so it comes before
    // canPerformAction and performAction.
    m_page->contactCellLongPress(0);
    EXPECT_TRUE(m_page->canPerformAction("copyWith:"));
    m_page->performAction("copyWith:");
    EXPECT_EQ(Pasteboard::general().string(), "13912345678");
    // The menu is a shared object and would stay visible beyond this test.
    MenuController::shared().setMenuVisible(false);
}

}
}

namespace murrex {
namespace {

// The number sheet of "发消息": a contact of several numbers and nobody's
// asks which number gets the SMS; a user whose contact holds two users'
// numbers asks which chat, the last number first.
TEST_F(CallRecViewTest, MessagingAContactOfSeveralNumbersAsksWhichOne)
{
    auto contact = std::make_unique<ContactInfo>();
    setFixedText(contact->name, "张伟");
    contact->numbers = std::make_unique<TextList>(TextList { "13912345678", "02087654321" });
    // The contact is filed under the number that was called; the page finds the second number
    // through its list.
    m_contacts["13912345678"] = std::move(contact);
    m_page->showCallRec(store("13912345678", 1, 1, 30, 1700000000));
    m_page->onSendMessage();
    // modeFlag tells what the chosen number is for: 1 here for an SMS, 3 below for a chat.
    // GiveSelectedNum is then called directly in place of a tap on the sheet.
    EXPECT_EQ(m_page->modeFlag(), 1);
    EXPECT_EQ(MultiSelectNumView::sharedInstance().numbers(), (std::vector<std::string> { "13912345678", "02087654321" }));
    m_page->GiveSelectedNum("02087654321");
    EXPECT_EQ(m_router.shown.back(), "sendSmsMsg:");
    EXPECT_EQ(m_router.lastArgs.text(0), "02087654321");
    // An empty choice produces the message and no SMS.
    m_page->GiveSelectedNum("");
    EXPECT_EQ(m_router.messages.back(), "该联系人的手机号码为空.");

    addUser("13800000002", 2);
    addUser("13800000003", 3);
    auto both = std::make_unique<ContactInfo>();
    setFixedText(both->name, "两个号");
    both->numbers = std::make_unique<TextList>(TextList { "13800000002", "02011112222", "13800000003" });
    m_contacts["13800000002"] = std::move(both);
    m_page->showCallRec(store("13800000002", 0, 1, 30, 1700000000));
    // The landline in the middle belongs to no user and drops out; the two users' numbers come
    // back in reverse order of the contact's list.
    EXPECT_EQ(m_page->getFriendNumFromContact(), (std::vector<std::string> { "13800000003", "13800000002" }));
    m_page->onSendMessage();
    EXPECT_EQ(m_page->modeFlag(), 3);
    m_page->GiveSelectedNum("13800000003");
    EXPECT_EQ(m_router.shown.back(), "ShowTalkView::");
    // The number sheet is a shared instance, so it is hidden before the next test.
    MultiSelectNumView::sharedInstance().hideActionSheet();
}

TEST_F(CallRecViewTest, AddingToTheAddressBookByWhoTheNumberIs)
{
    // Presses the button with the given title and returns at once, so the sheet is not touched
    // after the tap. Running through the loop without a match is reported as a failure.
    auto tap = [this](const std::string& title) {
        auto* sheet = dynamic_cast<ActionSheet*>(m_page->openSheet());
        ASSERT_TRUE(sheet);
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == title)
                return sheet->tapButton(i);
        ADD_FAILURE() << "no button " << title;
    };
    // Declared before the observer scope, so it is destroyed after the callbacks that write to it.
    std::vector<std::pair<std::string, std::string>> posted;
    platform::ObserverScope watch;
    // name is captured by value, because the loop variable changes while the callbacks live on.
    for (const char* name : { "addcontact0038", "addcontact0038WithName" })
        watch.observe(name, [&posted, name](const platform::Notification& n) { posted.emplace_back(name, n.text()); });

    // Nobody's number: the sheet with its two ways; a new contact first.
    m_page->showCallRec(store("18611112222", 1, 1, 30, 1700000000));
    ASSERT_TRUE(m_page->offersAddContact());
    // One row for the number and one for adding it, which is why the tap below goes to row 1.
    EXPECT_EQ(m_page->tableView()->numberOfRows(1), 2);
    m_page->didSelectRow(*m_page->tableView(), IndexPath::forRow(1, 1));
    ASSERT_TRUE(m_page->openSheet());
    EXPECT_EQ(m_page->openSheet()->textForSearch(), "选择添加方式");
    tap("添加新联系人");
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, std::string>> { { "addcontact0038", "18611112222" } }));
    m_page->addContactButtonClick();
    tap("添加到现有联系人");
    EXPECT_EQ(m_router.shown.back(), "ShowContactsListViewController:");
    EXPECT_EQ(m_router.lastArgs.text(0), "18611112222");

    // A user who hides the number goes in under the name.
    posted.clear();
    addUser("13800000002", 2, false, true, "小红");
    m_page->showCallRec(store("13800000002", 0, 1, 30, 1700000000));
    // No sheet to tap this time: the notification goes out directly and carries the name, so the
    // hidden number is not passed on.
    m_page->addContactButtonClick();
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, std::string>> { { "addcontact0038WithName", "小红" } }));
    // The assistant and numbers in the book get no such row.
    m_page->showCallRec(store("80000", 1, 1, 30, 1700000000));
    EXPECT_FALSE(m_page->offersAddContact());
}

TEST_F(CallRecViewTest, BarFadesInAsTheListScrolls)
{
    // The alpha is the offset divided by 64, kept between 0.01 and 1: 32 gives 0.5, 200 stops at
    // 1, and -20 stays at 0.01.
    const std::pair<double, double> cases[] = { { -20, 0.01 }, { 0, 0.01 }, { 32, 0.5 }, { 64, 1.0 }, { 200, 1.0 } };
    for (auto [offset, alpha] : cases)
        EXPECT_DOUBLE_EQ(CallRecView::navigationBarAlpha(offset), alpha) << offset;
    EXPECT_DOUBLE_EQ(m_page->barAlpha(), 0.01);
    m_page->showCallRec(store("18611112222", 1, 1, 30, 1700000000));
    m_page->tableView()->setContentOffset({ 0, 32 });
    m_page->scrollViewDidScroll(*m_page->tableView());
    EXPECT_DOUBLE_EQ(m_page->barAlpha(), 0.5);
}

// A new remark is shown and stored; a block or an unblock saves the user's
// traceless setting as the store has it.
TEST_F(CallRecViewTest, RemarkTakeOverAndTracelessKeptOnBlock)
{
    FriendInfo& user = addUser("13800000002", 2, false, false, "小红");
    user.destroy = true;
    // Stored while destroy is true. The copy in memory is then set to false, so the two disagree
    // when the page saves.
    m_db->AddFriendRecord(user);
    m_page->showCallRec(store("13800000002", 0, 1, 30, 1700000000));
    user.destroy = false; // a stale copy in memory
    // Changing the remark also has to take destroy from the database; saving the copy in memory as
    // it stands would overwrite the stored true with false.
    m_page->refreshCallRecView("红姐", platform::UserHandle::current());
    EXPECT_EQ(fixedString(user.remarkName), "红姐");
    EXPECT_EQ(m_page->title(), "红姐");
    EXPECT_TRUE(user.destroy);
    EXPECT_TRUE(m_db->findFriendIsTraceless("13800000002"));

    // Made stale a second time, so saveBlockState has to fetch the stored setting by itself while
    // it sets the new state.
    user.destroy = false;
    CallRecView::saveBlockState(&user, 2, m_db.get());
    EXPECT_EQ(user.states, 2);
    EXPECT_TRUE(user.destroy);
    EXPECT_TRUE(m_db->findFriendIsTraceless("13800000002"));

    // Another page's user is not renamed through this one.
    EXPECT_FALSE(m_page->hasUser("13800000003"));
}

}
}

namespace murrex {
namespace {

// The head image full size in the profiles' viewer: a user of the roster
// by their name (the viewer fetches the large head), a contact by the
// photo; a number with neither opens nothing.
TEST_F(CallRecViewTest, HeadImageFullSizeInTheProfilesViewer)
{
    std::vector<std::string> opened;
    // The hooks are global and capture locals of this test by reference, so they are reset at the
    // end, before those locals disappear.
    widgetHooks().makeBigHeadByUser = [&](Rect, Rect head, const std::string& user) -> Ref<View> {
        // A head 70 wide, centred on the 320 page: (320 - 70) / 2 = 125.
        EXPECT_EQ(head, Rect(125, 72, 70, 70));
        if (std::none_of(m_users.begin(), m_users.end(), [&](const FriendInfo& u) { return fixedString(u.username) == user; }))
            return nullptr;
        opened.push_back("user " + user);
        return make<View>(Rect(0, 0, 320, 568));
    };
    widgetHooks().makeBigHeadByImage = [&](Rect, Rect, const Image& picture) -> Ref<View> {
        opened.push_back(picture.isNull() ? "no picture" : "picture");
        return make<View>(Rect(0, 0, 320, 568));
    };
    m_page->showCallRec(store("18611112222", 1, 1, 30, 1700000000));
    m_page->onTouchUsrHead();
    // The viewer is found by its tag; none is present when the number has neither user nor photo.
    EXPECT_EQ(m_page->view()->viewWithTag(909090), nullptr);

    addContact("13912345678", "张伟");
    // The photo is held as encoded PNG bytes, so a small filled image is encoded to get one that
    // decodes.
    m_contacts["13912345678"]->photo = std::make_unique<std::string>(*Image::filled({ 40, 40 }, Color::red()).pngData());
    m_page->showCallRec(store("13912345678", 1, 1, 30, 1700000000));
    m_page->onTouchUsrHead();
    EXPECT_NE(m_page->view()->viewWithTag(909090), nullptr);

    addUser("13800000002", 7);
    m_page->showCallRec(store("13800000002", 1, 1, 30, 1700000000));
    m_page->onTouchUsrHead();
    // The first number left no entry, the contact opened by picture and the user by name, in that
    // order.
    EXPECT_EQ(opened, (std::vector<std::string> { "picture", "user 13800000002" }));
    widgetHooks() = {};
}

// The list's contact rows carry only the numbers: the page fills its own
// copy of the contact, so every number row shows its label and the big head
// the contact's photo.
TEST_F(CallRecViewTest, NumberRowsTakeTheContactsLabelsAndPhoto)
{
    addContact("13912345678", "张伟");
    int fills = 0;
    // Stands in for the full directory lookup. Numbers and labels are parallel lists, matched by
    // position. The test sets no photo itself, so the one needed for the big head has to come from
    // here.
    dialDirectory().fillContactInfo = [&](ContactInfo& contact) {
        ++fills;
        contact.numbers = std::make_unique<TextList>(TextList { "13912345678", "02087654321" });
        contact.labels = std::make_unique<TextList>(TextList { "移动电话", "住宅" });
        contact.photo = std::make_unique<std::string>(*Image::filled({ 40, 40 }, Color::red()).pngData());
    };
    m_page->showCallRec(store("13912345678", 1, 1, 30, 1700000000));
    // At least one fill is required; the exact number is left open.
    EXPECT_GE(fills, 1);
    TableView& table = *m_page->tableView();
    ASSERT_EQ(table.numberOfRows(1), 2);
    const std::vector<std::string> labels { "移动电话", "住宅" };
    for (int row = 0; row < 2; ++row) {
        // The cell is requested from the page directly, and its label is searched for by text
        // among the content view's subviews, so its position does not matter.
        auto cell = m_page->cellForRow(table, IndexPath::forRow(row, 1));
        bool shown = false;
        for (const auto& sub : cell->contentView()->subviews())
            if (auto* label = dynamic_cast<Label*>(sub.get()); label && label->text() == labels[size_t(row)])
                shown = true;
        EXPECT_TRUE(shown) << row;
    }
    widgetHooks().makeBigHeadByImage = [](Rect frame, Rect, const Image&) -> Ref<View> { return make<View>(frame); };
    m_page->onTouchUsrHead();
    EXPECT_NE(m_page->view()->viewWithTag(909090), nullptr) << "the photo opens big";
    widgetHooks() = {};
}

}
}
