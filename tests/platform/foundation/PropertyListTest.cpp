/*
 * Checks that property-list values survive being written as XML and read back, in memory and
 * through a file, that damaged input yields no value, and that the converting readers turn one
 * type into another or give nothing. The first two tests share everyType(), one dictionary of edge
 * values, and rely on PlistValue's equality to compare what comes back.
 */
#include "platform/foundation/PropertyList.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex::platform;

namespace {
// Values that a careless writer or reader would lose: an integer too wide for 32 bits, a real that
// fixed decimals would print as 0, text with XML's own characters, a negative date, bytes that are
// not valid UTF-8, and empty text, data and dictionary, which must not vanish.
PlistValue everyType()
{
    PlistValue::Dictionary inner {
        { "empty text", "" },
        { "nested", PlistValue::Array { 1, "two", PlistValue::Dictionary {} } },
    };
    PlistValue::Dictionary d {
        { "bool true", true },
        { "bool false", false },
        { "int", 42 },
        { "negative", int64_t { -7'000'000'000 } },
        { "max", int64_t { INT64_MAX } },
        { "real", 3.14159265358979 },
        { "tiny real", 1e-300 },
        { "text", "中文 <&> \"quoted\" 'x'" },
        { "date", PlistValue::Date { 1'700'000'000'000'000 } },
        { "old date", PlistValue::Date { -86'400'000'000 } },
        { "data", PlistValue::Data { 0, 1, 2, 0xff, 0x80, '<' } },
        { "empty data", PlistValue::Data {} },
        { "array", PlistValue::Array { "a", 2, 2.5, false } },
        { "dict", inner },
        { "键", "值" },
    };
    return PlistValue(d);
}
}

TEST(PropertyList, EveryValueTypeSurvivesTheXmlRoundTrip)
{
    PlistValue original = everyType();
    std::string xml = propertyListXml(original);
    ASSERT_NE(xml.find("<plist"), std::string::npos);
    auto back = parsePropertyList(xml);
    ASSERT_TRUE(back);
    // Goes key by key first so that a failure names its key; the comparison of the whole
    // afterwards also catches a key that was added.
    for (const auto& [key, value] : *original.dictionary()) {
        const PlistValue* read = back->find(key);
        ASSERT_TRUE(read) << key;
        EXPECT_TRUE(*read == value) << key << "\n" << xml;
    }
    EXPECT_TRUE(*back == original);
    EXPECT_EQ(back->find("real")->type(), PlistValue::Type::Real);
    EXPECT_EQ(*back->find("negative")->integer(), -7'000'000'000);
}

TEST(PropertyList, FileRoundTripAndMalformedInput)
{
    murrex::test::TempDir dir;
    auto path = dir / "settings.plist";
    ASSERT_TRUE(writePropertyListFile(path, everyType()));
    auto back = readPropertyListFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, everyType());

    // Damaged input gives no value, never a crash or half a dictionary.
    const std::string xml = propertyListXml(everyType());
    const std::string cases[] = {
        "",
        "not a plist",
        xml.substr(0, xml.size() / 2),
        std::string("bplist00\xff\xff\xff", 11),
        std::string(4096, '\0'),
    };
    for (const auto& bad : cases)
        EXPECT_FALSE(parsePropertyList(bad)) << bad.size();
    // A key without a value is dropped, not invented.
    auto lone = parsePropertyList("<?xml version=\"1.0\"?><plist><dict><key>a</key></dict></plist>");
    // Either answer passes: no list at all, or a dictionary without "a".
    EXPECT_TRUE(!lone || !lone->find("a"));
    EXPECT_FALSE(readPropertyListFile(dir / "missing.plist"));
}

TEST(PlistValue, ConvertingReadersBehaveLikeSettings)
{
    EXPECT_EQ(PlistValue(12).toString(), "12");
    EXPECT_EQ(PlistValue(2.5).toString(), "2.5");
    // Spaces around the number are skipped, and "7.9" is cut to 7, not rounded to 8. Text without
    // a number gives no value instead of 0, so it can be told from a stored 0.
    EXPECT_EQ(PlistValue("  34 ").toInteger(), 34);
    EXPECT_EQ(PlistValue("7.9").toInteger(), 7);
    EXPECT_EQ(PlistValue("abc").toInteger(), std::nullopt);
    EXPECT_EQ(PlistValue("YES").toBool(), true);
    EXPECT_EQ(PlistValue("true").toBool(), true);
    EXPECT_EQ(PlistValue("0").toBool(), false);
    EXPECT_EQ(PlistValue("no").toBool(), false);
    EXPECT_EQ(PlistValue(1).toBool(), true);
    // Data has no text form even when empty: the answer is no value, not an empty string.
    EXPECT_EQ(PlistValue(PlistValue::Data {}).toString(), std::nullopt);
    EXPECT_EQ(PlistValue().toInteger(), std::nullopt);
}
