// Two demo accounts against the stand-in service on 127.0.0.1: a picture
// and a 5 s voice message recorded from generated speech go from one to
// the other through real uploads, IM messages and downloads; the other
// side shows the picture from its download and plays the voice message,
// every byte equal to what was uploaded. Also the media side's rules
// without the service: statuses, resend, traceless flags and auto-next.
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "Classes/chat/input/ChatMediaMessages.h"
#include "Classes/chat/input/ChatPictureFiles.h"
#include "Classes/chat/input/VoiceMessageFile.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FileAudioDevice.h"
#include "testing/service/Service.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/Classes/chat/support/MediaTestSupport.h"
#include "tests/support/GeneratedAudio.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using platform::FileAudioDevice;

constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";
constexpr const char* kPassword = "123456";

// One side's chat screen as the media side sees it.
struct TestHost : ChatMediaHost {
    std::string own, peer;
    IMProtocol* im { nullptr };
    bool online { true };
    bool traceless { false };
    uint64_t nextId { 9000 };
    std::vector<TalkMsg> shown;
    std::vector<std::string> log;
    std::vector<TalkMsg> loaded;

    std::string ownAccount() const override { return own; }
    int32_t chatMode() const override { return 1; }
    std::string peerName() const override { return peer; }
    bool peerIsTraceless() const override { return traceless; }
    bool getNetStatus() const override { return online; }
    uint64_t getMsgID() override { return nextId++; }
    void insertTalkMsg(const TalkMsg& m) override { shown.push_back(m); }
    void replaceBubbleWithMsgID(uint64_t id, const TalkMsg& r) override
    {
        log.push_back("replace " + std::to_string(id) + " " + std::string(fixedText(r.body)));
    }
    void setMsgFailedStatusByMsgID(uint64_t id) override { log.push_back("failed " + std::to_string(id)); }
    void setAnimationAndPercent(uint64_t, int32_t p) override { log.push_back("progress " + std::to_string(p)); }
    void stopAnimation(uint64_t) override { }
    bool hasVisibleCell(uint64_t) const override { return true; }
    void markResourceDownloadFailed(uint64_t id) override { log.push_back("download failed " + std::to_string(id)); }
    void reloadTableAfterDownload() override { }
    void setRecordTimeLength(int32_t) override { }
    void updateRecordTimer() override { }
    void setBubbleStatus(uint64_t id, int64_t s) override { log.push_back("status " + std::to_string(id) + " " + std::to_string(s)); }
    void startAudioPlayAnimation(uint64_t id, bool) override { log.push_back("playing " + std::to_string(id)); }
    void stopAudioPlayAnimation(uint64_t id) override { log.push_back("stopped " + std::to_string(id)); }
    std::vector<TalkMsg>* loadedMessages() override { return &loaded; }
    void showMessage(const std::string& t) override { log.push_back("message " + t); }
    void SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form, int32_t sceneId,
        int32_t tl, int32_t seconds) override
    {
        log.push_back("im " + to + " form " + std::to_string(form) + " traceless " + std::to_string(tl) + "/" + std::to_string(seconds));
        if (im)
            im->SendTalkMsg(to, type, body, msgId, form, sceneId, tl, seconds);
    }
    size_t count(std::string_view prefix) const
    {
        return size_t(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
    }
};

class EndToEndDevices {
public:
    EndToEndDevices()
    {
        platform::AudioSession::shared().setDeviceFactory([this] {
            FileAudioDevice::Options options;
            options.pacing = FileAudioDevice::Pacing::Manual;
            options.keepPlayed = true;
            auto device = std::make_unique<FileAudioDevice>(options);
            if (!input.empty())
                device->setInputSamples(input, 48000);
            last = device.get();
            return device;
        });
    }
    ~EndToEndDevices() { platform::AudioSession::shared().setDeviceFactory({}); }
    std::vector<int16_t> input;
    FileAudioDevice* last { nullptr };
};

using test::photo;

class MediaEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(m_root.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kA);
        g_settings.loggedIn = 1;
        std::string error;
        ASSERT_TRUE(test::startDemoMediaService(m_service, &error)) << error;
        m_db = std::make_unique<DB>();
        signInAs(kA);
        m_scope.observe("nfClientMsg23", [this](const platform::Notification& n) {
            if (auto* m = n.objectAs<TalkMsg>())
                m_received.push_back(*m);
        });
        chatMediaHooks().voicePlaybackMode = [] { return 1; };
    }
    void TearDown() override
    {
        chatMediaHooks().voicePlaybackMode = {};
        m_a.reset();
        m_b.reset();
        m_service.stop();
        setHttpReplyPause(1000ms);
        setCredentialsSource({});
        resetServiceConfig();
    }
    static void signInAs(std::string account)
    {
        setCredentialsSource([account] { return AccountCredentials { account, kPassword }; });
    }
    std::unique_ptr<IMProtocol> login(const char* account)
    {
        auto client = std::make_unique<IMProtocol>(makeDefaultImServices(), im::TcpImLink::factory());
        client->InitServerList();
        EXPECT_TRUE(waitFor([&] { return client->IsServerInit(); }));
        size_t before = m_logins;
        platform::ObserverScope scope;
        scope.observe("LoginSuccess", [this](const platform::Notification&) { ++m_logins; });
        client->ChooseResetImServer();
        EXPECT_TRUE(client->start(0));
        client->Login(account, kPassword, "102", false);
        EXPECT_TRUE(waitFor([&] { return m_logins > before; }));
        return client;
    }
    bool waitFor(const std::function<bool()>& predicate) { return platform::RunLoop::main().runUntil(predicate, 15s); }
    // What the root does with a received message: store it.
    TalkMsg receive(size_t index)
    {
        TalkMsg m = m_received.at(index);
        m_db->AddTalkMsg(&m);
        return m;
    }
    // Another device: B's copy of a URL is only what B downloads.
    static void forgetCache(const std::string& url)
    {
        std::error_code ec;
        auto& files = TalkWebApiFileManager::shareInstance();
        std::filesystem::remove(files.MakeLocalFilePath(url), ec);
        std::filesystem::remove(files.MakeLocalFilePath_small(url), ec);
        std::filesystem::remove(files.MakeLocalFilePath_small(ChatBodyFormats::appendThumbnailQuery(url)), ec);
    }

    test::TempDir m_root;
    im::test::ManualClockScope m_time;
    testing::Service m_service;
    std::unique_ptr<DB> m_db;
    platform::ObserverScope m_scope;
    std::vector<TalkMsg> m_received;
    size_t m_logins { 0 };
    std::unique_ptr<IMProtocol> m_a, m_b;
};

