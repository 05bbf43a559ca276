// The free-SMS screen against the stand-in service: a text is stored,
// sent and marked sent (3); a refusal marks it failed (5) with the
// service's text, the low-balance text opens recharge, a bad number reads
// "接收号码错误"; a group send is one record and one request charged per
// number; incoming SMS only of the screen's own number; paging; delete and
// resend; the signature within its 63 bytes; a picture and a voice
// message uploaded first, then sent as an SMS carrying their address, an
// upload that fails marked failed with no SMS, a resend of an uploaded
// picture sent again without an upload; the gift button's empty slot.
#include "Classes/chat/screens/SMSDetailView.h"
#include "Classes/chat/screens/SMSScreensHooks.h"

#include "Classes/shell/GlobalSettings.h"
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/ChatMediaHooks.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FileAudioDevice.h"
#include "platform/media/CameraDevice.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "testing/service/SmsGateway.h"
#include "tests/Classes/chat/screens/FakeRouter.h"
#include "tests/Classes/chat/support/MediaTestSupport.h"
#include "tests/Classes/friends/FriendsTestService.h"
#include "tests/support/EndScreens.h"
#include "tests/support/GeneratedAudio.h"
#include "tests/platform/ui/UiFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using namespace murrex::test;

class SMSDetailViewTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_env.start(m_root.path());
        g_settings.phoneBound = 1;
        m_settings.setOwnAccount(kMing);
        m_db = std::make_unique<DB>(DBOptions { m_root / "murrex.sqlite3", "1", &m_settings });
        m_context.store = m_db.get();
        m_context.router = &m_router;
        m_screen = make<SMSDetailView>(m_context);
        m_screen->onOutcome = [this](uint64_t id, int64_t status) { m_outcomes.emplace_back(id, status); };
        auto nav = make<NavigationController>(m_screen);
        nav->setNavigationBarHidden(true, false);
        m_window = make<Window>(Rect(0, 0, 320, 568));
        m_window->setRootViewController(nav);
        m_window->makeKeyAndVisible();
        advance(0.5);
    }
    void TearDown() override
    {
        m_window.reset();
        m_screen.reset();
        m_env.stop();
        UiTest::TearDown();
    }
    void open(const std::string& peer)
    {
        m_screen->InitUI();
        m_screen->SetPeerInfo(peer);
    }
    // Types and sends a text, then waits for the service's answer.
    uint64_t send(const std::string& text)
    {
        size_t before = m_outcomes.size();
        m_screen->entryView()->textView()->setText(text);
        m_screen->onSendMessage();
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return m_outcomes.size() > before; }, 10s)) << text;
        return m_outcomes.size() > before ? m_outcomes.back().first : 0;
    }
    int64_t storedStatus(uint64_t id)
    {
        // An own message to the numbers the screen shows.
        auto m = m_db->GetTalkMsgByMsgid(kMing, m_screen->peerName(), id);
        return m ? m->status : -1;
    }

    test::TempDir m_root;
    test::FriendsTestService m_env;
    testing::Service& m_service { m_env.service };
    MemoryDBSettings m_settings;
    std::unique_ptr<DB> m_db;
    FakeRouter m_router;
    ScreenContext m_context;
    Ref<SMSDetailView> m_screen;
    Ref<Window> m_window;
    std::vector<std::pair<uint64_t, int64_t>> m_outcomes;
};

TEST_F(SMSDetailViewTest, ATextIsStoredSentAndMarkedSent)
{
    open(kHong);
    EXPECT_EQ(m_screen->titleLabel()->text(), kHong);
    EXPECT_TRUE(m_screen->hasMoreButton());
    uint64_t id = send("今晚见\xE2\x80\x86");
    EXPECT_EQ(m_outcomes.back().second, ChatMessageStatusDelivered);
    EXPECT_EQ(storedStatus(id), ChatMessageStatusDelivered);
    EXPECT_TRUE(m_router.messages.empty());
    EXPECT_EQ(fixedString(m_db->GetTalkMsgByMsgid(kMing, kHong, id)->body), "今晚见");
    ASSERT_EQ(m_screen->bubbles().size(), 1u);
    EXPECT_EQ(m_screen->bubbles()[0]->_status, ChatMessageStatusDelivered);
    EXPECT_EQ(m_screen->entryView()->textView()->text(), "");
    EXPECT_EQ(m_service.smsBalance(kMing), testing::SmsGateway::kStartingBalance - 1);
    auto rows = m_db->GetRecentSMSs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fixedString(rows[0].fromUser), kHong);
    EXPECT_EQ(fixedString(rows[0].content), "今晚见");
}

