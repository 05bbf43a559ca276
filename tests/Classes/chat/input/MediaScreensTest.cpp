// The confirmation screen, the zooming page and the chat picture viewer on
// their view trees: the display-time wheel and its default, the callbacks,
// the bars, zoom ranges and double taps, and the viewer's first picture,
// download, percentage and failure against the stand-in service.
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/ChatPictureFiles.h"
#include "Classes/chat/input/ChatPicturePicker.h"
#include "Classes/chat/input/GZZoomingScrollView.h"
#include "Classes/chat/input/SendPictureConfirm.h"
#include "Classes/chat/input/ShowPictureViewController.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CameraDevice.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/Window.h"
#include "testing/service/Service.h"
#include "tests/platform/ui/UiFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

// Every pixel has the same colour and the scale is 1.0, so the pixel size equals the size in
// points and the tests can tell pictures apart by width alone.
Image screenPicture(int w, int h)
{
    return Image::fromPixels(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0xFF446688), 1.0);
}

// Stands in for the controller that owns the page and counts the calls, so a test can see when a
// single tap gets through. It is declared before the page that holds its address.
struct Toggles : ZoomingPageController {
    int count { 0 };
    void toggleControls() override { ++count; }
};

// Gives each test its own data directory and no stored display time. The key is removed both
// before and after, because the standard defaults are shared: a 5 left by one test would replace
// the 10 that another expects.
class MediaScreens : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        platform::setDataRoot(m_root.path());
        platform::UserDefaults::standard().remove("WuhenImageShowTimeLong");
    }
    void TearDown() override
    {
        // A picture's reduction a screen started ends first.
        EXPECT_TRUE(murrex::test::awaitBackgroundWork());
        platform::UserDefaults::standard().remove("WuhenImageShowTimeLong");
        UiTest::TearDown();
    }
    // Runs the main loop until the page has finished reducing its picture. Image size and zoom
    // scales are only worth reading after that. It returns false when 10 s pass first, so callers
    // assert the result.
    static bool settle(GZZoomingScrollView& page)
    {
        return platform::RunLoop::main().runUntil([&] { return !page.isReducing(); }, 10s);
    }
    // As a member it outlives TearDown, so the directory still exists while background work is
    // being waited for there.
    test::TempDir m_root;
};

TEST_F(MediaScreens, ZoomRangeFitsThePageAndSmallPicturesAreNotEnlarged)
{
    Toggles toggles;
    auto page = make<GZZoomingScrollView>(Rect(0, 0, 340, 568), &toggles);
    page->displayImage(screenPicture(100, 120));
    ASSERT_TRUE(settle(*page));
    // Fitting 100 x 120 into 340 x 568 would need a scale of 3.4 by width; the minimum is held at
    // 1 instead.
    EXPECT_EQ(page->minimumZoomScale(), 1);
    EXPECT_EQ(page->zoomScale(), 1);
    // Laid out by hand, since the centred position is read straight afterwards without a turn of
    // the run loop.
    page->layoutSubviews();
    EXPECT_EQ(page->imageView()->frame().x(), 120); // centred: floor((340 - 100) / 2)
    // The same sum down the page: (568 - 120) / 2 = 224.
    EXPECT_EQ(page->imageView()->frame().y(), 224);

    // A camera picture is reduced to the screen and shown whole.
    page->displayImage(screenPicture(3000, 2000));
    ASSERT_TRUE(settle(*page));
    // 3000 x 2000 comes down to about 640 x 427; the tolerance of one pixel allows for rounding.
    EXPECT_NEAR(page->imageView()->image().pixelWidth(), 640, 1);
    // The width decides the fit: 340 / 640 is about 0.53, while the height alone would allow 568 /
    // 427, about 1.33.
    EXPECT_NEAR(page->minimumZoomScale(), 340.0 / 640, 1e-6);
    EXPECT_EQ(page->maximumZoomScale(), 1); // 2 / the screen's scale 2

    // Double tap zooms in, a second one goes back; a single tap toggles the
    // bars 0.2 s later.
    page->handleDoubleTap({ 170, 284 });
    Animator::finishAll();
    EXPECT_EQ(page->zoomScale(), 1);
    page->handleDoubleTap({ 170, 284 });
    Animator::finishAll();
    EXPECT_NEAR(page->zoomScale(), 340.0 / 640, 1e-6);
    page->handleSingleTap({ 10, 10 });
    // 0.1 s is still inside the delay, so nothing may have been counted; the next step brings the
    // total to 0.25 s, just past it.
    advance(0.1);
    EXPECT_EQ(toggles.count, 0);
    advance(0.15);
    EXPECT_EQ(toggles.count, 1);
}