TEST_F(MediaEndToEndTest, PictureAndVoiceTravelByteExact)
{
    m_a = login(kA);
    m_b = login(kB);
    TestHost hostA;
    hostA.own = kA, hostA.peer = kB, hostA.im = m_a.get();
    TestHost hostB;
    hostB.own = kB, hostB.peer = kA, hostB.im = m_b.get();
    ChatMediaMessages a(hostA, ChatMediaMessages::Screen::Talk);
    ChatMediaMessages b(hostB, ChatMediaMessages::Screen::Talk);
    EndToEndDevices devices;

    // --- a picture: written, stored with its local body, uploaded, sent.
    ASSERT_TRUE(a.sendPictureProcess(photo(2592, 1936), false, 0));
    ASSERT_EQ(hostA.shown.size(), 1u);
    TalkMsg sent = hostA.shown[0];
    EXPECT_EQ(sent.status, ChatMessageStatusSending);
    std::string localPath = ChatBodyFormats::getFilePathByMessage(sent.body);
    auto uploadedPicture = platform::readFile(localPath);
    ASSERT_TRUE(uploadedPicture);
    EXPECT_EQ(ChatPictureFiles::pictureDimensions(*uploadedPicture), (std::pair<int, int>(960, 640)));
    EXPECT_EQ(m_db->GetTalkMsgByMsgid(kA, kB, sent.msgId)->body, std::string_view(sent.body));

    ASSERT_TRUE(waitFor([&] { return m_received.size() == 1; }));
    EXPECT_EQ(hostA.count("im 13800000002 form 2 traceless 0/0"), 1u);
    TalkMsg got = receive(0);
    EXPECT_EQ(fixedText(got.from), kA);
    EXPECT_EQ(ChatBodyFormats::mediaTypeByMessage(got.body), MessageMediaTypePicture);
    std::string url = ChatBodyFormats::getFilePathByMessage(got.body);
    ASSERT_TRUE(ChatBodyFormats::isServerAddress(url)) << got.body;
    // The sender's store holds the rewritten body, the byte count sent.
    auto stored = m_db->GetTalkMsgByMsgid(kA, kB, sent.msgId);
    EXPECT_EQ(ChatBodyFormats::getFilePathByMessage(stored->body), url);
    EXPECT_GT(ChatBodyFormats::getAudioFileLenght(stored->body), int64_t(uploadedPicture->size()));

    // B fetches the picture (thumbnail address, the stored file as it is).
    forgetCache(url);
    b.reloadBubbleDataWithMsgID(got.msgId);
    ASSERT_TRUE(waitFor([&] { return hostB.count("replace") == 1 || hostB.count("download failed") == 1; }));
    auto thumb = platform::readFile(TalkWebApiFileManager::shareInstance().MakeLocalFilePath_small(ChatBodyFormats::appendThumbnailQuery(url)));
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(*thumb == *uploadedPicture);
    EXPECT_FALSE(ChatPictureFiles::decodePicture(*thumb).isNull());

    // --- a 5 s voice message recorded from generated speech.
    devices.input = test::speechLike(5 * 48000 + 4800, 48000);
    a.startRecordAudio();
    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(devices.last->step());
    platform::RunLoop::main().drain();
    a.stopRecordAudio();
    ASSERT_EQ(hostA.shown.size(), 2u);
    TalkMsg voice = hostA.shown[1];
    std::string recording = ChatBodyFormats::getFilePathByMessage(voice.body);
    EXPECT_EQ(ChatBodyFormats::getAudioFileLenght(voice.body), 5000);
    auto uploadedVoice = platform::readFile(recording);
    ASSERT_TRUE(uploadedVoice);
    ASSERT_EQ(uploadedVoice->size(), 5000u);

    ASSERT_TRUE(waitFor([&] { return m_received.size() == 2; }));
    TalkMsg gotVoice = receive(1);
    EXPECT_EQ(ChatBodyFormats::mediaTypeByMessage(gotVoice.body), MessageMediaTypeVoice);
    EXPECT_EQ(ChatBodyFormats::getAudioFileLenght(gotVoice.body), 5000);
    std::string voiceUrl = ChatBodyFormats::getFilePathByMessage(gotVoice.body);
    forgetCache(voiceUrl);

    // B taps it: downloaded, then played to the end; marked played.
    hostB.loaded = { got, gotVoice };
    b.playAudioWithFilePath(std::string(fixedText(gotVoice.body)), gotVoice.msgId);
    ASSERT_TRUE(waitFor([&] { return b.player().mPlaying(); }));
    auto downloaded = platform::readFile(TalkWebApiFileManager::shareInstance().MakeLocalFilePath(voiceUrl));
    ASSERT_TRUE(downloaded);
    EXPECT_TRUE(*downloaded == *uploadedVoice);
    EXPECT_EQ(m_db->GetTalkMsgByMsgid(kA, kB, gotVoice.msgId)->status, ChatMessageStatusVoicePlayed);
    // The player lets its device go once the end is played: keep what it
    // played after every step, while the device still exists.
    std::vector<int16_t> played;
    for (int i = 0; i < 252 && b.player().mPlaying(); ++i) {
        devices.last->step();
        played = devices.last->playedSamples();
        platform::RunLoop::main().drain();
    }
    EXPECT_FALSE(b.player().mPlaying());
    std::vector<int16_t> expected = decodeVoiceMessage(*uploadedVoice);
    ASSERT_EQ(expected.size(), 40000u);
    played.resize(std::min(played.size(), expected.size()));
    EXPECT_EQ(played, expected);
    EXPECT_GT(test::meanEnergy(played.data(), played.size()), 1000.0);
    EXPECT_EQ(hostB.count("playing"), 1u);
    EXPECT_EQ(hostB.count("stopped"), 1u);

    // A tap while the download its arrival started still runs is not
    // lost: that download plays the message when it ends.
    forgetCache(voiceUrl);
    b.loadAudioFileWhileReceiveAudio(std::string(fixedText(gotVoice.body)), gotVoice.msgId);
    b.playAudioWithFilePath(std::string(fixedText(gotVoice.body)), gotVoice.msgId);
    ASSERT_TRUE(waitFor([&] { return b.player().mPlaying(); }));
    for (int i = 0; i < 252 && b.player().mPlaying(); ++i) {
        devices.last->step();
        platform::RunLoop::main().drain();
    }
    EXPECT_FALSE(b.player().mPlaying());
    EXPECT_EQ(hostB.count("playing"), 2u);
    EXPECT_EQ(hostB.count("stopped"), 2u);
}

