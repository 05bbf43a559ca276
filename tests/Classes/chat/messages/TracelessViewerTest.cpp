// The traceless viewer and the life of traceless messages under the manual
// clock: reopening resumes, the end destroys the message (with or without
// the viewer, whatever the chat screen shows), the picture path rule, and
// a restart in the middle of a countdown.
#include "Classes/chat/messages/ChatMessagesScreens.h"
#include "Classes/chat/messages/FallTransition.h"
#include "Classes/shell/Artwork.h"
#include "Classes/chat/messages/TraceLessView.h"
#include "Classes/chat/messages/TracelessMessages.h"
#include "Classes/common/FixedText.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"
#include "Classes/webapi/TalkWebApiFileManager.h"

#include "tests/Classes/chat/messages/FakeChatScreen.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/EndScreens.h"
#include "tests/support/GatedDisk.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

constexpr const char* kPeer = "13800000002";
constexpr const char* kViewerOwn = "13800000001";

struct Closed : TraceLessViewDelegate {
    std::vector<uint64_t> ids;
    void flipsideViewDidFinish(TraceLessView& viewer, KXBubbleData& bubble) override
    {
        ids.push_back(bubble._msgID);
        viewer.setHidden(true);
    }
};

class TracelessViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        Screen::main().reset();
        ASSERT_TRUE(platform::setDataRoot(dir.path() / "data"));
        settings.setOwnAccount(kViewerOwn);
        openStore();
        TraceLessObjectContainer::shareInstance().clear();
        auto& messages = TracelessMessages::shared();
        messages.reset();
        messages.setStore(db.get(), kViewerOwn);
        messages.setSendReceipt([this](const std::string& to, const std::string& body, int32_t) { receipts.push_back(to + " " + body); });
        bubbleHooks().talkView = [this] { return &chat; };
        viewer = make<TraceLessView>(Rect { 0, 0, 320, 568 });
        viewer->setStore(db.get());
        viewer->setDelegate(&closed);
    }
    void TearDown() override
    {
        murrex::test::endScreens();
        viewer.reset();
        bubbleHooks().talkView = {};
        TraceLessObjectContainer::shareInstance().clear();
        TracelessMessages::shared().reset();
        Animator::finishAll();
        db.reset();
    }
    void openStore() { db = std::make_unique<DB>(DBOptions { dir.path() / "murrex.sqlite3", "100", &settings }); }
    TalkMsg store(uint64_t id, const std::string& body, int32_t seconds = 15)
    {
        TalkMsg m = test::talkRecord(id, kPeer, kViewerOwn, body, 2, ChatMessageStatusDelivered);
        m.totalTime = seconds;
        db->AddTalkMsg(&m);
        return m;
    }
    KXBubbleData::Ref bubble(const TalkMsg& m, int64_t kind)
    {
        auto b = KXBubbleData::dataWithWuHenMediaType(kind, 0, 21, m);
        b->_message = std::string(fixedText(m.body));
        return b;
    }
    void open(const KXBubbleData::Ref& b)
    {
        viewer->setHidden(false);
        viewer->setNewBubbleData(b);
    }

    // The countdown file on disk itself, not what the file writer is about
    // to put there.
    static std::optional<std::string> onDisk(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    murrex::test::TempDir dir;
    im::test::ManualClockScope time;
    MemoryDBSettings settings;
    std::unique_ptr<DB> db;
    test::FakeChatScreen chat;
    Closed closed;
    Ref<TraceLessView> viewer;
    std::vector<std::string> receipts;
};

}