TEST_F(MediaScreens, ConfirmationReportsTheChoiceAndRemembersTheSeconds)
{
    auto screen = make<SendPictureConfirm>(screenPicture(640, 960));
    std::vector<int32_t> sent;
    int cancelled = 0;
    // Reads the seconds from the screen at the moment of the call, and records -1 if the flag is
    // false, so a wrong flag shows up as a wrong number in the list.
    screen->setSendCallback([&](std::any, bool flag) { sent.push_back(flag ? screen->_pictureShowTime : -1); });
    screen->setCancelCallback([&](std::any, bool) { ++cancelled; });
    // Set before the view is first asked for, because the checks that follow look at the bar and
    // the selection view as they were built.
    screen->set_isWuhen(true);
    screen->view();
    EXPECT_TRUE(screen->navigationBar()->isHidden());
    EXPECT_FALSE(screen->wuhenSelectView()->isHidden());
    // SetUp removed the stored time, so this is the default and not an earlier choice.
    EXPECT_EQ(screen->_pictureShowTime, 10);

    // The wheel opens on the 10 s row; choosing 5 s stores it at once.
    screen->clockShowTimeClick();
    ASSERT_TRUE(screen->timeWheel());
    // Row 0 reads 5 seconds and the 10 s default sits at row 5, so here the row is the seconds
    // minus 5.
    EXPECT_EQ(screen->timeWheel()->selectedRow(0), 5);
    EXPECT_EQ(screen->titleForRow(*screen->timeWheel(), 0, 0), "5秒");
    screen->didSelectRow(*screen->timeWheel(), 0, 0);
    // Read through the static getter, which shows that the choice is stored as soon as the row is
    // selected, before the sheet is confirmed.
    EXPECT_EQ(SendPictureConfirm::getWuhenImageShowTimeLong(), 5);
    // "确定" in the sheet sends at once with the chosen seconds.
    screen->timeSheet()->tapButton(0);
    EXPECT_EQ(sent, (std::vector<int32_t> { 5 }));

    // The next picture opens on that row; with the switch off 0 is sent.
    auto next = make<SendPictureConfirm>(screenPicture(20, 20));
    // Ignores the flag and records only the seconds, as the value sent with the switch off is what
    // matters here.
    next->setSendCallback([&](std::any, bool) { sent.push_back(next->_pictureShowTime); });
    next->view();
    // A new screen object picks up the 5 from the stored setting, not from the first screen.
    EXPECT_EQ(next->_pictureShowTime, 5);
    EXPECT_FALSE(next->navigationBar()->isHidden());
    EXPECT_TRUE(next->wuhenSelectView()->isHidden());
    next->saveImageToLocalPhoto();
    // The field held 5 after the view was built, yet the callback sees 0: saving with the switch
    // off clears the seconds before reporting.
    EXPECT_EQ(sent.back(), 0);

    screen->onGoBack();
    EXPECT_EQ(cancelled, 1);
    // Without callbacks nothing happens.
    auto bare = make<SendPictureConfirm>(screenPicture(20, 20));
    bare->view();
    bare->saveImageToLocalPhoto();
    bare->onGoBack();

    // The bar moves only when animated.
    screen->set_isWuhen(false);
    // Asks for hidden controls without animation, and the state stays as it was; the toggle below
    // does change it, once its animation has been finished.
    screen->setControlsHidden(true, false, false);
    EXPECT_FALSE(screen->areControlsHidden());
    screen->toggleControls();
    Animator::finishAll();
    EXPECT_TRUE(screen->areControlsHidden());
}

