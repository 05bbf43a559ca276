/*
 * Calls the service's social and payment functions against a local server and checks both the
 * query they send and what they make of the reply. The fixture points all host kinds at one server
 * that answers by path, and fixes account, device facts and clock, so that signatures and stamps
 * can be computed in the test. A test sets a body with reply, makes the call, and then reads
 * lastQuery and the filled record. Some calls keep their last good result, which tests reach by
 * sending bad replies or by taking the server away.
 */
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/DeviceFacts.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/WebApiSocial.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "tests/Classes/webapi/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace murrex {
namespace {

using test::LocalHttpServer;
using test::RecordedRequest;

// The installed source returns this same value, so a signature computed from it in a test must
// equal the one sent.
const AccountCredentials kUser { "13800138000", "pw" };

// Replies by path; everything else gets 404.
class WebApiEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the tests of one process share the directory, and results that the endpoints
        // store there can outlast a single test.
        static test::TempDir dataRoot;
        platform::setDataRoot(dataRoot.path());
        m_server = std::make_unique<LocalHttpServer>([this](const RecordedRequest& request) {
            // Without a query find returns npos, and substr then keeps the whole target.
            std::string path = request.target.substr(0, request.target.find('?'));
            std::lock_guard lock(m_mutex);
            auto it = m_replies.find(path);
            if (it == m_replies.end())
                return LocalHttpServer::response(404, "");
            // Each known path gets the same date header, which the product list test expects back.
            return LocalHttpServer::response(200, it->second, { "Last-Modified: Tue, 01 Apr 2014 08:00:00 GMT" });
        });
        resetServiceConfig();
        // With all kinds on one server, a test sees the path and the query but not which host kind
        // was chosen.
        for (const auto& host : kHostKinds)
            setServiceConfigValue(host.key, m_server->baseUrl());
        setServiceConfigValue("sign.friendLookup", "K");
        setCredentialsSource([] { return kUser; });
        // Reads m_version at each call, so a test can change the version between two requests. It
        // captures the fixture, which is why TearDown has to remove it.
        setDeviceFactsSource([this] {
            DeviceFacts facts;
            facts.shortVersion = m_version;
            facts.deviceIdentifier = "DEVICE-ID";
            return facts;
        });
        setHttpReplyPause(std::chrono::milliseconds(0));
        setGlobalSettingsDefaults(g_settings);
        // The clock belongs to the fixture and is installed by address, so TearDown must uninstall
        // it before the member goes.
        platform::setClock(&m_clock);
    }
    void TearDown() override
    {
        platform::setClock(nullptr);
        setHttpReplyPause(std::chrono::milliseconds(1000));
        setCredentialsSource({});
        setDeviceFactsSource({});
        resetServiceConfig();
    }

    // A second call for the same path replaces the body; the status stays 200, so refusals are
    // expressed through retVal in the body.
    void reply(const std::string& path, const std::string& body)
    {
        std::lock_guard lock(m_mutex);
        m_replies[path] = body;
    }
    // Needs at least one request so far. If a call sent nothing, this returns the request before
    // it, so tests for silence compare requestCount instead.
    RecordedRequest last() const { return m_server->requests().back(); }
    // Everything after the first "?". Without one, npos + 1 wraps to 0 and the whole target comes
    // back.
    std::string lastQuery() const
    {
        std::string target = last().target;
        return target.substr(target.find('?') + 1);
    }

    // Stands still unless a test moves it, so a stamp in a query is exactly 1400000000.
    platform::ManualClock m_clock { platform::WallTime(std::chrono::seconds(1400000000)) };
    std::string m_version { "6.3.3" };
    std::mutex m_mutex;
    std::map<std::string, std::string> m_replies;
    std::unique_ptr<LocalHttpServer> m_server;
};

