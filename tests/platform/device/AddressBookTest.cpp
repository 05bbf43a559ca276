/*
 * Exercises the vCard reader and writer on their own, then the address book that stores its people
 * through them. The vCard tests write people to text and read them back, or feed in broken text
 * and count the warnings. The book tests share a fixture with a temporary directory and mostly
 * open a second AddressBook on the same file, so that what they check has gone through save and
 * load. Change observers are heard only after the main run loop is drained.
 */
#include "platform/device/AddressBook.h"
#include "platform/device/VCard.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/File.h"
#include "platform/foundation/RunLoop.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex::platform;
using namespace std::chrono_literals;

namespace {
// A person whose fields need escaping (semicolon, comma, backslash, newline), with one phone label
// that is free text instead of a PhoneLabel constant.
Person zhang()
{
    Person p;
    p.lastName = "张";
    p.firstName = "三丰";
    p.organization = "武当;派, 总部";
    p.note = "第一行\n第二行 \\ 结束";
    p.phones = { { PhoneLabel::Mobile, "13800138000" }, { PhoneLabel::HomeFax, "010-6123 4567" }, { "宿舍", "+86 755 1234" },
        { PhoneLabel::IPhone, "13900000000" }, { PhoneLabel::Pager, "9" } };
    p.emails = { { PhoneLabel::Work, "zsf@example.com" } };
    // The explicit length keeps all 14 bytes; built from the bare literal, the string would end at
    // the first NUL, after 4 bytes.
    p.photo = std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\r\n\x01", 14);
    return p;
}

Person named(std::string last, std::string first, std::string number)
{
    Person p;
    p.lastName = std::move(last);
    p.firstName = std::move(first);
    p.phones = { { PhoneLabel::Mobile, std::move(number) } };
    return p;
}
}

TEST(VCard, RoundTripKeepsCjkNamesLabelsAndPhotos)
{
    Person a = zhang();
    a.recordId = 7;
    // The name takes 6 + 40 + 27 bytes in UTF-8; with "N:" and one semicolon that makes 76, so
    // this line has to be folded.
    Person b = named("欧阳", std::string(40, 'x') + "娜娜长名字测试折行", "13700000000");
    b.recordId = 9;
    std::string text = writeVCards({ a, b });
    // Folded lines stay within 75 bytes.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // Must be an ASSERT: with npos, end + 2 would wrap round to 1 and the loop would start
        // over.
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 75u);
        start = end + 2;
    }
    auto read = readVCards(text);
    EXPECT_TRUE(read.warnings.empty());
    ASSERT_EQ(read.people.size(), 2u);
    EXPECT_EQ(read.people[0], a);
    EXPECT_EQ(read.people[1], b);
}

