#include "Classes/contacts/SearchCore.h"
#include "Classes/contacts/SearchCoreManager.h"
#include "Classes/contacts/Utf16.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace murrex;
using namespace murrex::contacts;

namespace {

struct SearchCoreTest : ::testing::Test {
    void SetUp() override { LoadPolyphonesFromText(BundledPolyphoneText()); }

    void add(int64_t id, const std::string& name, const std::string& phones = "10086/")
    {
        tree.Add(id, utf16FromUtf8(name), utf16FromUtf8(phones));
    }
    int64_t word(int64_t id, const std::string& query) { return tree.MatchNameForTest(id, utf16FromUtf8(query)); }
    std::vector<int64_t> names(const std::string& query, std::vector<int64_t>* numbers = nullptr)
    {
        std::vector<int64_t> out;
        if (numbers)
            numbers->clear();
        tree.Search(utf16FromUtf8(query), nullptr, out, numbers);
        return out;
    }

    SearchTree tree;
};

int64_t matchWord(int first, int last, bool exact, bool whole)
{
    return int64_t { first } << 24 | int64_t { last } << 16 | int64_t { exact } << 8 | int64_t { whole };
}

}

TEST_F(SearchCoreTest, ReadingTableHoldsThePinnedRows)
{
    struct Row { char16_t c; const char* syllable; };
    for (auto [c, syllable] : { Row { u'一', "yi" }, { u'张', "zhang" }, { u'长', "zhang" }, { u'重', "zhong" },
             { u'行', "hang" }, { u'曾', "ceng" }, { u'吕', "lv" }, { u'女', "nv" }, { u'佛', "fo" }, { u'阿', "a" },
             { u'龥', "yue" } }) {
        CharReadings r = LookupReadings(c);
        ASSERT_FALSE(r.readings.empty()) << static_cast<int>(c);
        EXPECT_STREQ(SyllableText(r.readings[0]), syllable) << static_cast<int>(c);
    }
    EXPECT_TRUE(LookupReadings(u'给').readings.empty()); // "gei" is no syllable of the table
    EXPECT_EQ(LookupReadings(u'Ｚ').charCode, u'z');
    EXPECT_EQ(LookupReadings(u'ｚ').charCode, u'z');
}

