// The own album: its store (file names, the map across a restart, the
// fill-and-crop scaler), the grid's geometry, drag-to-reorder and removal,
// the order sent on leaving, the upload's size and body, and the
// description limit.
#include "Classes/profile/PhotoAlbumAddViewController.h"
#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/profile/PhotoAlbumViewController.h"
#include "Classes/widgets/QHProgressHUD.h"

#include "platform/foundation/FileWriter.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "platform/ui/Animator.h"

#include "ProfileFixture.h"
#include "tests/support/Patience.h"

#include <atomic>
#include <future>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

AlbumMap albumOf(int n)
{
    AlbumMap map;
    for (int i = 0; i < n; ++i) {
        std::string id = std::to_string(100 + i);
        map.push_back({ id, "p" + id, "http://h/album/s/p" + id + ".jpg", "d" + id, std::to_string(i), "0" });
    }
    return map;
}

// Gives each test an empty work directory and recording requests. The request functions write into
// the fixture's members, so a test runs waitIdle() before it reads what was sent.
class PhotoAlbumTest : public test::UiTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the data root, and only then is the album's directory
        // removed, so no map from an earlier test is found.
        UiTest::SetUp();
        test::profileDataRoot();
        test::removeFromOutside(PhotoAlbumStore::MakePhotoAlbumWorkDir());
    }
    // An album screen on the stored map, with requests that record what
    // they were asked and answer as told.
    Ref<PhotoAlbumViewController> album(int photos)
    {
        // A negative count writes nothing, which leaves the album without a stored map; zero
        // writes a map that exists but is empty.
        if (photos >= 0) {
            EXPECT_TRUE(PhotoAlbumStore::writeMap(albumOf(photos), platform::UserHandle::current()));
        }
        PhotoAlbumRequests requests;
        // The list request answers with no reply, so the screen stays on the photos just written
        // and the tests can count on their ids.
        requests.list = [](const platform::UserHandle&) { return std::optional<std::string>(); };
        // The order text is recorded before the answer is given, so refused orders are recorded
        // too. sortAnswer is read when the request runs and has to be set before the screen is
        // left.
        requests.sort = [this](const std::string& order, return_val& reply) {
            sortOrders.push_back(order);
            reply.ret = sortAnswer;
            return true;
        };
        requests.remove = [this](const std::string& id, return_val& reply) {
            removed.push_back(id);
            reply.ret = 0;
            return true;
        };
        auto screen = make<PhotoAlbumViewController>(requests);
        // Asking for the view here lets the tests read cells() straight after this call. It also
        // starts the list request, as the account-switch test shows with its one pending request.
        screen->view();
        return screen;
    }
    static std::vector<std::string> ids(const PhotoAlbumViewController& screen)
    {
        return screen.gridPhotoIds();
    }
    // Runs the main loop until the screen counts no request under way, with kPatience as the upper
    // bound so that a stuck request cannot hang the run. Animations are a separate matter: tests
    // call advance() for those.
    void waitIdle(const PhotoAlbumViewController& screen)
    {
        platform::RunLoop::main().runUntil([&] { return screen.pendingRequests() == 0; }, murrex::test::kPatience);
    }
    std::vector<std::string> sortOrders;
    std::vector<std::string> removed;
    // Zero accepts the order; the leaving test sets 1 to have it refused.
    int sortAnswer { 0 };
};

