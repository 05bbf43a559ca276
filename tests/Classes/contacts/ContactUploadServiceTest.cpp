// The contact upload and user matching against the stand-in service: real
// vCard address book, real SQLite snapshot, real HTTP on 127.0.0.1.
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/ContactsView.h"
#include "Classes/contacts/MurrexContactOperate.h"
#include "Classes/storage/DB.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/RunLoop.h"
#include "tests/Classes/friends/FriendsTestService.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <any>
#include <map>

using namespace murrex;
using platform::AddressBook;
using platform::Person;

namespace {

Person person(const char* last, const char* first, std::vector<platform::LabeledValue> phones)
{
    Person p;
    p.lastName = last;
    p.firstName = first;
    p.phones = std::move(phones);
    return p;
}

struct ContactUploadServiceTest : ::testing::Test {
    void SetUp() override
    {
        server.start(dir / "service");
        setServiceConfigValue("host.pay", "http://127.0.0.1:" + std::to_string(server.service.ports().http));
        g_settings.uploadContacts = 1;
        g_settings.uploadedContactId = 0;
        settings.setOwnAccount(test::kMing);
        db = std::make_unique<DB>(DBOptions { dir / "murrex.sqlite3", "1", &settings });
        zhang = book.add(person("张", "三", { { "mobile", "+86 138-0000-0002" }, { "home", "0755-8888 1234" } }));
        li = book.add(person("李", "四", { { "mobile", "139 1111 2222" } }));
        me = book.add(person("", "我自己", { { "mobile", test::kMing } }));
        ASSERT_TRUE(book.save());
        hooks.storedLastContactId = [] { return 0; };
        hooks.setStoredLastContactId = [](int32_t) { };
        hooks.attributionOf = [](const std::string&) { return std::string(); };
        list = std::make_unique<ContactsList>(book, hooks, center);
        list->Load(true);
    }
    void TearDown() override
    {
        operate.reset();
        g_settings.uploadContacts = 0;
        server.stop();
    }
    MurrexContactOperate& makeOperate(MurrexContactOperate::Hooks extra = {})
    {
        extra.store = [this] { return db.get(); };
        extra.findFriend = [this](const char* name) -> FriendInfo* {
            auto it = roster.find(name);
            return it == roster.end() ? nullptr : &it->second;
        };
        extra.createFriend = [this](const char* name, bool) {
            FriendInfo& info = roster[name];
            setFixedText(info.username, name);
            return &info;
        };
        operate = std::make_unique<MurrexContactOperate>(book, *list, std::move(extra));
        return *operate;
    }
    std::map<int64_t, std::string> snapshot()
    {
        std::map<int64_t, std::string> rows;
        for (const auto& row : db->getAllABRecordsByCreate())
            rows[row.recordId] = fixedString(row.name);
        return rows;
    }

    test::TempDir dir;
    test::FriendsTestService server;
    MemoryDBSettings settings;
    std::unique_ptr<DB> db;
    AddressBook book { dir / "AddressBook.vcf" };
    platform::NotificationCenter center;
    ContactsHooks hooks;
    std::unique_ptr<ContactsList> list;
    std::unique_ptr<MurrexContactOperate> operate;
    std::map<std::string, FriendInfo> roster;
    int32_t zhang = 0, li = 0, me = 0;
};

}

TEST_F(ContactUploadServiceTest, UploadOfAllThenMatchingMakesTheDemoAccountAFriend)
{
    auto& op = makeOperate();
    op.uploadABMain("1");
    op.joinWork();
    // Mobile numbers only, under the list's names; the snapshot has every
    // person and the last uploaded id moved on.
    EXPECT_EQ(server.service.uploadedContacts(test::kMing),
        (std::map<std::string, std::string> { { "13800000001", "我自己" }, { "13800000002", "张三" }, { "13911112222", "李四" } }));
    EXPECT_EQ(snapshot().size(), 3u);
    EXPECT_EQ(g_settings.uploadedContactId, me);

    // 张三's number is the second demo account: found and made a friend
    // under the address-book name; 李四 is nobody; the own number is left out.
    EXPECT_EQ(op.ThreadContactDetect("2#" + std::to_string(zhang), platform::UserHandle::current()), 1);
    ASSERT_TRUE(roster.contains(test::kHong));
    EXPECT_EQ(fixedString(roster[test::kHong].showName), "张三");
    EXPECT_NE(roster[test::kHong].uid, 0u);
    EXPECT_EQ(op.ThreadContactDetect("2#" + std::to_string(li), platform::UserHandle::current()), 0);
    EXPECT_EQ(op.ThreadContactDetect("2#" + std::to_string(me), platform::UserHandle::current()), 0);
    EXPECT_EQ(op.ThreadContactDetect("1#" + std::to_string(zhang), platform::UserHandle::current()), 0);
    EXPECT_EQ(roster.size(), 1u);
    // Stored in the roster table too.
    bool stored = false;
    db->setCreateFriendHook([&](const char* name, bool) -> FriendInfo* {
        stored = stored || std::string(name) == test::kHong;
        static FriendInfo scratch;
        return &scratch;
    });
    db->GetAllFriends();
    EXPECT_TRUE(stored);
}

