/*
 * Runs a TalkWebApiWrapper against a local HTTP server and checks what it sends, stores and
 * reports. The fixture points both application hosts at that server, and replyWith decides the
 * answers, which the server gives under m_mutex. Results come back through the delegate into
 * Reports, but only while the test runs the main run loop, so a test starts a transfer, calls
 * waitForEvents and then compares event texts. Before that wait, a started job can still be looked
 * up by its id. Account, hosts and data root are process-wide, so SetUp installs them and TearDown
 * takes back the account and the configuration.
 */
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "Classes/webapi/TalkWebApiWrapper.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "tests/Classes/webapi/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <future>
#include <new>
#include <thread>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using test::LocalHttpServer;
using test::RecordedRequest;

// Turns delegate calls into texts in arrival order, so that one string comparison checks kind, id
// and payload together. The wrapper pointer has to be set before an upload reports, because note
// uses it unchecked.
struct Reports : TalkWebApiDelegate {
    std::vector<std::string> events;
    std::vector<int32_t> progress;
    TalkWebApiWrapper* wrapper { nullptr };
    int32_t lastResultCode { 0 };
    std::string lastResultMsg;

    // Copies the result out of the job during the callback, the last moment it can be had: by the
    // time a test's wait returns, jobCount is already 0. If no job is found, the values of the
    // previous report stay.
    void note(int32_t fileID)
    {
        if (auto* job = wrapper->FindJobByFileId(fileID)) {
            lastResultCode = job->resultCode;
            lastResultMsg = job->resultMsg;
        }
    }
    void onTalkWebApiUploadFailed(TalkWebApiWrapper*, int32_t fileID) override
    {
        note(fileID);
        events.push_back("upload failed " + std::to_string(fileID));
    }
    // Leaves lastResultCode and lastResultMsg alone, so after a failed download they still
    // describe the last upload.
    void onTalkWebApiDownloadFailed(TalkWebApiWrapper*, int32_t fileID) override
    {
        events.push_back("download failed " + std::to_string(fileID));
    }
    void onTalkWebApiUploadFinished(TalkWebApiWrapper*, int32_t fileID, const std::string& url) override
    {
        note(fileID);
        events.push_back("uploaded " + std::to_string(fileID) + " " + url);
    }
    void onTalkWebApiDownloadFinished(TalkWebApiWrapper*, int32_t fileID, const std::string& path) override
    {
        events.push_back("downloaded " + std::to_string(fileID) + " " + path);
    }
    // Keeps the percentages without their file id, so they can be told apart only in a test that
    // runs a single transfer.
    void onTalkWebApiProgress(TalkWebApiWrapper*, int32_t, int32_t percent) override { progress.push_back(percent); }
};

class TalkWebApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        platform::setDataRoot(m_root.path());
        resetServiceConfig();
        setServiceConfigValue("host.relayName", "");
        setCredentialsSource([] { return AccountCredentials { "13800138000", "pw" }; });
        // The handler runs on another thread than the test, so m_reply is read under the lock.
        // Holding it during the call also means that replies run one at a time.
        m_server = std::make_unique<LocalHttpServer>([this](const RecordedRequest& request) {
            std::lock_guard lock(m_mutex);
            return m_reply(request);
        });
        // The address is known only once the server exists, so the hosts are set after it is built
        // and after resetServiceConfig, which would undo them.
        setServiceConfigValue("host.application", m_server->baseUrl());
        setServiceConfigValue("host.secondApplication", m_server->baseUrl());
        m_reports.wrapper = &m_wrapper;
        m_wrapper.setDelegate(&m_reports);
    }
    void TearDown() override
    {
        setCredentialsSource({});
        resetServiceConfig();
    }
    // Takes effect from the next request on and waits for a reply in progress. Calling it from
    // inside a reply would lock m_mutex twice on one thread.
    void replyWith(std::function<std::string(const RecordedRequest&)> reply)
    {
        std::lock_guard lock(m_mutex);
        m_reply = std::move(reply);
    }
    // The count is the total since the test began, not the number of new events: a test that has
    // seen one event waits for 2 next. After 15 seconds the wait gives up, and the caller's
    // ASSERT_TRUE ends the test.
    bool waitForEvents(size_t count)
    {
        return platform::RunLoop::main().runUntil([&] { return m_reports.events.size() >= count; }, 15s);
    }
    // Everything not set here is zero. The id matters most, since a second download for the same
    // message id is turned down while the first one runs.
    TalkMsg message(uint64_t id, int64_t type = TalkMsgTypeTalk)
    {
        TalkMsg msg {};
        msg.msgId = id;
        msg.type = type;
        setFixedText(msg.from, "13800138000");
        setFixedText(msg.to, "13912345678");
        return msg;
    }

    test::TempDir m_root;
    std::mutex m_mutex;
    // Until a test calls replyWith, each request is answered with an empty 404.
    std::function<std::string(const RecordedRequest&)> m_reply = [](const RecordedRequest&) {
        return LocalHttpServer::response(404, "");
    };
    // Declared after m_mutex and m_reply, so it is destroyed before them, while the two members
    // its handler uses still exist.
    std::unique_ptr<LocalHttpServer> m_server;
    TalkWebApiWrapper m_wrapper;
    Reports m_reports;
};

