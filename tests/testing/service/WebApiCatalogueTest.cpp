// The catalogue endpoints on malformed and hostile input, called in-process:
// every request gets a clear refusal, nothing is stored, nothing crashes.
#include "Classes/webapi/SigningConstants.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/TeaText.h"
#include "testing/service/WebApi.h"
#include "testing/service/WebApiCatalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace murrex::testing {
namespace {

constexpr const char* kAccount = "13800000021";
// Kept without the two dashes that multipart puts in front of a boundary: the helpers below add
// them to the body, while the content type names the bare text.
const std::string kBoundary = "__ie84euriifeaojfeaj__";

// Calls the catalogue directly, with no socket between. Gtest builds a new fixture object for each
// test, so the store and catalogue below are opened anew and a test cannot lean on what another
// one uploaded.
class WebApiCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_store);
        ASSERT_TRUE(m_store->create(kAccount, "secret", "测试"));
        ASSERT_TRUE(m_store->create("13800000022", "secret", "对方"));
    }

    // An empty optional from the catalogue becomes a 404 here, so a test cannot tell a path that
    // was not handled from one that answered 404 itself.
    HttpResponse post(const std::string& path, const std::string& body, const std::string& contentType)
    {
        HttpRequest request { "POST", path, "", { { "content-type", contentType } }, body };
        return m_catalogue.handle(request, {}, m_ports).value_or(HttpResponse { 404, "", "" });
    }
    HttpResponse get(const std::string& path, const WebApiCatalogue::Params& p)
    {
        HttpRequest request { "GET", path, "", {}, "" };
        return m_catalogue.handle(request, p, m_ports).value_or(HttpResponse { 404, "", "" });
    }
    // Ends with the delimiter that opens the next part, so parts can be strung together; the
    // caller has to write the body's very first delimiter.
    static std::string part(const std::string& name, const std::string& value)
    {
        return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" + kBoundary + "\r\n";
    }
    // The pwd field is the digest of the account followed by the upload secret, in that order. The
    // file part comes last and is closed by an ordinary delimiter, without the two trailing dashes
    // of a final one, and the reader has to accept a body that ends so.
    std::string uploadBody(const std::string& file, const std::string& fileName = "fileName.png")
    {
        return "--" + kBoundary + "\r\n" + part("pwd", md5Hex(kAccount + signingSecret(SigningSecret::UploadSalt)))
            + part("username", kAccount) + part("media", "image")
            + "Content-Disposition: form-data; name=\"attachment\"; filename=\"" + fileName + "\"\r\n\r\n" + file + "\r\n--"
            + kBoundary + "\r\n";
    }
    std::string urlOf(const HttpResponse& response)
    {
        auto start = response.body.find("<url>");
        auto end = response.body.find("</url>");
        // The 5 is the length of the opening tag with its brackets. A missing tag gives an empty
        // string, so callers check the result before cutting it up.
        return start == std::string::npos || end == std::string::npos ? std::string() : response.body.substr(start + 5, end - start - 5);
    }

    // Must stay declared before the catalogue, which is built from it: members are initialised in
    // the order of their declaration.
    std::unique_ptr<AccountStore> m_store = AccountStore::openInMemory();
    // The clock stands still at 1700000000, so dates in answers can be compared exactly.
    WebApiCatalogue m_catalogue { *m_store, [] { return int64_t(1700000000); }, [](const std::string&) { return std::nullopt; } };
    AdvertisedPorts m_ports { "127.0.0.1", 8080, 0, 0, 0 };
};

TEST_F(WebApiCatalogueTest, MalformedUploadsAreRefusedAndStoreNothing)
{
    const std::string type = "multipart/form-data; boundary=" + kBoundary;
    std::string good = uploadBody("bytes");
    struct Case {
        const char* what;
        std::string body;
        std::string contentType;
    };
    // The cut at 60 keeps the first delimiter line (2 + 22 + 2 = 26 characters) and 34 of the
    // first header, ending inside the word "name". Dropping the last 20 takes the line break and
    // 18 characters of the boundary, so no whole delimiter follows the file. The noise needs its
    // explicit length of 10, because its leading zero byte would otherwise end the string at once.
    const Case cases[] = {
        { "no boundary", good, "multipart/form-data" },
        { "not multipart", good, "application/x-www-form-urlencoded" },
        { "empty body", "", type },
        { "cut in a header", good.substr(0, 60), type },
        { "cut in the file", good.substr(0, good.size() - 20), type },
        { "binary noise", std::string("\0\xff\r\n--\r\n\r\n", 10), type },
        { "no file part", "--" + kBoundary + "\r\n" + part("username", kAccount), type },
        { "empty file", uploadBody(""), type },
    };
    for (const auto& c : cases) {
        HttpResponse response = post("media/upload.php", c.body, c.contentType);
        EXPECT_EQ(response.status, 200) << c.what;
        // The refusal is told in the body, under HTTP status 200, and the connection is to be
        // closed after it.
        EXPECT_NE(response.body.find("<retVal>100</retVal>"), std::string::npos) << c.what << ": " << response.body;
        EXPECT_TRUE(response.closeAfter) << c.what;
    }

    HttpResponse stored = post("media/upload.php", uploadBody("bytes"), type);
    std::string url = urlOf(stored);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // "starts with" check.
    ASSERT_EQ(url.rfind("http://127.0.0.1:8080/media/file.php?id=", 0), 0u) << stored.body;
    EXPECT_EQ(url.substr(url.size() - 4), ".png");
    // The id is whatever follows "id=", extension included, and must fetch the same bytes that
    // went in.
    EXPECT_EQ(get("media/file.php", { { "id", url.substr(url.find("id=") + 3) } }).body, "bytes");
}