// A picture picked in a traceless chat is confirmed with the display time
// and goes traceless; in an ordinary chat it goes as an ordinary picture.
TEST_F(MediaScreens, ThePickerPassesTheTracelessSwitchToTheConfirmation)
{
    auto file = m_root.path() / "album.png";
    ASSERT_TRUE(screenPicture(40, 30).writePNG(file));
    for (bool traceless : { true, false }) {
        SCOPED_TRACE(traceless ? "traceless" : "ordinary");
        auto host = make<ViewController>();
        auto window = make<Window>(Rect(0, 0, 320, 568));
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        std::vector<int32_t> sent;
        ChatPicturePicker picker(*host, {}, [&](const Image&, bool, int32_t seconds) { sent.push_back(seconds); });
        // The query is set before the library is opened and captures the loop's value by copy.
        picker.setTracelessQuery([traceless] { return traceless; });
        picker.pickFromLibrary();
        ASSERT_TRUE(picker.stack());
        // The album is the bottom of the picker's stack; picking a file puts the confirmation on
        // top, which is why it is looked up at the back further down.
        auto* album = dynamic_cast<ImagePickerController*>(picker.stack()->viewControllers().front().get());
        ASSERT_TRUE(album);
        ASSERT_TRUE(album->pick(file));
        auto* confirm = dynamic_cast<SendPictureConfirm*>(picker.stack()->viewControllers().back().get());
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->isWuhen(), traceless);
        confirm->saveImageToLocalPhoto();
        // The traceless round sends the default of 10, as no time is stored, and the ordinary one
        // sends 0. The list is checked right after the save call, so the report must arrive within
        // that call.
        EXPECT_EQ(sent, std::vector<int32_t> { traceless ? 10 : 0 });
        // Ends running transitions before this round's window and host are destroyed.
        Animator::finishAll();
    }
}

// The camera: a chat confirms the shot as it confirms an album picture; the
// free-SMS screen sends it at once. Without a camera device the picker
// shows its error and opens nothing.
TEST_F(MediaScreens, ACameraShotIsConfirmedOrSentAtOnceAsTheScreenAsks)
{
    // Replaces the device list with one back camera that delivers a bar pattern, so the test does
    // not depend on real hardware. The list is shared by the whole process and is put back at the
    // end of the test.
    platform::CameraDevice::setDevices(
        { std::make_shared<platform::CameraDevice>("back", platform::CameraPosition::Back, platform::FramePattern::Bars) });
    for (bool confirmShots : { true, false }) {
        SCOPED_TRACE(confirmShots ? "chat" : "free SMS");
        auto host = make<ViewController>();
        auto window = make<Window>(Rect(0, 0, 320, 568));
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        struct Sent {
            Size size;
            bool fromCamera;
            int32_t seconds;
        };
        std::vector<Sent> sent;
        ChatPicturePicker picker(*host, {}, [&](const Image& image, bool fromCamera, int32_t seconds) {
            sent.push_back({ image.size(), fromCamera, seconds });
        });
        // This switch alone separates the two rounds: true puts the confirmation between the shot
        // and the callback, false calls back from the shot itself.
        picker.setConfirmCameraShots(confirmShots);
        picker.takeWithCamera();
        ASSERT_TRUE(picker.stack());
        auto* camera = dynamic_cast<ImagePickerController*>(picker.stack()->viewControllers().front().get());
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->sourceType(), ImagePickerSource::Camera);
        // The camera hides the status-bar view, under the dark solid bar.
        EXPECT_TRUE(dynamic_cast<HideStatusImagePickerController*>(camera));
        EXPECT_EQ(picker.stack()->navigationBar()->barTintColor(), Color::rgb(50, 50, 57));
        EXPECT_EQ(picker.stack()->navigationBar()->titleColor(), Color::whiteColor());
        ASSERT_TRUE(camera->takePicture());
        if (confirmShots) {
            // The shot must wait here; only the save on the confirmation may send it.
            EXPECT_TRUE(sent.empty());
            auto* confirm = dynamic_cast<SendPictureConfirm*>(picker.stack()->viewControllers().back().get());
            ASSERT_TRUE(confirm);
            confirm->saveImageToLocalPhoto();
        }
        // Both routes end in exactly one report with the shot's full size. The seconds are 0
        // because no traceless query was set on this picker.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size, Size(1936, 2592));
        EXPECT_TRUE(sent[0].fromCamera);
        EXPECT_EQ(sent[0].seconds, 0);
        // Sending also closes the picker, whichever route was taken.
        EXPECT_FALSE(picker.stack());
        Animator::finishAll();
    }

    // An empty list means that no camera is present. This picker gets a message callback and no
    // picture callback, since only the error text is expected.
    platform::CameraDevice::setDevices({});
    auto host = make<ViewController>();
    std::vector<std::string> shown;
    ChatPicturePicker picker(*host, [&](const std::string& text) { shown.push_back(text); }, {});
    picker.takeWithCamera();
    EXPECT_EQ(shown, std::vector<std::string> { "连接到图片库错误" });
    EXPECT_FALSE(picker.stack());
    platform::CameraDevice::resetDevices();
}

