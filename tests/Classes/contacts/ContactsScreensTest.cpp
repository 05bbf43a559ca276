// The contacts screens' models: sections of the list and the picker, the
// plain search, the backup document and the restore's rules, the number
// choice sheet; and a backup and restore against the stand-in service.
#include "Classes/contacts/ContactBackup.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/ContactsSections.h"
#include "Classes/contacts/ContactsWebApi.h"
#include "Classes/contacts/MultiSelectNumView.h"
#include "Classes/contacts/MurrexContactOperate.h"
#include "Classes/contacts/UploadAdressBookViewViewController.h"
#include "Classes/webapi/AccountChange.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <thread>
#include "Classes/shell/GlobalSettings.h"
#include "Classes/contacts/WebContactsView.h"
#include "platform/device/AddressBook.h"
#include "tests/Classes/friends/FriendsTestService.h"
#include "tests/support/TempDir.h"
#include "tests/support/EndScreens.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace murrex;
using murrex::platform::AddressBook;
using murrex::platform::Person;

namespace {

// Builds a row with a record id that is unique within the test run. A non-empty friendUser makes
// the row a friend's and is also used as its matched number.
ContactRow row(std::string name, std::vector<std::string> numbers = { "13800138000" }, std::string friendUser = {})
{
    ContactRow r;
    static int64_t next = 1;
    r.recordId = next++;
    r.name = std::move(name);
    r.numbers = std::move(numbers);
    r.friendUser = std::move(friendUser);
    r.matchedNumber = r.friendUser;
    return r;
}

std::vector<std::string> namesOf(const std::vector<ContactRow>& rows)
{
    std::vector<std::string> names;
    for (const auto& r : rows)
        names.push_back(r.name);
    return names;
}

// Returns keys.size() for a key that is not there, which would be out of range as an index, so it
// is asked only for keys the sections are known to have.
size_t sectionOf(const ContactsSections& s, const std::string& key)
{
    return static_cast<size_t>(std::find(s.keys.begin(), s.keys.end(), key) - s.keys.begin());
}

}

TEST(ContactsSections, SectionKeyOfNames)
{
    // Only ASCII letters and characters with a pinyin reading get a letter section; digits, signs,
    // É and the empty name go to #. The reading is taken character by character, so 重庆 is filed
    // under Z for zhong although the city's name is read with ch.
    const std::pair<const char*, const char*> cases[] = {
        { "张三", "Z" }, { "alice", "A" }, { "Alice", "A" }, { "123 Pizza", "#" }, { "+Home", "#" },
        { "Émile", "#" }, { "", "#" }, { "重庆", "Z" }, { "李四", "L" }, { "Bob", "B" },
    };
    for (auto [name, key] : cases)
        EXPECT_EQ(contactSectionKey(name), key) << name;
}

TEST(ContactsSections, FriendsFirstEachSectionInNameOrder)
{
    // The list keeps the reverse of the address book's name order.
    std::vector<ContactRow> list { row("Émile"), row("+Home"), row("123 Pizza"), row("张三"), row("Anna", {}, "13800000002"),
        row("Amy"), row("Alan", {}, "13800000003"), row("Adam") };
    ContactsSections s = buildContactsSections(list);
    // The search entry, the 26 letters and # make 28 keys, and they are there even when a section
    // has no rows.
    ASSERT_EQ(s.keys.size(), 28u);
    EXPECT_EQ(s.keys.front(), kContactsIndexSearch);
    EXPECT_EQ(s.keys.back(), "#");
    EXPECT_EQ(s.count, list.size());
    EXPECT_EQ(s.rowCount(0), 1); // the invite-friends row
    // The friends Anna and Alan come first in the order of the input, while Amy and Adam come out
    // reversed. Walking the input from its end, putting friends at the front and others at the
    // back, gives this order: Adam; Alan, Adam; Alan, Adam, Amy; Anna, Alan, Adam, Amy.
    EXPECT_EQ(namesOf(s.rows[sectionOf(s, "A")]), (std::vector<std::string> { "Anna", "Alan", "Adam", "Amy" }));
    EXPECT_EQ(namesOf(s.rows[sectionOf(s, "Z")]), (std::vector<std::string> { "张三" }));
    EXPECT_EQ(namesOf(s.rows[sectionOf(s, "#")]), (std::vector<std::string> { "123 Pizza", "+Home", "Émile" }));
    EXPECT_EQ(s.rowCount(static_cast<int>(sectionOf(s, "B"))), 0);
    // Section 5 is E, which exists but is empty, and section 99 does not exist; both give null.
    EXPECT_EQ(s.row(5, 0), nullptr);
    EXPECT_EQ(s.row(99, 0), nullptr);
}

