// The web-API client's chat-media transfers, form posts and catalogue
// requests against the local stand-in service on 127.0.0.1: real sockets,
// real signatures, the client's own reply parsing.
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/DeviceFacts.h"
#include "Classes/webapi/WebApiCommerce.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "Classes/webapi/TalkWebApiWrapper.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"

#include "Classes/common/FixedText.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "testing/service/Service.h"
#include "testing/service/WebApiCatalogue.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace murrex {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMe = "13800000011";
constexpr const char* kPeer = "13800000012";

struct Reports : TalkWebApiDelegate {
    TalkWebApiWrapper* wrapper { nullptr };
    std::vector<std::string> events;
    int32_t resultCode { 0 };
    std::string resultMsg;

    void note(int32_t fileID)
    {
        if (auto* job = wrapper->FindJobByFileId(fileID)) {
            resultCode = job->resultCode;
            resultMsg = job->resultMsg;
        }
    }
    void onTalkWebApiUploadFailed(TalkWebApiWrapper*, int32_t fileID) override
    {
        note(fileID);
        events.push_back("upload failed");
    }
    void onTalkWebApiDownloadFailed(TalkWebApiWrapper*, int32_t) override { events.push_back("download failed"); }
    void onTalkWebApiUploadFinished(TalkWebApiWrapper*, int32_t fileID, const std::string& url) override
    {
        note(fileID);
        events.push_back("uploaded " + url);
    }
    void onTalkWebApiDownloadFinished(TalkWebApiWrapper*, int32_t, const std::string& path) override
    {
        events.push_back("downloaded " + path);
    }
};

struct RawReports : NSHttpRawPostDelegate {
    int finished { 0 };
    int failed { 0 };
    void onHttpRawFinished(NSHttpRawPost*) override { ++finished; }
    void onHttpRawFailed(NSHttpRawPost*) override { ++failed; }
};

class ServiceCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        platform::setDataRoot(m_root.path());
        resetServiceConfig();
        setServiceConfigValue("host.relayName", "");
        testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        std::string base = "http://127.0.0.1:" + std::to_string(m_service.ports().http);
        setServiceConfigValue("host.application", base);
        setServiceConfigValue("host.secondApplication", base);
        setServiceConfigValue("host.addressed", base);
        setServiceConfigValue("host.directory", base);
        ASSERT_TRUE(m_service.addAccount(kMe, "secret", "我"));
        ASSERT_TRUE(m_service.addAccount(kPeer, "secret2", "小朋友"));
        signInAs(kMe, "secret");
        setHttpReplyPause(0ms);
        m_reports.wrapper = &m_wrapper;
        m_wrapper.setDelegate(&m_reports);
    }
    void TearDown() override
    {
        m_wrapper.releaseAllJob();
        m_service.stop();
        setHttpReplyPause(1000ms);
        setCredentialsSource({});
        setDeviceFactsSource({});
        resetServiceConfig();
    }
    void signInAs(std::string account, std::string password)
    {
        setCredentialsSource([=] { return AccountCredentials { account, password }; });
    }
    bool waitForEvents(size_t count)
    {
        return platform::RunLoop::main().runUntil([&] { return m_reports.events.size() >= count; }, 15s);
    }
    // The double-digest pwd of a form post, as the sending screens make it.
    static std::string formPwd(SignFamily family) { return md5HexString(accountKey(currentCredentials()) + signingConstant(family)); }
    TalkMsg chatMessage(uint64_t id)
    {
        TalkMsg msg {};
        msg.msgId = id;
        msg.type = TalkMsgTypeTalk;
        setFixedText(msg.from, kMe);
        setFixedText(msg.to, kPeer);
        return msg;
    }

    test::TempDir m_root;
    testing::Service m_service;
    TalkWebApiWrapper m_wrapper;
    Reports m_reports;
};