TEST_F(WebApiEndpointsTest, UserInfoOfTheOwnAccountUpdatesTheSettings)
{
    // The sign is escaped twice here, and the record is expected to hold "a &lt; b", with one
    // level removed.
    reply("/user/info.php", "<retVal>0</retVal><verified>1</verified><name>Ann</name><sexes>0</sexes><userid>42</userid>"
                            "<sign>a &amp;lt; b</sign><meili>5</meili><hidden_mobile>1</hidden_mobile>");
    FriendInfo record {};
    // The show name starts out as the digits of the uid, and the reply's name replaces it. In the
    // friend test below a real name stays.
    setFixedText(record.showName, "42");
    record.uid = 42;
    WebUserExtras extras;
    // Starts at the opposite of what the reply says, so that the 0 below can come only from the
    // reply.
    g_settings.isMale = 1;
    ASSERT_TRUE(fetchUserInfo("13800138000", record, extras, platform::UserHandle::current()));
    // For the own account the query names no buddy; a friend's lookup adds one, enciphered.
    EXPECT_EQ(lastQuery(), "op=get&username=13800138000&pwd=" + signDoubleDigest(SignFamily::Profile, kUser));
    EXPECT_EQ(g_settings.phoneBound, 1);
    EXPECT_EQ(g_settings.isMale, 0);
    EXPECT_EQ(fixedText(record.showName), "Ann");
    EXPECT_EQ(fixedText(record.signature), "a &lt; b");
    EXPECT_TRUE(record.markInteger1);
    EXPECT_EQ(extras.charm, "5");
    // Elements missing from the reply have different defaults: this one reads as "0", the audio
    // price as empty.
    EXPECT_EQ(extras.tyrant, "0");
    EXPECT_EQ(extras.audioPrice, "");

    // A later "0" never lowers phoneBound.
    reply("/user/info.php", "<retVal>0</retVal><verified>0</verified><name>Ann</name>");
    ASSERT_TRUE(fetchUserInfo("13800138000", record, extras, platform::UserHandle::current()));
    EXPECT_EQ(g_settings.phoneBound, 1);
}

TEST_F(WebApiEndpointsTest, UserInfoOfAFriendLeavesTheSettingsAndKeepsItsName)
{
    reply("/user/info.php", "<retVal>0</retVal><verified>1</verified><name>Bob</name><sexes>1</sexes><userid>7</userid>");
    FriendInfo record {};
    setFixedText(record.showName, "Bobby");
    WebUserExtras extras;
    g_settings.isMale = 0;
    ASSERT_TRUE(fetchUserInfo("13912345678", record, extras, platform::UserHandle::current()));
    EXPECT_EQ(lastQuery(), "op=get&username=13800138000&buddy=" + encryptWithAccountKey("13912345678", kUser) + "&pwd="
            + signDoubleDigest(SignFamily::Profile, kUser));
    // The reply says verified 1 and sexes 1, but about the friend. The global settings describe
    // the own account and must not take them over.
    EXPECT_EQ(g_settings.phoneBound, 0);
    EXPECT_EQ(g_settings.isMale, 0);
    EXPECT_EQ(fixedText(record.showName), "Bobby");
    // The service's name goes to nickName, while the show name chosen earlier is kept.
    EXPECT_EQ(fixedText(record.nickName), "Bob");

    reply("/user/info.php", "<retVal>3</retVal>");
    // A refused reply must leave the record as it was, so callers can go on using what they had.
    FriendInfo untouched {};
    EXPECT_FALSE(fetchUserInfo("13912345678", untouched, extras, platform::UserHandle::current()));
    EXPECT_EQ(fixedText(untouched.nickName), "");
}

TEST_F(WebApiEndpointsTest, StrangerLookup)
{
    // The last three elements stand after the closing result tag and are read all the same.
    reply("/user/findfriend_api.php", "<result><retVal>0</retVal><name>Svc</name><userid>9</userid></result><banned>2</banned>"
                                      "<growup>3</growup><memberVip>2</memberVip>");
    FriendInfo record {};
    // Set beforehand to show that the lookup does not overwrite the state.
    record.states = 1;
    WebUserExtras extras;
    ASSERT_TRUE(fetchStrangerInfo("13912345678", record, "张三", extras));
    // A name passed by the caller wins over the service's; only when it is empty, as below, is
    // "Svc" used.
    EXPECT_EQ(fixedText(record.showName), "张三");
    EXPECT_EQ(record.states, 1);
    EXPECT_EQ(record.vip, 2);
    EXPECT_EQ(extras.growth, "3");
    // A digest of a digest: first account and password, then that hex text with the constant "K"
    // that SetUp configured.
    EXPECT_EQ(lastQuery(), "username=13800138000&pwd=" + md5HexString(md5HexString("13800138000pw") + "K") + "&buddy="
            + encryptWithAccountKey("13912345678", kUser));

    FriendInfo unnamed {};
    ASSERT_TRUE(fetchStrangerInfo("13912345678", unnamed, "", extras));
    EXPECT_EQ(fixedText(unnamed.showName), "Svc");

    reply("/user/findfriend_api.php", "<retVal>0</retVal>");
    // A zero retVal alone is not enough; without the user's data the lookup counts as failed.
    EXPECT_FALSE(fetchStrangerInfo("13912345678", unnamed, "", extras));
}