TEST_F(TracelessViewer, ReopeningShowsTheSecondsLeftAndTheEndDestroysTheMessage)
{
    auto m = store(41, "只给你看");
    auto text = bubble(m, MessageMediaTypeText);
    ASSERT_EQ(text->_mediaType, "4");
    open(text);
    EXPECT_FALSE(viewer->wuhenTextView()->isHidden());
    EXPECT_TRUE(viewer->wuhenPictureView()->isHidden());
    ASSERT_NE(viewer->textLabel(), nullptr);
    EXPECT_NE(viewer->textLabel()->text().find("只给你看"), std::string::npos);
    EXPECT_EQ(viewer->clock()->timeLabel()->text(), "15");
    time.advance(5);
    EXPECT_EQ(viewer->clock()->timeLength(), 10);
    viewer->touchEndWithAnimation(false);
    EXPECT_EQ(closed.ids, std::vector<uint64_t> { 41 });
    time.advance(2);
    open(text); // held again: the seconds left, not the total
    EXPECT_EQ(viewer->clock()->timeLength(), 8);
    EXPECT_EQ(TraceLessObjectContainer::shareInstance().wuhenObjectList().size(), 1u);

    time.advance(9); // 0 at 15 s, the end a second later
    EXPECT_EQ(closed.ids, (std::vector<uint64_t> { 41, 41 }));
    ASSERT_NE(viewer->fallView(), nullptr); // the tiles fall over the viewer
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 41).has_value());
    EXPECT_EQ(receipts, std::vector<std::string> { std::string(kPeer) + " CMD[[Read:41]]" });
    EXPECT_TRUE(TraceLessObjectContainer::shareInstance().wuhenObjectList().empty());
    EXPECT_FALSE(platform::fileExists(TracelessMessages::countdownFile()));
    time.advance(3);
    EXPECT_EQ(viewer->fallView(), nullptr);
}

// Ids are each sender's own counter: another conversation's message and an
// own message with the traceless message's id stay, and the receipt goes to
// the traceless message's sender.
TEST_F(TracelessViewer, TheEndDestroysThatSendersMessageOnly)
{
    auto m = store(41, "阅后即焚");
    TalkMsg other = test::talkRecord(41, "13800000003", kViewerOwn, "别人的第41条", 2, ChatMessageStatusDelivered);
    db->AddTalkMsg(&other);
    TalkMsg own = test::talkRecord(41, kViewerOwn, kPeer, "我自己的第41条", 2, ChatMessageStatusDelivered);
    db->AddTalkMsg(&own);
    open(bubble(m, MessageMediaTypeText));
    time.advance(16);
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 41).has_value());
    ASSERT_TRUE(db->GetTalkMsgByMsgid("13800000003", kViewerOwn, 41).has_value());
    EXPECT_EQ(fixedString(db->GetTalkMsgByMsgid("13800000003", kViewerOwn, 41)->body), "别人的第41条");
    ASSERT_TRUE(db->GetTalkMsgByMsgid(kViewerOwn, kPeer, 41).has_value());
    EXPECT_EQ(receipts, std::vector<std::string> { std::string(kPeer) + " CMD[[Read:41]]" });
}

TEST_F(TracelessViewer, AnEndWhileClosedOrShowingAnotherMessageDestroysWithoutTiles)
{
    auto first = store(51, "第一条", 3);
    auto second = store(52, "第二条", 10);
    open(bubble(first, MessageMediaTypeText));
    viewer->touchEndWithAnimation(false);
    open(bubble(second, MessageMediaTypeText));
    // The chat screen is a group chat now: the message goes all the same.
    chat.talk = false;
    time.advance(4);
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 51).has_value());
    EXPECT_TRUE(db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 52).has_value());
    EXPECT_FALSE(viewer->isHidden()); // still showing the second
    EXPECT_EQ(viewer->fallView(), nullptr);
    EXPECT_EQ(closed.ids, std::vector<uint64_t> { 51 });
    viewer->touchEndWithAnimation(false);
    time.advance(8);
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 52).has_value());
    EXPECT_EQ(viewer->fallView(), nullptr);
    EXPECT_EQ(receipts.size(), 2u);
}

