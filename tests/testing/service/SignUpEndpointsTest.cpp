// What sign-up and profile completion need of the service beyond the code
// requests: texts handed in through the SMS inbox, and head images on
// user/upload.php with their checks.
#include "tests/testing/service/RawClients.h"

#include "platform/foundation/File.h"
#include "platform/net/HttpClient.h"
#include "testing/service/Digest.h"
#include "testing/service/HeadImageEndpoints.h"
#include "testing/service/Service.h"
#include "testing/service/SmsInbox.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::testing;
using namespace murrex::testing::test;

namespace {

// Rows of text go through parseInboxSms first, then real files through takeInboxSms, so the format
// rules and the folder handling fail separately.
TEST(SmsInbox, ReadsTheNetworksFilesAndNothingElse)
{
    struct Case {
        std::string text;
        bool read;
        std::vector<std::string> to;
        std::string body;
    };
    // A text is read only with its from line, its to line and then an empty line, in that order;
    // another header between them refuses it. Empty values are accepted, and empty recipients are
    // dropped: "1,2,,3" gives 1, 2 and 3. The body keeps its line breaks, the last one included.
    for (const Case& c : {
             Case { "from: 139\nto: 1069\n\nmurrex:1(请勿修改)", true, { "1069" }, "murrex:1(请勿修改)" },
             Case { "from: 139\nto: 1,2,,3\n\nline one\nline two\n", true, { "1", "2", "3" }, "line one\nline two\n" },
             Case { "from: \nto: \n\n", true, {}, "" },
             Case { "to: 1069\n\nbody", false, {}, "" },
             Case { "from: 139\nto: 1069\nbody", false, {}, "" },
             Case { "from: 139\nsubject: hi\nto: 1069\n\nbody", false, {}, "" },
             Case { "", false, {}, "" },
         }) {
        auto sms = parseInboxSms(c.text);
        ASSERT_EQ(sms.has_value(), c.read) << c.text;
        // Refused rows have nothing to compare, so their recipients and body in the table play no
        // part.
        if (sms) {
            EXPECT_EQ(sms->to, c.to) << c.text;
            EXPECT_EQ(sms->body, c.body) << c.text;
        }
    }

    murrex::test::TempDir inbox;
    // Written in the order 2, 1 so that the result below shows texts coming back by file name, not
    // by time of writing.
    ASSERT_TRUE(platform::writeFileAtomically(inbox / "2.sms", "from: 2\nto: 9\n\nsecond"));
    ASSERT_TRUE(platform::writeFileAtomically(inbox / "1.sms", "from: 1\nto: 9\n\nfirst"));
    ASSERT_TRUE(platform::writeFileAtomically(inbox / "3.sms", "not a text"));
    // The headers are well formed, so only the 20000-character body can get this one dropped.
    ASSERT_TRUE(platform::writeFileAtomically(inbox / "4.sms", "from: 4\nto: 9\n\n" + std::string(20000, 'x')));
    ASSERT_TRUE(platform::writeFileAtomically(inbox / "5.sms.tmp1234", "from: 5\nto: 9\n\nhalf written"));
    auto texts = takeInboxSms(inbox.path());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].body, "first");
    EXPECT_EQ(texts[1].body, "second");
    // Taken, and the unreadable ones dropped; a file still being written stays.
    EXPECT_FALSE(std::filesystem::exists(inbox / "1.sms"));
    EXPECT_FALSE(std::filesystem::exists(inbox / "3.sms"));
    EXPECT_FALSE(std::filesystem::exists(inbox / "4.sms"));
    EXPECT_TRUE(std::filesystem::exists(inbox / "5.sms.tmp1234"));
    // A second take finds nothing, although the .tmp1234 file is still in the folder.
    EXPECT_TRUE(takeInboxSms(inbox.path()).empty());
}

class HeadUploadTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        startService();
        m_service.addAccount("13900000123", "secret1", "新人");
    }
    // Posts one multipart form as the account made in SetUp. The password is hashed with the
    // account name, then that digest is hashed again with a fixed suffix; the server must arrive
    // at the same value.
    platform::HttpReply upload(const std::string& password, const std::string& part, const std::string& bytes)
    {
        std::string pwd = md5Hex(md5Hex("13900000123" + password) + "hd7up3q");
        platform::HttpRequest request;
        request.method = "POST";
        request.url = "http://127.0.0.1:" + std::to_string(m_service.ports().http) + "/user/upload.php?username=13900000123&pwd=" + pwd;
        request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=AaB03x");
        // In the body the boundary gets two leading dashes, and two more after it to end the form.
        // The line break before the closing boundary belongs to the delimiter, not to the picture.
        request.body = "--AaB03x\r\nContent-Disposition: form-data; name=\"" + part
            + "\"; filename=\"../../etc/13900000123.jpg\"\r\nContent-type: image/jpeg\r\n\r\n" + bytes + "\r\n--AaB03x--\r\n";
        return platform::HttpClient().perform(request);
    }
};

TEST_F(HeadUploadTest, KeepsAJpegUnderItsOwnNameAndRefusesTheRest)
{
    const std::string jpeg = "\xff\xd8\xff\xe0" + std::string(1000, 'j');
    struct Case {
        std::string password, part, bytes, retVal;
    };
    // Each row spoils one thing: the password, the part's name, the leading bytes, or the size,
    // which is kMaxBytes plus the three leading bytes.
    for (const Case& c : {
             Case { "wrong", "pic", jpeg, "100" },
             Case { "secret1", "file", jpeg, "100" },
             Case { "secret1", "pic", "GIF89a not a jpeg", "100" },
             Case { "secret1", "pic", "\xff\xd8\xff" + std::string(HeadImageEndpoints::kMaxBytes, 'j'), "100" },
         }) {
        auto reply = upload(c.password, c.part, c.bytes);
        EXPECT_EQ(tagValue(reply.body, "retVal"), c.retVal) << c.password << " " << c.part;
    }
    // Checked before the good upload, while a picture kept from a refused one would still show.
    EXPECT_FALSE(m_service.headImageOf("13900000123"));

    auto reply = upload("secret1", "pic", jpeg);
    ASSERT_EQ(tagValue(reply.body, "retVal"), "0");
    std::string large = tagValue(reply.body, "large");
    // The client's file name plays no part in where the picture is kept.
    EXPECT_EQ(large.find("etc"), std::string::npos);
    EXPECT_EQ(m_service.headImageOf("13900000123"), jpeg);
    platform::HttpRequest get;
    get.url = large;
    EXPECT_EQ(platform::HttpClient().perform(get).body, jpeg);
    // One extra character must miss: the address has to match exactly.
    get.url = large + "x";
    EXPECT_EQ(platform::HttpClient().perform(get).status, 404);
}

}