TEST_F(TalkWebApiTest, LocalNamesComeFromTheAddressDigest)
{
    struct Case {
        const char* url;
        const char* ext;
    };
    // Only a known ending right at the end of the address is kept. "a.png&h=150&w=150&ratio=0" has
    // more text after ".png", and in "m.b/c" the dot belongs to the host, so both fall back to
    // ".dat".
    const Case cases[] = { { "http://m/a.png", ".png" }, { "http://m/a.jpg", ".jpg" }, { "http://m/v.g729", ".dat" },
        { "http://m/none", ".dat" }, { "http://m/a.png&h=150&w=150&ratio=0", ".dat" }, { "http://m.b/c", ".dat" },
        { "http://m/a./..", ".dat" } };
    for (auto c : cases)
        EXPECT_EQ(TalkWebApiFileManager::extFilePathByUrl(c.url), c.ext) << c.url;
    auto& files = TalkWebApiFileManager::shareInstance();
    EXPECT_EQ(files.MakeLocalFilePath("http://m/a.png"), m_root.path() / "TalkWebApiFile" / (md5HexString("http://m/a.png") + ".png"));
    // The small picture shares the digest of the full address, and "_small" goes between digest
    // and extension, so the two files of one address never collide.
    EXPECT_EQ(files.MakeLocalFilePath_small("http://m/a.png").filename().string(), md5HexString("http://m/a.png") + "_small.png");
    EXPECT_FALSE(files.IsLocalFileExist("http://m/a.png"));
    EXPECT_EQ(TalkWebApiWrapper::getMediaStringByType(3), "audio");
    EXPECT_EQ(TalkWebApiWrapper::getMediaStringByType(9), "");
    // Combinations without a service address give an empty optional, which callers must test
    // before they dereference it.
    EXPECT_FALSE(TalkWebApiWrapper::getUrlByMediaType(2, 1, 2).has_value());
    EXPECT_FALSE(TalkWebApiWrapper::getUrlByMediaType(4, 0, 2).has_value());
    EXPECT_FALSE(TalkWebApiWrapper::getUrlByMediaType(5, 0, 4).has_value());
    EXPECT_EQ(*TalkWebApiWrapper::getUrlByMediaType(1, 0, 1), m_server->baseUrl() + "/sms/index.php?username=13800138000");
}

