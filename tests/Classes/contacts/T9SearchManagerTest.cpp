#include "Classes/contacts/T9SearchManager.h"

#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/SearchCoreManager.h"
#include "platform/device/AddressBook.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace murrex;
using murrex::platform::Person;

namespace {

struct T9SearchManagerTest : ::testing::Test {
    T9SearchManagerTest()
        : book(dir / "AddressBook.vcf")
    {
        add("张", "三", { "13800000001", "02088886666" });
        add("李", "四", { "13912345678" });
        add("", "Ann", { "110" });
        hooks.storedLastContactId = [] { return 0; };
        hooks.setStoredLastContactId = [](int32_t) { };
    }

    int32_t add(std::string last, std::string first, std::vector<std::string> numbers)
    {
        Person p;
        p.lastName = std::move(last);
        p.firstName = std::move(first);
        for (auto& n : numbers)
            p.phones.push_back({ platform::PhoneLabel::Mobile, n });
        int32_t id = book.add(std::move(p));
        EXPECT_TRUE(book.save());
        return id;
    }

    T9SearchResults search(T9SearchManager& manager, const std::string& text)
    {
        T9SearchResults rows;
        manager.getSearchResult(text, rows);
        return rows;
    }

    test::TempDir dir;
    platform::AddressBook book;
    platform::NotificationCenter center;
    ContactsHooks hooks;
    SearchCoreManager core;
};

}

TEST_F(T9SearchManagerTest, NameRowsThenNumberRows)
{
    ContactsList list(book, hooks, center);
    list.Load(true);
    T9SearchManager manager(&list, core);
    EXPECT_EQ(manager.itemCount(), 4u);

    auto rows = search(manager, "94");
    ASSERT_EQ(rows.size(), 2u); // both numbers of 张三
    EXPECT_EQ(rows.mode(0), T9SearchResults::ByName);
    EXPECT_EQ(rows[0]->name, "张三");
    EXPECT_EQ(rows.marks(0).pinyin, "ZhangSan");
    EXPECT_EQ(rows.marks(0).matchPos, (std::vector<int64_t> { 0, 1 }));

    rows = search(manager, "123");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.mode(0), T9SearchResults::ByNumber);
    EXPECT_EQ(rows[0]->name, "李四");
    EXPECT_EQ(rows.marks(0).matchPos, (std::vector<int64_t> { 3, 4, 5 }));

    // "266" spells Ann; "11" finds its number; "#" and "*" are ignored.
    rows = search(manager, "2*6#6");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->name, "Ann");
    EXPECT_EQ(rows.mode(0), T9SearchResults::ByName);
    rows = search(manager, "11");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.mode(0), T9SearchResults::ByNumber);

    EXPECT_TRUE(search(manager, "#*").empty());
    EXPECT_TRUE(search(manager, std::string(25, '1')).empty());
    EXPECT_FALSE(search(manager, std::string(24, '1')).size() > 0);
}

TEST_F(T9SearchManagerTest, EditsFollowTheList)
{
    ContactsList list(book, hooks, center);
    list.Load(true);
    T9SearchManager manager(&list, core);
    int32_t id = add("王", "五", { "13700000000" });
    list.addABContactToTheList(id);
    manager.addOneNewSearchItem(id);
    auto rows = search(manager, "92649"); // wangw
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->rcdId, id);

    Person p = *book.person(id);
    p.lastName = "赵";
    book.update(p);
    list.modifyOneContact(id);
    manager.modifyOneSearchItem(id);
    EXPECT_TRUE(search(manager, "92649").empty());
    EXPECT_EQ(search(manager, "9426").size(), 3u); // zhao and both 张 numbers

    manager.deleteOneSearchItem(id);
    EXPECT_EQ(manager.itemCount(), 4u);
    EXPECT_EQ(search(manager, "9426").size(), 2u);
}

// The person editor's save reloads the whole list (and the index with it)
// before it adds the new person to the index: the person is found once.
TEST_F(T9SearchManagerTest, AddingAnIndexedRecordAgainKeepsOneRow)
{
    ContactsList list(book, hooks, center);
    list.Load(true);
    T9SearchManager manager(&list, core);
    int32_t id = add("王", "五", { "13700000000" });
    list.Load(true);
    manager.rebuildIndex();
    manager.addOneNewSearchItem(id);
    EXPECT_EQ(search(manager, "92649").size(), 1u); // wangw
    EXPECT_EQ(search(manager, "137000").size(), 1u);
    EXPECT_EQ(manager.itemCount(), 5u);
}