TEST(VCard, CorruptLinesAreSkippedAndOtherCardsKept)
{
    // Three cards, of which the second and third lack END:VCARD. The next BEGIN, or the end of the
    // text, has to close them without losing the person.
    static const char raw[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:李;四;;;\r\nTEL;TYPE=CELL:13811112222\r\nX-MURREX-RECORD-ID:3\r\nEND:VCARD\r\n"
                       "stray text between cards\r\n"
                       "BEGIN:VCARD\r\nN:王;五;;;\r\n\xff\xfe\x00garbage\r\nno colon here\r\nPHOTO;ENCODING=b:***notbase64***\r\n"
                       "TEL:12345\r\nX-MURREX-RECORD-ID:abc\r\n"
                       "BEGIN:VCARD\r\nN:赵;六;;;\r\ntel;type=work;type=fax:555\r\nX-MURREX-RECORD-ID:4\r\n";
    // The literal holds a NUL byte: keep its full length.
    auto read = readVCards(std::string_view(raw, sizeof raw - 1));
    ASSERT_EQ(read.people.size(), 3u);
    EXPECT_EQ(read.people[0].lastName, "李");
    EXPECT_EQ(read.people[0].recordId, 3);
    EXPECT_EQ(read.people[1].firstName, "五");
    // An id that is not a number leaves recordId at 0, and the card itself is kept.
    EXPECT_EQ(read.people[1].recordId, 0);
    EXPECT_TRUE(read.people[1].photo.empty());
    ASSERT_EQ(read.people[1].phones.size(), 1u);
    // A TEL line without a TYPE reads as Other. The third card's lower-case tel with both work and
    // fax combines into WorkFax.
    EXPECT_EQ(read.people[1].phones[0].label, PhoneLabel::Other);
    EXPECT_EQ(read.people[2].phones[0].label, PhoneLabel::WorkFax);
    // stray text, bad UTF-8, no colon, photo, id, missing END twice.
    EXPECT_EQ(read.warnings.size(), 7u);
}

class AddressBookTest : public ::testing::Test {
protected:
    murrex::test::TempDir m_dir;
    // Initialized from m_dir, so it has to stay declared after it.
    std::filesystem::path m_file { AddressBook::defaultFile(m_dir.path()) };
};

TEST_F(AddressBookTest, RecordIdsAreNeverReused)
{
    int32_t last;
    {
        AddressBook book(m_file);
        EXPECT_EQ(book.add(named("甲", "一", "1")), 1);
        EXPECT_EQ(book.add(named("乙", "二", "2")), 2);
        last = book.add(named("丙", "三", "3"));
        EXPECT_EQ(last, 3);
        ASSERT_TRUE(book.save());
        EXPECT_TRUE(book.remove(last));
        EXPECT_FALSE(book.remove(last));
        ASSERT_TRUE(book.save());
    }
    AddressBook book(m_file);
    EXPECT_EQ(book.count(), 2u);
    // The people left hold ids 1 and 2, so counting on from the highest would give 3 again.
    // Expecting 4 means the used id outlives both its person and the book object that gave it out.
    EXPECT_EQ(book.add(named("丁", "四", "4")), 4);
    // Works on a copy; the book changes only through update(), which refuses the unknown id 99
    // below instead of adding that person.
    Person changed = *book.person(2);
    changed.phones.push_back({ PhoneLabel::Work, "22" });
    EXPECT_TRUE(book.update(changed));
    Person ghost = named("x", "y", "z");
    ghost.recordId = 99;
    EXPECT_FALSE(book.update(ghost));
    EXPECT_TRUE(book.hasUnsavedChanges());
    // Drops both unsaved changes: the added fourth person, and the second phone of person 2.
    book.revert();
    EXPECT_EQ(book.count(), 2u);
    EXPECT_EQ(book.person(2)->phones.size(), 1u);
}

TEST_F(AddressBookTest, DamagedFileKeepsTheGoodPeopleAndACopy)
{
    // No book has saved here yet, so the test makes the folder itself before writing the file.
    std::filesystem::create_directories(m_file.parent_path());
    const std::string damaged = writeVCards({ [] {
        Person p = zhang();
        p.recordId = 5;
        return p;
    }() }) + "BEGIN:VCARD\r\n\x01\x02\x03\r\nN:坏;卡;;;\r\nX-MURREX-RECORD-ID:5\r\nEND:VCARD\r\n";
    ASSERT_TRUE(writeFileAtomically(m_file, damaged));
    AddressBook book(m_file);
    EXPECT_FALSE(book.lastReadWarnings().empty());
    ASSERT_EQ(book.count(), 2u);
    EXPECT_EQ(book.person(5)->firstName, "三丰");
    // The second card claimed a taken id and was kept under a new one.
    EXPECT_EQ(book.person(6)->lastName, "坏");
    ASSERT_TRUE(book.save());
    // The copy holds the file byte for byte as it was before the save replaced it with a readable
    // one.
    EXPECT_EQ(readFile(std::filesystem::path(m_file.string() + ".damaged")), damaged);
    AddressBook again(m_file);
    EXPECT_TRUE(again.lastReadWarnings().empty());
    EXPECT_EQ(again.count(), 2u);
}

TEST_F(AddressBookTest, ChangeObserversHearSavesAndOutsideChanges)
{
    RunLoop& main = RunLoop::main();
    AddressBook book(m_file);
    int calls = 0;
    uint64_t observer = book.addChangeObserver([&] { ++calls; });
    book.add(named("李", "四", "13811112222"));
    ASSERT_TRUE(book.save());
    main.drain();
    EXPECT_EQ(calls, 1);

    // The book's own save must not count as an outside change.
    EXPECT_FALSE(book.reloadIfChangedOnDisk());
    {
        AddressBook other(m_file);
        other.add(named("阿", "毛", "1"));
        ASSERT_TRUE(other.save());
        // Another program's file is on disk before the book looks.
        ASSERT_TRUE(flushFileWriter());
    }
    // A different size always shows, even within the file system's clock tick.
    EXPECT_TRUE(book.reloadIfChangedOnDisk());
    EXPECT_EQ(book.count(), 2u);
    main.drain();
    EXPECT_EQ(calls, 2);

    book.removeChangeObserver(observer);
    ASSERT_TRUE(book.save());
    main.drain();
    EXPECT_EQ(calls, 2);

    // Pinyin order: a (阿), li (李).
    auto sorted = book.allPeopleSortedByName();
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0].lastName, "阿");
    EXPECT_EQ(sorted[1].lastName, "李");
}

TEST_F(AddressBookTest, AccessAnswerArrivesOnAWorkerThread)
{
    AddressBook book(m_file);
    std::atomic<int> answer { -1 };
    book.requestAccess([&](bool granted) { answer = granted; });
    // Denied after the first request was made, yet that request is still expected to answer 1;
    // only the second one sees the denial and answers 0. The value -1 stands for no answer yet.
    book.setAccess(AddressBookAccess::Denied);
    RunLoop::main().runUntil([&] { return answer.load() >= 0; }, 10s);
    EXPECT_EQ(answer.load(), 1);
    answer = -1;
    book.requestAccess([&](bool granted) { answer = granted; });
    RunLoop::main().runUntil([&] { return answer.load() >= 0; }, 10s);
    EXPECT_EQ(answer.load(), 0);
}