TEST_F(TracelessViewer, VoicePlaysOncePerViewing)
{
    auto m = store(61, "Media:1:3000:http://127.0.0.1/v.amr");
    auto voice = bubble(m, MessageMediaTypeVoice);
    open(voice);
    open(voice);
    EXPECT_FALSE(viewer->wuhenAudioView()->isHidden());
    EXPECT_TRUE(viewer->audioImageView()->isAnimating());
    EXPECT_EQ(std::count_if(chat.calls.begin(), chat.calls.end(), [](const std::string& c) { return c.starts_with("play 61"); }), 1);
    viewer->touchEndWithAnimation(false);
    EXPECT_FALSE(viewer->audioImageView()->isAnimating());
    EXPECT_EQ(chat.calls.back(), "stop 61");
}

TEST_F(TracelessViewer, PicturesAreReadFromTheCacheOrFromInsideDocumentsOnly)
{
    const std::string url = "http://127.0.0.1/pic/a.jpg";
    auto cached = TalkWebApiFileManager::shareInstance().MakeLocalFilePath(url);
    std::filesystem::create_directories(cached.parent_path());
    Image red = Image::filled({ 4, 4 }, Color::red(), 1);
    ASSERT_TRUE(red.writePNG(cached));
    auto local = platform::documentsDir() / "own.png";
    ASSERT_TRUE(red.writePNG(local));
    auto outside = dir.path() / "outside.png";
    ASSERT_TRUE(red.writePNG(outside));

    auto nested = platform::documentsDir() / "Photos" / "album.png";
    std::filesystem::create_directories(nested.parent_path());
    ASSERT_TRUE(red.writePNG(nested));

    auto fromCache = bubble(store(71, "Media:0:10:" + url), MessageMediaTypePicture);
    EXPECT_TRUE(TraceLessView::getImageByBubbleData(*fromCache, db.get()));
    // A peer's local path opens nothing, inside Documents or not.
    uint64_t id = 90;
    for (const auto& path : { local, outside, nested, std::filesystem::path("own.png"), std::filesystem::path("../outside.png") })
        EXPECT_FALSE(TraceLessView::getImageByBubbleData(*bubble(store(id++, "Media:0:10:" + path.string()), MessageMediaTypePicture), db.get()))
            << path;
    EXPECT_FALSE(TraceLessView::getImageByBubbleData(*bubble(store(74, "Media:0:10:http://127.0.0.1/none.jpg"), MessageMediaTypePicture), db.get()));
    // The user's own picture is read where the app keeps its pictures only.
    auto own = [&](uint64_t id, const std::filesystem::path& path) {
        TalkMsg m = test::talkRecord(id, kViewerOwn, kPeer, "Media:0:10:" + path.string(), 2, ChatMessageStatusDelivered);
        db->AddTalkMsg(&m);
        auto b = KXBubbleData::dataWithWuHenMediaType(MessageMediaTypePicture, 0, 1, m);
        b->_message = std::string(fixedText(m.body));
        return TraceLessView::getImageByBubbleData(*b, db.get());
    };
    EXPECT_TRUE(own(81, local));
    EXPECT_FALSE(own(82, nested));
    EXPECT_FALSE(own(83, outside));

    // A picture that cannot be read leaves the page empty; the count runs.
    open(bubble(store(75, "Media:0:10:http://127.0.0.1/none.jpg"), MessageMediaTypePicture));
    EXPECT_FALSE(viewer->wuhenPictureView()->isHidden());
    EXPECT_FALSE(viewer->pictureView()->image());
    EXPECT_EQ(viewer->clock()->timeLength(), 15);
    open(fromCache);
    EXPECT_TRUE(viewer->pictureView()->image());
    // Its cached file goes with the message.
    time.advance(16);
    EXPECT_FALSE(std::filesystem::exists(cached));
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(TracelessViewer, ACountdownSurvivesARestart)
{
    store(81, "重启之前", 15);
    store(82, "关机期间到期", 5);
    open(bubble(*db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 81), MessageMediaTypeText));
    open(bubble(*db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 82), MessageMediaTypeText));
    time.advance(3);

    // The application ends: countdowns and viewer are gone, the file stays.
    viewer.reset();
    TraceLessObjectContainer::shareInstance().clear();
    TracelessMessages::shared().reset();
    db.reset();
    ASSERT_TRUE(platform::fileExists(TracelessMessages::countdownFile()));
    time.clock().setWall(time.clock().wallNow() + std::chrono::seconds(4)); // 7 s in all

    openStore();
    auto& messages = TracelessMessages::shared();
    messages.setStore(db.get(), kViewerOwn);
    messages.setSendReceipt([this](const std::string& to, const std::string& body, int32_t) { receipts.push_back(to + " " + body); });
    EXPECT_EQ(messages.resumeAfterRestart(), 1);
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 82).has_value());
    auto running = TraceLessObjectContainer::shareInstance().getTracelessObjectByMsgID(kPeer, 81);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->showTimeLength(), 8);
    // Viewing it again shows what is left, not the total.
    viewer = make<TraceLessView>(Rect { 0, 0, 320, 568 });
    viewer->setDelegate(&closed);
    open(bubble(*db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 81), MessageMediaTypeText));
    EXPECT_EQ(viewer->clock()->timeLength(), 8);
    viewer->touchEndWithAnimation(false);
    time.advance(9);
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 81).has_value());
    EXPECT_EQ(receipts.size(), 2u);
    EXPECT_FALSE(platform::fileExists(TracelessMessages::countdownFile()));
}