TEST_F(WebApiCatalogueTest, StoredNamesComeFromTheServiceNotTheClient)
{
    // The boundary is quoted here while the body uses it bare, so the quotes have to be stripped
    // before the parts are split.
    const std::string type = "multipart/form-data; boundary=\"" + kBoundary + "\"";
    // A climbing path, an extension that is too long, one with a slash in it and a name with none
    // at all: each is stored under the fallback extension.
    for (const char* name : { "../../etc/passwd", "a.toolongext", "x.p/ng", "noext" }) {
        std::string url = urlOf(post("media/upload.php", uploadBody("data", name), type));
        ASSERT_FALSE(url.empty()) << name;
        EXPECT_EQ(url.substr(url.size() - 4), ".dat") << name;
    }
    for (const char* id : { "../accounts.sqlite3", "", "0.png" })
        EXPECT_EQ(get("media/file.php", { { "id", id } }).status, 404) << id;
}

TEST_F(WebApiCatalogueTest, EncipheredPeersMustOpenUnderTheSignersKey)
{
    auto key = m_store->accountKey(kAccount);
    ASSERT_TRUE(key);
    std::string pwd = md5Hex(*key + signingConstant(SignFamily::FriendLookup));
    // Shows first that sealing and opening agree under this key, so the refusals below come from
    // the values and not from the helpers.
    EXPECT_EQ(teaOpenHex(teaSealHex("13800000022", *key), *key), "13800000022");
    // In turn: a number left unsealed, two texts that are not hex, a number sealed under another
    // key, and one sealed correctly that belongs to no account.
    for (std::string buddy : { std::string("13800000022"), std::string("zz"), std::string(16, 'g'),
             teaSealHex("13800000022", "another key of 16+ chars"), teaSealHex("13999999999", *key) }) {
        HttpResponse response = get("user/addbuddy_request.php", { { "username", kAccount }, { "pwd", pwd }, { "buddy", buddy } });
        EXPECT_NE(response.body.find("<retVal>1</retVal>"), std::string::npos) << buddy << ": " << response.body;
    }
    HttpResponse accepted = get("user/addbuddy_request.php",
        { { "username", kAccount }, { "pwd", pwd }, { "buddy", teaSealHex("13800000022", *key) } });
    EXPECT_NE(accepted.body.find("<retVal>0</retVal>"), std::string::npos) << accepted.body;
    // The digest was made with the first account's key but the request names the second. The
    // answer is 100, for the signature, and not the 1 given above for a peer that cannot be used.
    HttpResponse forged = get("user/addbuddy_request.php",
        { { "username", "13800000022" }, { "pwd", pwd }, { "buddy", teaSealHex(kAccount, *key) } });
    EXPECT_NE(forged.body.find("<retVal>100</retVal>"), std::string::npos) << forged.body;
}


TEST_F(WebApiCatalogueTest, EverySignedPathRefusesAWrongSignature)
{
    const std::set<std::string> unsigned_ { "media/upload.php", "media/file.php", "sns/scene_list.php", "sms/share_wxurl.php",
        "mini/ad_page.php", "user/head.php", "sns/gift_image.php", "mini/share_icon.php", "sns/scene_background.php",
        "mini/partner_app.php" };
    auto key = m_store->accountKey(kAccount);
    ASSERT_TRUE(key);
    std::string buddy = teaSealHex("13800000022", *key);
    // Walks the catalogue's own list, so a newly added path must either refuse here or be entered
    // in the set above. One set of parameters serves all the paths.
    for (const auto& path : WebApiCatalogue::paths()) {
        if (unsigned_.contains(path))
            continue;
        // A digest of the right shape under no constant of this service.
        HttpResponse response = get(path, { { "username", kAccount }, { "pwd", md5Hex(*key) }, { "buddy", buddy },
            { "buddy[]", buddy }, { "stamp", "1700000000" }, { "openid", "device" }, { "op", "get" } });
        EXPECT_NE(response.body.find("<retVal>100</retVal>"), std::string::npos) << path << ": " << response.body;
    }
}