// Without the service: what happens offline, on a failed upload, on resend.
class MediaRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(m_root.path());
        resetServiceConfig();
        // Nothing listens there: every upload fails.
        for (const char* key : { "host.application", "host.secondApplication", "host.addressed", "host.directory" })
            setServiceConfigValue(key, "http://127.0.0.1:1");
        setCredentialsSource([] { return AccountCredentials { kA, kPassword }; });
        m_db = std::make_unique<DB>();
        m_host.own = kA, m_host.peer = kB;
    }
    void TearDown() override
    {
        setCredentialsSource({});
        resetServiceConfig();
    }
    test::TempDir m_root;
    im::test::ManualClockScope m_time;
    std::unique_ptr<DB> m_db;
    TestHost m_host;
};

TEST_F(MediaRulesTest, OfflinePictureIsStoredFailedAndStillUploaded)
{
    ChatMediaMessages media(m_host, ChatMediaMessages::Screen::Talk);
    m_host.online = false;
    ASSERT_TRUE(media.sendPictureProcess(photo(1000, 800), false, 0));
    EXPECT_EQ(m_host.shown.at(0).status, ChatMessageStatusFailed);
    EXPECT_EQ(media.wrapper().jobCount(), 1u);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_host.count("failed") == 1; }, 15s));
    EXPECT_EQ(m_db->GetTalkMsgByMsgid(kA, fixedText(m_host.shown[0].to), m_host.shown[0].msgId)->status, ChatMessageStatusFailed);
    // The local files stay for the resend.
    EXPECT_TRUE(std::filesystem::exists(ChatBodyFormats::getFilePathByMessage(m_host.shown[0].body)));
    EXPECT_FALSE(media.sendPictureProcess(platform::ui::Image(), false, 0));
    EXPECT_EQ(m_host.shown.size(), 1u);
}

TEST_F(MediaRulesTest, ResendRules)
{
    ChatMediaMessages media(m_host, ChatMediaMessages::Screen::Talk);
    ASSERT_TRUE(media.sendPictureProcess(photo(50, 40), false, 0));
    std::string body(fixedText(m_host.shown[0].body));
    std::string path = ChatBodyFormats::getFilePathByMessage(body);

    media.transferPictureMessage(body); // the file exists: a new message
    EXPECT_EQ(m_host.shown.size(), 2u);
    EXPECT_NE(m_host.shown[1].msgId, m_host.shown[0].msgId);
    EXPECT_EQ(std::string_view(m_host.shown[1].body), body);

    std::filesystem::remove(path);
    media.transferPictureMessage(body); // gone: nothing
    EXPECT_EQ(m_host.shown.size(), 2u);

    // A peer's local path is never read or uploaded, even when it exists.
    test::TempDir other;
    ASSERT_TRUE(platform::writeFileAtomically(other / "secret.png", "x"));
    media.transferPictureMessage("Media:0:1:" + (other / "secret.png").string());
    media.transferAudioMessage("Media:1:1:" + (other / "secret.g729").string());
    EXPECT_EQ(m_host.shown.size(), 2u);

    // Uploaded, then the send failed: the address goes out again.
    media.transferPictureMessage("Media:0:123:http://127.0.0.1:1/media/file.php?id=x.png");
    media.transferAudioMessage("Media:1:3000:http://127.0.0.1:1/media/file.php?id=y.g729");
    EXPECT_EQ(m_host.shown.size(), 4u);
    EXPECT_EQ(m_host.count("im 13800000002 form 2"), 1u);
    EXPECT_EQ(m_host.count("im 13800000002 form 3"), 1u);
}