// Opening a message keeps its end through the account's handle: the file
// writer puts it on disk on a thread of its own, so the viewer's thread
// never syncs, and until the disk has it the kept end is read back from
// the copy that waits (a restart meanwhile resumes with the seconds left).
TEST_F(TracelessViewer, TheKeptEndIsWrittenOffTheViewersThreadAndReadBackMeanwhile)
{
    const auto file = TracelessMessages::countdownFile();
    auto m = store(111, "悄悄话", 15);
    auto& container = TraceLessObjectContainer::shareInstance();
    {
        test::GatedDisk disk;
        platform::checkSyncsOnThisThread(true);
        open(bubble(m, MessageMediaTypeText));
        time.advance(5);
        viewer->touchEndWithAnimation(false);
        auto noted = platform::takeNotedSync();
        platform::checkSyncsOnThisThread(false);
        EXPECT_FALSE(noted) << "synced on the viewer's thread: " << (noted ? noted->where : "");
        EXPECT_EQ(onDisk(file), std::nullopt) << "the disk holds every write";
        EXPECT_TRUE(platform::fileExists(file));

        // The application ends and starts again before the disk has it.
        container.clear();
        auto& messages = TracelessMessages::shared();
        messages.reset();
        messages.setStore(db.get(), kViewerOwn);
        EXPECT_EQ(messages.resumeAfterRestart(), 0);
        auto running = container.getTracelessObjectByMsgID(kPeer, 111);
        ASSERT_TRUE(running);
        EXPECT_EQ(running->showTimeLength(), 10);
    }
    ASSERT_TRUE(platform::flushFileWriter());
    ASSERT_TRUE(onDisk(file));
    EXPECT_NE(onDisk(file)->find(std::string(kPeer) + ":111"), std::string::npos) << *onDisk(file);

    // Its end removes the file, through the writer too.
    time.advance(11);
    EXPECT_FALSE(db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 111).has_value());
    EXPECT_FALSE(platform::fileExists(file));
    ASSERT_TRUE(platform::flushFileWriter());
    EXPECT_EQ(onDisk(file), std::nullopt);
}