TEST_F(MediaScreens, ViewerShowsAnOwnLocalPictureWithoutDownload)
{
    auto path = ChatPictureFiles::imageFilePath();
    int64_t length = 0;
    // Writes the file and fills in its length; path and length then go into the message body, as
    // for a picture sent from this device.
    ASSERT_TRUE(ChatPictureFiles::writeImage(screenPicture(640, 960), path, length));
    std::string body = ChatBodyFormats::cmdStringByMediaType(2, path.string(), length);
    // The last argument marks the message as the user's own, which is what lets the viewer open
    // the local path in the body.
    auto viewer = make<ShowPictureViewController>(1, body, true);
    viewer->view();
    ASSERT_TRUE(viewer->page());
    EXPECT_FALSE(viewer->isDownloading());
    // No job on the wrapper means the picture came from disk without any request being queued.
    EXPECT_EQ(viewer->wrapper()->jobCount(), 0u);
    ASSERT_TRUE(settle(*viewer->page()));
    EXPECT_EQ(viewer->page()->imageView()->image().pixelWidth(), 640);
    EXPECT_TRUE(viewer->navItem().rightBarButtonItem());

    // A peer's body naming the same file shows the placeholder.
    auto peer = make<ShowPictureViewController>(2, body, false);
    peer->view();
    ASSERT_TRUE(peer->page());
    ASSERT_TRUE(settle(*peer->page()));
    EXPECT_TRUE(peer->page()->imageView()->image().isPlaceholder() || peer->page()->imageView()->image().name() == "pictureDefault.png");
}

// "保存" encodes and writes the picture off the screen's thread (no sync
// there) and says so once the album has it; a viewer left before its save
// ends says nothing, and the picture is saved all the same.
TEST_F(MediaScreens, TheViewerSavesOffItsThreadAndALeftViewerSaysNothing)
{
    auto path = ChatPictureFiles::imageFilePath();
    int64_t length = 0;
    ASSERT_TRUE(ChatPictureFiles::writeImage(screenPicture(64, 96), path, length));
    const std::string body = ChatBodyFormats::cmdStringByMediaType(2, path.string(), length);
    // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a lambda
    // that returns the viewer.
    auto opened = [&] {
        auto viewer = make<ShowPictureViewController>(1, body, true);
        viewer->view();
        EXPECT_TRUE(viewer->page() && settle(*viewer->page()));
        return viewer;
    };
    // Counts only alerts with the saved message, so other alerts do not affect the result.
    auto saidSaved = [] {
        auto alerts = AlertView::visibleAlerts();
        return std::count_if(alerts.begin(), alerts.end(), [](AlertView* a) { return a->message() == "已保存到手机相册"; });
    };

    auto viewer = opened();
    // Watches for file syncs on this thread only while the save is being started. The noted sync
    // is taken before the check is turned off again.
    platform::checkSyncsOnThisThread(true);
    viewer->saveImageToLocalPhoto();
    auto noted = platform::takeNotedSync();
    platform::checkSyncsOnThisThread(false);
    EXPECT_FALSE(noted) << "synced on the screen's thread: " << (noted ? noted->where : "");
    // Encoding and writing run in the background, so the album and the alert are looked at only
    // after that work has ended.
    ASSERT_TRUE(murrex::test::awaitBackgroundWork());
    EXPECT_EQ(PhotoAlbum::pictures().size(), 1u);
    ASSERT_EQ(saidSaved(), 1);
    // Dismisses the first alert; otherwise it would still be counted in the second half, which
    // expects none.
    AlertView::visibleAlerts().front()->tapButton(0);

    auto left = opened();
    left->saveImageToLocalPhoto();
    // Drops the viewer straight after starting the save, so the background work has to finish
    // without it. The album then grows from one picture to two while no message appears.
    left.reset();
    ASSERT_TRUE(murrex::test::awaitBackgroundWork());
    EXPECT_EQ(PhotoAlbum::pictures().size(), 2u);
    EXPECT_EQ(saidSaved(), 0);
}