TEST_F(MediaRulesTest, TracelessFlagComesFromTheRecordAndTheRecordingLimit)
{
    ChatMediaMessages media(m_host, ChatMediaMessages::Screen::Talk);
    m_host.traceless = true;
    EXPECT_EQ(media.recordTimeLength(), 15);
    TalkMsg record = media.StoreTalkMsgPictureMessage("Media:0:10:/x.png", 8);
    EXPECT_EQ(record.totalTime, 8);
    // The user moved to an ordinary chat before the upload ended.
    m_host.traceless = false;
    EXPECT_EQ(media.recordTimeLength(), 60);
    TalkWebApiJob job {};
    job.msgId = record.msgId;
    job.msgType = TalkMsgTypeTalk;
    job.mediaType = MessageMediaTypePicture;
    job.doneBytes = 99;
    setFixedText(job.fromName, kA);
    setFixedText(job.toName, fixedText(record.to));
    media.onTalkWebApiUploadPictureFinished(job, "http://127.0.0.1:1/media/file.php?id=a.png");
    EXPECT_EQ(m_host.count("im 13800000002 form 2 traceless 1/8"), 1u);
    EXPECT_EQ(std::string_view(m_db->GetTalkMsgByMsgid(kA, fixedText(record.to), record.msgId)->body), "Media:0:99:http://127.0.0.1:1/media/file.php?id=a.png");

    // Deleted during the upload: nothing goes out.
    TalkMsg gone = media.StoreTalkMsgPictureMessage("Media:0:10:/y.png", 0);
    m_db->DelTalkMsg(kA, fixedText(gone.to), gone.msgId, TalkMsgTypeTalk);
    job.msgId = gone.msgId;
    media.onTalkWebApiUploadPictureFinished(job, "http://127.0.0.1:1/media/file.php?id=b.png");
    EXPECT_EQ(m_host.count("im "), 1u);

    // Progress is clamped.
    job.jobKind = 0;
    media.onProgress(job, 130);
    media.onProgress(job, -5);
    EXPECT_EQ(m_host.count("progress 100"), 1u);
    EXPECT_EQ(m_host.count("progress 0"), 1u);
}

TEST_F(MediaRulesTest, PlayNextSkipsOwnAndTracelessAndPlayedMessages)
{
    ChatMediaMessages media(m_host, ChatMediaMessages::Screen::Talk);
    auto msg = [](uint64_t id, const char* from, const char* body, int64_t status, int32_t traceless) {
        TalkMsg m {};
        m.msgId = id;
        setFixedText(m.from, from);
        setFixedText(m.body, body);
        m.status = status;
        m.totalTime = traceless;
        return m;
    };
    const char* voice = "Media:1:1000:http://127.0.0.1:1/media/file.php?id=v.g729";
    m_host.loaded = {
        msg(1, kB, voice, 0, 0),
        msg(2, kA, voice, 2, 0),       // own
        msg(3, kB, voice, 0, 5),       // traceless
        msg(4, kB, voice, 7, 0),       // played
        msg(5, kB, "你好", 0, 0),       // text
        msg(6, kB, voice, 0, 0),       // the next one
    };
    // Not cached and offline: the attempt shows the network message.
    m_host.online = false;
    media.onPlayNext("1");
    EXPECT_EQ(m_host.loaded[0].status, ChatMessageStatusVoicePlayed);
    EXPECT_EQ(m_host.count("message 网络连接失败"), 1u);
    // After an own message nothing follows.
    media.onPlayNext("2");
    EXPECT_EQ(m_host.count("message"), 1u);
}

// Stopping (the user left the chat) also ends what the finished message
// had queued: the next one is neither played nor fetched.
TEST_F(MediaRulesTest, StoppingEndsThePlayNextQueuedByAFinishedMessage)
{
    ChatMediaMessages media(m_host, ChatMediaMessages::Screen::Talk);
    const char* voice = "Media:1:1000:http://127.0.0.1:1/media/file.php?id=v.g729";
    for (uint64_t id : { 1, 2 }) {
        TalkMsg m {};
        m.msgId = id;
        setFixedText(m.from, kB);
        setFixedText(m.body, voice);
        m_host.loaded.push_back(m);
    }
    m_host.online = false; // a fetch shows the network message
    media.player().setMsgID(1);
    media.player().onStop(); // the message played to its end
    media.stopAudioPlay();
    m_time.advance(1);
    EXPECT_EQ(m_host.count("message"), 0u);
    // Without the stop the next one is tried.
    media.player().onStop(); // the message played to its end
    m_time.advance(1);
    EXPECT_EQ(m_host.count("message 网络连接失败"), 1u);
}