// The ends are kept for the account signed in when they began: a message
// opened through what the leaving account left behind, once another
// account's folder is in use, writes nothing into that folder, and the
// leaving account's file keeps what it had.
TEST_F(TracelessViewer, AnotherAccountsFolderGetsNoEndOfTheLeavingOne)
{
    const auto firstFile = TracelessMessages::countdownFile();
    auto first = store(121, "第一条");
    auto second = store(122, "第二条");
    open(bubble(first, MessageMediaTypeText));
    viewer->touchEndWithAnimation(false);
    ASSERT_TRUE(platform::flushFileWriter());

    ASSERT_TRUE(platform::switchUserFolder("13800000009"));
    const uint64_t dropped = platform::UserHandle::droppedWrites();
    open(bubble(second, MessageMediaTypeText));
    viewer->touchEndWithAnimation(false);
    ASSERT_NE(TracelessMessages::countdownFile(), firstFile);
    EXPECT_FALSE(platform::fileExists(TracelessMessages::countdownFile())) << "nothing in the next account's folder";
    EXPECT_GT(platform::UserHandle::droppedWrites(), dropped);
    auto kept = platform::readFile(firstFile);
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->find(":121"), std::string::npos) << *kept;
    EXPECT_EQ(kept->find(":122"), std::string::npos) << *kept;
    time.advance(16);
    ASSERT_TRUE(platform::flushFileWriter());
    EXPECT_FALSE(std::filesystem::exists(TracelessMessages::countdownFile()));
    ASSERT_TRUE(platform::switchUserFolder(""));
}

TEST_F(TracelessViewer, ADamagedCountdownFileLosesNoMessage)
{
    store(91, "还在");
    std::filesystem::create_directories(TracelessMessages::countdownFile().parent_path());
    ASSERT_TRUE(platform::writeFileAtomically(TracelessMessages::countdownFile(), "{\"91\": \"x\", \"abc\": 5, \"92\"::"));
    EXPECT_EQ(TracelessMessages::shared().resumeAfterRestart(), 0);
    EXPECT_TRUE(db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 91).has_value());
    EXPECT_TRUE(TraceLessObjectContainer::shareInstance().wuhenObjectList().empty());
}

// Draws the viewer's text card, voice card and a moment of the falling
// tiles; the pictures go to $MURREX_TRACELESS_SCREENSHOT_DIR when set.
TEST_F(TracelessViewer, TheViewerDraws)
{
    auto& art = ArtworkTable::shared();
    registerChatMessagesArtwork(art);
    art.install();
    // A viewer made once the pictures are known, over a chat screen's view.
    auto screen = make<View>(Rect { 0, 0, 320, 568 });
    screen->setBackgroundColor(Color::rgb(235, 235, 235));
    viewer = make<TraceLessView>(Rect { 0, 0, 320, 568 });
    viewer->setStore(db.get());
    viewer->setDelegate(&closed);
    screen->addSubview(viewer);
    auto shoot = [&](const char* name) {
        Image picture = Renderer::renderView(*screen);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixelWidth(), 640);
        if (const char* dirName = std::getenv("MURREX_TRACELESS_SCREENSHOT_DIR")) {
            EXPECT_TRUE(picture.writePNG(std::filesystem::path(dirName) / name));
        }
    };
    open(bubble(store(101, "今晚八点，老地方见。看完就忘了吧"), MessageMediaTypeText));
    time.advance(3);
    shoot("traceless-text.png");
    viewer->touchEndWithAnimation(false);
    open(bubble(store(102, "Media:1:3000:http://127.0.0.1/v.amr"), MessageMediaTypeVoice));
    shoot("traceless-voice.png");
    viewer->touchEndWithAnimation(false);
    open(bubble(*db->GetTalkMsgByMsgid(kPeer, kViewerOwn, 101), MessageMediaTypeText));
    time.advance(13.3);
    ASSERT_NE(viewer->fallView(), nullptr);
    EXPECT_EQ(viewer->fallView()->superview(), screen.get());
    shoot("traceless-falling.png");
}
