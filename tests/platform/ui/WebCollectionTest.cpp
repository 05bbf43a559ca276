/*
 * Drives the web view, the collection grid, the photo album and the image picker through their
 * public calls, fed with canned pages, temporary files and made-up camera devices. Small delegate
 * structs record what a control reports, and the tests compare those records with state read back
 * from the control. Page loads and the viewfinder depend on the main run loop, so tests drain it
 * or advance the manual clock before they check; album saves are awaited with awaitBackgroundWork.
 * The web fetcher and the camera list are static settings, put back at the end of the tests that
 * set them.
 */
#include "UiFixture.h"

#include "platform/media/CameraDevice.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkLeftCheck.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"

#include <fstream>

using namespace murrex::platform;
using namespace murrex::platform::ui;
using murrex::test::UiTest;

namespace {

// Logs each URL the web view asks about and refuses those of the murrex scheme, so asked holds
// both kinds and intercepted only the refused ones.
struct Pages : WebViewDelegate {
    std::vector<std::string> asked;
    std::vector<std::string> intercepted;
    int finished = 0;
    std::string failed;
    bool shouldStartLoad(WebView&, const std::string& url, WebNavigationType) override
    {
        asked.push_back(url);
        // Searching backwards from position 0 can match only at the start, so a URL that merely
        // contains the scheme further on still loads.
        if (url.rfind("murrex://", 0) == 0) {
            intercepted.push_back(url);
            return false;
        }
        return true;
    }
    void webViewDidFinishLoad(WebView&) override { ++finished; }
    void webViewDidFailLoad(WebView&, const std::string& e) override { failed = e; }
};

}

TEST_F(UiTest, WebViewAsksBeforeFollowingLinksAndInterceptsOwnScheme)
{
    // Answers from canned pages within the same call. Any URL but the two known ones gets a failed
    // response, whose error text is what the delegate's failure callback must receive.
    WebView::setFetcher([](const WebRequest& request, std::function<void(WebResponse)> done) {
        const std::string& url = request.url;
        if (url == "http://127.0.0.1/help/index.html")
            done({ true, 200, "<html><head><title>帮助中心</title></head><body><p>常见问题</p><a href=\"murrex://recharge?amount=50\">充值</a> <a href=\"faq.html\">更多</a></body></html>" });
        else if (url == "http://127.0.0.1/help/faq.html")
            done({ true, 200, "<title>FAQ</title><p>答案" });
        else
            done({ false, 404, "", "HTTP 404" });
    });
    Pages pages;
    auto web = make<WebView>(Rect(0, 0, 320, 400));
    web->setDelegate(&pages);
    web->loadURL("http://127.0.0.1/help/index.html");
    RunLoop::main().drain();
    EXPECT_EQ(pages.finished, 1);
    EXPECT_EQ(web->title(), "帮助中心");
    EXPECT_NE(web->text().find("常见问题"), std::string::npos);
    ASSERT_EQ(web->links().size(), 2u);
    // The page has only the relative href faq.html; links() must give it resolved against the
    // help/index.html page that holds it.
    EXPECT_EQ(web->links()[1], "http://127.0.0.1/help/faq.html");

    EXPECT_FALSE(web->followLink(web->links()[0]));
    EXPECT_EQ(pages.intercepted, (std::vector<std::string> { "murrex://recharge?amount=50" }));
    EXPECT_EQ(web->title(), "帮助中心"); // nothing was loaded

    // A raw relative href works here too. It resolves because the refused link before it left the
    // help page as the current one.
    EXPECT_TRUE(web->followLink("faq.html"));
    RunLoop::main().drain();
    EXPECT_EQ(web->title(), "FAQ");
    EXPECT_TRUE(web->canGoBack());

    web->loadURL("http://127.0.0.1/missing");
    RunLoop::main().drain();
    EXPECT_EQ(pages.failed, "HTTP 404");
    // The fetcher is static and would stay in place for later tests, and the delegate points at a
    // local of this one.
    WebView::setFetcher(nullptr);
    web->setDelegate(nullptr);
}