TEST_F(WebApiEndpointsTest, EscapedValuesArriveIntact)
{
    reply("/user/user_remarks.php", "<retVal>0</retVal><msg>ok</msg>");
    return_val record;
    setFriendRemark("13912345678", "A&B=C 张", record);
    EXPECT_EQ(record.ret, 0);
    // Left raw, the "&" in the remark would start a new parameter and cut the text short.
    EXPECT_NE(lastQuery().find("&remarkContent=A%26B%3DC+%E5%BC%A0"), std::string::npos);

    reply("/user/setbuddy.php", "<retVal>0</retVal>");
    setBuddy(bracketedTailItem("data", "13912345678", "state", 2), record);
    // The brackets of the item have to arrive as they are, so this part is sent without escaping.
    EXPECT_EQ(lastQuery(), "username=13800138000&pwd=" + signDoubleDigest(SignFamily::BuddySettings, kUser)
            + "&data[13912345678][state]=2");
}

TEST_F(WebApiEndpointsTest, StampFormsHashTheStampTheyCarry)
{
    reply("/user/set_touchuan.php", "<retVal>0</retVal>");
    return_val record;
    setNumberDisplay(true, record);
    // The hash covers account, status, stamp and constant in this order, which is not the order of
    // the query. Both uses of the stamp must come from one reading of the clock, or the service
    // could not reproduce the hash.
    EXPECT_EQ(lastQuery(), "username=13800138000&stamp=1400000000&status=show&pwd="
            + md5HexString("13800138000show1400000000" + signingConstant(SignFamily::DisplaySet)) + "&op=app");

    reply("/user/login_send_rcode.php", "<retVal>0</retVal>");
    requestVoiceVerifyCode(record);
    EXPECT_EQ(lastQuery(), "type=audio&stamp=1400000000&pwd="
            + md5HexString("13800138000audio1400000000" + signingConstant(SignFamily::VoiceCode))
            + "&udid=&op=apptouchuan&username=13800138000");

    size_t before = m_server->requestCount();
    verifyNumberDisplayCode("", record);
    // An empty code is dropped before anything is sent.
    EXPECT_EQ(m_server->requestCount(), before);
}

TEST_F(WebApiEndpointsTest, RegistrationEnciphersTheDeviceByNumericVersion)
{
    reply("/usernew/reg_send_code.php", "<retVal>0</retVal><msg>sent</msg>");
    struct Case {
        std::string version;
        bool enciphered;
    };
    // Enciphering starts with 6.3.3. The case "10.0" needs a numeric comparison, since as text it
    // would sort before "6.3.3" and count as old.
    const Case cases[] = { { "6.3.2", false }, { "6.3.3", true }, { "7.0", true }, { "10.0", true } };
    for (const auto& c : cases) {
        m_version = c.version;
        std::string message;
        EXPECT_EQ(requestRegisterCode("13912345678", message, "1"), 0);
        EXPECT_EQ(message, "sent");
        std::string query = lastQuery();
        // Cuts out the value: the 5 skips "udid=", and the next line ends it at the following "&".
        std::string udid = query.substr(query.find("udid=") + 5);
        udid = udid.substr(0, udid.find('&'));
        // The plain identifier appears in its escaped form, with "%2D" for the hyphen. Enciphered
        // text is hex and needs no escaping, so it can be deciphered as it stands.
        EXPECT_EQ(udid != "DEVICE%2DID", c.enciphered) << c.version;
        if (c.enciphered) {
            EXPECT_EQ(teaDecryptHexString(udid, signingSecret(SigningSecret::RegistrationKey)), "DEVICE-ID");
        }
        std::string mac = "00:00:00:00:00";
        // The signature covers the value before escaping: the enciphered hex for newer versions,
        // and "DEVICE-ID" rather than "DEVICE%2DID" for older ones.
        std::string rawUdid = c.enciphered ? udid : "DEVICE-ID";
        EXPECT_NE(query.find("&pwd=" + signRegistration(SignFamily::RegistrationCode, { "13912345678", rawUdid, mac, mac, mac, "1" })),
            std::string::npos);
    }
    // With the server gone the connection itself fails. Both calls then return 500 and fill in a
    // text for the user, a different one for each step.
    m_server.reset();
    std::string message;
    EXPECT_EQ(requestRegisterCode("13912345678", message, "1"), 500);
    EXPECT_EQ(message, "注册失败,请稍后再试");
    EXPECT_EQ(verifyRegisterCode("13912345678", message, "1234"), 500);
    EXPECT_EQ(message, "检验验证码失败,请重试");
}

