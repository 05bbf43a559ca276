/*
 * Runs the contacts list against a real address book file in a temporary directory, with hooks and
 * a notification center owned by the fixture. A test writes persons into the book, then has the
 * list read them with Load, by detection of new record ids, or one record at a time, and checks
 * the entries, the notifications and the stored last id. That stored id links the steps: detection
 * takes in persons above it and then moves it on. Since detection is joined separately, its
 * results are checked only after joinDetection.
 */
#include "Classes/contacts/ContactsList.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/FriendInfo.h"
#include "platform/device/AddressBook.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;
using murrex::platform::AddressBook;
using murrex::platform::Person;

namespace {

// Every number gets the Mobile label, landlines included, so a test that depends on labels has to
// add its phones itself.
Person listPerson(std::string last, std::string first, std::vector<std::string> numbers)
{
    Person p;
    p.lastName = std::move(last);
    p.firstName = std::move(first);
    for (auto& n : numbers)
        p.phones.push_back({ platform::PhoneLabel::Mobile, n });
    return p;
}

struct ContactsListTest : ::testing::Test {
    ContactsListTest()
        : book(dir / "AddressBook.vcf")
    {
    }

    // The hooks capture the fixture and read its fields at call time. Changing friendNumber or
    // stored in a test therefore takes effect at the list's next call, without new hooks.
    ContactsHooks hooks()
    {
        ContactsHooks h;
        h.storedLastContactId = [this] { return stored; };
        h.setStoredLastContactId = [this](int32_t id) { stored = id; };
        h.findFriendByPhoneNumber = [this](const std::string& mobile) -> FriendInfo* {
            return mobile == friendNumber ? &friendRecord : nullptr;
        };
        h.attributionOf = [](const std::string& number) { return number.starts_with("13") ? std::string("广东深圳") : std::string(); };
        return h;
    }

    // Saves after each addition, so the person is in the file as well as in the book object, and
    // returns the record id the book assigned.
    int32_t add(Person p)
    {
        int32_t id = book.add(std::move(p));
        EXPECT_TRUE(book.save());
        return id;
    }

    // Declared before book because members are built in this order: the constructor takes the file
    // path from dir, and the directory outlives the book.
    test::TempDir dir;
    AddressBook book;
    platform::NotificationCenter center;
    int32_t stored { 0 };
    std::string friendNumber { "13900000002" };
    FriendInfo friendRecord {};
};

}