TEST_F(ContactUploadServiceTest, NewContactsSinceTheLastUploadAndChangedOnesGoAgain)
{
    auto& op = makeOperate();
    op.ThreadUpload("1", platform::UserHandle::current());
    ASSERT_EQ(g_settings.uploadedContactId, me);
    // Nothing new: mode 2 sends nothing and keeps the settings.
    op.ThreadUpload("2", platform::UserHandle::current());
    EXPECT_EQ(g_settings.uploadedContactId, me);

    int32_t wang = book.add(person("王", "五", { { "mobile", "13700001111" } }));
    ASSERT_TRUE(book.save());
    list->Load(true);
    op.ThreadUpload("2", platform::UserHandle::current());
    EXPECT_EQ(server.service.uploadedContacts(test::kMing).at("13700001111"), "王 五");
    EXPECT_EQ(g_settings.uploadedContactId, wang);

    // 李四 gets another number and 我自己 goes: the comparison uploads
    // 李四 again and drops the gone person's row.
    auto changed = book.person(li);
    changed->phones.push_back({ "work", "13600002222" });
    ASSERT_TRUE(book.update(*changed));
    ASSERT_TRUE(book.remove(me));
    ASSERT_TRUE(book.save());
    list->Load(true);
    op.diffContacts(platform::UserHandle::current());
    op.joinWork();
    EXPECT_EQ(server.service.uploadedContacts(test::kMing).at("13600002222"), "李 四");
    EXPECT_FALSE(snapshot().contains(me));
}

TEST_F(ContactUploadServiceTest, NothingLeavesWithoutConsentAndAFailedPostIsNotCountedAsDone)
{
    g_settings.uploadContacts = 0;
    auto& op = makeOperate();
    op.uploadABMain("1");
    op.ThreadUpload("1", platform::UserHandle::current());
    op.ThreadUpOneContact(zhang, platform::UserHandle::current());
    EXPECT_EQ(op.ThreadContactDetect("2#" + std::to_string(zhang), platform::UserHandle::current()), 0);
    op.joinWork();
    EXPECT_TRUE(server.service.uploadedContacts(test::kMing).empty());
    EXPECT_TRUE(roster.empty());

    // With consent but a refused signature: nothing is noted as uploaded.
    g_settings.uploadContacts = 1;
    test::signInAs(test::kMing, "wrong");
    op.ThreadUpload("1", platform::UserHandle::current());
    EXPECT_EQ(g_settings.uploadedContactId, 0);
    EXPECT_TRUE(snapshot().empty());
}

TEST_F(ContactUploadServiceTest, AReplyNamingNumbersThatWereNotAskedIsNotBelieved)
{
    MurrexContactOperate::Hooks forged;
    forged.detectUsers = [](const std::vector<std::string>&) -> std::optional<std::string> {
        return "<root><buddy username=\"13812345678\" name=\"x\" userid=\"7\" status=\"0\"/>"
               "<buddy username=\"13800000002\" name=\"红\" userid=\"0\" status=\"0\"/>"
               "<buddy username=\"13800000002\" name=\"红\" userid=\"8\" status=\"1\"/></root>";
    };
    auto& op = makeOperate(std::move(forged));
    EXPECT_EQ(op.ThreadContactDetect("2#" + std::to_string(zhang), platform::UserHandle::current()), 0);
    EXPECT_TRUE(roster.empty());
}