// The dial tab keeps the rows it shows while the address book changes
// under it: a row whose person was deleted, or whose index was rebuilt,
// still reads as it was found until the rows are let go (the sanitizer
// builds see a row read after its item went).
TEST_F(T9SearchManagerTest, RowsOutliveEditsOfTheIndex)
{
    ContactsList list(book, hooks, center);
    list.Load(true);
    T9SearchManager manager(&list, core);
    int32_t id = add("王", "五", { "13700000000" });
    list.addABContactToTheList(id);
    manager.addOneNewSearchItem(id);
    auto deleted = search(manager, "92649"); // wangw
    ASSERT_EQ(deleted.size(), 1u);
    auto rebuilt = search(manager, "94"); // zhangs
    ASSERT_EQ(rebuilt.size(), 2u);

    manager.deleteOneSearchItem(id);
    manager.rebuildIndex();
    EXPECT_EQ(deleted[0]->name, "王五");
    EXPECT_EQ(deleted[0]->phoneArray, (std::vector<std::string> { "13700000000" }));
    for (const T9SearchItem* row : rebuilt)
        EXPECT_EQ(row->name, "张三");
    // The rebuilt index (the list still holds 王五) gives rows of its own.
    auto again = search(manager, "92649");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0], deleted[0]);
    EXPECT_EQ(again[0]->name, "王五");
    EXPECT_EQ(search(manager, "94").size(), 2u);
}

namespace {

// The marks of every row as the search once worked them out, for each row
// it found, right after the search (its core still holding the traces of
// its name matches): what the rows showed before they were marked when read.
std::vector<T9RowMarks> marksOfEveryRowAtOnce(SearchCoreManager& core, const std::string& text, const T9SearchResults& rows)
{
    std::string typed = text;
    std::erase_if(typed, [](char c) { return c == '#' || c == '*'; });
    const bool digits = std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::vector<T9RowMarks> all;
    for (size_t i = 0; i < rows.size(); ++i) {
        const T9SearchItem& item = *rows[i];
        T9RowMarks marks;
        if (rows.mode(i) == T9SearchResults::ByName) {
            core.GetPinYin(item.localID, marks.pinyin, &marks.matchPos);
        } else {
            const std::string* number = item.phoneArray.size() == 1 ? &item.phoneArray.front() : nullptr;
            const size_t at = digits && number
                    && std::all_of(number->begin(), number->end(), [](char c) { return (unsigned char)c < 0x80 && c != '/'; })
                ? contacts::FindInShortText(*number, typed)
                : std::string::npos;
            if (at != std::string::npos) {
                for (size_t p = at; p < at + typed.size(); ++p)
                    marks.matchPos.push_back(int64_t(p));
            } else {
                std::vector<std::string> phone;
                std::vector<std::vector<int64_t>> positions;
                core.GetPhoneNum(item.localID, phone, positions);
                if (!positions.empty())
                    marks.matchPos = positions.front();
            }
        }
        all.push_back(std::move(marks));
    }
    return all;
}

}

// A row's marks (a name's pinyin and its matched letters, a number's
// matched digits) are worked out when the row is read, and are those the
// search gave every row at once: for names of several readings, Latin and
// mixed names, numbers with other characters than digits, texts of one to
// three keys and longer ones; rows read in any order, after later searches,
// and after the index let their contact go.
TEST_F(T9SearchManagerTest, RowsReadLaterShowTheMarksOfTheirSearch)
{
    add("长", "行", { "13800138000" });
    add("曾", "Tom", { "010/88886666", "*21#" });
    add("", "Tom Li", { "+86 139-1234-5678" });
    add("Zoë", "", { "5550123" });
    add("吕", "女", { "13712341234", "0755-2345678" });
    add("ＡＢ", "李", { "18600001111" });
    const char* surnames[] = { "张", "王", "李", "赵", "长", "行", "曾", "重", "单" };
    const char* given[] = { "伟", "芳", "秀英", "Tom", "三", "行长", "乐" };
    uint32_t seed = 5;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 40; ++i)
        add(surnames[next() % 9], given[next() % 7], { "13" + std::to_string(100000000 + next() % 900000000) });
    ContactsList list(book, hooks, center);
    list.Load(true);
    T9SearchManager manager(&list, core);

    std::vector<std::string> texts;
    for (int n = 0; n < 1110; ++n) // every text of one to three keys
        texts.push_back(n < 10 ? std::to_string(n) : n < 110 ? std::to_string(100 + n - 10).substr(1) : std::to_string(1000 + n - 110).substr(1));
    for (const char* text : { "9426", "94264", "242", "2426", "8888", "88886666", "0755", "1391234", "21", "*21#", "2*6#6", "zs", "ch", "+86",
             "1380013800", "92649", "5550", "58", "586", "666" })
        texts.push_back(text);

    size_t shown = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        auto rows = search(manager, text);
        const auto expected = marksOfEveryRowAtOnce(core, text, rows);
        // Read after another search, last row first.
        search(manager, text + "0");
        for (size_t i = rows.size(); i-- > 0;) {
            EXPECT_EQ(rows.marks(i).pinyin, expected[i].pinyin) << i;
            EXPECT_EQ(rows.marks(i).matchPos, expected[i].matchPos) << i;
        }
        shown += rows.size();
    }
    EXPECT_GT(shown, 2000u);

    // Rows kept while their contacts leave the index: marked when read as
    // when found.
    auto rows = search(manager, "9");
    const auto expected = marksOfEveryRowAtOnce(core, "9", rows);
    ASSERT_FALSE(rows.empty());
    manager.deleteOneSearchItem(rows[0]->rcdId);
    manager.rebuildIndex();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows.marks(i).pinyin, expected[i].pinyin) << i;
        EXPECT_EQ(rows.marks(i).matchPos, expected[i].matchPos) << i;
    }
}
