/*
 * Runs one buddy reply through the parser and checks which entries become records and how their
 * fields are filled. The parser is given a number whose own entry it leaves out, and a function
 * that turns an encoded username into a number.
 */
#include "Classes/contacts/FriendInfoXmlParser.h"

#include "Classes/common/FixedText.h"

#include <gtest/gtest.h>

using namespace murrex;

TEST(FriendInfoXmlParserTest, BuddiesBecomeRecordsAndTheRestIsSkipped)
{
    FriendInfoXmlParser parser("13800000001", [](std::string_view hex) {
        return hex == "c1pher" ? std::string("13900000003") : std::string();
    });
    parser.BSInitParser(R"(<result>
        <buddy username="13800000002" name="李四" userid="1002" small="http://h/1.png" sign="hi" status="0"/>
        <buddy username="13800000001" name="me" userid="1001"/>
        <buddy username="13800000004" userid="1004" status="1"/>
        <buddy name="nobody" userid="5"/>
        <buddy username="c1pher" userid="1003"/>
        <buddy username="bad" userid="9"/>
        <other username="13800000005"/>
        <buddy username="13800000006" userid="1006"/>
        <unclosed>)");
    const auto& records = parser.getAllServerArray();
    // Kept are 13800000002, the decoded c1pher and 13800000006. Left out are the parser's own
    // number, the buddy with status 1, the one without a username, the one whose username decodes
    // to nothing, and the element that is no buddy.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(fixedString(records[0]->username), "13800000002");
    EXPECT_EQ(fixedString(records[0]->showName), "李四");
    EXPECT_EQ(records[0]->uid, 1002u);
    EXPECT_EQ(fixedString(records[0]->faceUrl), "http://h/1.png");
    EXPECT_EQ(fixedString(records[0]->signature), "hi");
    EXPECT_EQ(fixedString(records[1]->username), "13900000003");
    EXPECT_EQ(fixedString(records[2]->username), "13800000006"); // kept although the reply breaks off later
    parser.ClearServerArray();
    EXPECT_TRUE(parser.getAllServerArray().empty());
}