// Adds a local service to the screen fixture and points the client at it. The service hosts, the
// credentials source and the reply pause are global settings, so TearDown puts each of them back
// for later tests.
class ViewerDownload : public MediaScreens {
protected:
    void SetUp() override
    {
        MediaScreens::SetUp();
        resetServiceConfig();
        testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        std::string error;
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        // The port is known only once the service has started, so the base address is built after
        // that and then set for all four host keys.
        m_base = "http://127.0.0.1:" + std::to_string(m_service.ports().http);
        for (const char* key : { "host.application", "host.secondApplication", "host.addressed", "host.directory" })
            setServiceConfigValue(key, m_base);
        setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
        // Removes the pause before replies so that the waits stay short; TearDown sets it to 1000
        // ms again.
        setHttpReplyPause(0ms);
    }
    void TearDown() override
    {
        // The service stops first, while the base class, which waits for background work, is torn
        // down last.
        m_service.stop();
        setCredentialsSource({});
        setHttpReplyPause(1000ms);
        resetServiceConfig();
        MediaScreens::TearDown();
    }
    // A picture on the service, as another device uploaded it.
    std::string upload(const std::string& bytes)
    {
        TalkWebApiWrapper wrapper;
        // Both outcomes set done, so a failed upload ends the wait at once and leaves the url
        // empty for the caller to notice.
        struct Url : TalkWebApiDelegate {
            std::string url;
            bool done { false };
            void onTalkWebApiUploadFinished(TalkWebApiWrapper*, int32_t, const std::string& u) override { url = u, done = true; }
            void onTalkWebApiUploadFailed(TalkWebApiWrapper*, int32_t) override { done = true; }
        } reports;
        wrapper.setDelegate(&reports);
        auto file = m_root.path() / "up.png";
        EXPECT_TRUE(platform::writeFileAtomically(file, bytes));
        TalkMsg msg {};
        msg.msgId = 77;
        msg.type = TalkMsgTypeTalk;
        setFixedText(msg.from, "13800000001");
        setFixedText(msg.to, "13800000002");
        wrapper.UploadFile(file.string(), 2, msg);
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return reports.done; }, 15s));
        auto& files = TalkWebApiFileManager::shareInstance();
        std::error_code ec;
        // Removes the local copy kept under this url, so that a viewer really has to download it.
        // The error code form does not throw when there is no such file.
        std::filesystem::remove(files.MakeLocalFilePath(reports.url), ec);
        return reports.url;
    }
    testing::Service m_service;
    std::string m_base;
};

TEST_F(ViewerDownload, ServerPictureShowsPercentThenThePicture)
{
    auto jpeg = screenPicture(900, 600).jpegData(0.7);
    std::string url = upload(*jpeg);
    ASSERT_FALSE(url.empty());
    // The body is put together by hand with a web address where the local tests have a file path.
    auto viewer = make<ShowPictureViewController>(5, "Media:0:1:" + url, false);
    viewer->view();
    ASSERT_TRUE(viewer->isDownloading());
    auto* label = dynamic_cast<Label*>(viewer->view()->viewWithTag(101));
    ASSERT_TRUE(label);
    // The run loop has not turned since the view was built, so the label still has its starting
    // text.
    EXPECT_EQ(label->text(), "0%");
    EXPECT_TRUE(viewer->view()->viewWithTag(100));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !viewer->isDownloading(); }, 15s));
    ASSERT_TRUE(settle(*viewer->page()));
    // The percentage label must be gone from the view tree once the download has ended, not merely
    // hidden.
    EXPECT_FALSE(viewer->view()->viewWithTag(101));
    EXPECT_EQ(viewer->page()->imageView()->image().pixelWidth(), 640); // reduced to the screen
    auto cached = platform::readFile(TalkWebApiFileManager::shareInstance().MakeLocalFilePath(url));
    ASSERT_TRUE(cached);
    // The cache holds the bytes exactly as uploaded; the reduction to 640 pixels affects only the
    // picture on screen.
    EXPECT_TRUE(*cached == *jpeg);
}

TEST_F(ViewerDownload, MissingOrBrokenPictureShowsThePlaceholder)
{
    // Starts with the two bytes that open a JPEG and goes on as plain text, so it downloads like a
    // picture but cannot be decoded.
    std::string broken = upload("\xFF\xD8 not a picture at all");
    // Two different failures with one expected result: the first address names a picture that was
    // never uploaded, the second delivers bytes that are no picture.
    for (const std::string& url : { m_base + "/media/file.php?id=nothing.png", broken }) {
        auto viewer = make<ShowPictureViewController>(6, "Media:0:1:" + url, false);
        viewer->view();
        // A failure must also end the downloading state; otherwise this wait would run its full 15
        // s and fail.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !viewer->isDownloading(); }, 15s)) << url;
        ASSERT_TRUE(settle(*viewer->page()));
        EXPECT_EQ(viewer->page()->imageView()->image().name(), "pictureDefault.png") << url;
        std::error_code ec;
        // Neither case may leave a file in the cache, or a later viewer could find the bad bytes
        // there instead of asking the service again.
        EXPECT_FALSE(std::filesystem::exists(TalkWebApiFileManager::shareInstance().MakeLocalFilePath(url), ec));
    }
}

}
}