TEST_F(PhotoAlbumTest, FileNameComesFromTheAddressesLastComponent)
{
    struct Case { const char* address; std::optional<std::string> name; };
    // The name is the part after the last slash less its last four characters, whatever they are:
    // "pic.php?id=7" loses "id=7", and "abcd" leaves an empty name. A component shorter than four,
    // or an address without a slash, gives no name at all, which is a different result from an
    // empty one.
    const Case cases[] = {
        { "", std::nullopt },
        { "ab12cd.jpg", std::nullopt },
        { "http://h/album/s/ab12cd.jpg", "ab12cd" },
        { "http://h/s/abc", std::nullopt },
        { "http://h/s/abcd", "" },
        { "http://h/pic.php?id=7", "pic.php?" },
        { "http://h/../..jpg", "." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhotoAlbumStore::getPhotoNameFromUrl(c.address), c.name) << c.address;
    // Whatever the name, its files stay inside the work directory.
    for (const char* name : { "..", "../../etc/passwd", "a/b", "x" }) {
        auto path = PhotoAlbumStore::smallPicturePath(name, platform::UserHandle::current());
        // A name may be turned down with no path. When there is a path, its parent must be the
        // work directory itself, so a name with slashes cannot lead to a subdirectory or out of
        // it.
        if (path) {
            EXPECT_EQ(path->parent_path(), PhotoAlbumStore::MakePhotoAlbumWorkDir()) << name;
        }
    }
    EXPECT_FALSE(PhotoAlbumStore::smallPicturePath("", platform::UserHandle::current()));
}

TEST_F(PhotoAlbumTest, FillAndCropKeepsTheCentre)
{
    struct Case { Size picture, target; Rect drawn; };
    // The larger of the two side ratios scales the picture, and the overhang is split evenly. For
    // 1280 x 960 into 640 x 960 the ratios are 0.5 and 1, so the width stays 1280 and x is (640 -
    // 1280) / 2 = -320. Except where picture and target are equal, the expected height is one more
    // than the scaled height: 70 x 200 into 155.6 x 200 gives 444.6 + 1 = 445.6.
    const Case cases[] = {
        { { 1280, 960 }, { 640, 960 }, { -320, 0, 1280, 961 } },
        { { 640, 960 }, { 640, 960 }, { 0, 0, 640, 960 } },
        { { 200, 100 }, { 77.8, 100 }, { -61.1, 0, 200, 101 } },
        { { 70, 200 }, { 155.6, 200 }, { 0, -122.8, 155.6, 445.6 } },
        { { 100, 100 }, { 50, 50 }, { 0, 0, 50, 51 } },
    };
    for (const Case& c : cases) {
        Rect r = PhotoAlbumStore::fillAndCropRect(c.picture, c.target);
        // The tolerance absorbs the rounding of the expected values but stays well below the one
        // extra unit of height, so that unit is still checked.
        EXPECT_NEAR(r.x(), c.drawn.x(), 0.2) << c.picture.width;
        EXPECT_NEAR(r.y(), c.drawn.y(), 0.2) << c.picture.width;
        EXPECT_NEAR(r.width(), c.drawn.width(), 0.2) << c.picture.width;
        EXPECT_NEAR(r.height(), c.drawn.height(), 0.2) << c.picture.width;
    }
    // At scale 1.0 points and pixels agree. The height ratio 1.09 wins, the picture would be 327
    // wide, and the result is cut to exactly the 82 x 109 asked for.
    Image wide = Image::filled({ 300, 100 }, Color::red(), 1.0);
    Image cut = PhotoAlbumStore::processLargeImageIntoSmallOne(wide, { 82, 109 });
    ASSERT_FALSE(cut.isNull());
    EXPECT_EQ(cut.pixelWidth(), 82);
    EXPECT_EQ(cut.pixelHeight(), 109);
    // A null picture and a target without width both give a null image, which callers have to
    // check for.
    EXPECT_TRUE(PhotoAlbumStore::processLargeImageIntoSmallOne({}, { 10, 10 }).isNull());
    EXPECT_TRUE(PhotoAlbumStore::processLargeImageIntoSmallOne(wide, { 0, 10 }).isNull());
}

TEST_F(PhotoAlbumTest, MapSurvivesARestartAndABadFileReadsAsNone)
{
    EXPECT_FALSE(PhotoAlbumStore::mappingDictionaryGetData());
    AlbumMap map = albumOf(3);
    // The map is stored as a property list in XML, so the markup characters have to be escaped and
    // the Chinese text encoded for this entry to come back equal.
    map[1].description = "海边 & <夕阳>";
    ASSERT_TRUE(PhotoAlbumStore::writeMap(map, platform::UserHandle::current()));
    // What the next run reads is what this one wrote, in key order.
    EXPECT_EQ(PhotoAlbumStore::mappingDictionaryGetData(), map);
    std::filesystem::path file = PhotoAlbumStore::MakePhotoAlbumWorkDir() / "PhotoAlbumMap";
    // The file damaged on disk, once the writes handed over have landed.
    ASSERT_TRUE(platform::flushFileWriter());
    ASSERT_TRUE(platform::writeFileAtomically(file, "not a property list"));
    // A file that cannot be parsed reads as no album, not as an album with no photos.
    EXPECT_FALSE(PhotoAlbumStore::mappingDictionaryGetData());
    // An entry without id or file name is skipped; the rest close the gap.
    ASSERT_TRUE(platform::writeFileAtomically(file,
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>0</key><array><string>1</string><string>a</string></array>"
        "<key>1</key><array><string></string><string>b</string></array>"
        "<key>2</key><array><string>3</string><string>c</string><string>u</string></array>"
        "</dict></plist>"));
    // Key 1 has an empty id and is dropped, so the entry under key 2 becomes index 1. The entry
    // under key 0 is kept although it has just an id and a file name.
    auto read = PhotoAlbumStore::mappingDictionaryGetData();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[1].photoId, "3");
    // That array ends after the address, so the praise count is filled in as "0".
    EXPECT_EQ((*read)[1].praise, "0");
}