TEST(ContactsSections, EmptyAddressBookKeepsTheFixedRows)
{
    ContactsSections s = buildContactsSections({});
    EXPECT_EQ(s.keys.size(), 28u);
    EXPECT_EQ(s.rowCount(0), 1);
    // Only section 0 has a row without contacts, the fixed one; the letters and # stay empty.
    for (int i = 1; i < 28; ++i)
        EXPECT_EQ(s.rowCount(i), 0);
}

TEST(ContactsSections, PickerOrdersByPinyinWithUsersFirstInOrder)
{
    ContactRow a = row("a"), b = row("B", {}, "13800000002"), c = row("c"), d = row("D", {}, "13800000003");
    a.pinyin = "A";
    b.pinyin = "B";
    c.pinyin = "C";
    d.pinyin = "D";
    // With equal names all four rows fall into section A, so the order inside it can come only
    // from the pinyin and from being a user.
    a.name = b.name = c.name = d.name = "Ab"; // one section
    ContactsSections s = buildPickerSections({ c, a, d, b });
    std::vector<int64_t> ids;
    for (const auto& r : s.rows[sectionOf(s, "A")])
        ids.push_back(r.recordId);
    // The users keep their pinyin order, and so do the others.
    EXPECT_EQ(ids, (std::vector<int64_t> { b.recordId, d.recordId, a.recordId, c.recordId }));
    // Unlike the list, the picker has no invite-friends row in its first section.
    EXPECT_EQ(s.rowCount(0), 0);
}

TEST(ContactsSections, SearchNamesIgnoringAsciiCaseAndNumbers)
{
    std::vector<ContactRow> list { row("王五", { "18600003333" }), row("LIly", { "13900000001" }), row("Alice", { "13500001111", "13511112222" }),
        row("李四", { "13611112222" }) };
    // Matches come out in the reverse of the list's order: LIly stands before Alice in the input
    // and after her here. Alice matches because li occurs inside her name, so a match need not be
    // at the start.
    EXPECT_EQ(namesOf(searchContacts(list, "li")), (std::vector<std::string> { "Alice", "LIly" }));
    // Both of Alice's numbers contain 1111, yet she is listed once.
    EXPECT_EQ(namesOf(searchContacts(list, "1111")), (std::vector<std::string> { "李四", "Alice" }));
    EXPECT_EQ(namesOf(searchContacts(list, "四")), (std::vector<std::string> { "李四" }));
    EXPECT_TRUE(searchContacts(list, "zz").empty());
    EXPECT_TRUE(searchContacts({}, "li").empty());
}