// A voice message asked for while its download runs, then another one
// tapped that plays from the cache: the first one's download ends while
// the second plays. The second plays on and its end names it; the first is
// not marked played, and plays next.
TEST_F(MediaRulesTest, ADownloadEndingWhileAnotherMessagePlaysWaitsForItsTurn)
{
    EndToEndDevices devices;
    chatMediaHooks().voicePlaybackMode = [] { return 1; };
    ChatMediaMessages media(m_host, ChatMediaMessages::Screen::Talk);
    const std::string first = "Media:1:2000:http://127.0.0.1:1/media/file.php?id=first.g729";
    const std::string second = "Media:1:2000:http://127.0.0.1:1/media/file.php?id=second.g729";
    for (auto [id, body] : { std::pair<uint64_t, const std::string*> { 1, &second }, { 2, &first } }) {
        TalkMsg m {};
        m.msgId = id;
        setFixedText(m.from, kB);
        setFixedText(m.body, *body);
        m_host.loaded.push_back(m);
    }
    auto cacheOf = [](const std::string& body) {
        return TalkWebApiFileManager::shareInstance().MakeLocalFilePath(ChatBodyFormats::getFilePathByMessage(body));
    };
    const std::string twoSeconds(100 * kVoicePairBytes, '\0');
    ASSERT_TRUE(platform::writeFileAtomically(cacheOf(second), twoSeconds));

    // The first message (id 2) is asked for; its download is on its way
    // (offline here: the attempt only says so).
    m_host.online = false;
    media.playAudioWithFilePath(first, 2);
    // Then the second (id 1), in the cache, is tapped and plays.
    media.playAudioWithFilePath(second, 1);
    ASSERT_TRUE(media.player().mPlaying());
    ASSERT_EQ(media.player().msgID(), 1u);

    // The first one's download ends meanwhile.
    ASSERT_TRUE(platform::writeFileAtomically(cacheOf(first), twoSeconds));
    TalkWebApiJob job {};
    job.msgId = 2;
    job.msgType = TalkMsgTypeTalk;
    job.mediaType = MessageMediaTypeVoice;
    job.showWhenDone = true;
    media.onDownloadFinished(job, cacheOf(first).string());
    EXPECT_TRUE(media.player().mPlaying());
    EXPECT_EQ(media.player().msgID(), 1u);

    // The second one ends: its own bubble stops, it is the one played, and
    // the first one plays next.
    media.player().onStop();
    EXPECT_EQ(m_host.count("stopped 1"), 1u);
    EXPECT_EQ(m_host.count("stopped 2"), 0u);
    m_time.advance(1);
    EXPECT_EQ(m_host.loaded[0].status, ChatMessageStatusVoicePlayed);
    EXPECT_NE(m_host.loaded[1].status, ChatMessageStatusVoicePlayed);
    EXPECT_TRUE(media.player().mPlaying());
    EXPECT_EQ(media.player().msgID(), 2u);
    EXPECT_EQ(m_host.count("playing 2"), 1u);
    media.stopAudioPlay();
    chatMediaHooks().voicePlaybackMode = {};
}

TEST(SmsGiftSlot, FramesOpenAndClosed)
{
    auto open = smsGiftSlotFrames(568, 66, 0, true);
    EXPECT_EQ(open.inputBarTop, 502);
    EXPECT_EQ(open.tableHeight, 568 - 44 - 66);
    auto closed = smsGiftSlotFrames(568, 66, 0, false);
    EXPECT_EQ(closed.panelTop, 568);
    EXPECT_EQ(closed.tableHeight, 568 - 66 - 44);
}

}
}