TEST_F(PhotoAlbumTest, GridPlacesAndHeightFollowThePhotoCount)
{
    struct Case { int photos, places; double height; bool addCell; };
    // Up to 17 photos there is one place more than photos, for the add cell; at 18 the add cell
    // goes. Places fill rows of three, and the height is 29 + 129 per row with at least three
    // rows: 10 places need four rows, 29 + 4 * 129 = 545, while one place still gets 416.
    const Case cases[] = { { 0, 1, 416, true }, { 8, 9, 416, true }, { 9, 10, 545, true }, { 11, 12, 545, true },
        { 12, 13, 674, true }, { 17, 18, 803, true }, { 18, 18, 803, false } };
    for (const Case& c : cases) {
        // Each pass writes its own map over the one before, then builds a new screen from it.
        auto screen = album(c.photos);
        ASSERT_EQ(int(screen->cells().size()), c.places) << c.photos;
        EXPECT_EQ(screen->tableView()->contentSize().height, c.height) << c.photos;
        EXPECT_EQ(screen->cells().front()->mode() == PhotoAlbumCell::Add, c.addCell) << c.photos;
        EXPECT_EQ(screen->cells().front()->frame(), (Rect { 11, 27, 94, 122 }));
        // The last cell stands at the last place, so the index in cells() is the place in the
        // grid.
        EXPECT_EQ(screen->cells().back()->frame(), PhotoAlbumViewController::placeRect(c.places - 1));
    }
    // More than 18 stored photos show the first 18 rather than nothing.
    auto crowded = album(20);
    EXPECT_EQ(crowded->cells().size(), 18u);
    EXPECT_EQ(ids(*crowded).front(), "100");
}

TEST_F(PhotoAlbumTest, NoStoredAlbumStillOffersTheAddCell)
{
    // -1 keeps the fixture from writing a map, and set-up has removed the directory.
    auto screen = album(-1);
    ASSERT_EQ(screen->cells().size(), 1u);
    EXPECT_EQ(screen->cells()[0]->mode(), PhotoAlbumCell::Add);
}