namespace {
// Serves 40 items from dequeued cells. The tag is set on every request because a reused cell may
// have shown another item before. The "sticker" identifier must match the one registered on the
// view.
struct Grid : CollectionViewDataSource, CollectionViewDelegate {
    int made = 0;
    std::vector<IndexPath> picked;
    int numberOfItems(CollectionView&, int) override { return 40; }
    Ref<CollectionViewCell> cellForItem(CollectionView& view, IndexPath ip) override
    {
        auto cell = view.dequeueReusableCell("sticker", ip);
        cell->setTag(ip.item());
        return cell;
    }
    void didSelectItem(CollectionView&, IndexPath ip) override { picked.push_back(ip); }
};
}

TEST_F(UiTest, CollectionGridWrapsReusesAndSelects)
{
    Grid grid;
    FlowLayout layout;
    layout.itemSize = { 70, 70 };
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = 10;
    layout.sectionInset = { 10, 10, 10, 10 };
    auto view = make<CollectionView>(Rect(0, 0, 320, 240), layout);
    // The factory counts only newly built cells, so grid.made stays put when a dequeue is met by
    // reuse.
    view->registerCell("sticker", [&] {
        ++grid.made;
        return make<CollectionViewCell>();
    });
    view->setDataSource(&grid);
    view->setDelegate(&grid);
    // Three per row (10 + 3 x 70 + 2 x 10 = 240, a fourth would pass 310).
    EXPECT_EQ(view->frameForItem({ 0, 3 }), Rect(10, 90, 70, 70));
    // 40 items at three per row need 14 rows, the last holding one item: 14 heights, 13 gaps and
    // both insets make 1130.
    EXPECT_EQ(view->contentSize().height, 10 + 14 * 70 + 13 * 10 + 10);
    view->layoutIfNeeded();
    int first = grid.made;
    EXPECT_EQ(first, 9); // three rows reach into 240 points
    view->setContentOffset({ 0, 400 });
    view->layoutIfNeeded();
    // Offset 400 shows y 400 to 640: the rows starting at 410, 490 and 570, nine cells again. They
    // should come from the cells already made, with room for at most one extra row of new ones.
    EXPECT_LE(grid.made, first + 3);
    // The point is in content coordinates. Rows start every 80 points from 10, so y 450 falls in
    // row 5 (410 to 480) and x 50 in column 0, giving item 5 x 3 = 15.
    auto ip = view->indexPathForItemAtPoint({ 50, 450 });
    ASSERT_TRUE(ip);
    EXPECT_EQ(ip->item(), 15);

    auto window = make<Window>();
    window->addSubview(view);
    window->makeKeyAndVisible();
    view->setFrame(Rect(0, 0, 320, 240));
    // Touches are in window coordinates: y 45 plus the scroll offset of 400 is content y 445,
    // again item 15. Ignoring the offset would pick item 0.
    EventDispatcher::shared().touchDown({ 45, 45 + 0 });
    EventDispatcher::shared().touchUp({ 45, 45 });
    ASSERT_EQ(grid.picked.size(), 1u);
    EXPECT_EQ(grid.picked[0].item(), 15);
    view->setDataSource(nullptr);
    view->setDelegate(nullptr);
}

namespace {
// The image starts out null, so a test can tell that nothing was delivered.
struct Picked : ImagePickerDelegate {
    Image image;
    bool cancelled = false;
    void imagePickerDidFinishPicking(ImagePickerController&, const Image& i) override { image = i; }
    void imagePickerDidCancel(ImagePickerController&) override { cancelled = true; }
};
}

TEST_F(UiTest, AlbumSavesThenReportsAndPickerReadsFiles)
{
    murrex::test::TempDir dir;
    ASSERT_TRUE(setDataRoot(dir.path()));
    bool reported = false, ok = false;
    // The encoding and the crash-safe write are a worker's: the caller's
    // thread never syncs.
    checkSyncsOnThisThread(true);
    PhotoAlbum::saveImage(Image::filled({ 10, 10 }, Color::red()), [&](bool success, const std::string&) {
        reported = true;
        ok = success;
        // By now the file is there.
        EXPECT_EQ(PhotoAlbum::pictures().size(), 1u);
    });
    auto noted = takeNotedSync();
    checkSyncsOnThisThread(false);
    EXPECT_FALSE(noted) << "synced on the caller's thread: " << (noted ? noted->where : "");
    // The callback must not have run by the time saveImage returns; it is due during the wait
    // below.
    EXPECT_FALSE(reported);
    ASSERT_TRUE(murrex::test::awaitBackgroundWork());
    EXPECT_TRUE(reported);
    EXPECT_TRUE(ok);

    // Starts true, so the check passes only if the callback really runs and reports failure for
    // the null image.
    bool nullOk = true;
    PhotoAlbum::saveImage(Image(), [&](bool success, const std::string&) { nullOk = success; });
    ASSERT_TRUE(murrex::test::awaitBackgroundWork());
    EXPECT_FALSE(nullOk);

    Picked picked;
    auto picker = make<ImagePickerController>();
    picker->setDelegate(&picked);
    EXPECT_FALSE(picker->pick(dir / "not-a-picture.txt"));
    ASSERT_TRUE(picker->pick(PhotoAlbum::pictures().front()));
    // The red is compared loosely, after a trip through the saved file.
    EXPECT_GT(picked.image.colorAt(2, 2).r, 0.9);
    picker->cancel();
    EXPECT_TRUE(picked.cancelled);
}