TEST_F(SMSDetailViewTest, RefusalsShowTheirTextAndMarkTheMessageFailed)
{
    // Spaces only and empty texts are refused before anything is stored.
    open(kHong);
    m_screen->entryView()->textView()->setText("   ");
    m_screen->onSendMessage();
    m_screen->entryView()->textView()->setText("");
    m_screen->onSendMessage();
    EXPECT_EQ(m_router.messages, std::vector<std::string> { "抱歉，发送文字内容不能为空" });
    EXPECT_TRUE(m_screen->bubbles().empty());
    m_router.messages.clear();

    // No balance: the low-balance text, then the recharge screen.
    m_service.setSmsBalance(kMing, 0);
    uint64_t id = send("没钱了");
    EXPECT_EQ(storedStatus(id), ChatMessageStatusFailed);
    ASSERT_EQ(m_router.messages.size(), 1u);
    EXPECT_NE(m_router.messages[0].find("Zorbit已不多"), std::string::npos);
    EXPECT_EQ(m_router.shows, std::vector<std::string> { "showNewRechargeWay" });
    EXPECT_EQ(m_screen->bubbles()[0]->_status, ChatMessageStatusFailed);

    // A number the service refuses.
    m_service.setSmsBalance(kMing, 5);
    m_router.messages.clear();
    m_router.shows.clear();
    open("110");
    id = send("错号");
    EXPECT_EQ(storedStatus(id), ChatMessageStatusFailed);
    EXPECT_EQ(m_router.messages, std::vector<std::string> { "接收号码错误" });
    EXPECT_TRUE(m_router.shows.empty());
    EXPECT_EQ(m_service.smsBalance(kMing), 5);

    // The service unreachable: the failure reads "短信发送失败".
    m_router.messages.clear();
    open(kHong);
    m_service.stop();
    id = send("断网");
    EXPECT_EQ(storedStatus(id), ChatMessageStatusFailed);
    EXPECT_EQ(m_router.messages, std::vector<std::string> { "短信发送失败" });
}

TEST_F(SMSDetailViewTest, AGroupSendIsOneRecordAndOneRequest)
{
    std::string group = std::string(kHong) + "," + kGang;
    open(group);
    EXPECT_EQ(m_screen->titleLabel()->text(), std::string(kHong) + ",群发(2)");
    EXPECT_EQ(m_screen->subtitleLabel()->text(), "");
    EXPECT_FALSE(m_screen->hasMoreButton());
    uint64_t id = send("大家好");
    EXPECT_EQ(storedStatus(id), ChatMessageStatusDelivered);
    EXPECT_EQ(m_db->GetTalkMsg(group, TalkMsgTypeSMS).size(), 1u);
    EXPECT_EQ(m_service.smsBalance(kMing), testing::SmsGateway::kStartingBalance - 2);
    // No call from a group send; the title does nothing.
    m_screen->onNameClick();
    EXPECT_TRUE(m_router.shows.empty());
}

TEST_F(SMSDetailViewTest, IncomingSmsOfTheOpenNumberOnly)
{
    open(kHong);
    auto incoming = [](const char* from, const char* body) {
        TalkMsg m {};
        m.msgId = 99;
        setFixedText(m.from, from);
        setFixedText(m.to, kMing);
        setFixedText(m.body, body);
        m.type = TalkMsgTypeSMS;
        m.tick = 1700000000;
        platform::NotificationCenter::defaultCenter().post("nfClientMsgfrommain23", m);
    };
    incoming(kGang, "别人的");
    EXPECT_TRUE(m_screen->bubbles().empty());
    incoming(kHong, "回你了");
    ASSERT_EQ(m_screen->bubbles().size(), 1u);
    EXPECT_EQ(m_screen->bubbles()[0]->_type, BubbleSidePeer);
    // A group send does not show a reply of one of its numbers.
    open(std::string(kHong) + "," + kGang);
    incoming(kHong, "单独回");
    EXPECT_TRUE(m_screen->bubbles().empty());
}