TEST_F(PhotoAlbumTest, DraggingRearrangesOneStepAtATime)
{
    auto screen = album(6);
    // The ids leave out the add cell at place 0, so with fewer than 18 photos index k in this list
    // is the photo at place k + 1.
    std::vector<std::string> before = ids(*screen);
    // The photo at place 2 over place 5: places 3 to 5 move one back.
    screen->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(5).center(), 2);
    EXPECT_EQ(ids(*screen), (std::vector<std::string> { "100", "102", "103", "104", "101", "105" }));
    // The new order holds at once, while the cells are still gliding to their places.
    EXPECT_TRUE(screen->isMoving());
    // Tag and home rectangle must both match the index after a move, even in mid-glide. The tests
    // address cells by place, so a stale tag would point at the wrong photo.
    for (size_t i = 0; i < screen->cells().size(); ++i) {
        EXPECT_EQ(screen->cells()[i]->tag(), int(i));
        EXPECT_EQ(screen->cells()[i]->homeRect(), PhotoAlbumViewController::placeRect(int(i)));
    }
    // A second crossing while the others glide is dropped.
    screen->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(1).center(), 5);
    // "101" still stands at place 5, index 4, although the call asked for it to go to place 1.
    EXPECT_EQ(ids(*screen)[4], "101");
    // A quarter of a second ends the glide, and only after that is the next crossing taken.
    advance(0.25);
    EXPECT_FALSE(screen->isMoving());
    // Back over place 2 restores the order.
    screen->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(2).center(), 5);
    advance(0.25);
    EXPECT_EQ(ids(*screen), before);
    // The add cell's place and the gaps between places take nothing.
    screen->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(0).center(), 3);
    // The first cell ends at x = 11 + 94 = 105, so 108 lies in the gap to the next column. In the
    // next call y = 153 lies below that cell's lower edge, 27 + 122 = 149.
    screen->PhotoAlbumCellSearchWhichFrameContainTouchPoint({ 108, 60 }, 3);
    screen->PhotoAlbumCellSearchWhichFrameContainTouchPoint({ 50, 153 }, 3);
    EXPECT_FALSE(screen->isMoving());
    EXPECT_EQ(ids(*screen), before);
    // With 18 photos place 0 is a photo's and takes one.
    auto full = album(18);
    full->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(0).center(), 3);
    // Without an add cell the list index equals the place, so the photo from place 3 is "103".
    EXPECT_EQ(ids(*full)[0], "103");
}

TEST_F(PhotoAlbumTest, OrderSentOnLeavingFollowsTheGrid)
{
    struct Case { int photos; std::string order; };
    // Each number is the photo's place in the grid, so it starts at 1 while the add cell holds
    // place 0 and at 0 in a full album. An album without photos gives an empty text.
    const Case cases[] = { { 0, "" }, { 2, "&ids[100]=1&ids[101]=2" } };
    for (const Case& c : cases)
        EXPECT_EQ(album(c.photos)->sortOrderText(), c.order) << c.photos;
    auto full = album(18);
    std::string order = full->sortOrderText();
    // Each of the first two parts is 11 characters long, so 22 characters cover exactly both.
    EXPECT_EQ(order.substr(0, 22), "&ids[100]=0&ids[101]=1");
    EXPECT_NE(order.find("&ids[117]=17"), std::string::npos);

    // Leaving sends the order, changed or not, and asks the name card to
    // reload; an accepted order re-keys the stored map.
    auto screen = album(3);
    int reloads = 0, changes = 0;
    auto& centre = platform::NotificationCenter::defaultCenter();
    // The observers capture local counters by reference, so they have to be removed before the
    // test returns.
    centre.addObserver(this, "NameCardView_getInfo", [&](const platform::Notification&) { ++reloads; });
    centre.addObserver(this, "photoAlbumHasChangeImage", [&](const platform::Notification&) { ++changes; });
    bool closed = false;
    screen->onClose = [&] { closed = true; };
    // The photo at place 1 goes to place 3 and the two behind it move up, giving 101, 102, 100.
    screen->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(3).center(), 1);
    advance(0.25);
    screen->onGoBack();
    // Closing and the reload notice are checked before waitIdle(), as neither waits for the
    // service to answer. The change notice and the new map come only with the accepted reply.
    EXPECT_TRUE(closed);
    EXPECT_EQ(reloads, 1);
    waitIdle(*screen);
    ASSERT_EQ(sortOrders.size(), 1u);
    EXPECT_EQ(sortOrders[0], "&ids[101]=1&ids[102]=2&ids[100]=3");
    EXPECT_EQ(changes, 1);
    auto stored = PhotoAlbumStore::mappingDictionaryGetData();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[0].photoId, "101");
    EXPECT_EQ((*stored)[2].photoId, "100");
    // A refused order leaves the map as it was.
    sortAnswer = 1;
    // This drags "100" back to the front, so the grid now differs from the stored map. Were the
    // refused order stored, the first id below would be "100".
    screen->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(1).center(), 3);
    advance(0.25);
    screen->onGoBack();
    waitIdle(*screen);
    EXPECT_EQ((*PhotoAlbumStore::mappingDictionaryGetData())[0].photoId, "101");
    EXPECT_EQ(changes, 1);
    centre.removeObserver(this);
}