TEST(ContactBackup, DocumentEscapesAndReadsBack)
{
    int written = 0;
    // The contact without numbers is neither written nor counted, so three contacts give a count
    // of 2, and the nameless one is written as 未命名.
    std::string xml = contactBackupXml({ { "A&B<C>", { "13800138000", "010&1" } }, { "", { "13911112222" } }, { "无号码", {} } }, &written);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(xml,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><result><contact><na>A&amp;B&lt;C&gt;</na>"
        "<ph><tp>21</tp><lb>test</lb><nb>13800138000</nb></ph><ph><tp>21</tp><lb>test</lb><nb>010&amp;1</nb></ph></contact>"
        "<contact><na>未命名</na><ph><tp>21</tp><lb>test</lb><nb>13911112222</nb></ph></contact></result>");
    // Imitates the service's reply by putting a status and a count before the contacts. The
    // closing result tag stays without its opening one, so the reader must look for the elements
    // it needs and not insist on a well-formed document.
    std::string reply = "<retVal>0</retVal><count>2</count>" + xml.substr(xml.find("<contact>"));
    BackupDownload download = readBackupDownload(reply);
    EXPECT_EQ(download.count, 2);
    ASSERT_EQ(download.contacts.size(), 2u);
    EXPECT_EQ(download.contacts[0], (BackupContact { "A&B<C>", { "13800138000", "010&1" } }));
    EXPECT_EQ(download.contacts[1].name, "未命名");
}

TEST(ContactBackup, DownloadReaderLimitsAndBadInput)
{
    EXPECT_EQ(readBackupDownload("").count, 0);
    // The contact is cut off before its closing tag and is dropped whole instead of being returned
    // half read.
    EXPECT_TRUE(readBackupDownload("<count>3</count><contact><na>x").contacts.empty());
    // More contacts than the count are all read; the caps hold.
    std::string many = "<count>1</count>";
    // Each contact begins with an empty number, which the reader has to skip; otherwise numbers
    // would hold two entries where one is expected below.
    for (int i = 0; i < 5; ++i)
        many += "<contact><na>n" + std::to_string(i) + "</na><ph><nb></nb></ph><ph><nb>1380013800" + std::to_string(i) + "</nb></ph></contact>";
    EXPECT_EQ(readBackupDownload(many).contacts.size(), 5u);
    // The second argument caps how many contacts are read, here 3 of 5; the count element, which
    // says 1, limits nothing.
    EXPECT_EQ(readBackupDownload(many, 3).contacts.size(), 3u);
    EXPECT_EQ(readBackupDownload(many).contacts[0].numbers, (std::vector<std::string> { "13800138000" }));
    // Hexadecimal 674E is 李 and decimal 22235 is 四. An unknown entity and a lone ampersand are
    // kept as they stand, so no text is lost.
    EXPECT_EQ(unescapeXmlText("&#x674E;&#22235;&bogus;&"), "李四&bogus;&");
}