TEST_F(ServiceCatalogueTest, ChatPictureUploadsAndDownloadsByteExact)
{
    // Binary bytes, with text that looks like the multipart boundary inside.
    std::string picture = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 50000; ++i)
        picture += static_cast<char>((i * 131 + i / 7) & 0xFF);
    picture += "\r\n--" + std::string(NSHttpRawPost::kBoundary).substr(0, 10) + "\r\n\r\n";
    picture += std::string(100, '\0');
    std::string local = (m_root / "local.png").string();
    ASSERT_TRUE(platform::writeFileAtomically(local, picture));

    ASSERT_EQ(m_wrapper.UploadFile(local, 2, chatMessage(41)), 1);
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(m_reports.events[0].rfind("uploaded http://127.0.0.1:", 0), 0u) << m_reports.events[0];
    std::string url = m_reports.events[0].substr(9);
    EXPECT_EQ(TalkWebApiFileManager::extFilePathByUrl(url), ".png");
    auto stored = TalkWebApiFileManager::shareInstance().MakeLocalFilePath(url);
    ASSERT_TRUE(std::filesystem::exists(stored));

    // Drop the sender's copy and fetch the picture back from the service.
    std::filesystem::remove(stored);
    ASSERT_GT(m_wrapper.DownloadFile_MediaType_talkMsg(url, 2, nullptr), 0);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_reports.events[1], "downloaded " + stored.string());
    EXPECT_EQ(platform::readFile(stored), picture);

    // The thumbnail address names the same stored file.
    ASSERT_GT(m_wrapper.DownloadFile_MediaType_talkMsg(url + TalkWebApiWrapper::kThumbnailMark, 2, nullptr), 0);
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(platform::readFile(TalkWebApiFileManager::shareInstance().MakeLocalFilePath_small(url + TalkWebApiWrapper::kThumbnailMark)),
        picture);
}

TEST_F(ServiceCatalogueTest, UploadWithWrongSignatureOrUnknownFileIsRefused)
{
    std::string local = (m_root / "voice.amr").string();
    ASSERT_TRUE(platform::writeFileAtomically(local, "#!AMR\n voice"));
    auto post = NSHttpRawPost::create();
    post->SetUrl("http://127.0.0.1:" + std::to_string(m_service.ports().http) + "/media/upload.php");
    post->AddParam("pwd", md5HexString(std::string(kMe) + "not the salt"));
    post->AddParam("username", kMe);
    post->AddParam("media", "audio");
    post->AddFile("attachment", local);
    RawReports raw;
    post->setDelegate(&raw);
    post->Post();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return raw.finished + raw.failed > 0; }, 15s));
    EXPECT_EQ(raw.finished, 1);
    EXPECT_EQ(xmlTag(post->GetResponse(), "retVal"), "100");
    EXPECT_EQ(xmlTag(post->GetResponse(), "msg"), "签名验证失败");

    std::string missing = "http://127.0.0.1:" + std::to_string(m_service.ports().http) + "/media/file.php?id="
        + std::string(32, 'a') + ".png";
    ASSERT_GT(m_wrapper.DownloadFile_MediaType_talkMsg(missing, 2, nullptr), 0);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_reports.events[0], "download failed");
}

TEST_F(ServiceCatalogueTest, GiftFormPostIsTakenAndListedAmongTheGiftsReceived)
{
    TalkWebApiWrapper::Fields gift { { "type", "2" }, { "fromName", kMe }, { "toName", kPeer }, { "giftID", "7" },
        { "msgID", "1001" }, { "sceneID", "0" }, { "className", "TalkView" },
        { "pwd", formPwd(SignFamily::GiftSend) } };
    m_wrapper.ASIFormDataRequestUploadMessageWithMediaType(5, gift);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_reports.events[0], "uploaded 赠送成功");

    auto listed = fetchAllGifts(kPeer, platform::UserHandle::current());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]._giftID, 7);
    EXPECT_EQ(listed[0]._giftCount, 1);

    gift["pwd"] = formPwd(SignFamily::SmsSend);
    m_wrapper.ASIFormDataRequestUploadMessageWithMediaType(5, gift);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_reports.events[1], "upload failed");
    EXPECT_EQ(m_reports.resultCode, 100);
    EXPECT_EQ(m_reports.resultMsg, "签名验证失败");
}