TEST_F(PhotoAlbumTest, DeletingClosesTheGapOrBringsTheAddCellBack)
{
    // One of fewer than 18: the photos behind it move one place back.
    auto screen = album(5);
    // Place 3 holds "102", since the add cell takes place 0. startDeletion() has no argument: it
    // deletes the photo whose long press came last.
    screen->PhotoAlbumCellLongPressStart(*screen->cells()[3]);
    ASSERT_TRUE(screen->openSheet());
    screen->startDeletion();
    EXPECT_TRUE(screen->isDeleting());
    // The reply has to arrive first, then the remaining cells need time to glide; isDeleting() is
    // expected to be false only after both.
    waitIdle(*screen);
    advance(0.25);
    EXPECT_EQ(removed, (std::vector<std::string> { "102" }));
    EXPECT_FALSE(screen->isDeleting());
    EXPECT_EQ(ids(*screen), (std::vector<std::string> { "100", "101", "103", "104" }));
    EXPECT_EQ(screen->cells().size(), 5u);
    EXPECT_EQ(screen->cells()[3]->homeRect(), PhotoAlbumViewController::placeRect(3));
    // The stored map loses the photo as well, so a restart would not bring it back.
    EXPECT_EQ(PhotoAlbumStore::mappingDictionaryGetData()->size(), 4u);
    // One of 18: the add cell comes back at place 0, the photos in front
    // of the deleted one move one place on.
    auto full = album(18);
    // Place 6 of a full album holds "106". Photos 100 to 105 move from places 0-5 to 1-6, and
    // "107" stays at 7. The count remains 18: 17 photos and the add cell.
    full->PhotoAlbumCellLongPressStart(*full->cells()[6]);
    full->startDeletion();
    waitIdle(*full);
    ASSERT_EQ(full->cells().size(), 18u);
    EXPECT_EQ(full->cells()[0]->mode(), PhotoAlbumCell::Add);
    EXPECT_EQ(full->cells()[1]->imageId(), "100");
    EXPECT_EQ(full->cells()[7]->imageId(), "107");
}

// The album left while a deletion waits for the service, and the next
// screen put up its own waiting box: the late answer, a success or a
// failure, leaves that box as it is, waiting with its own words.
TEST_F(PhotoAlbumTest, ALateDeletionAnswerLeavesTheNextScreensWaitingBoxAlone)
{
    // Both outcomes are run, because a success and a refusal may each touch the waiting box in
    // their own way.
    for (int answer : { 0, 1 }) {
        SCOPED_TRACE(answer == 0 ? "deleted" : "refused");
        ASSERT_TRUE(PhotoAlbumStore::writeMap(albumOf(3), platform::UserHandle::current()));
        // A promise can be fulfilled only once, so each turn needs its own gate.
        std::promise<void> gate;
        std::shared_future<void> answered = gate.get_future().share();
        PhotoAlbumRequests requests;
        requests.list = [](const platform::UserHandle&) { return std::optional<std::string>(); };
        requests.sort = [](const std::string&, return_val& reply) {
            reply.ret = 0;
            return true;
        };
        requests.remove = [answered, answer](const std::string&, return_val& reply) {
            // The request blocks here while the test goes on, which works only because requests
            // run off the main thread.
            answered.wait();
            reply.ret = answer;
            return true;
        };
        auto screen = make<PhotoAlbumViewController>(requests);
        screen->view();
        screen->PhotoAlbumCellLongPressStart(*screen->cells()[1]);
        screen->startDeletion();
        // One box is shared by all screens, which is how a late answer for this screen could reach
        // the box another screen has put up.
        QHProgressHUD& box = QHProgressHUD::shareInstance();
        EXPECT_TRUE(box.standsIn(*screen->view()));
        auto next = make<ViewController>();
        box.showWating(*next->view(), "正在加载");
        // The answer is let go only after the next screen has taken the box; released earlier, it
        // would no longer be late.
        gate.set_value();
        waitIdle(*screen);
        // Time runs on after the answer so that a hide set to happen after a delay would be caught
        // too.
        advance(2.5);
        EXPECT_TRUE(box.isShowing()) << "the late answer hid the next screen's box";
        EXPECT_TRUE(box.standsIn(*next->view()));
        EXPECT_EQ(box.labelText(), "正在加载");
        // The box outlives this turn, so it is taken down before the next one begins.
        box.hideAtOnce();
    }
}