TEST(ContactBackup, PresentWhenNameAndNumbersMatch)
{
    std::vector<BackupContact> phone { { "李四", { "13611112222" } }, { "张三", { "13912345678", "01088889999" } } };
    struct Case { BackupContact downloaded; bool present; };
    // Numbers are compared after stripping and without regard to order, but both sides must hold
    // the same ones: one too many or one too few means not present. The name has to match exactly,
    // so a trailing space makes another person.
    const Case cases[] = {
        { { "李四", { "+86 136 1111 2222" } }, true },
        { { "李四", { "13611112222", "13700000000" } }, false },
        { { "张三", { "01088889999", "13912345678" } }, true },
        { { "张三", { "13912345678" } }, false },
        { { "李四 ", { "13611112222" } }, false },
        { { "王五", { "13611112222" } }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(backupContactPresent(c.downloaded, phone), c.present) << c.downloaded.name << " " << c.downloaded.numbers.size();
    // Labels are given by position, and from index 6 on they stay pager, so a contact with many
    // numbers never runs past the table.
    const char* labels[] = { "mobile", "iPhone", "main", "home fax", "work fax", "other fax", "pager", "pager" };
    for (size_t i = 0; i < std::size(labels); ++i)
        EXPECT_STREQ(restoredNumberLabel(i), labels[i]);
}

TEST(ContactBackup, RestoreAddsOnlyMissingPersonsAndChangesNoOne)
{
    test::TempDir dir;
    AddressBook book(dir / "AddressBook.vcf");
    Person li;
    li.firstName = "李四";
    li.phones.push_back({ "work", "13611112222" });
    int32_t liId = book.add(li);
    ASSERT_TRUE(book.save());
    std::vector<BackupContact> phone { { "李四", { "13611112222" } } };
    // 李四 is present despite the +86 prefix, and 空 has no numbers and is skipped. 王五 comes twice
    // but is added once, so a person just added must count as present for the rest of the run.
    // That leaves a result of 1.
    std::vector<BackupContact> downloaded { { "李四", { "+8613611112222" } }, { "王五", { "18600003333", "02166667777" } },
        { "王五", { "18600003333", "02166667777" } }, { "空", {} } };
    EXPECT_EQ(WebContactsView::restoreInto(book, phone, downloaded), 1);
    auto people = book.allPeople();
    ASSERT_EQ(people.size(), 2u);
    // The existing person keeps its id and its work label; a restore must not relabel or rewrite
    // somebody who is already there.
    EXPECT_EQ(*book.person(liId), (Person { liId, "李四", "", "", "", { { "work", "13611112222" } } }));
    EXPECT_EQ(people[1].firstName, "王五");
    EXPECT_EQ(people[1].phones, (std::vector<platform::LabeledValue> { { "mobile", "18600003333" }, { "iPhone", "02166667777" } }));
}

namespace {

// Keeps every reported number, so the tests can tell an empty report from none and see a number
// reported twice.
struct Chooser : MultiSelectNumDelegate {
    void GiveSelectedNum(const std::string& number) override { chosen.push_back(number); }
    std::vector<std::string> chosen;
};

}

TEST(MultiSelectNumView, ShortcutsButtonsAndTaps)
{
    auto& sheet = MultiSelectNumView::sharedInstance();
    Chooser chooser;
    sheet.setDelegate(&chooser);

    // With a single usable number there is nothing to choose, so it is reported at once and no
    // sheet is opened. Empty strings are dropped first, which makes the second call such a case
    // too.
    sheet.showSelectView({ "13800138000" });
    sheet.showSelectView({ "", "13900000001" });
    EXPECT_EQ(chooser.chosen, (std::vector<std::string> { "13800138000", "13900000001" }));
    EXPECT_EQ(sheet.actionSheet(), nullptr);

    struct Case { size_t numbers; int tap; int buttons; std::string reported; };
    // A sheet offers at most five numbers plus the cancel button: seven numbers give 6 buttons,
    // tap 4 reports n4 and tap 5 is cancel. Without numbers cancel is the only button, at index 0,
    // and nothing is reported.
    const Case cases[] = { { 0, 0, 1, "" }, { 3, 2, 4, "n2" }, { 3, 3, 4, "" }, { 7, 4, 6, "n4" }, { 7, 5, 6, "" } };
    for (const auto& c : cases) {
        chooser.chosen.clear();
        std::vector<std::string> numbers;
        for (size_t i = 0; i < c.numbers; ++i)
            numbers.push_back("n" + std::to_string(i));
        sheet.showSelectView(numbers);
        ASSERT_NE(sheet.actionSheet(), nullptr);
        EXPECT_EQ(sheet.actionSheet()->numberOfButtons(), c.buttons);
        EXPECT_EQ(sheet.actionSheet()->cancelButtonIndex(), c.buttons - 1);
        EXPECT_EQ(sheet.actionSheet()->buttonTitleAtIndex(c.buttons - 1), "取消");
        sheet.actionSheetClickedButtonAtIndex(c.tap);
        EXPECT_EQ(chooser.chosen, c.reported.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.reported });
        // Hiding releases the sheet, so each case starts without one left over from the case
        // before.
        sheet.hideActionSheet();
        EXPECT_EQ(sheet.actionSheet(), nullptr);
    }
    sheet.hideActionSheet();
    // The view is shared by the whole process while chooser lives on this stack, so the delegate
    // must be cleared before the test returns.
    sheet.setDelegate(nullptr);
}

// The switch says plainly what it sends: names and mobile numbers leave
// the phone for the service.
TEST(UploadAdressBookView, ConsentSaysWhatLeavesThePhone)
{
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.uploadContacts = 0;
    }
    auto screen = platform::ui::make<UploadAdressBookViewViewController>();
    screen->view();
    ASSERT_TRUE(screen->label());
    const std::string text = screen->label()->text();
    for (const char* said : { "姓名", "手机号码", "上传", "服务器" })
        EXPECT_NE(text.find(said), std::string::npos) << said;
    // The text must not claim that nothing is saved (不保存).
    EXPECT_EQ(text.find("不保存"), std::string::npos);
}