TEST_F(SearchCoreTest, NameMatchTable)
{
    add(1, "张三丰");
    add(2, "张");
    add(3, "Tom Li");
    add(4, "李,四");
    add(5, "阿");
    add(6, "Tom3");
    struct Case { int64_t id; const char* query; int64_t word; };
    const Case cases[] = {
        { 1, "zsf", matchWord(0, 2, false, true) },
        { 1, "zhangsanfeng", matchWord(0, 2, true, true) },
        { 1, "zhsanf", matchWord(0, 2, false, true) },
        { 1, "sanfeng", matchWord(1, 2, false, false) },
        { 1, "zf", -1 },
        { 1, "张s", matchWord(0, 1, false, false) },
        { 1, "zhang san", matchWord(0, 1, false, false) },
        { 2, "z", matchWord(0, 0, false, true) },
        { 2, "zhan", matchWord(0, 0, false, true) },
        { 2, "zhang", matchWord(0, 0, true, true) },
        { 2, "zhangs", -1 },
        { 3, "tomli", matchWord(0, 4, true, true) },
        { 3, "TOML", matchWord(0, 3, false, false) },
        { 4, "ls", matchWord(0, 2, false, true) }, // the comma is skipped
        // One key: the first character that begins with it.
        { 1, "s", matchWord(1, 1, false, false) },
        { 1, "f", matchWord(2, 2, false, false) },
        { 1, "q", -1 },
        { 1, "张", matchWord(0, 0, false, false) },
        { 3, "l", matchWord(3, 3, false, false) },
        { 3, "I", matchWord(4, 4, false, false) },
        { 5, "a", matchWord(0, 0, true, true) },
        { 6, "3", matchWord(3, 3, false, false) },
        { 6, "4", -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(word(c.id, c.query), c.word) << c.id << " " << c.query;
}

TEST_F(SearchCoreTest, KeypadMapMatchesDigits)
{
    add(1, "张三");
    tree.SetKeyMap(u"22233344455566677778889999");
    EXPECT_EQ(word(1, "9426"), matchWord(0, 0, false, false));
    EXPECT_EQ(word(1, "94264726"), matchWord(0, 1, true, true));
    EXPECT_EQ(word(1, "726"), matchWord(1, 1, false, false));
    EXPECT_EQ(word(1, "1"), -1);
}

TEST_F(SearchCoreTest, PolyphonicCharactersMatchOnEachReading)
{
    add(1, "曾");
    add(2, "曾伟");
    EXPECT_NE(word(1, "ceng"), -1);
    EXPECT_NE(word(1, "zeng"), -1);
    EXPECT_EQ(names("z"), (std::vector<int64_t> { 1, 2 }));
    // The pinyin shows the reading the match took.
    struct Case { int64_t id; const char* query; const char16_t* pinyin; std::vector<int64_t> positions; };
    const Case cases[] = {
        { 1, "z", u"Zeng", { 0 } },
        { 1, "ce", u"Ceng", { 0, 1 } },
        { 2, "zw", u"ZengWei", { 0, 4 } },
        { 2, "cengw", u"CengWei", { 0, 1, 2, 3, 4 } },
        { 2, "w", u"CengWei", { 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        names(c.query);
        std::u16string pinyin;
        std::vector<int64_t> positions;
        ASSERT_TRUE(tree.BuildPinyin(c.id, pinyin, &positions, nullptr));
        EXPECT_EQ(pinyin, c.pinyin);
        EXPECT_EQ(positions, c.positions);
    }
    UnloadPolyphones();
    SearchTree plain;
    plain.Add(1, u"曾", u"1/");
    EXPECT_EQ(plain.MatchNameForTest(1, u"zeng"), -1);
    EXPECT_NE(plain.MatchNameForTest(1, u"ceng"), -1);
    LoadPolyphonesFromText(BundledPolyphoneText());
}

TEST_F(SearchCoreTest, RankingOrdersExactWholeStartReachThenPinyin)
{
    add(1, "张三");
    add(2, "张");
    add(3, "李张");
    add(4, "张三丰");
    add(5, "章");
    // Exact whole names first (same syllable: by character code), then by
    // where the match starts and how far it reaches, then by pinyin.
    EXPECT_EQ(names("zhang"), (std::vector<int64_t> { 2, 5, 1, 4, 3 }));
    // An empty query lists every entry with numbers, by pinyin.
    add(6, "阿明");
    tree.Add(7, u"没有号码", std::nullopt);
    EXPECT_EQ(names(""), (std::vector<int64_t> { 6, 3, 2, 1, 4, 5 }));
    EXPECT_TRUE(names("   ").empty());
}

// Names alike in their first characters are still ordered by the whole
// name's pinyin.
TEST_F(SearchCoreTest, LongNamesAlikeAtTheStartRankByTheWholeName)
{
    add(1, "张三丰一二");
    add(2, "张三丰二");
    add(3, "张三丰");
    add(4, "张三丰一");
    add(5, "张三丰一二");
    EXPECT_EQ(names("zsf"), (std::vector<int64_t> { 3, 2, 4, 1, 5 }));
}

// One key of a letter or a digit is answered from what the search keeps of
// each entry side by side; it finds and ranks what the whole match does:
// the entries it matches, exact whole names first, then whole names, then
// by where the match starts and how far it reaches, then in name order (an
// empty text's order). Names of many readings and long names, Latin and
// mixed names, other characters, with the keypad map and without.
TEST_F(SearchCoreTest, OneKeyFindsAndRanksAsTheWholeMatch)
{
    std::string longName;
    for (int i = 0; i < 66; ++i)
        longName += "一";
    const std::vector<std::string> names_ = { "张三丰", "TOM", "Tom3", "O'Neil", "Zoë", "ＡＢ", "", longName + "Zed", "行长重单曾乐还", "阿", "A",
        "3", "李a", "曾", "吕女", "+86", "单" };
    for (size_t i = 0; i < names_.size(); ++i)
        add(int64_t(i + 1), names_[i]);
    tree.Add(100, u"张", std::nullopt); // no numbers: never listed
    auto rankOf = [](int64_t word) {
        const uint64_t exact = (word >> 8) & 1, wholeName = word & 1, firstIndex = (word >> 24) & 0xFF, lastIndex = (word >> 16) & 0xFF;
        return (1 - exact) << 17 | (1 - wholeName) << 16 | firstIndex << 8 | (0xFF - lastIndex);
    };
    // Letters with the map are no keys of the dial pad.
    for (auto [map, keys] : { std::pair { u"", "0123456789abcdefghijklmnopqrstuvwxyzAZ" }, { u"22233344455566677778889999", "0123456789" } }) {
        tree.SetKeyMap(map);
        const std::vector<int64_t> nameOrder = names("");
        for (char key : std::string(keys)) {
            const std::string query(1, key);
            SCOPED_TRACE(query);
            std::vector<std::pair<uint64_t, size_t>> expected;
            for (size_t at = 0; at < nameOrder.size(); ++at)
                if (const int64_t w = word(nameOrder[at], query); w != -1)
                    expected.push_back({ rankOf(w), at });
            std::sort(expected.begin(), expected.end());
            std::vector<int64_t> ids;
            for (const auto& hit : expected)
                ids.push_back(nameOrder[hit.second]);
            EXPECT_EQ(names(query), ids);
        }
    }
}

TEST_F(SearchCoreTest, NumberMatchSkipsNameHitsAndKeepsPositions)
{
    add(1, "Ann", "110/120/");
    add(2, "Bob", "13800000001/");
    std::vector<int64_t> numbers;
    EXPECT_TRUE(names("20", &numbers).empty());
    EXPECT_EQ(numbers, std::vector<int64_t> { 1 });
    std::u16string text;
    std::vector<int64_t> positions;
    ASSERT_TRUE(tree.MatchNumber(1, text, &positions));
    EXPECT_EQ(text, u"110/120/");
    EXPECT_EQ(positions, (std::vector<int64_t> { 5, 6 }));
    names("0/1", &numbers);
    tree.MatchNumber(1, text, &positions);
    EXPECT_EQ(positions, (std::vector<int64_t> { 2, 3, 4 }));
    // With the keypad map "266" names Ann and the number search skips it.
    tree.SetKeyMap(u"22233344455566677778889999");
    add(3, "Cat", "266/");
    EXPECT_EQ(names("266", &numbers), std::vector<int64_t> { 1 });
    EXPECT_EQ(numbers, std::vector<int64_t> { 3 });
    EXPECT_FALSE(tree.MatchNumber(99, text, &positions));
}

TEST_F(SearchCoreTest, BuildPinyinMarksMatchedLetters)
{
    add(1, "张三");
    tree.SetKeyMap(u"22233344455566677778889999");
    std::vector<int64_t> out;
    tree.Search(u"9426", nullptr, out, nullptr);
    std::u16string pinyin;
    std::vector<int64_t> positions;
    ASSERT_TRUE(tree.BuildPinyin(1, pinyin, &positions, nullptr));
    EXPECT_EQ(pinyin, u"ZhangSan");
    EXPECT_EQ(positions, (std::vector<int64_t> { 0, 1, 2, 3 }));
    tree.Search(u"726", nullptr, out, nullptr);
    tree.BuildPinyin(1, pinyin, &positions, nullptr);
    EXPECT_EQ(positions, (std::vector<int64_t> { 5, 6, 7 }));
    EXPECT_FALSE(tree.BuildPinyin(2, pinyin, &positions, nullptr));
}

TEST_F(SearchCoreTest, RemoveAndReplaceKeepBucketsInStep)
{
    add(1, "张三");
    add(1, "李四"); // present: unchanged
    EXPECT_EQ(names("zs"), std::vector<int64_t> { 1 });
    tree.Replace(1, u"李四", u"1/");
    EXPECT_TRUE(names("zs").empty());
    EXPECT_EQ(names("ls"), std::vector<int64_t> { 1 });
    tree.Remove(1);
    tree.Remove(1);
    EXPECT_TRUE(names("ls").empty());
    EXPECT_EQ(tree.Count(), 0u);
}

TEST_F(SearchCoreTest, PolyphoneTextDropsRepeatsAndBadIndexes)
{
    UnloadPolyphones();
    // 曾 ceng zeng; a repeated record for 曾 is ignored; 张 with the empty
    // syllable and an index past the table keeps only its good reading.
    LoadPolyphonesFromText("66FE 27 365\n66FE 0\n5F20 393 999 369,");
    CharReadings zeng = LookupReadings(u'曾');
    EXPECT_EQ(zeng.readings, (std::vector<int16_t> { 27, 365 }));
    EXPECT_EQ(LookupReadings(u'张').readings, (std::vector<int16_t> { 369 }));
    UnloadPolyphones();
    LoadPolyphones("/nonexistent/multipy_unicode.dat");
    EXPECT_EQ(LookupReadings(u'曾').readings.size(), 1u);
    UnloadPolyphones();
    LoadPolyphonesFromText(BundledPolyphoneText());
}

TEST(SearchCoreManagerTest, MatchedNumberIsCutOutOfTheNumbersText)
{
    std::vector<std::string> phones;
    std::vector<std::vector<int64_t>> positions;
    SearchCoreManager::ChangeToOranagePhones(u"110/120/", { 5, 6 }, phones, positions);
    EXPECT_EQ(phones, std::vector<std::string> { "120" });
    EXPECT_EQ(positions, (std::vector<std::vector<int64_t>> { { 1, 2 } }));
    phones.clear();
    positions.clear();
    SearchCoreManager::ChangeToOranagePhones(u"110/120/", { 0, 1 }, phones, positions);
    EXPECT_EQ(phones, std::vector<std::string> { "110" });
    EXPECT_EQ(positions, (std::vector<std::vector<int64_t>> { { 0, 1 } }));
}

// Each key narrows from what the keys before it found; a fresh tree that
// searches the same text from scratch must agree at every step, through
// deleted keys, other numbers and changes of the entries between keys.
TEST(SearchCoreNarrowingTest, KeyByKeyMatchesAFreshSearch)
{
    LoadPolyphonesFromText(BundledPolyphoneText());
    const char* surnames[] = { "张", "王", "李", "赵", "长", "行", "曾" };
    const char* given[] = { "伟", "芳", "娜", "敏", "秀英", "Tom", "三" };
    std::vector<std::tuple<int64_t, std::string, std::string>> entries;
    uint32_t seed = 11;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int64_t id = 0; id < 300; ++id) {
        std::string name = std::string(surnames[next() % 7]) + given[next() % 7];
        std::string number = "13" + std::to_string(100000000 + next() % 900000000) + "/";
        entries.emplace_back(id, name, number);
    }
    const std::u16string keyMap = u"22233344455566677778889999";
    SearchTree typed;
    typed.SetKeyMap(keyMap);
    for (auto& [id, name, number] : entries)
        typed.Add(id, utf16FromUtf8(name), utf16FromUtf8(number));
    auto fresh = [&](const std::string& text, std::vector<int64_t>& numbers) {
        SearchTree tree;
        tree.SetKeyMap(keyMap);
        for (auto& [id, name, number] : entries)
            tree.Add(id, utf16FromUtf8(name), utf16FromUtf8(number));
        std::vector<int64_t> names;
        numbers.clear();
        tree.Search(utf16FromUtf8(text), nullptr, names, &numbers);
        return names;
    };
    auto check = [&](const std::string& text) {
        SCOPED_TRACE(text);
        std::vector<int64_t> names, numbers, expectedNumbers;
        typed.Search(utf16FromUtf8(text), nullptr, names, &numbers);
        EXPECT_EQ(names, fresh(text, expectedNumbers));
        EXPECT_EQ(numbers, expectedNumbers);
        // Each name match's pinyin and marked letters, read after the
        // search, as the match worked out on its own gives them.
        SearchTree alone;
        alone.SetKeyMap(keyMap);
        for (auto& [id, name, number] : entries)
            alone.Add(id, utf16FromUtf8(name), utf16FromUtf8(number));
        for (int64_t id : names) {
            std::u16string pinyin, expectedPinyin;
            std::vector<int64_t> positions, expectedPositions;
            ASSERT_TRUE(typed.BuildPinyin(id, pinyin, &positions, nullptr));
            ASSERT_NE(alone.MatchNameForTest(id, utf16FromUtf8(text)), -1);
            alone.BuildPinyin(id, expectedPinyin, &expectedPositions, nullptr);
            EXPECT_EQ(pinyin, expectedPinyin) << id;
            EXPECT_EQ(positions, expectedPositions) << id;
        }
    };
    // Typed key by key, partly deleted, typed on; a name typed by its letters.
    const std::string number = std::get<2>(entries[42]).substr(0, 11);
    for (size_t n = 1; n <= number.size(); ++n)
        check(number.substr(0, n));
    for (size_t n = number.size(); n-- > 3;)
        check(number.substr(0, n));
    check(number.substr(0, 3) + "9");
    check(number.substr(0, 3) + "98");
    for (const char* text : { "9", "94", "942", "9426", "94264", "9", "5", "54", "542", "1" })
        check(text);
    // An entry added, replaced or removed between two keys is seen at once.
    check("94");
    entries.emplace_back(1000, "张伟", "13900000000/");
    typed.Add(1000, u"张伟", u"13900000000/");
    check("942");
    std::get<1>(entries[0]) = "王芳";
    typed.Replace(std::get<0>(entries[0]), u"王芳", utf16FromUtf8(std::get<2>(entries[0])));
    check("9426");
    typed.Remove(1000);
    entries.pop_back();
    check("94264");
}