TEST_F(PhotoAlbumTest, BrowserListFollowsTheGridWithLargeAddresses)
{
    auto screen = album(3);
    std::vector<FriendPic> shown;
    int start = -1;
    screen->onShowBrowser = [&](const std::vector<FriendPic>& pictures, int index) {
        shown = pictures;
        start = index;
    };
    // The argument is a place. Place 3 is the third photo, index 2 in the browser's list, because
    // the add cell is not part of that list.
    screen->PhotoAlbumCellSingleClick(3);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(start, 2);
    // The stored address has "/s/" for the small picture; the browser gets the same address with
    // "/l/".
    EXPECT_EQ(shown[2].picLarge, "http://h/album/l/p102.jpg");
    // picId is the position in the list, not the service's photo id, which would be 101 here.
    EXPECT_EQ(shown[1].picId, 1);
    EXPECT_EQ(shown[1].picPraise, 1);
    EXPECT_EQ(shown[0].picDesc, "d100");
    // The long-press menu's "查看大图" opens the same picture as a tap.
    start = -1;
    screen->PhotoAlbumCellLongPressStart(*screen->cells()[3]);
    ASSERT_TRUE(screen->openSheet());
    // start was set back to -1, so the value left by the tap cannot make this check pass.
    screen->openSheet()->tapButton(1);
    EXPECT_EQ(start, 2);
}

TEST_F(PhotoAlbumTest, UploadSizeAndBody)
{
    struct Case { Size picture, upload; };
    // A single side over 640 x 960 shrinks the picture in proportion: 500 x 2000 is scaled by 0.48
    // to 240 x 960. With both sides over, each is set to its limit, so 2000 x 4000 becomes 640 x
    // 960. Smaller pictures keep their size, and an empty size stays empty.
    const Case cases[] = { { { 1280, 800 }, { 640, 400 } }, { { 500, 2000 }, { 240, 960 } }, { { 2000, 4000 }, { 640, 960 } },
        { { 600, 900 }, { 600, 900 } }, { { 0, 0 }, { 0, 0 } } };
    for (const Case& c : cases)
        EXPECT_EQ(PhotoAlbumAddViewController::getSelectImagePressedSize(c.picture), c.upload) << c.picture.width;
    // The exact bytes matter in a multipart body: lines end in CR LF, an empty line parts the
    // headers from the data, and the closing boundary carries two more dashes.
    EXPECT_EQ(PhotoAlbumAddViewController::multipartBody("13800000001.jpg", "JPEG"),
        "--AaB03x\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"13800000001.jpg\"\r\n"
        "Content-type: image/jpeg\r\n\r\nJPEG\r\n--AaB03x--\r\n");
    // The JPEG is decoded again so that the size is checked on the bytes that would be sent, not
    // only on the calculation.
    auto jpeg = PhotoAlbumAddViewController::uploadJpeg(Image::filled({ 2000, 4000 }, Color::blue(), 1.0));
    ASSERT_TRUE(jpeg);
    Image sent = Image::fromData(*jpeg);
    EXPECT_EQ(sent.pixelWidth(), 640);
    EXPECT_EQ(sent.pixelHeight(), 960);
    EXPECT_FALSE(PhotoAlbumAddViewController::uploadJpeg({}));
}

