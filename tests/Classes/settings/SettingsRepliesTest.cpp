// The help and about readers, the feedback form's body and reply, the
// ad-message reply and the records pages' addresses.
#include "Classes/settings/SettingsReplies.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/settings/SettingsConstants.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/TextHelpers.h"

#include <gtest/gtest.h>

#include <map>

namespace murrex {
namespace {

// Checks the readers for the help, about, feedback and ad-message replies, and the addresses and
// form body the settings screens send. percentDecode and formFields undo the client's form
// encoding, so the tests can compare fields as the service would see them. The signed tests share
// a fixture that fixes the web host and the account, because both end up in the addresses; it
// clears them afterwards since they are process-wide.
std::string percentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the "%": in "%41" the index is 0 and 0 + 2 < 3
        // holds. A "%" too near the end is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Splits at "&" and at the first "=" before decoding, so an encoded separator stays inside its
// value: "a=1%262&b=3" gives a as "1&2" and b as "3". A piece without "=" is dropped, and a
// repeated name keeps its last value.
std::map<std::string, std::string> formFields(const std::string& body)
{
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('&', start);
        std::string pair = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (size_t eq = pair.find('='); eq != std::string::npos)
            fields[pair.substr(0, eq)] = percentDecode(pair.substr(eq + 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// A question that lacks a part gets an empty string in its place. The second question has no title
// and must not borrow "C?" from the one after it.
TEST(HelpReply, QuestionsInOrderWithMissingParts)
{
    auto list = parseHelpFaq("<?xml?><faq><question><title>A?</title><content>a.</content></question>\n"
                             "<question><content>only content</content></question><question><title>C?</title></question></faq>");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (HelpContentObject { "A?", "a." }));
    EXPECT_EQ(list[1], (HelpContentObject { "", "only content" }));
    EXPECT_EQ(list[2], (HelpContentObject { "C?", "" }));
    // Texts are taken verbatim: no trimming, no entity decoding.
    EXPECT_EQ(parseHelpFaq("<faq><question><title> x &amp; y </title></question></faq>")[0].title, " x &amp; y ");
    // Questions count only inside a faq element, so a bare question gives an empty list.
    EXPECT_TRUE(parseHelpFaq("").empty());
    EXPECT_TRUE(parseHelpFaq("<faq></faq>").empty());
    EXPECT_TRUE(parseHelpFaq("<question><title>no faq</title></question>").empty());
}

TEST(AboutReply, TwelveEntriesAndSearchPositions)
{
    const std::string full = "<about>\n<version><name>版本</name><value>V1</value></version>\n"
                             "<murrexmishu><name>小秘书</name><value>80000</value></murrexmishu>\n"
                             "<serviceqq><name>QQ</name><value>123</value></serviceqq>\n<copyright>(c) M</copyright>\n"
                             "<weibo><name>w1</name><url>http://a/</url></weibo>\n<weibo><name>w2</name><url>http://b/</url></weibo>\n</about>";
    EXPECT_EQ(parseAboutList(full), (std::vector<std::string> { "版本", "V1", "小秘书", "80000", "QQ", "123", "copyright", "(c) M", "w1",
                                        "http://a/", "w2", "http://b/" }));
    // A missing element leaves two empty entries and the next search starts
    // from the beginning again.
    const std::string noQQ = "<about>\n<version><name>v</name><value>1</value></version>\n"
                             "<murrexmishu><name>m</name><value>8</value></murrexmishu>\n<copyright>c</copyright>\n</about>";
    auto list = parseAboutList(noQQ);
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[4], "");
    EXPECT_EQ(list[7], "c");
    // No character before "<version>": the first search starts at 1.
    auto direct = parseAboutList("<about><version><name>v</name><value>1</value></version></about>");
    EXPECT_EQ(direct[0], "");
    EXPECT_EQ(direct[1], "");
    // Even an empty reply gives twelve entries, so a caller can index the list without checking
    // its size.
    EXPECT_EQ(parseAboutList("").size(), 12u);
}

class SignedRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetServiceConfig();
        setServiceConfigValue("host.web", "http://web.test");
        setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
    }
    void TearDown() override
    {
        setCredentialsSource({});
        resetServiceConfig();
    }
};

TEST_F(SignedRequests, FeedbackValuesCannotAddFields)
{
    // The typed text holds "&" and "=" on purpose. Were they sent unencoded, formFields would find
    // more than six fields or a changed mode.
    FeedbackForm form { "iPhone(1.0)", "1.2.3.4(9.0)(WIFI)", "坏了 & pwd=x&mode=evil", "12345&qq=1", "iPhone 5s" };
    auto fields = formFields(feedbackBody(form));
    EXPECT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields["describe"], "坏了 & pwd=x&mode=evil||IDFA:--");
    EXPECT_EQ(fields["qq"], "12345&qq=1");
    EXPECT_EQ(fields["mode"], "iPhone 5s");
    EXPECT_EQ(fields["gk"], "1.2.3.4(9.0)(WIFI)");
    // The signature is checked by its length alone, which must be 32 characters.
    EXPECT_EQ(fields["pwd"].size(), 32u);
    EXPECT_EQ(feedbackUrl(), "http://web.test/user/feedback.php?username=13800000001");
}

