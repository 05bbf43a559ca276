// The chat screen's pictures and voice messages against the stand-in
// service on 127.0.0.1: the real chat screen of one demo account sends a
// picture and a voice message recorded from generated speech; the other
// account receives both with the server's addresses, and the sender's
// bubbles and store follow the upload.
#include "Classes/chat/screens/TalkView.h"

#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "platform/foundation/Paths.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FileAudioDevice.h"
#include "testing/service/Service.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/Classes/chat/support/MediaTestSupport.h"
#include "tests/support/GeneratedAudio.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using platform::FileAudioDevice;

constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";
constexpr const char* kPassword = "123456";

using test::photo;

class TalkViewMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(m_root.path());
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, kA);
        g_settings.loggedIn = 1;
        std::string error;
        ASSERT_TRUE(test::startDemoMediaService(m_service, &error)) << error;
        setCredentialsSource([] { return AccountCredentials { kA, kPassword }; });
        m_db = std::make_unique<DB>();
        talkViewHooks() = TalkViewHooks {};
        chatMediaHooks().voicePlaybackMode = [] { return 1; };
        platform::AudioSession::shared().setDeviceFactory([this] {
            FileAudioDevice::Options o;
            o.pacing = FileAudioDevice::Pacing::Manual;
            auto device = std::make_unique<FileAudioDevice>(o);
            if (!m_input.empty())
                device->setInputSamples(m_input, 48000);
            m_device = device.get();
            return device;
        });
    }
    void TearDown() override
    {
        m_talk.reset();
        platform::AudioSession::shared().setDeviceFactory({});
        chatMediaHooks().voicePlaybackMode = {};
        m_a.reset();
        m_b.reset();
        m_service.stop();
        setHttpReplyPause(1000ms);
        setCredentialsSource({});
        resetServiceConfig();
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

    test::TempDir m_root;
    im::test::ManualClockScope m_time;
    testing::Service m_service;
    std::unique_ptr<DB> m_db;
    size_t m_logins { 0 };
    std::unique_ptr<IMProtocol> m_a, m_b;
    std::vector<int16_t> m_input;
    FileAudioDevice* m_device { nullptr };
    ScreenContext m_context;
    platform::ui::Ref<TalkView> m_talk;
};

TEST_F(TalkViewMediaTest, PictureAndVoiceFromTheChatScreenReachThePeer)
{
    m_a = login(kA);
    m_b = login(kB);
    std::vector<TalkMsg> received;
    platform::ObserverScope scope;
    scope.observe("nfClientMsg23", [&](const platform::Notification& n) {
        if (auto* m = n.objectAs<TalkMsg>(); m && fixedText(m->to) == kB)
            received.push_back(*m);
    });
    m_context.store = m_db.get();
    m_context.im = m_a.get();
    m_talk = platform::ui::make<TalkView>(m_context);
    (void)m_talk->view();
    FriendInfo peer {};
    setFixedText(peer.username, kB);
    m_talk->InitUIByFriendInfo(peer);
    m_talk->SetBuddyInfo(peer);

    // A picture from the screen: a bubble at once, then the upload and the IM.
    ASSERT_TRUE(m_talk->media().sendPictureProcess(photo(1200, 900), false, 0));
    ASSERT_EQ(m_talk->chatArray().size(), 1u);
    uint64_t pictureId = m_talk->chatArray().back()->_msgID;
    EXPECT_EQ(m_talk->msgList().back().msgId, pictureId);
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    std::string url = ChatBodyFormats::getFilePathByMessage(received[0].body);
    EXPECT_EQ(ChatBodyFormats::mediaTypeByMessage(received[0].body), MessageMediaTypePicture);
    EXPECT_TRUE(ChatBodyFormats::isServerAddress(url)) << received[0].body;
    EXPECT_EQ(received[0].msgId, pictureId);
    // The sender's store and bubble carry the address now.
    EXPECT_EQ(ChatBodyFormats::getFilePathByMessage(m_db->GetTalkMsgByMsgid(kA, kB, pictureId)->body), url);
    EXPECT_EQ(ChatBodyFormats::getFilePathByMessage(m_talk->bubbleById(pictureId)->_message), url);

    // A 3 s voice message through the input bar's hold-to-talk operations.
    m_input = test::speechLike(3 * 48000 + 4800, 48000);
    m_talk->startRecordAudio();
    ASSERT_NE(m_device, nullptr);
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(m_device->step());
    platform::RunLoop::main().drain();
    m_talk->stopRecordAudio();
    ASSERT_EQ(m_talk->chatArray().size(), 2u);
    uint64_t voiceId = m_talk->chatArray().back()->_msgID;
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(ChatBodyFormats::mediaTypeByMessage(received[1].body), MessageMediaTypeVoice);
    EXPECT_EQ(ChatBodyFormats::getAudioFileLenght(received[1].body), 3000);
    EXPECT_TRUE(ChatBodyFormats::isServerAddress(ChatBodyFormats::getFilePathByMessage(received[1].body)));
    EXPECT_EQ(received[1].msgId, voiceId);
    EXPECT_EQ(fixedText(received[1].from), kA);
    // The picture's bubble decodes its picture on a worker once laid out:
    // the test ends when that has.
    EXPECT_TRUE(test::awaitBackgroundWork());
}