namespace murrex {
namespace {

// The free-SMS screen's side: the SMS carries the location, failures take
// the SMS failure path, an uploaded picture is resent as an SMS at once,
// gift jobs set 3 or 5.
struct SmsHost : TestHost {
    void sendSMSWithMediaType(int32_t kind, const std::string& location, const std::string& number, uint64_t msgId) override
    {
        log.push_back("sms " + std::to_string(kind) + " " + location + " " + std::to_string(msgId) + " to " + number);
    }
    void sendSMSFailedWithMsgID(uint64_t msgId, const std::string& error) override
    {
        log.push_back("sms failed " + std::to_string(msgId) + " " + error);
    }
    void showErrorMsg(const std::string& error) override { log.push_back("error " + error); }
};

TEST_F(MediaRulesTest, SmsPicturesVoiceAndGifts)
{
    SmsHost host;
    host.own = kA, host.peer = "13912345678,13987654321";
    ChatMediaMessages media(host, ChatMediaMessages::Screen::SMS);
    EXPECT_EQ(media.recordTimeLength(), 60);
    host.traceless = true;
    EXPECT_EQ(media.recordTimeLength(), 60);

    ASSERT_TRUE(media.sendPictureProcess(photo(640, 960), false, 9));
    TalkMsg sent = host.shown.at(0);
    EXPECT_EQ(sent.type, TalkMsgTypeSMS);
    EXPECT_EQ(std::string_view(sent.to), "13912345678,13987654321");
    EXPECT_EQ(sent.totalTime, 0); // no traceless pictures by SMS
    // The upload fails (nothing listens): the SMS failure path, no SMS.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return host.count("sms failed") == 1; }, 15s));
    EXPECT_EQ(host.count("sms 2"), 0u);

    // An upload that finished: the SMS carries the location, the body is
    // rewritten with the bytes sent.
    TalkWebApiJob job {};
    job.msgId = sent.msgId;
    job.msgType = TalkMsgTypeSMS;
    job.mediaType = MessageMediaTypePicture;
    job.doneBytes = 4321;
    setFixedText(job.fromName, kA);
    setFixedText(job.toName, fixedText(sent.to));
    std::string url = "http://127.0.0.1:1/media/file.php?id=s.png";
    // The user opened another number while it uploaded: the SMS still goes
    // to the numbers it was sent to.
    host.peer = "13700000000";
    media.onTalkWebApiUploadPictureFinished(job, url);
    EXPECT_EQ(host.count("sms 2 " + url + " " + std::to_string(sent.msgId) + " to 13912345678,13987654321"), 1u);
    EXPECT_EQ(host.count("to 13700000000"), 0u);
    EXPECT_EQ(std::string_view(m_db->GetTalkMsgByMsgid(kA, fixedText(sent.to), sent.msgId)->body), "Media:0:4321:" + url);
    host.peer = "13912345678,13987654321";

    // Resend of the uploaded picture: a new message and the SMS at once.
    media.transferPictureMessage("Media:0:4321:" + url);
    EXPECT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.count("sms 2 " + url + " " + std::to_string(host.shown[1].msgId)), 1u);

    // A received voice message never fetched: tapping it does nothing.
    media.playAudioWithFilePath("Media:1:1000:http://127.0.0.1:1/media/file.php?id=n.g729", 5);
    EXPECT_FALSE(media.player().mPlaying());
    EXPECT_EQ(media.wrapper().jobCount(), 0u);

    // Gift jobs.
    TalkMsg gift = media.StoreTalkMsgPictureMessage("Media:3:12", 0);
    job.msgId = gift.msgId;
    job.mediaType = MessageMediaTypeGift;
    media.onSMSWebApiUploadGiftFinished(job);
    EXPECT_EQ(m_db->GetTalkMsgByMsgid(kA, fixedText(gift.to), gift.msgId)->status, ChatMessageStatusDelivered);
    TalkMsg refused = media.StoreTalkMsgPictureMessage("Media:3:13", 0);
    job.msgId = refused.msgId;
    setFixedText(job.resultMsg, "Zorbit已不多");
    media.onSMSWebApiUploadGiftFailed(job);
    EXPECT_EQ(m_db->GetTalkMsgByMsgid(kA, fixedText(refused.to), refused.msgId)->status, ChatMessageStatusFailed);
    EXPECT_EQ(host.count("error Zorbit已不多"), 1u);
}

}
}