TEST_F(SignedRequests, MultiLineFeedbackKeepsItsLineBreaks)
{
    FeedbackForm form { "iPhone(1.0)", "1.2.3.4(9.0)(WIFI)", "第一行\n第二行\r\n第三 行", "", "iPhone 5s" };
    auto fields = formFields(feedbackBody(form));
    // Both kinds of line break and the inner space must survive. percentDecode accepts "+" and
    // "%20" alike, so the test does not fix how the space is encoded.
    EXPECT_EQ(fields["describe"], "第一行\n第二行\r\n第三 行||IDFA:--");
}

// The two verdicts use different codes: feedback succeeds with 200, the ad-message request with 0.
// An empty or non-numeric value must not pass for 0, which a plain text-to-number conversion would
// make of "ok".
TEST_F(SignedRequests, ReplyVerdicts)
{
    EXPECT_TRUE(feedbackAccepted("<retVal>200</retVal><msg>谢谢</msg>"));
    EXPECT_FALSE(feedbackAccepted("<retVal>0</retVal>"));
    EXPECT_FALSE(feedbackAccepted(""));
    EXPECT_TRUE(setReceiveAccepted("<retVal>0</retVal>"));
    EXPECT_TRUE(setReceiveAccepted("<result><retVal> 0 </retVal></result>"));
    // Error and proxy pages carry no verdict: they are refusals.
    EXPECT_FALSE(setReceiveAccepted("<html>error page</html>"));
    EXPECT_FALSE(setReceiveAccepted(""));
    EXPECT_FALSE(setReceiveAccepted("<retVal></retVal>"));
    EXPECT_FALSE(setReceiveAccepted("<retVal>ok</retVal>"));
    EXPECT_FALSE(setReceiveAccepted("<retVal>200</retVal>"));
    EXPECT_FALSE(setReceiveAccepted("<retVal>1</retVal>"));
}

TEST_F(SignedRequests, AddressesOfThePages)
{
    // Each encoded ")" takes three characters, so the last six hold two of them.
    std::string help = helpRequestUrl();
    // The help page's version value ends in one more ")" than the tag.
    EXPECT_EQ(help.substr(help.size() - 6), "%29%29");
    EXPECT_NE(aboutRequestUrl().find("&gk=1&ver="), std::string::npos);
    EXPECT_NE(setReceiveUrl(true).find("&status=1"), std::string::npos);
    EXPECT_NE(setReceiveUrl(false).find("&status=0"), std::string::npos);

    // The sign-in page carries the account in the clear, the others enciphered.
    EXPECT_NE(accountRecordsUrl(1).find("signin.php?username=13800000001&"), std::string::npos);
    // Enciphered here with the same key the client reads, so the test follows a changed key but
    // still catches a page that sends the wrong account form.
    const std::string sealed = teaEncryptHexString("13800000001", settings::settingsValue(settings::kRecordsKey));
    EXPECT_NE(accountRecordsUrl(0).find("call.php?username=" + sealed + "&perform=iphone&pwd="), std::string::npos);
    EXPECT_NE(accountRecordsUrl(2).find("feedback.php?username=" + sealed), std::string::npos);
    // An index without a page gives an empty address, and likewise an empty title, instead of
    // failing.
    EXPECT_EQ(accountRecordsUrl(3), "");
    EXPECT_EQ(accountRecordsTitle(2), "历史反馈");
    EXPECT_EQ(accountRecordsTitle(7), "");
}

}
}