TEST_F(SMSDetailViewTest, PagingDaySectionsDeleteAndResend)
{
    // 40 stored messages over two days.
    for (int i = 0; i < 40; ++i) {
        TalkMsg m = SMSSending::outgoingRecord(kMing, kHong, "第" + std::to_string(i) + "条", 1000 + i, 1700000000 + (i < 20 ? 0 : 86400) + i);
        m.status = ChatMessageStatusDelivered;
        m_db->AddTalkMsg(&m);
    }
    open(kHong);
    EXPECT_EQ(m_screen->bubbles().size(), 15u);
    EXPECT_EQ(m_screen->pagesLeft(), 2);
    m_screen->ThreadMore();
    EXPECT_EQ(m_screen->bubbles().size(), 30u);
    EXPECT_EQ(m_screen->sections().size(), 2u);
    m_screen->ThreadMore();
    EXPECT_EQ(m_screen->bubbles().size(), 40u);
    EXPECT_EQ(m_screen->pagesLeft(), 0);
    EXPECT_EQ(m_screen->bubbles().front()->_msgID, 1000u);
    EXPECT_FALSE(m_screen->reloading());

    // Deleting the newest bubble: the conversation row shows the one before.
    size_t last = m_screen->sections().size() - 1;
    size_t rows = m_screen->sections()[last].size();
    m_screen->deleteCellBySection(last, rows, 1039);
    EXPECT_FALSE(m_db->GetTalkMsgByMsgid(kMing, kHong, 1039));
    auto recent = m_db->GetRecentSMSs();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(fixedString(recent[0].content), "第38条");
    // A wrong id changes nothing.
    m_screen->deleteCellBySection(0, 1, 4242);
    EXPECT_EQ(m_screen->bubbles().size(), 39u);

    // Resending a failed text that reads like a tip: it goes again, as text.
    TalkMsg failed = SMSSending::outgoingRecord(kMing, kHong, "Tips:稍后再试", 2000, 1700100000);
    failed.status = ChatMessageStatusFailed;
    m_db->AddTalkMsg(&failed);
    open(kHong);
    last = m_screen->sections().size() - 1;
    rows = m_screen->sections()[last].size();
    ASSERT_EQ(m_screen->sections()[last].back()->_msgID, 2000u);
    size_t before = m_outcomes.size();
    m_screen->transferMessageBySection(last, rows, 2000, "Tips:稍后再试", true);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_outcomes.size() > before; }, 10s));
    EXPECT_FALSE(m_db->GetTalkMsgByMsgid(kMing, kHong, 2000));
    EXPECT_EQ(m_outcomes.back().second, ChatMessageStatusDelivered);
    EXPECT_EQ(fixedString(m_db->GetTalkMsgByMsgid(kMing, kHong, m_outcomes.back().first)->body), "Tips:稍后再试");
}

TEST_F(SMSDetailViewTest, SignatureKeepsWithinItsField)
{
    open(kHong);
    EXPECT_EQ(m_screen->entryView()->signShow()->text(), "  设置短信签名");
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += "签";
    m_screen->changeSMSSignWithNewString(fifty);
    std::string stored = fixedString(g_settings.smsSignature);
    EXPECT_EQ(stored.size(), 63u); // 21 whole characters
    EXPECT_EQ(m_screen->entryView()->signShow()->text(), "  短信签名:[" + stored + "]");
    m_screen->AddButtonAction();
    EXPECT_EQ(m_router.shows, std::vector<std::string> { "ShowNewModifyAndAddQuickReplyMessageViewController:::" });
    m_screen->changeSMSSignWithNewString("");
    EXPECT_EQ(m_screen->entryView()->signShow()->text(), "  设置短信签名");
    // An empty number is refused with its message.
    m_screen->SetPeerInfo("");
    EXPECT_EQ(m_router.messages.back(), "抱歉,发送号码不能为空");
    EXPECT_EQ(m_screen->GetPeerName(), kHong);
}

// The keyboard of another screen shown while this one is kept (the sign-in
// fields of the next account) sets off its scroll to the last message; the
// screen gone before that scroll leaves no timer to run on it.
TEST_F(SMSDetailViewTest, AScreenGoneBeforeItsScrollLeavesNoTimer)
{
    open(kHong);
    platform::NotificationCenter::defaultCenter().post(kKeyboardDidShowNotification);
    m_window.reset();
    m_screen.reset();
}

// ---- pictures, voice and gifts --------------------------------------