TEST_F(WebApiCatalogueTest, BannerListCarriesItsDateAndAnswersNotModified)
{
    auto key = m_store->accountKey(kAccount);
    ASSERT_TRUE(key);
    WebApiCatalogue::Params p { { "username", kAccount }, { "pwd", md5Hex(*key + signingConstant(SignFamily::AdList)) },
        { "position[]", "2" } };
    HttpResponse fresh = get("mini/ad_list.php", p);
    ASSERT_EQ(fresh.headers.size(), 1u);
    // This is 1700000000, the fixture's fixed clock, written as an HTTP date.
    EXPECT_EQ(fresh.headers[0].second, "Tue, 14 Nov 2023 22:13:20 GMT");
    // Sends back the date just received; as the clock has not moved, the list counts as unchanged
    // and the answer has no body.
    HttpRequest again { "GET", "mini/ad_list.php", "", { { "if-modified-since", fresh.headers[0].second } }, "" };
    HttpResponse current = m_catalogue.handle(again, p, m_ports).value();
    EXPECT_EQ(current.status, 304);
    EXPECT_TRUE(current.body.empty());
}

}
}

namespace murrex::testing {
namespace {

// The 2 stands for the angle brackets. With tag "a" in a body whose tag opens at 0 and closes at
// 5, it takes 5 - 0 - 1 - 2 = 2 characters from position 3. A missing tag and an empty one both
// give an empty string.
std::string tagOf(const std::string& body, const std::string& tag)
{
    auto start = body.find("<" + tag + ">");
    auto end = body.find("</" + tag + ">");
    return start == std::string::npos || end == std::string::npos ? std::string() : body.substr(start + tag.size() + 2, end - start - tag.size() - 2);
}

// A scene names its chat background on the service's own host, a picture
// as large as the phone's screen at its scale; the game centre names a
// partner application, only to an account it was asked to, whose download
// page is the service's own too.
TEST_F(WebApiCatalogueTest, ScenesAndTheGameCentreNameTheServicesOwnPictureAndPage)
{
    auto key = m_store->accountKey(kAccount);
    ASSERT_TRUE(key);
    HttpResponse scene = get("sns/scene.php", { { "username", kAccount }, { "pwd", md5Hex(*key + signingConstant(SignFamily::Scene)) },
                                                  { "op", "show" }, { "sceneid", "1" } });
    const std::string background = tagOf(scene.body, "background");
    ASSERT_EQ(background, "http://127.0.0.1:8080/sns/scene_background.php?sceneid=1") << scene.body;
    HttpResponse picture = get("sns/scene_background.php", { { "sceneid", "1" } });
    ASSERT_EQ(picture.contentType, "image/png");
    ASSERT_GT(picture.body.size(), 24u);
    // Reads four bytes, highest first. Each goes through uint8_t because a plain char may be
    // negative and would then fill the upper bits with ones.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(picture.body[at])) << 24) | (uint32_t(uint8_t(picture.body[at + 1])) << 16)
            | (uint32_t(uint8_t(picture.body[at + 2])) << 8) | uint8_t(picture.body[at + 3]);
    };
    // A PNG has 8 bytes of signature, then the first chunk's length and type of 4 bytes each, so
    // the width lies at 16 and the height at 20. The size check above keeps these reads inside the
    // body.
    EXPECT_EQ(be32(16), 640u);
    EXPECT_EQ(be32(20), 1136u);
    EXPECT_EQ(get("sns/scene_background.php", { { "sceneid", "99" } }).status, 404);

    // Signed over the account number and not over its stored key, unlike the scene request above.
    const WebApiCatalogue::Params signedCentre { { "username", kAccount }, { "pwd", md5Hex(kAccount + signingConstant(SignFamily::GameTime)) } };
    HttpResponse none = get("mini/get_game_uptime.php", signedCentre);
    EXPECT_EQ(tagOf(none.body, "retVal"), "0") << none.body;
    EXPECT_EQ(tagOf(none.body, "earntitle"), "");
    EXPECT_EQ(tagOf(none.body, "scheme"), "");
    // The same signed request is sent before and after this call, so the call alone accounts for
    // the fields that appear.
    m_catalogue.namePartnerApp(kAccount);
    HttpResponse centre = get("mini/get_game_uptime.php", signedCentre);
    EXPECT_EQ(tagOf(centre.body, "earntitle"), "疯狂赚Zorbit") << centre.body;
    EXPECT_EQ(tagOf(centre.body, "opendefault"), "1");
    EXPECT_EQ(tagOf(centre.body, "appurl"), "http://127.0.0.1:8080/mini/partner_app.php");
    EXPECT_EQ(get("mini/partner_app.php", {}).status, 200);
}

}
}