TEST_F(PhotoAlbumTest, DescriptionStopsAtFiftyUnitsButReplacingWorks)
{
    std::string fifty(50, 'a');
    // The pair is the position and the length being replaced. Inserting at the end of 49 is
    // accepted and at the end of 50 refused, while replacing three units inside a full text frees
    // the room it needs.
    EXPECT_TRUE(PhotoAlbumAddViewController::descriptionAccepts(std::string(49, 'a'), { 49, 0 }));
    EXPECT_FALSE(PhotoAlbumAddViewController::descriptionAccepts(fifty, { 50, 0 }));
    EXPECT_TRUE(PhotoAlbumAddViewController::descriptionAccepts(fifty, { 10, 3 }));
    // Counted in UTF-16 units: 25 emoji are fifty.
    std::string emoji;
    // Each of these characters takes four bytes in UTF-8 but two units in UTF-16, so the text is
    // 100 bytes, 25 characters and 50 units long. A count by characters would wrongly accept more.
    for (int i = 0; i < 25; ++i)
        emoji += "\xF0\x9F\x98\x80";
    EXPECT_FALSE(PhotoAlbumAddViewController::descriptionAccepts(emoji, { 50, 0 }));
}

TEST_F(PhotoAlbumTest, ListReplyBecomesTheMapWithoutUnusablePhotos)
{
    std::string reply = "<root><retVal>0</retVal>"
        "<pic id=\"7\" thumb=\"http://h/s/aaaa7.jpg\" desc=\"a &amp; b\" praise=\"3\"/>"
        "<pic id=\"8\" desc=\"no thumbnail\"/>"
        "<pic thumb=\"http://h/s/bbbb9.jpg\"/>"
        "<pic id=\"10\" thumb=\"abc\"/>"
        "<list><pic id=\"11\" thumb=\"http://h/s/cccc11.jpg\" egg=\"2\"/></list></root>";
    // Photo 8 has no thumbnail, the next has no id, and "abc" has no slash and so yields no file
    // name. Photos 7 and 11 remain; the second is found although it sits inside a nested list
    // element.
    AlbumMap map = PhotoAlbumViewController::mapFromListReply(reply);
    ASSERT_EQ(map.size(), 2u);
    // The entity in the description is decoded, and the egg attribute, absent from this photo,
    // becomes "0".
    EXPECT_EQ(map[0], (AlbumMapEntry { "7", "aaaa7", "http://h/s/aaaa7.jpg", "a & b", "3", "0" }));
    EXPECT_EQ(map[1].egg, "2");
    EXPECT_EQ(map[1].fileName, "cccc11");
}

// The album is kept for the run: a list that failed (the service away) is
// asked again when the album shows next, and a list that came is not.
TEST_F(PhotoAlbumTest, AListThatFailedIsAskedAgainAtTheNextShowing)
{
    std::vector<std::optional<std::string>> answers { std::nullopt,
        "<root><retVal>0</retVal><pic id=\"7\" thumb=\"http://h/s/aaaa7.jpg\"/><pic id=\"8\" thumb=\"http://h/s/bbbb8.jpg\"/></root>" };
    // The counter is shared between copies of the request function, and atomic because the request
    // runs off the main thread.
    auto asked = std::make_shared<std::atomic<size_t>>(0);
    PhotoAlbumRequests requests;
    requests.list = [answers, asked](const platform::UserHandle&) -> std::optional<std::string> {
        size_t turn = (*asked)++;
        // A turn beyond the prepared answers fails as well, so an unwanted third request shows up
        // in the count.
        return turn < answers.size() ? answers[turn] : std::nullopt;
    };
    auto screen = make<PhotoAlbumViewController>(requests);
    screen->view();
    screen->viewWillAppear(false);
    waitIdle(*screen);
    // Loading the view and the first showing together send a single request.
    EXPECT_EQ(asked->load(), 1u);
    EXPECT_TRUE(ids(*screen).empty());

    screen->viewWillAppear(false);
    waitIdle(*screen);
    EXPECT_EQ(asked->load(), 2u);
    EXPECT_EQ(ids(*screen), (std::vector<std::string> { "7", "8" }));
    screen->viewWillAppear(false);
    waitIdle(*screen);
    // After a list has arrived, a further showing sends nothing.
    EXPECT_EQ(asked->load(), 2u);
}

}