// Card types map to the service's names; a card goes to no plain payment
// host (this fixture's hosts are plain: nothing is sent); empty inputs send
// nothing either.
TEST_F(WebApiEndpointsTest, PaymentsMapCardTypesAndSkipEmptyInputs)
{
    reply("/pay/yeepay_order.php", "<retVal>0</retVal>");
    // Types 3 and 4 have names at the service; others, like 7, are passed on as they are.
    const std::pair<std::string, std::string> types[] = { { "3", "SZX" }, { "4", "UNICOM" }, { "7", "7" } };
    for (const auto& [type, sent] : types)
        EXPECT_EQ(phoneCardPayType(type), sent);
    size_t before = m_server->requestCount();
    return_val plain;
    payWithPhoneCard("p1", "card", "secret", "3", "pay", plain);
    // A record that no reply has filled keeps this text, so callers can tell that nothing was sent
    // from a refusal by the service.
    EXPECT_EQ(plain.msg, "Not processed");
    return_val untouched;
    payWithPhoneCard("", "card", "secret", "3", "pay", untouched);
    EXPECT_EQ(untouched.msg, "Not processed");
    EXPECT_FALSE(fetchPhoneCardPage("", "1", "3", "").has_value());
    EXPECT_FALSE(requestAlipayOrder("").has_value());
    EXPECT_FALSE(fetchPrivilegeProducts("", "").has_value());
    // One filled argument does not help: the city is given, but the empty one beside it still
    // stops the call.
    EXPECT_FALSE(searchBusinesses("北京", "", 10, 0).has_value());
    EXPECT_FALSE(fetchBusinesses("").has_value());
    EXPECT_FALSE(fetchUserNameById("").has_value());
    EXPECT_EQ(m_server->requestCount(), before);
}

TEST_F(WebApiEndpointsTest, ConditionalProductList)
{
    reply("/pay/product_list.php", "<list/>");
    auto fresh = fetchProductListIfModified("", "1,2");
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->body, "<list/>");
    // The date comes from the reply's header, not from its body, and is handed to the caller
    // together with the list.
    EXPECT_EQ(fresh->lastModified, "Tue, 01 Apr 2014 08:00:00 GMT");
    EXPECT_NE(lastQuery().find("&paymodes=1%2C2"), std::string::npos);
}

TEST_F(WebApiEndpointsTest, TrueHeartCostNeedsThreeValues)
{
    reply("/sincerev3/init.php", "<timeVal>60</timeVal><zorbitVal>5</zorbitVal><yellowVal>1</yellowVal>"
                                 "<SINCERE_TIPS_TEXT1>t1</SINCERE_TIPS_TEXT1>");
    auto cost = fetchTrueHeartCost();
    ASSERT_TRUE(cost.has_value());
    // The result has eight fixed places: the three values, then five texts. A missing text leaves
    // an empty string in its place, so the positions of the others do not move.
    EXPECT_EQ(*cost, (std::vector<std::string> { "60", "5", "1", "", "t1", "", "", "" }));
    // An element that is present but empty counts as missing, and one missing value makes the
    // whole result empty.
    reply("/sincerev3/init.php", "<timeVal>60</timeVal><zorbitVal>5</zorbitVal><yellowVal></yellowVal>");
    EXPECT_FALSE(fetchTrueHeartCost().has_value());
}

