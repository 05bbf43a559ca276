/*
 * Checks the text-search helpers that pull single values out of a server reply, and the record
 * filled from such a reply. The helpers work on the raw string and report through an out parameter
 * the index just behind the element they read. Passing that index back in as the next start walks
 * through repeated elements, and -1 ends the walk. The record test then covers how return code,
 * command and message come out of a body.
 */
#include "Classes/webapi/ReplyRecords.h"
#include "Classes/webapi/XmlReply.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

TEST(XmlReply, TagValueWalksElementByElement)
{
    const std::string text = "<a>1</a><a>2</a>";
    int32_t end = 0;
    EXPECT_EQ(xmlTagValue(text, "<a>", "</a>", 0, &end), "1");
    // Each element is 8 characters long, so the first ends at 8 and the second at 16.
    EXPECT_EQ(end, 8);
    EXPECT_EQ(xmlTagValue(text, "<a>", "</a>", 8, &end), "2");
    EXPECT_EQ(end, 16);
    EXPECT_EQ(xmlTagValue(text, "<a>", "</a>", 16, &end), "");
    EXPECT_EQ(end, -1);
}

TEST(XmlReply, TagValueEdgeCases)
{
    struct Case {
        std::string text;
        std::string open, close;
        int32_t start;
        std::string value;
        int32_t end;
    };
    // The end tells an empty value from a missing one: "<a></a>" gives end 7, a failed lookup
    // gives -1. In the first case the closing mark is taken at index 7 rather than at the earlier
    // overlapping match at 6, so the value keeps one bracket and the end is 9.
    const Case cases[] = {
        { "CMD[[x]]]", "CMD[[", "]]", 0, "x]", 9 },
        { "CMD[[Read:12]]", "CMD[[", "]]", 0, "Read:12", 14 },
        { "</a><a>1</a>", "<a>", "</a>", 0, "", -1 },        // closing mark before the opening one
        { "<a>1", "<a>", "</a>", 0, "", -1 },                // never closed
        { "<a></a>", "<a>", "</a>", 0, "", 7 },              // empty value, found
        { "<a>1</a>", "<a>", "</a>", 100, "", -1 },          // start beyond the text
        { "<a>1</a>", "<a>", "</a>", -3, "", -1 },
        { "<retVal>0</retVal>", "<RetVal>", "</RetVal>", 0, "", -1 }, // case-sensitive
        { "x<msg>&lt;</msg>", "<msg>", "</msg>", 0, "&lt;", 16 },      // nothing unescaped
    };
    for (const auto& c : cases) {
        // No case expects 99, so a helper that leaves the end unwritten fails the check.
        int32_t end = 99;
        EXPECT_EQ(xmlTagValue(c.text, c.open, c.close, c.start, &end), c.value) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
}

TEST(XmlReply, AttributeValuesOfAList)
{
    const std::string text = "<list total=\"2\" ><buddy username=\"12\" /><buddy username=\"34\" name=\"x y\"/></list>";
    int32_t end = 0;
    EXPECT_EQ(xmlAttributeValue(text, "list", "total", 0, &end), "2");
    EXPECT_EQ(end, 17);
    // Attribute names match regardless of case, unlike the tags in xmlTagValue. The search starts
    // at 17, behind the list tag, and the 23 characters of the first buddy bring the end to 40.
    EXPECT_EQ(xmlAttributeValue(text, "buddy", "USERNAME", end, &end), "12");
    EXPECT_EQ(end, 40);
    EXPECT_EQ(xmlAttributeValue(text, "buddy", "username", end, &end), "34");
    int32_t afterSecond = end;
    EXPECT_GT(afterSecond, 0);
    // A missing attribute still moves the end behind the element.
    EXPECT_EQ(xmlAttributeValue(text, "buddy", "sign", 17, &end), "");
    EXPECT_EQ(end, 40);
    EXPECT_EQ(xmlAttributeValue(text, "nothing", "x", 0, &end), "");
    // Only a missing element gives -1, so a loop over a list can skip an absent attribute without
    // stopping early.
    EXPECT_EQ(end, -1);
}

TEST(XmlReply, LastAttributeKeepsTheClosingBracket)
{
    // With no space before the bracket, the bracket stays part of the value; the two calls below
    // have that space and return none.
    EXPECT_EQ(xmlAttributeValue("<e x=\"1\">", "e", "x"), "1>");
    EXPECT_EQ(xmlAttributeValueKeepingEquals("<a href=\"http://h/p?a=1&b=2\" >", "a", "href"), "http://h/p?a=1&b=2");
    // The plain variant drops equals signs inside the value, turning "a=1" into "a1", so links
    // with a query need the KeepingEquals variant.
    EXPECT_EQ(xmlAttributeValue("<a href=\"http://h/p?a=1\" >", "a", "href"), "http://h/p?a1");
}

TEST(XmlReply, ReplyRecordFromBody)
{
    struct Case {
        std::string body;
        int32_t ret, cmd;
        std::string msg;
    };
    // A retVal that is absent or has no text gives -1, which keeps it distinct from a real 0. An
    // absent cmd gives 0 instead.
    const Case cases[] = {
        { "<retVal>0</retVal><msg>ok</msg>", 0, 0, "ok" },
        { "<retVal></retVal><cmd>3</cmd>", -1, 3, "" },
        { "<retVal>403</retVal><msg>no</msg>", 403, 0, "no" },
        { "", -1, 0, "网络连接失败" },
        { "garbage", -1, 0, "" },
    };
    for (const auto& c : cases) {
        return_val record;
        fillReturnVal(record, c.body);
        EXPECT_EQ(record.ret, c.ret) << c.body;
        EXPECT_EQ(record.cmd, c.cmd) << c.body;
        EXPECT_EQ(record.msg, c.msg) << c.body;
    }
    return_val named;
    // The third argument asks for the name element as well, which lands in special.
    fillReturnVal(named, "<retVal>0</retVal><name>张三</name>", true);
    EXPECT_EQ(named.special, "张三");
}

}
}