TEST_F(ServiceCatalogueTest, SmsFormPostIsTakenForEveryNumber)
{
    struct Case {
        const char* to;
        const char* body;
        const char* event;
    };
    const Case cases[] = {
        { "13900000001", "你好 & 再见", "uploaded 发送成功" },
        { "13900000001,13900000002", "群发", "uploaded 发送成功" },
        { "13900000001,abc", "坏号码", "upload failed" },
        { "13900000001", "", "upload failed" },
    };
    size_t n = 0;
    for (const auto& c : cases) {
        TalkWebApiWrapper::Fields sms { { "type", "1" }, { "body", c.body }, { "cmd", "send" }, { "toName", c.to },
            { "fromName", kMe }, { "mediaType", "Text" }, { "sign", "" }, { "msgID", "2002" }, { "className", "SMSDetailView" },
            { "pwd", formPwd(SignFamily::SmsSend) } };
        m_wrapper.ASIFormDataRequestUploadMessageWithMediaType(1, sms);
        ASSERT_TRUE(waitForEvents(++n));
        EXPECT_EQ(m_reports.events.back(), c.event) << c.to << " " << c.body;
    }
}

TEST_F(ServiceCatalogueTest, FriendsProfilesAndScenesAreParsedByTheClient)
{
    return_val reply;
    sendFriendRequest(kPeer, "", 1, reply, platform::UserHandle::current());
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    setFriendRemark(kPeer, "</remarks>", reply);
    EXPECT_EQ(reply.ret, 1);
    setFriendRemark(kPeer, "老同学 & 邻居", reply);
    ASSERT_EQ(reply.ret, 0) << reply.msg;

    FriendInfo record {};
    WebUserExtras extras;
    ASSERT_TRUE(fetchUserInfo(kPeer, record, extras, platform::UserHandle::current()));
    EXPECT_EQ(fixedText(record.nickName), "小朋友");
    EXPECT_EQ(fixedText(record.remarkName), "老同学 & 邻居");
    EXPECT_EQ(record.uid, m_service.account(kPeer)->userId);
    EXPECT_EQ(extras.charm, "0");

    FriendInfo stranger {};
    WebUserExtras more;
    ASSERT_TRUE(fetchStrangerInfo(kPeer, stranger, "", more));
    EXPECT_EQ(fixedText(stranger.showName), "小朋友");
    EXPECT_EQ(stranger.states, 3);
    FriendInfo nobody {};
    EXPECT_FALSE(fetchStrangerInfo("13999999999", nobody, "", more));

    // A request waits for the peer's answer; once they are friends the
    // roster lists the peer.
    EXPECT_TRUE(m_service.hasFriendRequest(kMe, kPeer));
    m_service.makeFriends(kMe, kPeer);
    std::vector<std::string> listed;
    auto list = fetchFriendInfoList(0, 20, [&](std::string_view reply, int) {
        listed.push_back(decryptWithAccountKey(xmlAttributeValue(reply, "buddy", "username")));
        return FriendInfoListPage { {}, 1 };
    });
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->elements, 1);
    EXPECT_EQ(listed, std::vector<std::string> { kPeer });

    std::map<std::string, std::string> result;
    auto scenes = fetchSceneList(result, platform::UserHandle::current());
    ASSERT_TRUE(scenes.has_value());
    EXPECT_EQ(result["retVal"], "0");
    ASSERT_FALSE(scenes->empty());
    EXPECT_EQ(scenes->front().at("id"), "1");
    EXPECT_NE(scenes->front().at("tips").find("欢迎来到同城交友"), std::string::npos);
    auto scene = fetchSceneInfo(1);
    ASSERT_TRUE(scene.has_value());
    ASSERT_FALSE(scene->tips.empty());
    EXPECT_EQ(scene->tips.front(), "欢迎来到同城交友");
    EXPECT_FALSE(fetchSceneInfo(99).has_value());

    // Once the peer blocks this account, traceless messages to it are refused.
    signInAs(kPeer, "secret2");
    setBlacklist(kMe, "add", reply);
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    signInAs(kMe, "secret");
    checkTracelessAllowed(kPeer, reply);
    EXPECT_EQ(reply.ret, 1);
}