// The switch turned on, the screen left before the service answers: the
// setting is kept, the address book goes up and the change is announced.
TEST(UploadAdressBookView, TheSettingIsKeptWhenTheScreenWasLeftFirst)
{
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.uploadContacts = 0;
    }
    // Shared and captured by value, so the waiting function still has valid flags after the screen
    // and its members are gone.
    auto answerNow = std::make_shared<std::atomic<bool>>(false);
    auto sent = std::make_shared<std::string>();
    int uploads = 0, announced = 0;
    platform::ObserverScope observers;
    observers.observe(kUploadFlagChanged, [&](const platform::Notification&) { ++announced; });
    {
        auto screen = platform::ui::make<UploadAdressBookViewViewController>();
        screen->view();
        screen->sendSetting = [answerNow, sent](const std::string& value) {
            // Holds the answer back until the screen has been left. answerNow is set only after
            // goAhead returns, so the function has to run on another thread; on this one the test
            // would wait forever.
            while (!*answerNow)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            *sent = value;
            return true;
        };
        screen->onUploadAll = [&] { ++uploads; };
        screen->goAhead();
    }
    *answerNow = true;
    // Runs the main loop until no account change is pending, so the work that follows the answer
    // can finish there. The locals captured by reference stay valid because the test waits here.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return accountChangesUnderWay() == 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(*sent, "1");
    {
        std::lock_guard lock(globalSettingsMutex());
        EXPECT_EQ(g_settings.uploadContacts, 1) << "the setting was lost with its screen";
    }
    // Exactly one upload and one announcement: leaving the screen must neither lose them nor cause
    // them twice.
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(announced, 1);
    test::endScreens();
}

TEST(MurrexContactOperate, LabelCycle)
{
    EXPECT_EQ(MurrexContactOperate::NumLabelToNextNumLabelStr("mobile"), "iPhone");
    EXPECT_EQ(MurrexContactOperate::NumLabelToNextNumLabelStr("iPhone"), "home");
    EXPECT_EQ(MurrexContactOperate::NumLabelToNextNumLabelStr("pager"), "other");
    // The wrapped system form of a label is treated like the plain one, so it moves on to iPhone
    // just as mobile does.
    EXPECT_EQ(MurrexContactOperate::NumLabelToNextNumLabelStr("_$!<Mobile>!$_"), "iPhone");
    // A wrapped Other with a stray character behind it yields the exact wrapped label, so the
    // cycle is back on a known value.
    EXPECT_EQ(MurrexContactOperate::NumLabelToNextNumLabelStr("_$!<Other>!$_x"), "_$!<Other>!$_");
    // A label of the user's own has no place in the cycle, and the empty result lets the caller
    // tell this from a real next label.
    EXPECT_EQ(MurrexContactOperate::NumLabelToNextNumLabelStr("my label"), std::nullopt);
}

// Back up the address book, delete two contacts, restore: exactly those two
// come back, and the address-book editor's deletion reached the list.
struct ContactsBackupServiceTest : ::testing::Test {
    void SetUp() override
    {
        // The service must be started before its port is read, since the address of host.pay is
        // built from that port.
        server.start(dir / "service");
        setServiceConfigValue("host.pay", "http://127.0.0.1:" + std::to_string(server.service.ports().http));
    }
    void TearDown() override { server.stop(); }

