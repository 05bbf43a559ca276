/*
 * Checks the small text functions used around the service's requests and replies: escaping for
 * addresses, reading header fields, XML entities, splitting and UTF-8 checks. The tables
 * concentrate on edge cases, where these functions follow their own rules rather than the usual
 * library behaviour.
 */
#include "Classes/webapi/TextHelpers.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

TEST(TextHelpers, EscapeUrlComponent)
{
    struct Case {
        std::string in;
        const char* out;
    };
    // Only ASCII letters and digits pass unchanged; even ".", "-", "_" and "~" are escaped. Space
    // and tab both become "+", and other bytes are escaped singly, so one Chinese character gives
    // three groups. The zero byte needs an explicit length, as a plain literal would end before
    // it.
    const Case cases[] = {
        { "abcXYZ019", "abcXYZ019" }, { "a b", "a+b" }, { "\t\r\n", "+%0D%0A" }, { "a\nb", "a%0Ab" }, { ".", "%2E" }, { "-_~", "%2D%5F%7E" },
        { "a&b=c", "a%26b%3Dc" }, { "张", "%E5%BC%A0" }, { "", "" }, { std::string("\0", 1), "%00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeUrlComponent(c.in), c.out) << c.in;
}

TEST(TextHelpers, HeaderFieldValue)
{
    const std::string message = "Type: ClientMsg\r\nFrom:  13800138000 \r\nMessage: aGk=\r\nLast: x";
    EXPECT_EQ(headerFieldValue(message, "Type:"), "ClientMsg");
    EXPECT_EQ(headerFieldValue(message, "From:"), "13800138000");
    EXPECT_EQ(headerFieldValue(message, "Message:"), "aGk=");
    // The last field has no line end after it, and a value without one is not accepted.
    EXPECT_EQ(headerFieldValue(message, "Last:"), "");
    EXPECT_EQ(headerFieldValue(message, "Missing:"), "");
    // The key matches anywhere, not only at a line start.
    EXPECT_EQ(headerFieldValue("XType: a\r\n", "Type:"), "a");
    EXPECT_EQ(headerFieldValue("", ""), "");
}

TEST(TextHelpers, XmlUnescapeReplacesOnce)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Replaced text is not read again: "&amp;lt;" becomes "&lt;" and stops there, so text that was
    // escaped twice loses one level only.
    const Case cases[] = {
        { "&lt;b&gt;", "<b>" }, { "a &amp; b", "a & b" }, { "&apos;&quot;", "'\"" }, { "&amp;lt;", "&lt;" },
        { "&amp;quot;", "&quot;" }, { "&amp;amp;", "&amp;" }, { "&unknown; &", "&unknown; &" }, { "", "" },
    };
    for (auto c : cases)
        EXPECT_EQ(xmlUnescape(c.in), c.out) << c.in;
}

TEST(TextHelpers, StripXmlSpecialCharsRemovesEveryOccurrence)
{
    EXPECT_EQ(stripXmlSpecialChars("<<a>&\"b'>"), "ab");
    EXPECT_EQ(stripXmlSpecialChars("张三"), "张三");
}

TEST(TextHelpers, SplitStringStopsAtEmptyField)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(splitString("a||b||c", "||"), (V { "a", "b", "c" }));
    // The separator matches in either case, so "X" splits as well as "x".
    EXPECT_EQ(splitString("aXbxc", "x"), (V { "a", "b", "c" }));
    // After "a" the next field would be empty, so splitting ends and the remainder ",b" is kept
    // whole, with its separator.
    EXPECT_EQ(splitString("a,,b", ","), (V { "a", ",b" }));
    EXPECT_EQ(splitString(",a", ","), (V { ",a" }));
    EXPECT_EQ(splitString("abc", ","), (V { "abc" }));
    EXPECT_EQ(splitString("", ","), V {});
}

TEST(TextHelpers, Utf8Validation)
{
    EXPECT_TRUE(isValidUtf8("张三 abc"));
    // In turn: a sequence cut short, an overlong form of zero, a surrogate, and a byte that never
    // occurs in UTF-8.
    EXPECT_FALSE(isValidUtf8("\xE5\xBC"));
    EXPECT_FALSE(isValidUtf8("\xC0\x80"));
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));
    EXPECT_FALSE(isValidUtf8("\xff"));
    // Counts characters, not bytes: two of three bytes each and two of one make 4, not 8.
    EXPECT_EQ(utf8Length("张三ab"), 4u);
}

}
}