class SMSMediaTest : public SMSDetailViewTest {
protected:
    void SetUp() override
    {
        SMSDetailViewTest::SetUp();
        chatMediaHooks().voicePlaybackMode = [] { return 1; };
        platform::AudioSession::shared().setDeviceFactory([this] {
            platform::FileAudioDevice::Options o;
            o.pacing = platform::FileAudioDevice::Pacing::Manual;
            auto device = std::make_unique<platform::FileAudioDevice>(o);
            device->setInputSamples(test::speechLike(2 * 48000 + 4800, 48000), 48000);
            m_device = device.get();
            return device;
        });
    }
    void TearDown() override
    {
        murrex::test::endScreens();
        platform::AudioSession::shared().setDeviceFactory({});
        chatMediaHooks().voicePlaybackMode = {};
        SMSDetailViewTest::TearDown();
    }
    bool waitOutcome(size_t count) { return platform::RunLoop::main().runUntil([&] { return m_outcomes.size() >= count; }, 15s); }
    std::string storedBody(uint64_t id)
    {
        auto m = m_db->GetTalkMsgByMsgid(kMing, kHong, id);
        return m ? fixedString(m->body) : std::string();
    }

    platform::FileAudioDevice* m_device { nullptr };
};

TEST_F(SMSMediaTest, APictureIsUploadedThenSentAsAnSmsWithItsAddress)
{
    open(kHong);
    ASSERT_TRUE(m_screen->media().sendPictureProcess(test::photo(900, 700), false, 0));
    // Shown and stored at once with the local file, still sending.
    ASSERT_EQ(m_screen->bubbles().size(), 1u);
    uint64_t id = m_screen->bubbles()[0]->_msgID;
    EXPECT_EQ(m_screen->bubbles()[0]->_status, ChatMessageStatusSending);
    EXPECT_FALSE(ChatBodyFormats::isServerAddress(ChatBodyFormats::getFilePathByMessage(storedBody(id))));
    EXPECT_EQ(m_db->GetRecentSMSs().size(), 1u);

    ASSERT_TRUE(waitOutcome(1));
    EXPECT_EQ(m_outcomes[0], std::make_pair(id, int64_t(ChatMessageStatusDelivered)));
    std::string body = storedBody(id);
    EXPECT_EQ(ChatBodyFormats::mediaTypeByMessage(body), MessageMediaTypePicture);
    std::string url = ChatBodyFormats::getFilePathByMessage(body);
    EXPECT_TRUE(ChatBodyFormats::isServerAddress(url)) << body;
    EXPECT_EQ(ChatBodyFormats::getFilePathByMessage(m_screen->bubbles()[0]->_message), url);
    EXPECT_EQ(storedStatus(id), ChatMessageStatusDelivered);
    EXPECT_EQ(m_service.smsBalance(kMing), testing::SmsGateway::kStartingBalance - 1);

    // Resending the uploaded picture: a new message with the same address,
    // sent at once without another upload.
    m_screen->transferMessageBySection(0, 1, id, body, true);
    ASSERT_TRUE(waitOutcome(2));
    uint64_t again = m_outcomes[1].first;
    EXPECT_NE(again, id);
    EXPECT_EQ(m_outcomes[1].second, ChatMessageStatusDelivered);
    EXPECT_EQ(storedBody(again), body);
    EXPECT_FALSE(m_db->GetTalkMsgByMsgid(kMing, kHong, id));
    EXPECT_EQ(m_service.smsBalance(kMing), testing::SmsGateway::kStartingBalance - 2);
}