TEST_F(TalkWebApiTest, PictureUploadMovesTheFilesUnderTheServiceAddress)
{
    replyWith([](const RecordedRequest&) {
        return LocalHttpServer::response(200, "<retVal>0</retVal><msg>ok</msg><url>http://m/p/1.png</url>");
    });
    std::string local = (m_root / "local.jpg").string();
    std::ofstream(local) << "picture";
    // The thumbnail is found through the path rule set below, which maps "local.jpg" to
    // "local.jpg.small".
    std::ofstream(local + ".small") << "thumb";
    m_wrapper.setSmallImagePathRule([](const std::string& path) { return path + ".small"; });

    TalkMsg msg = message(77, TalkMsgTypeSMS);
    int32_t id = m_wrapper.UploadFile(local, 2, msg);
    // Ids start at 1 in a new wrapper, which leaves -1 free to mean that nothing was started.
    EXPECT_EQ(id, 1);
    // This has to come before waitForEvents: the job exists as soon as UploadFile returns and is
    // gone once its report has been delivered.
    ASSERT_NE(m_wrapper.FindJobByFileId(id), nullptr);
    EXPECT_EQ(m_wrapper.FindJobByFileId(id)->msgType, TalkMsgTypeSMS);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_reports.events[0], "uploaded 1 http://m/p/1.png");
    auto& files = TalkWebApiFileManager::shareInstance();
    // The stored name follows the address in the reply, not the local file, so "local.jpg" ends up
    // under the digest of the address with ".png". A later look-up by that address then finds the
    // picture without a download.
    EXPECT_EQ(platform::readFile(files.MakeLocalFilePath("http://m/p/1.png")), std::optional<std::string>("picture"));
    EXPECT_EQ(platform::readFile(files.MakeLocalFilePath_small("http://m/p/1.png")), std::optional<std::string>("thumb"));
    EXPECT_EQ(m_wrapper.jobCount(), 0u);
    ASSERT_FALSE(m_reports.progress.empty());
    EXPECT_EQ(m_reports.progress.back(), 100);

    auto request = m_server->requests().at(0);
    EXPECT_EQ(request.target, "/media/upload.php");
    // The form's pwd is the digest of the account followed by the upload salt; the account's
    // password does not enter it. The blank line between part header and value is required by the
    // multipart format.
    EXPECT_NE(request.body.find("name=\"pwd\"\r\n\r\n" + md5HexString("13800138000" + signingSecret(SigningSecret::UploadSalt))),
        std::string::npos);
    // Media type 2 travels as the word "image", not as a number.
    EXPECT_NE(request.body.find("name=\"media\"\r\n\r\nimage\r\n"), std::string::npos);
}

TEST_F(TalkWebApiTest, UploadRefusalsCarryCodeAndMessage)
{
    std::string reply = "<retVal>3</retVal><msg>too big</msg>";
    // Captures the text by reference, so assigning to reply changes the next answer. That is done
    // only after the previous upload has reported, when no request is reading it.
    replyWith([&](const RecordedRequest&) { return LocalHttpServer::response(200, reply); });
    std::string local = (m_root / "voice.amr").string();
    std::ofstream(local) << "voice";
    m_wrapper.UploadFile(local, 3, message(1));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_reports.events[0], "upload failed 1");
    EXPECT_EQ(m_reports.lastResultCode, 3);
    EXPECT_EQ(m_reports.lastResultMsg, "too big");

    // No retVal at all reads as 0, yet the picture reader wants "0".
    reply = "<msg>odd</msg>";
    m_wrapper.UploadFile(local, 2, message(2));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_reports.events[1], "upload failed 2");
    // Failed uploads leave the job list just as finished ones do.
    EXPECT_EQ(m_wrapper.jobCount(), 0u);
    // Media type 4 cannot be uploaded as a file, so the call returns -1 instead of a job id.
    EXPECT_EQ(m_wrapper.UploadFile(local, 4, message(3)), -1);
}

