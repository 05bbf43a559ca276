// The services reply: fixtures for the fields, refusals, damaged and
// pretty-printed replies; the balance scaling as a table.
#include "Classes/profile/UserProfessionObj.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace murrex;

namespace {

// Reads a fixture as raw bytes, since binary mode keeps its line breaks as stored. A file that
// cannot be opened gives an empty string rather than an error, so a caller would notice it only
// through the parser's answer to "".
std::string fixture(const std::string& name)
{
    std::ifstream in(test::testDataDir() / "profile" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UserProfession, AFullReplyGivesEveryField)
{
    UserProfessionXmlParser parser;
    auto obj = parser.xmlParser_(fixture("count-full.xml"));
    ASSERT_TRUE(obj);
    EXPECT_TRUE(parser.success());
    EXPECT_EQ(obj->zorBit, "125");
    EXPECT_EQ(obj->gold, "88");
    EXPECT_EQ(obj->growup, "120");
    EXPECT_TRUE(obj->onPush);
    EXPECT_TRUE(obj->VIP);
    EXPECT_FALSE(obj->red);
    EXPECT_FALSE(obj->yellow || obj->bule || obj->showNum);
}

TEST(UserProfession, ARefusedReplyGivesNothing)
{
    UserProfessionXmlParser parser;
    EXPECT_FALSE(parser.xmlParser_(fixture("count-refused.xml")));
    EXPECT_FALSE(parser.success());
    // Each text gets a parser of its own, so no state carries over from one refusal to the next.
    // The return value is matched as text: "0" is accepted in the gold cases below, while "00" is
    // refused although it is numerically zero. The last text has no retVal at all.
    for (const char* text : { "", "not xml", "<root><retVal>00</retVal></root>", "<root><msg>3</msg></root>" })
        EXPECT_FALSE(UserProfessionXmlParser().xmlParser_(text)) << text;
}

// Line breaks between elements belong to no element, a value split over
// lines is read whole, and a large balance keeps every digit.
TEST(UserProfession, APrettyPrintedReplyReadsTheSame)
{
    // The parser is a temporary that is gone after this statement, so the result must not point
    // back into it.
    auto obj = UserProfessionXmlParser().xmlParser_(fixture("count-pretty.xml"));
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->zorBit, "12345678");
    EXPECT_EQ(obj->gold, "88");
    EXPECT_EQ(obj->growup, "120");
    EXPECT_FALSE(obj->onPush);
    EXPECT_TRUE(obj->showNum);
    EXPECT_TRUE(obj->bule);
    EXPECT_FALSE(obj->yellow || obj->red || obj->VIP);
}

TEST(UserProfession, ABrokenReplyKeepsWhatCameBeforeTheBreak)
{
    auto obj = UserProfessionXmlParser().xmlParser_(fixture("count-broken.xml"));
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->zorBit, "70");
    EXPECT_EQ(obj->gold, "5");
    EXPECT_TRUE(obj->yellow);
    // The value is absent, not empty or partly read, because the break comes before it was
    // complete.
    EXPECT_FALSE(obj->growup);
}

TEST(UserProfession, MissingElementsStayAbsent)
{
    auto obj = UserProfessionXmlParser().xmlParser_(fixture("count-missing.xml"));
    ASSERT_TRUE(obj);
    // Absent values test false here; they are not replaced by "0", unlike the unreadable balances
    // in the scaling table.
    EXPECT_FALSE(obj->zorBit);
    EXPECT_FALSE(obj->gold);
    EXPECT_FALSE(obj->growup);
    EXPECT_FALSE(obj->onPush || obj->VIP || obj->showNum);
}

TEST(UserProfession, BalancesAndGoldAreScaledOnTheirText)
{
    struct Case {
        const char* balance;
        const char* tenfold;
    };
    // The point moves one place and the remaining fraction is cut, not rounded: " 4.25" skips its
    // space, becomes 42.5 and gives "42", and "0.05" becomes 0.5 and gives "0". Text without a
    // number gives "0". 16777217.9 lies beyond the whole numbers a float holds exactly, so going
    // through one would lose digits.
    for (auto [balance, tenfold] : { Case { "12.5", "125" }, { "3", "30" }, { "7", "70" }, { "0.05", "0" }, { "abc", "0" },
             { "", "0" }, { "88.00", "880" }, { "16777217.9", "167772179" }, { "-1.5", "-15" }, { " 4.25", "42" }, { ".5", "5" } })
        EXPECT_EQ(UserProfessionXmlParser::tenfoldWhole(balance), tenfold) << balance;
    // Gold is not multiplied: "88.00" only loses its fraction. Text with a second point, such as
    // "1.2.3", is passed on unchanged.
    for (auto [gold, whole] : { std::pair { "88.00", "88" }, { "88", "88" }, { "1.2.3", "1.2.3" } }) {
        std::string reply = std::string("<root><retVal>0</retVal><gold>") + gold + "</gold></root>";
        EXPECT_EQ(UserProfessionXmlParser().xmlParser_(reply)->gold, whole) << gold;
    }
}

}