namespace {
// Depth first, testing the root before its children, and returns the first match or null. The
// pointer is borrowed from the view tree, so it must not outlive it.
Button* findButton(View& root, const std::string& title)
{
    if (auto* b = dynamic_cast<Button*>(&root); b && b->title() == title)
        return b;
    for (auto& child : root.subviews())
        if (Button* found = findButton(*child, title))
            return found;
    return nullptr;
}
// Returns the first image view in depth-first order, so the camera tests rely on the viewfinder
// coming before any other image view in the picker.
ImageView* findImageView(View& root)
{
    if (auto* v = dynamic_cast<ImageView*>(&root))
        return v;
    for (auto& child : root.subviews())
        if (ImageView* found = findImageView(*child))
            return found;
    return nullptr;
}
}

TEST_F(UiTest, CameraIsThereOnlyWithACameraDeviceAndPrefersTheBackOne)
{
    auto front = std::make_shared<CameraDevice>("front", CameraPosition::Front, FramePattern::Bars);
    auto back = std::make_shared<CameraDevice>("back", CameraPosition::Back, FramePattern::Rings);
    // The last two rows hold the same devices in both orders, so it is the position and not the
    // place in the list that decides.
    struct Case {
        std::vector<std::shared_ptr<CameraDevice>> devices;
        std::shared_ptr<CameraDevice> chosen;
    } cases[] = {
        { {}, nullptr },
        { { front }, front },
        { { front, back }, back },
        { { back, front }, back },
    };
    for (auto& c : cases) {
        CameraDevice::setDevices(c.devices);
        EXPECT_EQ(ImagePickerController::isSourceTypeAvailable(ImagePickerSource::Camera), c.chosen != nullptr);
        EXPECT_EQ(ImagePickerController::preferredCamera(), c.chosen);
        EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSource::PhotoLibrary));
    }

    // No camera: the shutter takes nothing.
    CameraDevice::setDevices({});
    Picked picked;
    auto picker = make<ImagePickerController>();
    picker->setSourceType(ImagePickerSource::Camera);
    picker->setDelegate(&picked);
    picker->view();
    EXPECT_FALSE(picker->takePicture());
    EXPECT_TRUE(picked.image.isNull());
    CameraDevice::resetDevices();
}