TEST_F(TalkWebApiTest, FormPostsForSmsAndGifts)
{
    replyWith([](const RecordedRequest&) { return LocalHttpServer::response(200, "<retVal>0</retVal><msg>sent</msg>"); });
    // The field names are the caller's, not the service's: body is sent as msg and toName as
    // receive, while mediaType, msgID and className do not appear in the request at all.
    TalkWebApiWrapper::Fields sms { { "type", "1" }, { "body", "hi & bye" }, { "pwd", "p" }, { "cmd", "send" },
        { "toName", "13912345678" }, { "mediaType", "1" }, { "sign", "s" }, { "msgID", "99" }, { "className", "SMS" } };
    int32_t id = m_wrapper.ASIFormDataRequestUploadMessageWithMediaType(1, sms);
    ASSERT_TRUE(waitForEvents(1));
    // This reply has no url element, and the text of its msg element is reported in the place of
    // the address.
    EXPECT_EQ(m_reports.events[0], "uploaded " + std::to_string(id) + " sent");
    auto request = m_server->requests().at(0);
    EXPECT_EQ(request.target, "/sms/index.php?username=13800138000");
    // In the body a space becomes "%20", unlike in the addresses, where it becomes "+". The
    // receiver is sent enciphered with the account key, so the expected text has to be computed
    // with the same credentials.
    EXPECT_EQ(request.body, "msg=hi%20%26%20bye&pwd=p&cmd=send&receive=" + encryptWithAccountKey("13912345678") + "&type=1&sign=s");

    // For a gift the receiver goes out as buddy, and the empty ca field is dropped instead of
    // being sent without a value.
    TalkWebApiWrapper::Fields gift { { "type", "2" }, { "giftID", "12" }, { "pwd", "p" }, { "fromName", "13800138000" },
        { "toName", "13912345678" }, { "ca", "" }, { "sceneID", "3" } };
    m_wrapper.ASIFormDataRequestUploadMessageWithMediaType(5, gift);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_server->requests().at(1).body, "pwd=p&username=13800138000&buddy=" + encryptWithAccountKey("13912345678")
            + "&media=gift&giftid=12&sceneid=3");

    size_t before = m_server->requestCount();
    // Gift type 4 has no service address, as getUrlByMediaType(5, 0, 4) shows above. The unchanged
    // request count proves that the refusal comes before anything is sent.
    EXPECT_EQ(m_wrapper.ASIFormDataRequestUploadMessageWithMediaType(5, { { "type", "4" } }), -1);
    EXPECT_EQ(m_server->requestCount(), before);
}

TEST_F(TalkWebApiTest, DownloadsOnePerMessageAndChecksTheLength)
{
    replyWith([](const RecordedRequest& request) {
        // Announces 1000 bytes, sends 600 and closes the connection. The status is 200, so only a
        // comparison of the lengths can tell that the file is incomplete.
        if (request.target == "/short.png")
            return std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n") + std::string(600, 'x');
        return LocalHttpServer::response(200, std::string(1000, 'y'));
    });
    TalkMsg msg = message(5);
    int32_t id = m_wrapper.DownloadFile_MediaType_talkMsg(m_server->baseUrl() + "/full.png", 2, &msg);
    // The first download is still in the job list, as the run loop has not run since, so the same
    // message gets -1.
    EXPECT_EQ(m_wrapper.DownloadFile_MediaType_talkMsg(m_server->baseUrl() + "/full.png", 2, &msg), -1);
    ASSERT_TRUE(waitForEvents(1));
    auto path = TalkWebApiFileManager::shareInstance().MakeLocalFilePath(m_server->baseUrl() + "/full.png");
    EXPECT_EQ(m_reports.events[0], "downloaded " + std::to_string(id) + " " + path.string());
    EXPECT_EQ(platform::fileSize(path), 1000);

    // After the first has reported, a new one for the message starts.
    EXPECT_GT(m_wrapper.DownloadFile_MediaType_talkMsg(m_server->baseUrl() + "/short.png", 2, &msg), id);
    ASSERT_TRUE(waitForEvents(2));
    // Comparing rfind at position 0 with 0 is a test for the prefix; the id after it is left open.
    EXPECT_EQ(m_reports.events[1].rfind("download failed", 0), 0u);

    // A download may come without a message, and then no message id can block it. The mark at the
    // end of the address sends the file to the small path, whose digest covers the mark too.
    int32_t thumb = m_wrapper.DownloadFile_MediaType_talkMsg(m_server->baseUrl() + "/full.png" + TalkWebApiWrapper::kThumbnailMark, 2, nullptr);
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(m_reports.events[2], "downloaded " + std::to_string(thumb) + " "
            + TalkWebApiFileManager::shareInstance()
                  .MakeLocalFilePath_small(m_server->baseUrl() + "/full.png" + TalkWebApiWrapper::kThumbnailMark)
                  .string());
}