TEST_F(WebApiEndpointsTest, TrueHeartAddresses)
{
    g_settings.isMale = 0;
    std::string gold = buildGoldAppraiseUrl({ { "buddy", "b" }, { "action", "set" }, { "score", "4" } });
    // The sex is not among the fields passed in; it is taken from the global settings, set to 0
    // above.
    EXPECT_TRUE(gold.ends_with("&buddy=b&action=set&score=4&sex=0"));
    std::string adventure = requestAdventure({ { "username", "19900000000" }, { "type", "1" }, { "buddy", "b" }, { "from", "f" } });
    // The username passed in appears in the address, while the signature is still made with the
    // installed account.
    EXPECT_NE(adventure.find("username=19900000000&pwd=" + signDoubleDigest(SignFamily::TrueHeart, kUser)), std::string::npos);
    std::string start = startTrueHeart({ { "usercity", "北京" }, { "sex", "1" }, { "netString", "WIFI" }, { "sceneID", "3" } });
    // Fields left out still appear, with defaults: city empty, pattern and times 0. Here sex comes
    // from the caller's 1, not from the settings' 0, and netString and sceneID change their names
    // to network and specialid.
    EXPECT_NE(start.find("&usercity=%E5%8C%97%E4%BA%AC&city=&sex=1&pattern=0&times=0&platform=ios&ver=iPhone%286%2E3%2E3%29&network=WIFI&specialid=3"),
        std::string::npos);
}

TEST_F(WebApiEndpointsTest, SceneListParsesOn403AndFallsBackToTheCache)
{
    // Although retVal is 403, the reply carries a list and is read. The second scene has no id and
    // is left out.
    reply("/sns/scene_list.php", "<root><retVal>403</retVal><msg>incomplete</msg><verified>1</verified>"
                                 "<scene id=\"1\" name=\"同城\"><tip>一</tip><tip>二</tip></scene><scene name=\"no id\"/></root>");
    std::map<std::string, std::string> result;
    auto scenes = fetchSceneList(result, platform::UserHandle::current());
    ASSERT_TRUE(scenes.has_value());
    ASSERT_EQ(scenes->size(), 1u);
    EXPECT_EQ((*scenes)[0].at("name"), "同城");
    // Several tips are joined with "||" into one text, so the map can hold them as a single value.
    EXPECT_EQ((*scenes)[0].at("tips"), "一||二");
    EXPECT_EQ(result["retVal"], "403");
    EXPECT_EQ(result["msg"], "incomplete");
    EXPECT_EQ(lastQuery(), "username=13800138000");

    // Replies that are no scene list leave the cached one in place.
    for (const char* bad : { "<html>502 Bad Gateway</html>", "<root><retVal>500</retVal><msg>busy</msg></root>", "garbage" }) {
        reply("/sns/scene_list.php", bad);
        std::map<std::string, std::string> kept;
        EXPECT_EQ(fetchSceneList(kept, platform::UserHandle::current()), scenes) << bad;
        // The code too comes from the kept reply, not from the bad one, which says 500 in the
        // second case.
        EXPECT_EQ(kept["retVal"], "403") << bad;
    }

    m_server.reset();
    std::map<std::string, std::string> offline;
    // Without any connection the last good list is returned as well.
    EXPECT_EQ(fetchSceneList(offline, platform::UserHandle::current()), scenes);
}