// The person editor's roads: an addition with a number is saved, announced,
// and half a second later uploaded and matched; an edit is saved, followed
// in the list and uploaded; a cancelled editor changes nothing.
TEST_F(ContactUploadServiceTest, EditorAdditionsAndEditsAreSavedFollowedAndUploaded)
{
    platform::ManualClock clock;
    platform::RunLoop::main();
    platform::setClock(&clock);
    std::optional<Person> shown;
    std::string title;
    std::function<void(std::optional<Person>)> finish;
    MurrexContactOperate::Hooks editor;
    editor.showPersonEditor = [&](const Person& p, const std::string& t, bool, std::function<void(std::optional<Person>)> done) {
        shown = p;
        title = t;
        finish = std::move(done);
        return true;
    };
    auto& op = makeOperate(std::move(editor));
    int added = 0, reloads = 0;
    platform::ObserverScope watch;
    watch.observe(kNewContactIntoSystem, [&](const platform::Notification&) { ++added; });
    watch.observe(kReloadFriendInfo, [&](const platform::Notification&) { ++reloads; });

    platform::NotificationCenter::defaultCenter().post(kAddContact, std::string(test::kGang));
    ASSERT_TRUE(shown);
    EXPECT_EQ(title, "新建联系人");
    ASSERT_EQ(shown->phones.size(), 1u);
    EXPECT_EQ(shown->phones[0], (platform::LabeledValue { "mobile", test::kGang }));
    Person typed = *shown;
    typed.lastName = "刚";
    finish(typed);
    EXPECT_EQ(book.count(), 4u);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(roster.empty());
    platform::RunLoop::main().advanceBy(std::chrono::milliseconds(500));
    op.joinWork();
    const int32_t gang = book.allPeople().back().recordId;
    EXPECT_EQ(g_settings.uploadedContactId, gang);
    EXPECT_EQ(server.service.uploadedContacts(test::kMing).at(test::kGang), "刚 ");
    EXPECT_TRUE(roster.contains(test::kGang));

    // An edit: the list takes the new name with its initials.
    shown.reset();
    platform::NotificationCenter::defaultCenter().post(kEditContact, std::to_string(li));
    ASSERT_TRUE(shown);
    EXPECT_EQ(title, "编辑联系人");
    Person renamed = *shown;
    renamed.firstName = "思";
    renamed.phones.push_back({ "iPhone", "13700009999" });
    finish(renamed);
    op.joinWork();
    EXPECT_EQ(list->GetNameByRecordId(li), "李思");
    EXPECT_EQ(server.service.uploadedContacts(test::kMing).at("13700009999"), "李 思");

    // Cancelled: nothing is written.
    platform::NotificationCenter::defaultCenter().post(kAddContactWithName, std::string("无名"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->firstName, "无名");
    finish(std::nullopt);
    EXPECT_EQ(book.count(), 4u);
    platform::RunLoop::main().drain();
    platform::setClock(nullptr);
}

// A number added to an existing contact: the editor shows the person's
// numbers exactly as stored (an international one keeps its "+" and its
// blanks) and the new one labelled after the last; nothing is written until
// it saves, a cancel writes nothing, and saving writes the stored numbers
// back untouched.
TEST_F(ContactUploadServiceTest, ANumberForAnExistingContactGoesThroughTheEditor)
{
    std::optional<Person> shown;
    std::string title;
    bool editing = false;
    std::function<void(std::optional<Person>)> finish;
    MurrexContactOperate::Hooks editor;
    editor.showPersonEditor = [&](const Person& p, const std::string& t, bool edit, std::function<void(std::optional<Person>)> done) {
        shown = p;
        title = t;
        editing = edit;
        finish = std::move(done);
        return true;
    };
    auto& op = makeOperate(std::move(editor));
    const std::string added = "13700001111";
    auto post = [&](int32_t id) {
        platform::NotificationCenter::defaultCenter().post(kEditContactForExist,
            std::map<std::string, std::any> { { "rcdId", std::to_string(id) }, { "_phoneNum", added } });
    };
    const int32_t london = book.add(person("Smith", "Ann", { { "home", "+44 20 7946 0000" } }));
    ASSERT_TRUE(book.save());

    struct Case {
        const char* what;
        int32_t recordId;
        std::vector<platform::LabeledValue> shows;
    };
    const Case cases[] = {
        { "+86 mobile and a home line", zhang, { { "mobile", "+86 138-0000-0002" }, { "home", "0755-8888 1234" }, { "work", added } } },
        { "international number", london, { { "home", "+44 20 7946 0000" }, { "work", added } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto stored = book.person(c.recordId)->phones;
        shown.reset();
        post(c.recordId);
        ASSERT_TRUE(shown);
        EXPECT_EQ(title, "编辑联系人");
        EXPECT_TRUE(editing);
        EXPECT_EQ(shown->phones, c.shows);
        EXPECT_EQ(book.person(c.recordId)->phones, stored) << "nothing is written before the editor saves";
        finish(std::nullopt);
        EXPECT_EQ(book.person(c.recordId)->phones, stored);

        post(c.recordId);
        ASSERT_TRUE(finish);
        finish(*shown);
        op.joinWork();
        EXPECT_EQ(book.person(c.recordId)->phones, c.shows);
    }
    EXPECT_EQ(server.service.uploadedContacts(test::kMing).at(added), "Smith Ann");

    // A person without numbers gets the new one as a mobile number; a
    // record id that names nobody opens nothing.
    const int32_t bare = book.add(person("王", "五", {}));
    ASSERT_TRUE(book.save());
    shown.reset();
    post(bare);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->phones, (std::vector<platform::LabeledValue> { { "mobile", added } }));
    shown.reset();
    post(9999);
    EXPECT_FALSE(shown);
}

// A change of the book from outside is taken as the open edit's own only
// while an editor is really on screen: not after a lookup that opened
// nothing, nor when the editor was turned away, nor after it finished.
TEST_F(ContactUploadServiceTest, AnOutsideChangeCountsAsTheEditOnlyWhileTheEditorIsOpen)
{
    platform::RunLoop::main().drain();
    bool accept = true;
    std::function<void(std::optional<Person>)> finish;
    MurrexContactOperate::Hooks editor;
    editor.showPersonEditor = [&](const Person&, const std::string&, bool, std::function<void(std::optional<Person>)> done) {
        if (accept)
            finish = std::move(done);
        return accept;
    };
    makeOperate(std::move(editor));
    int edits = 0;
    platform::ObserverScope watch;
    watch.observe(kEditContactIntoSystem, [&](const platform::Notification&) { ++edits; });
    auto outsideChange = [&] {
        ASSERT_TRUE(book.save());
        platform::RunLoop::main().drain();
    };
    auto postAdd = [&](int32_t id) {
        platform::NotificationCenter::defaultCenter().post(kEditContactForExist,
            std::map<std::string, std::any> { { "rcdId", std::to_string(id) }, { "_phoneNum", std::string("13700001111") } });
    };

    postAdd(9999); // nobody: no editor
    outsideChange();
    EXPECT_EQ(edits, 0);

    accept = false; // the root turned the editor away
    postAdd(zhang);
    platform::NotificationCenter::defaultCenter().post(kEditContact, std::to_string(li));
    outsideChange();
    EXPECT_EQ(edits, 0);

    accept = true;
    platform::NotificationCenter::defaultCenter().post(kEditContact, std::to_string(li));
    ASSERT_TRUE(finish);
    outsideChange();
    EXPECT_EQ(edits, 1);
    outsideChange();
    EXPECT_EQ(edits, 1) << "taken once";

    platform::NotificationCenter::defaultCenter().post(kEditContact, std::to_string(li));
    finish(std::nullopt);
    outsideChange();
    EXPECT_EQ(edits, 1) << "a cancelled editor leaves nothing open";
}

// Persons created outside the application (found by the detection): each
// id above the last uploaded one is matched, then the new ones are
// uploaded.
TEST_F(ContactUploadServiceTest, PersonsAddedOutsideAreMatchedAndUploaded)
{
    auto& op = makeOperate();
    g_settings.uploadedContactId = me;
    const int32_t gang = book.add(person("刚", "", { { "mobile", test::kGang } }));
    ASSERT_TRUE(book.save());
    list->Load(true);
    platform::NotificationCenter::defaultCenter().post(kUpContactFromListToMainView);
    op.joinWork();
    EXPECT_TRUE(roster.contains(test::kGang));
    EXPECT_EQ(server.service.uploadedContacts(test::kMing).at(test::kGang), "刚 ");
    EXPECT_EQ(g_settings.uploadedContactId, gang);
}