TEST_F(ContactsListTest, LoadBuildsNamesInitialsPinyinAndNumbers)
{
    // Numbers are stored stripped: +86 138 0000 0001 becomes 13800000001 and (0755)8888-1234
    // becomes 075588881234. 王五 has no number and is left out, which is why four persons give a
    // count of three.
    add(listPerson("张", "三", { "+86 138 0000 0001", "(0755)8888-1234" }));
    add(listPerson("Li", "Tom", { "13700000000" }));
    add(listPerson("", "", { "10086" }));
    add(listPerson("王", "五", {}));
    ContactsList list(book, hooks(), center);
    list.Load(true);
    EXPECT_TRUE(list.getLoadDoneFlag());
    ASSERT_EQ(list.Count(), 3u);
    ContactInfo* zhang = list.GetInfoByPhoneNumber("13800000001");
    ASSERT_NE(zhang, nullptr);
    EXPECT_EQ(fixedString(zhang->name), "张三");
    // A Chinese character contributes its first pinyin letter to the initials and a whole syllable
    // to the pinyin. Latin letters each count as a syllable of their own, so LiTom gives LITOM and
    // L|I|T|O|M below.
    EXPECT_EQ(fixedString(zhang->initials), "ZS");
    EXPECT_EQ(fixedString(zhang->pinyin), "ZHANG|SAN");
    EXPECT_EQ(*zhang->numbers, (TextList { "13800000001", "075588881234" }));
    ContactInfo* tom = list.GetInfoByPhoneNumber("137-0000-0000");
    ASSERT_NE(tom, nullptr);
    EXPECT_EQ(fixedString(tom->name), "LiTom");
    EXPECT_EQ(fixedString(tom->initials), "LITOM");
    EXPECT_EQ(fixedString(tom->pinyin), "L|I|T|O|M");
    // The lookup by number returns an empty name for a nameless person, although the entry itself
    // carries 未命名. Callers can thus tell a missing name from a real one.
    EXPECT_EQ(list.GetNameByPhoneNumber("10086"), "");
    EXPECT_EQ(fixedString(list.GetInfoByPhoneNumber("10086")->name), "未命名");
    // 80000 has a fixed name without being in the address book. It is matched as written, so the
    // same digits behind +86 find nothing.
    EXPECT_EQ(list.GetNameByPhoneNumber("80000"), "Murrex小秘书");
    EXPECT_EQ(list.GetNameByPhoneNumber("+8680000"), "");
    EXPECT_EQ(list.GetNameByPhoneNumber("+86 138-0000-0001"), "张三");
    EXPECT_EQ(list.GetNameByRecordId(zhang->recordId), "张三");
    EXPECT_EQ(list.GetNameByRecordId(999), "");
    EXPECT_EQ(stored, list.LastContactID());
    // Index 3 is one past the last of three entries; both ends of the range give null instead of
    // reading outside the list.
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST_F(ContactsListTest, ListRunsInReverseNameOrder)
{
    add(listPerson("", "B", { "2" }));
    add(listPerson("", "C", { "3" }));
    add(listPerson("", "A", { "1" }));
    ContactsList list(book, hooks(), center);
    list.Load(true);
    // The persons were added as B, C, A, so the expected C first and A last can come neither from
    // insertion order nor from its reverse.
    EXPECT_EQ(fixedString(list.GetAt(0)->name), "C");
    EXPECT_EQ(fixedString(list.GetAt(2)->name), "A");
}

TEST_F(ContactsListTest, FirstNumberOfAFriendIsMatched)
{
    add(listPerson("", "Second", { "13800000001", "13900000002" }));
    ContactsList list(book, hooks(), center);
    list.Load(true);
    ContactInfo* info = list.GetAt(0);
    EXPECT_EQ(info->friendInfo, &friendRecord);
    EXPECT_EQ(fixedString(info->matchedNumber), "13900000002");
    // The match is made while loading, so the list is loaded again after each change of
    // friendNumber and the entry is fetched anew.
    friendNumber = "13800000001";
    list.Load(true);
    EXPECT_EQ(fixedString(list.GetAt(0)->matchedNumber), "13800000001");
    friendNumber = "none";
    list.Load(true);
    EXPECT_EQ(list.GetAt(0)->friendInfo, nullptr);
    EXPECT_EQ(fixedString(list.GetAt(0)->matchedNumber), "");
}

TEST_F(ContactsListTest, DetectionAddsPersonsCreatedOutsideTheApp)
{
    for (int i = 0; i < 45; ++i)
        add(listPerson("", "P" + std::to_string(i + 1), { std::to_string(1000 + i + 1) }));
    // Ids up to 40 count as already seen, which leaves 41 to 45. Of these 41 and 43 are removed
    // and 44 loses its numbers, so only 42 and 45 may be taken in.
    stored = 40;
    book.remove(41);
    book.remove(43);
    Person p44 = *book.person(44);
    p44.phones.clear();
    book.update(p44);
    book.save();
    ContactsList list(book, hooks(), center);
    int up = 0, main = 0;
    platform::ObserverScope observers(center);
    observers.observe(kUpContactFromList, [&](const platform::Notification&) { ++up; });
    observers.observe(kUpContactFromListToMainView, [&](const platform::Notification&) { ++main; });
    list.detactNewContact();
    list.joinDetection();
    // Load was never called, so the two entries come from detection alone, the higher id first.
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.GetAt(0)->recordId, 45);
    EXPECT_EQ(list.GetAt(1)->recordId, 42);
    EXPECT_EQ(up, 1);
    EXPECT_EQ(main, 1);
    EXPECT_EQ(stored, 45);
    // The stored id is now 45, so a second run finds nothing new and must not post again.
    list.detactNewContact();
    list.joinDetection();
    EXPECT_EQ(up, 1);
}

// A person the application writes into the address book is listed once,
// also after the foreground's detection; persons another program added
// before it are still taken in.
TEST_F(ContactsListTest, OwnAdditionsAreListedOnceAfterDetection)
{
    struct Case {
        const char* what;
        bool outsideFirst;
    };
    for (const Case& c : { Case { "only our own addition", false }, Case { "another program's person before it", true } }) {
        SCOPED_TRACE(c.what);
        // Both cases share the fixture's book, so persons left by the previous case are removed
        // and the stored id is reset.
        for (const Person& gone : book.allPeople())
            book.remove(gone.recordId);
        ASSERT_TRUE(book.save());
        stored = 0;
        add(listPerson("", "Old", { "13500000000" }));
        ContactsList list(book, hooks(), center);
        list.Load(true);
        // Written to the book behind the list's back and before Neo, so its id is the lower one.
        // If adding Neo merely moved the stored id past itself, detection would skip this person.
        int32_t outside = c.outsideFirst ? add(listPerson("", "Outside", { "13700000000" })) : 0;
        list.addOneNumberToAB("Neo", "13600000000");
        list.detactNewContact();
        list.joinDetection();
        int neo = 0, others = 0;
        for (size_t i = 0; i < list.Count(); ++i)
            (fixedString(list.GetAt(int32_t(i))->name) == "Neo" ? neo : others)++;
        EXPECT_EQ(neo, 1);
        // Old is counted in both cases and Outside only in the second, hence 1 or 2.
        EXPECT_EQ(others, c.outsideFirst ? 2 : 1);
        if (outside) {
            EXPECT_NE(list.GetInfoByPhoneNumber("13700000000"), nullptr);
        }
        EXPECT_EQ(stored, list.LastContactID());
        EXPECT_EQ(stored, list.GetInfoByPhoneNumber("13600000000")->recordId);
    }
}