    test::TempDir dir;
    // Declared after dir, so it is destroyed first, while the directory it keeps its data in still
    // exists.
    test::FriendsTestService server;
};

TEST_F(ContactsBackupServiceTest, BackUpDeleteTwoRestoreExactlyThoseTwo)
{
    AddressBook book(dir / "AddressBook.vcf");
    const std::pair<const char*, const char*> people[] = { { "李四", "13611112222" }, { "王五", "18600003333" }, { "A&B", "13500001111" },
        { "陈晨", "15800005555" } };
    std::vector<int32_t> ids;
    for (auto [name, number] : people) {
        Person p;
        p.firstName = name;
        p.phones.push_back({ "mobile", number });
        ids.push_back(book.add(p));
    }
    ASSERT_TRUE(book.save());
    platform::NotificationCenter center;
    ContactsHooks hooks;
    hooks.storedLastContactId = [] { return 0; };
    hooks.setStoredLastContactId = [](int32_t) { };
    hooks.attributionOf = [](const std::string&) { return std::string(); };
    ContactsList list(book, hooks, center);
    list.Load(true);
    ASSERT_EQ(list.Count(), 4u);

    // The backup is made from the list's rows, not from the book, so it holds names and numbers in
    // the form the list gives them.
    std::vector<BackupContact> phone;
    for (auto& r : contactRowsOf(list))
        phone.push_back({ r.name, r.numbers });
    int written = 0;
    std::string reply = uploadBackup(contactBackupXml(phone, &written));
    EXPECT_NE(reply.find("<retVal>0</retVal>"), std::string::npos) << reply;
    EXPECT_EQ(written, 4);
    EXPECT_NE(fetchBackupCount().find("<count>4</count>"), std::string::npos);

    MurrexContactOperate operate(book, list);
    // Each deletion takes the person out of both the book and the list, as the two counts show.
    // Repeating one returns false because the record is gone.
    EXPECT_TRUE(operate.onDelContact(ids[1]));
    EXPECT_TRUE(operate.onDelContact(ids[2]));
    EXPECT_FALSE(operate.onDelContact(ids[2]));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(book.count(), 2u);

    // The comparison list has to be rebuilt after the deletions. With the old one the two deleted
    // persons would pass as present and nothing would be restored.
    phone.clear();
    for (auto& r : contactRowsOf(list))
        phone.push_back({ r.name, r.numbers });
    BackupDownload download = readBackupDownload(fetchBackup());
    // The backup still holds all four, as deleting on the phone does not touch what was uploaded.
    EXPECT_EQ(download.count, 4);
    EXPECT_EQ(WebContactsView::restoreInto(book, phone, download.contacts), 2);
    std::vector<std::string> names;
    for (const auto& p : book.allPeople())
        names.push_back(p.firstName);
    // Restored persons are new records and may stand elsewhere than before, so both lists are
    // sorted the same way and only their content is compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected { "李四", "陈晨", "王五", "A&B" };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // A second restore finds everybody present.
    phone.clear();
    // The restore wrote to the book, so the list must be loaded again before its rows are taken;
    // otherwise phone would still lack the two restored persons.
    list.Load(true);
    for (auto& r : contactRowsOf(list))
        phone.push_back({ r.name, r.numbers });
    EXPECT_EQ(WebContactsView::restoreInto(book, phone, download.contacts), 0);
}

TEST_F(ContactsBackupServiceTest, WrongSignatureIsRefused)
{
    // Signing in with a wrong signature makes the service answer the upload with status 100, and
    // the count request gets a reply without any count element.
    test::signInAs(test::kMing, "wrong");
    EXPECT_NE(uploadBackup(contactBackupXml({ { "x", { "13800138000" } } })).find("<retVal>100</retVal>"), std::string::npos);
    EXPECT_EQ(fetchBackupCount().find("<count>"), std::string::npos);
}