TEST_F(UiTest, CameraPickerShowsTheLivePictureAndTakesAnUprightFullSizeShot)
{
    CameraDevice::setDevices(
        { std::make_shared<CameraDevice>("back", CameraPosition::Back, FramePattern::Bars) });
    Picked picked;
    auto picker = make<ImagePickerController>();
    picker->setSourceType(ImagePickerSource::Camera);
    picker->setDelegate(&picked);
    picker->view()->setFrame({ 0, 0, 320, 504 });
    // The picker is never presented here, so the appearance calls are made by hand.
    picker->viewWillAppear(false);
    RunLoop::main().drain();
    advance(0.35);
    RunLoop::main().drain();
    // The viewfinder runs while the picker is on screen and shows the camera.
    const uint64_t shown = picker->viewfinderPictures();
    EXPECT_GE(shown, 3u);
    ImageView* finder = findImageView(*picker->view());
    ASSERT_NE(finder, nullptr);
    EXPECT_FALSE(finder->image().isNull());

    Button* shutter = findButton(*picker->view(), "拍照");
    ASSERT_NE(shutter, nullptr);
    shutter->sendActions(ControlEvent::TouchUpInside);
    // No drain comes between the shutter and this check: the picture must be delivered within the
    // action itself.
    ASSERT_FALSE(picked.image.isNull());
    // The phone's portrait shot: 1936 x 2592, the camera's bars lying across
    // it (one colour along a row, several down a column).
    EXPECT_EQ(picked.image.size().width, 1936);
    EXPECT_EQ(picked.image.size().height, 2592);
    // Two points far apart on one row must match; the point near the bottom of the same column
    // must differ, summed over the three channels so that a change in any of them counts.
    Color left = picked.image.colorAt(10, 100), right = picked.image.colorAt(1800, 100);
    EXPECT_NEAR(left.r, right.r, 0.05);
    EXPECT_NEAR(left.g, right.g, 0.05);
    EXPECT_NEAR(left.b, right.b, 0.05);
    Color bottom = picked.image.colorAt(10, 2500);
    EXPECT_GT(std::abs(left.r - bottom.r) + std::abs(left.g - bottom.g) + std::abs(left.b - bottom.b), 0.2);

    // Off screen (the confirmation above it, or gone) the camera rests.
    picker->viewDidDisappear(false);
    // Counted after the picker has gone off screen. Half a second is longer than the 0.35 that
    // brought at least three pictures above, so a running viewfinder would show up.
    const uint64_t rested = picker->viewfinderPictures();
    advance(0.5);
    RunLoop::main().drain();
    EXPECT_EQ(picker->viewfinderPictures(), rested);
    CameraDevice::resetDevices();
}

// A clip whose pictures differ: the shot is the picture the viewfinder
// shows, not the clip's next one.
TEST_F(UiTest, CameraShotIsThePictureOnScreen)
{
    murrex::test::TempDir dir;
    {
        // Three flat greys, 32 x 16, 4:2:0.
        std::ofstream out(dir / "greys.y4m", std::ios::binary);
        out << "YUV4MPEG2 W32 H16 F30:1 Ip A1:1 C420jpeg\n";
        // Each frame is 512 luma bytes and two 16 x 8 chroma planes of 128 bytes. Chroma 128 is
        // neutral, which leaves pure grey.
        for (char grey : { char(40), char(130), char(220) })
            out << "FRAME\n" << std::string(32 * 16, grey) << std::string(2 * 16 * 8, char(128));
    }
    // The stream was closed at the end of the block above, so the whole clip is on disk before it
    // is read.
    auto clip = CameraDevice::fromY4m("back", CameraPosition::Back, dir / "greys.y4m");
    ASSERT_TRUE(clip);
    CameraDevice::setDevices({ clip });
    // At 30 frames a second, 0.15 seconds spans four to five frames, so the second pass shoots
    // well after the viewfinder started.
    for (double wait : { 0.0, 0.15 }) {
        SCOPED_TRACE(wait);
        Picked picked;
        auto picker = make<ImagePickerController>();
        picker->setSourceType(ImagePickerSource::Camera);
        picker->setDelegate(&picked);
        picker->view()->setFrame({ 0, 0, 320, 504 });
        picker->viewWillAppear(false);
        RunLoop::main().drain();
        advance(wait);
        RunLoop::main().drain();
        ImageView* finder = findImageView(*picker->view());
        ASSERT_NE(finder, nullptr);
        ASSERT_FALSE(finder->image().isNull());
        const Image& onScreen = finder->image();
        // The colour is copied before the shot, so a later change of the viewfinder's image cannot
        // affect the comparison.
        const Color shown = onScreen.colorAt(int(onScreen.pixelWidth() / 2), int(onScreen.pixelHeight() / 2));
        ASSERT_TRUE(picker->takePicture());
        ASSERT_FALSE(picked.image.isNull());
        // The centre of the 1936 x 2592 shot, matching the centre sampled on screen. The greys lie
        // 90 levels of 255 apart, about 0.35, so a neighbouring frame cannot pass the 0.02
        // tolerance.
        const Color shot = picked.image.colorAt(968, 1296);
        EXPECT_NEAR(shot.r, shown.r, 0.02);
        EXPECT_NEAR(shot.g, shown.g, 0.02);
        picker->viewDidDisappear(false);
    }
    CameraDevice::resetDevices();
}