TEST_F(ServiceCatalogueTest, WrongPasswordSignaturesAreRefused)
{
    signInAs(kMe, "wrong");
    FriendInfo record {};
    WebUserExtras extras;
    EXPECT_FALSE(fetchUserInfo(kPeer, record, extras, platform::UserHandle::current()));
    return_val reply;
    sendFriendRequest(kPeer, "", 1, reply, platform::UserHandle::current());
    EXPECT_EQ(reply.ret, 100);
    EXPECT_EQ(reply.msg, "签名验证失败");
    saveUserSettings("1", reply);
    EXPECT_EQ(reply.ret, 100);
    signInAs(kMe, "secret");
    saveUserSettings("1", reply);
    EXPECT_EQ(reply.ret, 0) << reply.msg;
    saveUserSettings("2", reply);
    EXPECT_EQ(reply.ret, 1);
}


TEST_F(ServiceCatalogueTest, NumberDisplayNeedsTheVoiceCodeBeforeItShows)
{
    // The status reads 1 for a verified number, 0 for one not yet verified.
    return_val reply;
    queryNumberDisplayStatus(reply);
    EXPECT_EQ(reply.ret, 0);
    setNumberDisplay(true, reply);
    EXPECT_EQ(reply.ret, 1) << "shown before the number was proven";

    requestVoiceVerifyCode(reply);
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    auto code = m_service.lastVerificationCode(kMe);
    ASSERT_TRUE(code.has_value());
    verifyNumberDisplayCode(*code == "123456" ? "654321" : "123456", reply);
    EXPECT_EQ(reply.ret, 1);
    verifyNumberDisplayCode(*code, reply);
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    queryNumberDisplayStatus(reply);
    EXPECT_EQ(reply.ret, 1);

    setNumberDisplay(true, reply);
    ASSERT_EQ(reply.ret, 0) << reply.msg;
    auto status = fetchUserStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(xmlTag(*status, "touchuan_status"), "1");
    auto count = httpGetSync(buildCountQueryUrl());
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(xmlTag(*count, "retVal"), "0");
    EXPECT_NE(count->find("<servicelist><service name=\"touchuan\""), std::string::npos) << *count;
    setNumberDisplay(false, reply);
    EXPECT_EQ(reply.ret, 0);
    EXPECT_EQ(xmlTag(*fetchUserStatus(), "touchuan_status"), "0");
}

TEST_F(ServiceCatalogueTest, TrueHeartCostsAndDeviceRegistrationAreParsed)
{
    auto cost = fetchTrueHeartCost();
    ASSERT_TRUE(cost.has_value());
    ASSERT_EQ(cost->size(), 8u);
    EXPECT_EQ((*cost)[0], "60");
    EXPECT_EQ((*cost)[3], "100") << "the balance the service keeps for the game";
    ASSERT_TRUE(endTrueHeart().has_value());

    setDeviceFactsSource([] {
        DeviceFacts facts;
        facts.deviceIdentifier = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
        return facts;
    });
    return_val reply;
    uploadOpenId(reply);
    EXPECT_EQ(reply.ret, 0) << reply.msg;
    EXPECT_EQ(reply.special, "我");

    signInAs(kMe, "wrong");
    EXPECT_FALSE(fetchTrueHeartCost().has_value());
}


TEST_F(ServiceCatalogueTest, LocationReportsAndShareTextsAreAnswered)
{
    auto taken = reportLocation(31.23, -121.47);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(xmlTag(*taken, "retVal"), "0") << *taken;
    auto outside = reportLocation(91.0, 0.0);
    ASSERT_TRUE(outside.has_value());
    EXPECT_EQ(xmlTag(*outside, "retVal"), "1");

    auto texts = refreshShareTexts(platform::UserHandle::current());
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ((*texts)["short_link"], "http://127.0.0.1:" + std::to_string(m_service.ports().http) + "/");
    EXPECT_FALSE((*texts)["sms_msg"].empty());
    // The invitation joins the message and the link: the link shows once.
    const std::string link = (*texts)["short_link"];
    const std::string invitation = smsInvitationText("100001");
    EXPECT_NE(invitation.find(link), std::string::npos) << invitation;
    EXPECT_EQ(invitation.find(link), invitation.rfind(link)) << invitation;
}