TEST_F(ContactsListTest, DetailLabelsAndSingleRecordUpkeep)
{
    Person p = listPerson("张", "三", { "13800000001" });
    p.phones.push_back({ platform::PhoneLabel::Home, "010-12345678" });
    p.phones.push_back({ "custom", "10086" });
    p.photo = "PNGDATA";
    int32_t id = add(p);
    ContactsList list(book, hooks(), center);
    list.Load(true);

    ContactInfo detail;
    // The caller supplies the three lists and the record id, and GetContactInfo fills the rest
    // from the address book. Entries held by the list itself have no labels, as the null check
    // further down shows.
    detail.numbers = std::make_unique<TextList>();
    detail.labels = std::make_unique<TextList>();
    detail.attributions = std::make_unique<TextList>();
    detail.recordId = id;
    list.GetContactInfo(detail);
    // A label outside the known set, here custom, falls back to 电话.
    EXPECT_EQ(*detail.labels, (TextList { "移动电话", "住宅", "电话" }));
    EXPECT_EQ(*detail.attributions, (TextList { "广东深圳", "", "" }));
    EXPECT_EQ(*detail.photo, "PNGDATA");
    list.GetContactInfo(detail);
    EXPECT_EQ(detail.labels->size(), 3u) << "filled again, not appended to";
    EXPECT_EQ(list.GetImageDataByPhoneNumber("13800000001"), "PNGDATA");
    EXPECT_EQ(list.GetImageDataByPhoneNumber("1"), std::nullopt);
    // The label is recognised even with an extra character after its closing mark.
    EXPECT_EQ(ContactsList::NumLabelToHanZiStr("_$!<Other>!$_x"), "其他");
    EXPECT_EQ(ContactsList::NumLabelToHanZiStr("_$!<HomeFAX>!$_"), "住宅传真");

    std::string name, numbers;
    ASSERT_TRUE(list.getNameAndNumList(id, name, numbers));
    EXPECT_EQ(name, "张三");
    // The numbers are joined with two bars after stripping, so 010-12345678 appears as
    // 01012345678.
    EXPECT_EQ(numbers, "13800000001||01012345678||10086");
    EXPECT_FALSE(list.getNameAndNumList(999, name, numbers));

    int up = 0;
    platform::ObserverScope observers(center);
    observers.observe(kUpContactFromList, [&](const platform::Notification&) { ++up; });
    // add was given a copy, so p does not know the id it received; without this line update would
    // not address the stored person.
    p.recordId = id;
    p.firstName = "四";
    p.phones = { { platform::PhoneLabel::Mobile, "13800000009" } };
    book.update(p);
    list.modifyOneContact(id);
    EXPECT_EQ(list.GetNameByPhoneNumber("13800000009"), "张四");
    EXPECT_EQ(list.GetAt(0)->labels, nullptr);
    EXPECT_EQ(up, 1);
    // An unknown id changes nothing and posts nothing, so up stays at 1.
    list.deleteOneContact(999);
    EXPECT_EQ(up, 1);
    list.deleteOneContact(id);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(up, 2);

    list.addOneNumberToAB("Neo", "13600000000");
    EXPECT_EQ(list.GetNameByPhoneNumber("13600000000"), "Neo");
    list.addOneNumberToAB("Again", "13600000000");
    // deleteOneContact took the person out of the list only, so the book still holds it beside
    // Neo. The second addition of 13600000000 creates no further person because the number is
    // already listed.
    EXPECT_EQ(book.count(), 2u);
}

TEST_F(ContactsListTest, RefusedAccessLeavesTheListEmpty)
{
    add(listPerson("", "A", { "1" }));
    book.setAccess(platform::AddressBookAccess::Denied);
    ContactsList list(book, hooks(), center);
    list.Load(true);
    // Refused access still finishes the load: the flag means that loading ended, not that contacts
    // were found.
    EXPECT_TRUE(list.getLoadDoneFlag());
    EXPECT_EQ(list.Count(), 0u);
    int up = 0;
    platform::ObserverScope observers(center);
    observers.observe(kUpContactFromList, [&](const platform::Notification&) { ++up; });
    book.setAccess(platform::AddressBookAccess::Authorized);
    // The list listens on this center and reloads before post returns, so the count can be checked
    // at once without joining anything.
    center.post(kNewContactIntoSystem);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(up, 1);
}