namespace {

// An album whose service answers only when the test lets it.
struct HeldAnswers {
    // Has to be declared before the future below, since members are initialised in declaration
    // order and that one is made from this promise.
    std::promise<void> release;
    // Shared, because a plain future can be taken and waited on just once, while here each request
    // function keeps a copy.
    std::shared_future<void> released { release.get_future().share() };
};

}

// The album's list and its order are the account's that asked for them: an
// answer that comes after another account's folder came into use writes
// into neither account's album.
TEST_F(PhotoAlbumTest, LateAnswersAfterAnAccountSwitchAreDropped)
{
    const std::string listReply = "<root><retVal>0</retVal>"
        "<pic id=\"7\" thumb=\"http://h/s/aaaa7.jpg\"/><pic id=\"8\" thumb=\"http://h/s/bbbb8.jpg\"/></root>";
    struct Case { const char* name; bool list; };
    for (const Case& c : { Case { "list", true }, Case { "order", false } }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::switchUserFolder("13800000001"));
        ASSERT_TRUE(PhotoAlbumStore::writeMap(albumOf(3), platform::UserHandle::current()));
        HeldAnswers held;
        PhotoAlbumRequests requests;
        auto released = held.released;
        // Whom the list was asked as, read once the next account signed in.
        auto askedAs = std::make_shared<std::string>();
        requests.list = [c, released, listReply, askedAs](const platform::UserHandle& account) -> std::optional<std::string> {
            // In the order case the list fails at once, so that it does not wait for the release
            // and the order becomes the only request held back.
            if (!c.list)
                return std::nullopt;
            released.wait();
            *askedAs = account.name();
            return listReply;
        };
        requests.sort = [released](const std::string&, return_val& reply) {
            released.wait();
            reply.ret = 0;
            return true;
        };
        auto screen = make<PhotoAlbumViewController>(requests);
        screen->view();
        if (!c.list) {
            // The list request from loading the view has to be finished first, or two requests
            // would be pending below.
            waitIdle(*screen);
            screen->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(3).center(), 1);
            advance(0.25);
            screen->onGoBack();
        }
        // Makes sure the request is still unanswered when the account changes; otherwise the test
        // would prove nothing about late answers.
        ASSERT_EQ(screen->pendingRequests(), 1);
        // The switch has to come before the release, so that the reply finds the other account's
        // folder in use.
        ASSERT_TRUE(platform::switchUserFolder("13800000002"));
        held.release.set_value();
        waitIdle(*screen);
        if (c.list) {
            // The request carries the account it was started for, and its name must stay the same
            // after the switch.
            EXPECT_EQ(*askedAs, "13800000001") << "the list was asked as the next account";
        }
        EXPECT_FALSE(PhotoAlbumStore::mappingDictionaryGetData()) << "the answer reached the next account's album";
        ASSERT_TRUE(platform::switchUserFolder("13800000001"));
        auto kept = PhotoAlbumStore::mappingDictionaryGetData();
        ASSERT_TRUE(kept);
        // Back in the first account the map is unchanged: neither photos 7 and 8 from the list nor
        // the dragged order were written.
        EXPECT_EQ(*kept, albumOf(3)) << "a dropped answer still changed the album";
    }
    ASSERT_TRUE(platform::switchUserFolder(""));
}