TEST_F(WebApiEndpointsTest, ListRepliesComeBackRead)
{
    // Gifts: read from the reply, nothing without one.
    reply("/sns/mygifts.php", "<root><retVal>0</retVal><gift id=\"3\" num=\"2\" money=\"10\" name=\"花\"/><gift id=\"4\"/></root>");
    auto gifts = fetchGiftPage("13912345678", 0, 8, platform::UserHandle::current());
    // The second gift has only an id and is dropped.
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_EQ(gifts[0]._giftID, 3);
    EXPECT_EQ(gifts[0]._giftCount, 2);
    // The server gives the same page to each request, so a size of 1 shows that the gift is not
    // collected twice.
    EXPECT_EQ(fetchAllGifts("13912345678", platform::UserHandle::current()).size(), 1u);

    // Albums: the last good reply of that peer stands in for a missing one.
    reply("/album/list.php", "<root><retVal>0</retVal><pic id=\"8\" thumb=\"http://h/t8\" praise=\"2\"/></root>");
    auto album = fetchAlbumList("13912345678", platform::UserHandle::current());
    ASSERT_TRUE(album.has_value());
    ASSERT_EQ(album->size(), 1u);
    EXPECT_EQ((*album)[0].picPraise, 2);

    // A scene: background and tips when "<retVal>" is "0" or "200".
    reply("/sns/scene.php", "<root><retVal>200</retVal><background>http://h/bg</background><tips><tip>来聊天</tip></tips></root>");
    auto scene = fetchSceneInfo(5);
    ASSERT_TRUE(scene.has_value());
    EXPECT_EQ(scene->background, "http://h/bg");
    EXPECT_EQ(scene->tips, std::vector<std::string> { "来聊天" });
    // The background is there, but a retVal other than the two accepted values discards the whole
    // scene.
    reply("/sns/scene.php", "<root><retVal>1</retVal><background>http://h/bg</background></root>");
    EXPECT_FALSE(fetchSceneInfo(5).has_value());

    // The friend list goes to the installed reader as list type 0.
    reply("/user/list.php", "<root><buddy username=\"x\"/><buddy username=\"y\"/></root>");
    // Starts at a value that is no list type the test expects, so a reader that was never called
    // would be noticed.
    int listType = -1;
    setFriendInfoListReader([&](std::string_view text, int type) {
        listType = type;
        int buddies = 0;
        // Continues one character behind each match; searching from the match itself would find
        // the same element forever.
        for (size_t at = text.find("<buddy"); at != std::string_view::npos; at = text.find("<buddy", at + 1))
            ++buddies;
        return FriendInfoListPage { {}, buddies };
    });
    auto page = fetchFriendInfoList(0, 50);
    // The reader refers to a local variable, so it is removed right after the call and before the
    // first ASSERT, which could leave the test early with the reader still installed.
    setFriendInfoListReader({});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->elements, 2);
    EXPECT_EQ(listType, kFriendInfoListFriends);
    // Without a reader a page reads as empty.
    auto unread = fetchFriendInfoList(0, 50);
    ASSERT_TRUE(unread.has_value());
    // The page itself arrived, so the optional has a value; only its content is empty. A failed
    // request, as below, gives no value at all.
    EXPECT_EQ(unread->elements, 0);

    m_server.reset();
    EXPECT_TRUE(fetchGiftPage("13912345678", 0, 8, platform::UserHandle::current()).empty());
    EXPECT_FALSE(fetchFriendInfoList(0, 50).has_value());
    // Of the three calls without a server only the album has something to fall back on, and only
    // for the peer listed before.
    auto cached = fetchAlbumList("13912345678", platform::UserHandle::current());
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->size(), 1u);
    EXPECT_FALSE(fetchAlbumList("13900000000", platform::UserHandle::current()).has_value()); // never listed: nothing kept
}

TEST_F(WebApiEndpointsTest, ShareTextsRefreshAtMostHourly)
{
    reply("/sms/share_wxurl.php", "<retVal>0</retVal><sms_msg>hi</sms_msg><get_link>http://g</get_link>");
    auto texts = refreshShareTexts(platform::UserHandle::current());
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ((*texts)["sms_msg"], "hi");
    // The moment of the refresh is stored with the texts, and the next call measures the hour from
    // it.
    EXPECT_EQ((*texts)["time"], "1400000000");
    size_t after = m_server->requestCount();

    // One second short of an hour: the stored texts are used and the request count stays the same.
    m_clock.setWall(platform::WallTime(std::chrono::seconds(1400000000 + 3599)));
    refreshShareTexts(platform::UserHandle::current());
    EXPECT_EQ(m_server->requestCount(), after);

    // Exactly 3600 seconds is old enough, so the limit itself belongs to the refresh.
    m_clock.setWall(platform::WallTime(std::chrono::seconds(1400000000 + 3600)));
    refreshShareTexts(platform::UserHandle::current());
    EXPECT_EQ(m_server->requestCount(), after + 1);
    EXPECT_EQ((*loadShareTexts())["get_link"], "http://g");
}

TEST_F(WebApiEndpointsTest, ReplyRecordsReportFailure)
{
    return_val record;
    reportUser("13912345678", "2", record); // 404 with an empty page
    // A failed request still fills the record, with -1 and a text for the user, so callers need
    // only look at ret.
    EXPECT_EQ(record.ret, -1);
    EXPECT_EQ(record.msg, "网络连接失败");
    EXPECT_EQ(lastQuery(), "pwd=" + signDoubleDigest(SignFamily::Complaint, kUser) + "&username=13800138000&buddy="
            + encryptWithAccountKey("13912345678", kUser) + "&type=2");
}

}
}