TEST_F(ServiceCatalogueTest, AnAlbumIsForFriendsAndPhotoChangesFindNoPhoto)
{
    auto album = fetchAlbumListXml(kPeer, platform::UserHandle::current());
    ASSERT_TRUE(album.has_value());
    EXPECT_EQ(xmlTag(*album, "retVal"), "2") << "a stranger's album stays closed";
    auto own = fetchAlbumListXml("", platform::UserHandle::current());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(xmlTag(*own, "retVal"), "0");
    EXPECT_EQ(own->find("<pic"), std::string::npos);
    return_val reply;
    deletePhotos("12", reply);
    EXPECT_EQ(reply.ret, 1);
    editPhotoDescription("海边", reply, "12");
    EXPECT_EQ(reply.ret, 1);
    auto praise = praisePhoto(12, "fower");
    ASSERT_TRUE(praise.has_value());
    EXPECT_EQ(xmlTag(*praise, "retVal"), "1");
    // The video fee comes off the game's balance (100 at first).
    auto pay = payTrueHeartCurrency(kPeer);
    ASSERT_TRUE(pay.has_value());
    EXPECT_EQ(xmlTag(*pay, "retVal"), "0");

    signInAs(kMe, "wrong");
    deletePhotos("12", reply);
    EXPECT_EQ(reply.ret, 100);
}


TEST_F(ServiceCatalogueTest, DirectoryAnswersInTheFormatsItsReadersScan)
{
    auto cities = fetchHotCities();
    ASSERT_TRUE(cities.has_value());
    EXPECT_NE(cities->find("<city cityId=\"1\" name=\"北京\" >"), std::string::npos) << *cities;

    // The directory home hands over the city escaped once already.
    auto list = fetchBusinesses(escapeUrlComponent("北京"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(xmlAttributeValue(*list, "biz", "name"), "北京出租车调度");
    EXPECT_EQ(xmlAttributeValue(*list, "phone", "name"), "01096106");
    EXPECT_EQ(list->find("上海"), std::string::npos);

    auto found = searchBusinesses("北京", "餐厅", 15, 0);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(xmlAttributeValue(*found, "biz", "name"), "北京餐厅订座");
    EXPECT_EQ(xmlAttributeValue(xmlTagValue(*found, "<phones>", "</phones>"), "phone", "name"), "01065001234");
    auto nextPage = searchBusinesses("北京", "餐厅", 15, 15);
    ASSERT_TRUE(nextPage.has_value());
    EXPECT_EQ(nextPage->find("<biz"), std::string::npos);
}


TEST_F(ServiceCatalogueTest, BannerAdsAreConditionalAndGameCentreHasNoNews)
{
    auto ads = fetchBannerAds(3, "");
    ASSERT_TRUE(ads.has_value());
    ASSERT_FALSE(ads->lastModified.empty()) << ads->body;
    std::string page = xmlAttributeValueKeepingEquals(ads->body, "webad", "href");
    EXPECT_EQ(page, "http://127.0.0.1:" + std::to_string(m_service.ports().http) + "/mini/ad_page.php?position=3");
    auto again = fetchBannerAds(3, ads->lastModified);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->notModified());
    auto shown = httpGetSync(page);
    ASSERT_TRUE(shown.has_value());
    EXPECT_NE(shown->find("广告位 3"), std::string::npos);

    auto games = fetchGameUpdateTime("2026-01-01 08:00:00");
    ASSERT_TRUE(games.has_value());
    EXPECT_EQ(xmlTag(*games, "newsoftware"), "0");
}

}
}