TEST_F(SMSMediaTest, AVoiceMessageGoesUpThenOutAndAFailedUploadSendsNoSms)
{
    open(kHong);
    // The SMS screen always records up to 60 s.
    m_screen->addAudioRecoreAnimateView();
    EXPECT_EQ(m_screen->entryView()->audioRecoreAnimationView()->RecordTimeLength(), 60);
    m_screen->startRecordAudio();
    ASSERT_NE(m_device, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(m_device->step());
    platform::RunLoop::main().drain();
    m_screen->stopRecordAudio();
    m_screen->removeAudioRecoreAnimateView();
    ASSERT_EQ(m_screen->bubbles().size(), 1u);
    uint64_t id = m_screen->bubbles()[0]->_msgID;
    ASSERT_TRUE(waitOutcome(1));
    EXPECT_EQ(m_outcomes[0].second, ChatMessageStatusDelivered);
    std::string body = storedBody(id);
    EXPECT_EQ(ChatBodyFormats::mediaTypeByMessage(body), MessageMediaTypeVoice);
    EXPECT_EQ(ChatBodyFormats::getAudioFileLenght(body), 2000);
    EXPECT_TRUE(ChatBodyFormats::isServerAddress(ChatBodyFormats::getFilePathByMessage(body))) << body;

    // The service gone: the picture's upload fails, the message is failed
    // with the SMS failure text, and no SMS is charged.
    m_service.stop();
    ASSERT_TRUE(m_screen->media().sendPictureProcess(test::photo(300, 200), false, 0));
    uint64_t picture = m_screen->bubbles().back()->_msgID;
    ASSERT_TRUE(waitOutcome(2));
    EXPECT_EQ(m_outcomes[1], std::make_pair(picture, int64_t(ChatMessageStatusFailed)));
    EXPECT_EQ(storedStatus(picture), ChatMessageStatusFailed);
    EXPECT_EQ(m_router.messages.back(), "短信发送失败");
    platform::RunLoop::main().drain();
    EXPECT_EQ(m_outcomes.size(), 2u);
}

TEST_F(SMSMediaTest, TheGiftButtonLeavesAnEmptySlotAndTheCameraIsMissing)
{
    open(kHong);
    m_screen->entryView()->textView()->becomeFirstResponder();
    advance(0.5);
    m_screen->presentAction();
    advance(0.5);
    double v = m_screen->view()->bounds().height();
    EXPECT_EQ(m_screen->entryView()->frame().maxY(), v);
    EXPECT_EQ(m_screen->tableView()->frame().maxY(), m_screen->entryView()->frame().y());
    EXPECT_FALSE(m_screen->entryView()->textView()->isTextFirstResponder());
    // Pressing it again does the same.
    m_screen->presentAction();
    EXPECT_EQ(m_screen->entryView()->frame().maxY(), v);

    // Without a camera device: the picker's error text, nothing stored.
    platform::CameraDevice::setDevices({});
    m_screen->takePictureAction();
    EXPECT_EQ(m_router.messages.back(), "连接到图片库错误");
    EXPECT_TRUE(m_screen->bubbles().empty());
    platform::CameraDevice::resetDevices();
}

// A camera shot in the free-SMS screen: no confirmation, uploaded and sent
// as an SMS with its address, and kept in the album.
TEST_F(SMSMediaTest, ACameraShotGoesAtOnceAndIsKeptInTheAlbum)
{
    platform::CameraDevice::setDevices(
        { std::make_shared<platform::CameraDevice>("back", platform::CameraPosition::Back, platform::FramePattern::Bars) });
    open(kHong);
    const size_t albumBefore = platform::ui::PhotoAlbum::pictures().size();
    m_screen->takePictureAction();
    auto* stack = m_screen->picturePicker().stack();
    ASSERT_TRUE(stack);
    auto* camera = dynamic_cast<platform::ui::ImagePickerController*>(stack->viewControllers().front().get());
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->takePicture());
    EXPECT_FALSE(m_screen->picturePicker().stack());
    ASSERT_EQ(m_screen->bubbles().size(), 1u);
    uint64_t id = m_screen->bubbles()[0]->_msgID;
    ASSERT_TRUE(waitOutcome(1));
    EXPECT_EQ(m_outcomes[0], std::make_pair(id, int64_t(ChatMessageStatusDelivered)));
    EXPECT_TRUE(ChatBodyFormats::isServerAddress(ChatBodyFormats::getFilePathByMessage(storedBody(id))));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return platform::ui::PhotoAlbum::pictures().size() > albumBefore; }, 15s));
    platform::ui::Image kept = platform::ui::Image::fromFile(platform::ui::PhotoAlbum::pictures().back());
    EXPECT_EQ(kept.pixelWidth(), 1936);
    EXPECT_EQ(kept.pixelHeight(), 2592);
    platform::CameraDevice::resetDevices();
}

// The SMS screen sends no gifts: its "+" panel holds the album and the
// camera only, and the gift slot under the bar stays empty.
TEST_F(SMSMediaTest, ThePlusPanelHasNoGiftOrCallIcons)
{
    open(kHong);
    auto* icons = m_screen->entryView()->multiMediaContentView();
    ASSERT_TRUE(icons);
    EXPECT_TRUE(icons->presentImageView()->isHidden());
    EXPECT_TRUE(icons->phoneImageView()->isHidden());
    EXPECT_TRUE(icons->videoImageView()->isHidden());
    EXPECT_EQ(icons->pickPictureImageView()->frame(), Rect(0, 0, 80, 80));
    EXPECT_EQ(icons->takePictureImageView()->frame(), Rect(80, 0, 80, 80));
    m_screen->presentAction();
    advance(0.5);
    EXPECT_FALSE(m_screen->entryView()->presentView());
    EXPECT_EQ(m_screen->entryView()->frame().maxY(), m_screen->view()->bounds().height());
}

}
}