// The chat keeps its own copy of the peer's record from its opening; the
// roster may have listed the peer as a friend since (a chat opened from a
// message that came before the roster). Its sheet and its block then take
// the friend's road, the friend setting; a peer the roster holds as a
// stranger, or does not hold, is blacklisted as the copy says.
TEST_F(TalkViewMediaTest, ABlockFollowsTheRostersWordOnThePeerAtTheChoice)
{
    struct Case {
        const char* name;
        bool friendsAtTheService;
        bool openedAsStranger;
        std::optional<bool> rosterHoldsStranger; // nullopt: the roster does not hold the peer
        bool friendRoad;                          // shielded as a friend, else blacklisted
    };
    const Case cases[] = {
        { "opened as a stranger, listed as a friend since", true, true, false, true },
        { "opened as a friend", true, false, false, true },
        { "a stranger in the roster too", false, true, true, false },
        { "a stranger the roster does not hold", false, true, std::nullopt, false },
    };
    m_context.store = m_db.get();
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string peerName = "1390000010" + std::to_string(next++);
        auto account = m_service.addAccount(peerName, kPassword, "对方");
        ASSERT_TRUE(account);
        if (c.friendsAtTheService)
            m_service.makeFriends(kA, peerName);
        FriendInfo peer {};
        setFixedText(peer.username, peerName);
        peer.uid = uint32_t(account->userId);
        peer.stranger = c.openedAsStranger;
        peer.states = c.openedAsStranger ? 3 : 0;
        talkViewHooks().findFriend = [&](const std::string& userName) -> std::optional<FriendInfo> {
            if (userName != peerName || !c.rosterHoldsStranger)
                return std::nullopt;
            FriendInfo held = peer;
            held.stranger = *c.rosterHoldsStranger;
            held.states = held.stranger ? 3 : 0;
            return held;
        };
        m_talk = platform::ui::make<TalkView>(m_context);
        (void)m_talk->view();
        m_talk->InitUIByFriendInfo(peer);
        m_talk->SetBuddyInfo(peer);

        m_talk->showSceneOptions();
        auto* sheet = m_talk->visibleSheet();
        ASSERT_NE(sheet, nullptr);
        bool offersFriendRequest = false;
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            offersFriendRequest = offersFriendRequest || sheet->buttonTitleAtIndex(i) == "添加好友";
        EXPECT_EQ(offersFriendRequest, !c.friendRoad);
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);

        m_talk->chooseSheetItem("拉黑对方");
        EXPECT_EQ(m_service.shields(kA, peerName), c.friendRoad);
        EXPECT_EQ(m_service.blocks(kA, peerName), !c.friendRoad);
        m_time.advance(5); // the answer's note and the sheet's slide end
        m_talk.reset();
        talkViewHooks().findFriend = {};
    }
}

}
}