TEST_F(TalkWebApiTest, AskingToShowARunningDownloadShowsItWhenItEnds)
{
    replyWith([](const RecordedRequest&) { return LocalHttpServer::response(200, std::string(800, 'v')); });
    TalkMsg msg = message(6);
    const std::string url = m_server->baseUrl() + "/voice.g729";
    // The download started when the voice message arrived shows nothing.
    int32_t id = m_wrapper.DownloadFile_MediaType_talkMsg_downloadFinishedShow(url, 3, &msg, false);
    ASSERT_GT(id, 0);
    // Asking again with false neither starts a second job nor changes the flag of the running one.
    EXPECT_EQ(m_wrapper.DownloadFile_MediaType_talkMsg_downloadFinishedShow(url, 3, &msg, false), -1);
    EXPECT_FALSE(m_wrapper.FindJobByFileId(id)->showWhenDone);
    // A tap while it runs starts no second one, but is not lost: the
    // running one shows the file when it ends.
    EXPECT_EQ(m_wrapper.DownloadFile_MediaType_talkMsg(url, 3, &msg), -1);
    // The shorter call asks for showing, so although it returned -1 it has set the flag on the
    // existing job. The job is inspected before the wait because it is gone afterwards.
    EXPECT_TRUE(m_wrapper.FindJobByFileId(id)->showWhenDone);
    EXPECT_EQ(m_wrapper.jobCount(), 1u);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_reports.events[0].rfind("downloaded " + std::to_string(id) + " ", 0), 0u);
}

TEST_F(TalkWebApiTest, DownloadsOnlyFromTheServiceHosts)
{
    // Another host on the same machine: a port the configuration does not
    // name is not the service.
    LocalHttpServer stranger([](const RecordedRequest&) { return LocalHttpServer::response(200, std::string(100, 's')); });
    // Without the scheme only host and port remain, from which the addresses below are put
    // together.
    std::string service = m_server->baseUrl().substr(std::string("http://").size());
    std::string elsewhere = stranger.baseUrl().substr(std::string("http://").size());
    // Each entry differs from the service in another way: a foreign port, the service's name as
    // user info before "@" with the real host behind it, a capital scheme on a foreign host, the
    // wrong scheme twice, and a bare path without any host.
    const std::string refused[] = {
        stranger.baseUrl() + "/p.png",
        "http://" + service + "@" + elsewhere + "/p.png",
        "HTTP://" + elsewhere + "/v.amr",
        "https://" + service + "/p.png",
        "ftp://" + service + "/p.png",
        "/etc/passwd",
    };
    size_t reports = 0;
    uint64_t id = 300;
    for (const auto& address : refused) {
        // A new message id for each address, so that a refusal can come only from the address and
        // not from the rule of one download per message.
        TalkMsg msg = message(id++);
        int32_t job = m_wrapper.DownloadFile_MediaType_talkMsg(address, MessageMediaTypePicture, &msg);
        // A refused address still gets a job id and fails through the delegate, so callers handle
        // it like any other failed download.
        ASSERT_TRUE(waitForEvents(++reports)) << address;
        EXPECT_EQ(m_reports.events.back(), "download failed " + std::to_string(job)) << address;
        EXPECT_FALSE(std::filesystem::exists(TalkWebApiFileManager::shareInstance().MakeLocalFilePath_small(address))) << address;
    }
    // The refusal has to happen before connecting; a request that was sent and then discarded
    // would be counted here.
    EXPECT_EQ(stranger.requestCount(), 0u);
    EXPECT_EQ(m_wrapper.jobCount(), 0u);

    // The service's own host, spelled with its port or in capitals, is asked.
    replyWith([](const RecordedRequest&) { return LocalHttpServer::response(200, std::string(10, 'y')); });
    TalkMsg msg = message(id);
    int32_t job = m_wrapper.DownloadFile_MediaType_talkMsg("HTTP://" + service + "/ok.png", MessageMediaTypePicture, &msg);
    ASSERT_TRUE(waitForEvents(++reports));
    EXPECT_EQ(m_reports.events.back().rfind("downloaded " + std::to_string(job), 0), 0u);
}

