#include "Classes/contacts/T9SearchManager.h"

#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/SearchCoreManager.h"
#include "platform/device/AddressBook.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(rows[0]->mode, 1);
    EXPECT_EQ(rows[0]->name, "张三");
    EXPECT_EQ(rows[0]->pinyin, "ZhangSan");
    EXPECT_EQ(rows[0]->matchPos, (std::vector<int64_t> { 0, 1 }));

    rows = search(manager, "123");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->mode, 2);
    EXPECT_EQ(rows[0]->name, "李四");
    EXPECT_EQ(rows[0]->matchPos, (std::vector<int64_t> { 3, 4, 5 }));

    // "266" spells Ann; "11" finds its number; "#" and "*" are ignored.
    rows = search(manager, "2*6#6");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->name, "Ann");
    EXPECT_EQ(rows[0]->mode, 1);
    rows = search(manager, "11");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->mode, 2);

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