TEST_F(TalkWebApiTest, ReleaseAllJobEndsTransfersWithoutReports)
{
    replyWith([](const RecordedRequest&) { return LocalHttpServer::response(200, std::string(10, 'z')); });
    for (uint64_t i = 0; i < 5; ++i) {
        // Five different ids, because equal ones would be turned down while the first is running
        // and the count below would not reach 5.
        TalkMsg msg = message(100 + i);
        m_wrapper.DownloadFile_MediaType_talkMsg(m_server->baseUrl() + "/f" + std::to_string(i), 2, &msg);
    }
    EXPECT_EQ(m_wrapper.jobCount(), 5u);
    m_wrapper.releaseAllJob();
    EXPECT_EQ(m_wrapper.jobCount(), 0u);
    // Runs whatever the transfers had already queued before the release; a late report would show
    // up in events here.
    platform::RunLoop::main().drain();
    EXPECT_TRUE(m_reports.events.empty());
}

TEST_F(TalkWebApiTest, AccountIsEscapedInTheFormPostAddresses)
{
    struct Case {
        int64_t mediaType;
        int64_t kind;
        const char* path;
    };
    const Case cases[] = { { 1, 1, "/sms/index.php?username=" }, { 2, 1, "/sms/index.php?username=" },
        { 5, 2, "/sns/send_gift_v3.php?username=" } };
    // Left as it is, this account would add a second pwd parameter through "&" and "=", and "#"
    // would cut off the rest of the address.
    setCredentialsSource([] { return AccountCredentials { "138&pwd=x y#", "pw" }; });
    for (const auto& c : cases) {
        auto url = TalkWebApiWrapper::getUrlByMediaType(c.mediaType, 0, c.kind);
        ASSERT_TRUE(url.has_value()) << c.mediaType;
        EXPECT_EQ(*url, m_server->baseUrl() + c.path + "138%26pwd%3Dx+y%23") << c.mediaType;
    }
}

// A screen may go while its form post still blocks on a worker thread: the
// post must not touch the wrapper once it returns.
TEST_F(TalkWebApiTest, FormPostOutlivingItsWrapperTouchesNothing)
{
    // The first promise tells the test that the request has reached the server, the second lets
    // the server answer. Between the two the post is certain to be waiting for its reply.
    std::promise<void> arrived;
    std::promise<void> release;
    // Shared, since each call of the handler waits on it, and a plain future can be read only
    // once.
    auto released = release.get_future().share();
    // A second set_value on a promise throws, so only the first request may signal. The handler
    // runs under m_mutex, so a plain bool is enough.
    bool first = true;
    replyWith([&](const RecordedRequest&) {
        if (std::exchange(first, false))
            arrived.set_value();
        released.wait();
        return LocalHttpServer::response(200, "<retVal>0</retVal><msg>sent</msg>");
    });
    // Raw storage keeps the bytes valid after the destructor has run, so they can be overwritten
    // deliberately. With a heap object that write would itself be an error.
    alignas(TalkWebApiWrapper) unsigned char storage[sizeof(TalkWebApiWrapper)];
    auto* wrapper = new (storage) TalkWebApiWrapper;
    wrapper->setDelegate(&m_reports);
    std::thread worker([wrapper] {
        TalkWebApiWrapper::Fields sms { { "type", "1" }, { "body", "hi" }, { "toName", "13912345678" }, { "msgID", "7" } };
        wrapper->ASIFormDataRequestUploadMessageWithMediaType(1, sms);
    });
    arrived.get_future().wait();
    // Destroyed from this thread while the worker is still inside the member function, which is
    // possible only if that function uses nothing of the object after the blocking post.
    wrapper->~TalkWebApiWrapper();
    // What was the wrapper is now other data.
    std::memset(storage, 0xA5, sizeof storage);
    // Released only after the overwrite, so the rest of the post runs while the storage holds 0xA5
    // bytes, and a use of the old object would meet those instead of plausible values.
    release.set_value();
    // Joining first makes sure that anything the post queued is in the run loop before drain looks
    // for it.
    worker.join();
    platform::RunLoop::main().drain();
    EXPECT_TRUE(m_reports.events.empty());
}

}
}
