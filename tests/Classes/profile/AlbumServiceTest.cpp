// The own album against the stand-in service: three photos uploaded
// through the upload screen, reordered and described, then seen from the
// second account's side (order, descriptions) and praised once; deleting
// and the service's refusals.
#include "Classes/profile/PhotoAlbumAddViewController.h"
#include "Classes/profile/PhotoAlbumCell.h"
#include "Classes/profile/PhotoAlbumViewController.h"
#include "Classes/profile/ProfileChanges.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserFolder.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"

#include "testing/service/TinyPng.h"

#include "ProfileFixture.h"

#include <thread>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

class AlbumServiceTest : public test::ProfileServiceTest {
protected:
    void SetUp() override
    {
        ProfileServiceTest::SetUp();
        test::removeFromOutside(PhotoAlbumStore::MakePhotoAlbumWorkDir());
    }
    // Signs the own account's folder in with an empty album and log (the
    // program's tests share the data folder) and gives its handle.
    static platform::UserHandle ownFolderEmpty()
    {
        EXPECT_TRUE(platform::switchUserFolder(test::kOwn));
        test::removeFromOutside(PhotoAlbumStore::MakePhotoAlbumWorkDir());
        const platform::UserHandle account = platform::UserHandle::current();
        EXPECT_TRUE(platform::flushFileWriter());
        std::filesystem::remove(account.folder() / kChangeLogFileName);
        forgetChangeLogs();
        return account;
    }
    // A green photo described TEXT saved on the add screen with the service
    // paused, once its upload's request is held.
    Ref<PhotoAlbumAddViewController> uploadHeld(const std::string& text)
    {
        m_service.pause();
        auto adding = make<PhotoAlbumAddViewController>(Image::filled({ 300, 400 }, Color::green(), 1.0),
            std::weak_ptr<PhotoAlbumAddViewControllerDelegate>(), "");
        push(adding);
        adding->textView()->setText(text);
        adding->onGoAhead();
        EXPECT_TRUE(waitFor([&] { return m_service.heldWork() == 1; }));
        return adding;
    }
    // Uploads a picture through the add screen, as "保存" does.
    void upload(Color colour, const std::string& text, std::weak_ptr<PhotoAlbumAddViewControllerDelegate> album = {})
    {
        auto screen = make<PhotoAlbumAddViewController>(Image::filled({ 900, 1200 }, colour, 1.0), album, "");
        bool closed = false;
        screen->onClose = [&] { closed = true; };
        push(screen);
        screen->textView()->setText(text);
        screen->onGoAhead();
        ASSERT_TRUE(waitFor([&] { return screen->pendingRequests() == 0; }));
        EXPECT_TRUE(closed) << text;
    }
};

TEST_F(AlbumServiceTest, UploadReorderDescribeThenAFriendSeesAndPraises)
{
    auto album = make<PhotoAlbumViewController>();
    push(album);
    ASSERT_TRUE(waitFor([&] { return album->pendingRequests() == 0; }));
    ASSERT_EQ(album->cells().size(), 1u);
    int changes = 0;
    platform::NotificationCenter::defaultCenter().addObserver(this, "photoAlbumHasChangeImage",
        [&](const platform::Notification&) { ++changes; });
    upload(Color::red(), "第一张", album);
    upload(Color::green(), "第二张", album);
    upload(Color::blue(), "第三张", album);
    EXPECT_GE(changes, 3);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Each new photo went first; the grid shows them with the add cell.
    auto map = PhotoAlbumStore::mappingDictionaryGetData();
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 3u);
    EXPECT_EQ((*map)[0].description, "第三张");
    EXPECT_EQ((*map)[2].description, "第一张");
    ASSERT_EQ(album->cells().size(), 4u);
    EXPECT_FALSE(PhotoAlbumStore::loadSmallPicture((*map)[0].fileName).isNull());
    // The photo's files go to the disk through the file writer.
    ASSERT_TRUE(platform::flushFileWriter());
    EXPECT_TRUE(std::filesystem::exists(*PhotoAlbumStore::largePicturePath((*map)[0].fileName, platform::UserHandle::current())));
    // The address the upload's reply gave is the uploader's to fetch.
    EXPECT_EQ(platform::HttpClient().get((*map)[0].thumbUrl).status, 200) << (*map)[0].thumbUrl;

    // The first uploaded photo is dragged to the front and the album left.
    album->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(1).center(), 3);
    advance(0.25);
    album->onGoBack();
    ASSERT_TRUE(waitFor([&] { return album->pendingRequests() == 0; }));
    EXPECT_EQ((*PhotoAlbumStore::mappingDictionaryGetData())[0].description, "第一张");

    // A new description for the second photo.
    std::string secondId = (*PhotoAlbumStore::mappingDictionaryGetData())[2].photoId;
    auto describe = make<PhotoAlbumAddViewController>(Image(), std::weak_ptr<PhotoAlbumAddViewControllerDelegate>(), secondId);
    bool closed = false;
    describe->onClose = [&] { closed = true; };
    push(describe);
    EXPECT_EQ(describe->navItem().title(), "修改描述");
    EXPECT_EQ(describe->textView()->text(), "第二张");
    EXPECT_FALSE(describe->preview()->image().isNull());
    describe->textView()->setText("海边");
    describe->onGoAhead();
    ASSERT_TRUE(waitFor([&] { return describe->pendingRequests() == 0; }));
    EXPECT_TRUE(closed);
    EXPECT_EQ((*PhotoAlbumStore::mappingDictionaryGetData())[2].description, "海边");

    // The friend sees the album in the new order with the new text.
    signInAs(test::kPeer);
    auto seen = fetchAlbumList(test::kOwn, platform::UserHandle::current());
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->size(), 3u);
    EXPECT_EQ((*seen)[0].picDesc, "第一张");
    EXPECT_EQ((*seen)[2].picDesc, "海边");
    EXPECT_NE((*seen)[0].picLarge.find("/album/l/"), std::string::npos);
    // The pictures are the friend's to fetch by the addresses its list
    // gave; the bare picture name, or the address made out to another
    // account, fetches nothing.
    {
        const std::string large = (*seen)[0].picLarge;
        size_t folder = large.find("/album/l/") + 9;
        size_t file = large.find('/', folder);
        ASSERT_NE(file, std::string::npos) << large;
        std::string viewer = large.substr(folder, large.find('-', folder) - folder);
        EXPECT_EQ(viewer, test::kPeer);
        std::string bare = large.substr(0, folder) + large.substr(file + 1);
        std::string other = large.substr(0, folder) + "13800000003" + large.substr(folder + viewer.size());
        platform::HttpClient client;
        for (const auto& [address, status] : { std::pair { large, 200 }, std::pair { bare, 404 }, std::pair { other, 404 } })
            EXPECT_EQ(client.get(address).status, status) << address;
    }
    auto praised = praisePhoto((*seen)[2].picId, "fower");
    ASSERT_TRUE(praised);
    EXPECT_EQ(xmlTag(*praised, "retVal"), "0");
    auto again = praisePhoto((*seen)[2].picId, "egg");
    ASSERT_TRUE(again);
    EXPECT_NE(xmlTag(*again, "retVal"), "0");
    EXPECT_EQ(xmlTag(*again, "msg"), "你已经评价过该照片了");
    EXPECT_EQ((*fetchAlbumList(test::kOwn, platform::UserHandle::current()))[2].picPraise, 1);
    // The friend can neither change nor delete the album.
    return_val reply;
    deletePhotos(std::to_string((*seen)[0].picId), reply);
    EXPECT_NE(reply.ret, 0);
    signInAs(test::kOwn);
    deletePhotos(std::to_string((*seen)[0].picId), reply);
    EXPECT_EQ(reply.ret, 0);
    EXPECT_EQ(PhotoAlbumViewController::mapFromListReply(*fetchAlbumListXml("", platform::UserHandle::current())).size(), 2u);
}

TEST_F(AlbumServiceTest, RefusedUploadOffersToSendAgainAndKeepsTheScreen)
{
    PhotoAlbumAddRequests requests = PhotoAlbumAddRequests::service();
    requests.upload = [](const std::string&, const std::string&, const std::string&) -> std::optional<std::string> {
        return std::string("<retVal>2</retVal><msg>照片最多上传18张</msg>");
    };
    auto screen = make<PhotoAlbumAddViewController>(Image::filled({ 100, 100 }, Color::red(), 1.0),
        std::weak_ptr<PhotoAlbumAddViewControllerDelegate>(), "", requests);
    bool closed = false;
    screen->onClose = [&] { closed = true; };
    push(screen);
    // Back before "保存" asks first.
    screen->onGoBack();
    ASSERT_FALSE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "您的照片尚未保存");
    AlertView::visibleAlerts().back()->tapButton(1);
    ASSERT_TRUE(waitFor([&] { return screen->pendingRequests() == 0; }));
    EXPECT_FALSE(closed);
    EXPECT_FALSE(screen->isUploading());
    EXPECT_FALSE(PhotoAlbumStore::mappingDictionaryGetData());
    // The reply named no photo: nothing stored, the screen stays.
    EXPECT_TRUE(std::filesystem::is_empty(PhotoAlbumStore::MakePhotoAlbumWorkDir()));
    // After "保存" back leaves at once.
    screen->onGoBack();
    EXPECT_TRUE(closed);
}

// A grid cell's thumbnail is the album's of the account signed in when it
// was asked for: kept when it comes in time, dropped when another account's
// folder came into use meanwhile (in neither account's album).
TEST_F(AlbumServiceTest, ACellsLateThumbnailIsKeptOnlyForItsAccount)
{
    // A file writer late with its copies, as on a loaded machine, whose
    // copy lands in its folder even when that folder is being removed (its
    // rename comes between the removal's listing and its end): a case
    // that removes the album behind the writer's back finds the thumbnail
    // of the case before it.
    platform::setFileWriterSink([](const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        return platform::writeFileAtomically(path, bytes, mode);
    });
    struct SinkBack {
        ~SinkBack() { platform::setFileWriterSink({}); }
    } sinkBack;
    m_service.addAlbumPicture(test::kOwn, murrex::testing::blendPng(90, 120, 0xe8504f, 0x3a6fd8), "照片");
    auto reply = fetchAlbumListXml("", platform::UserHandle::current());
    ASSERT_TRUE(reply);
    AlbumMap listed = PhotoAlbumStore::mapFromListReply(*reply);
    ASSERT_EQ(listed.size(), 1u);
    const AlbumMapEntry entry = listed[0];
    const std::string own = "13900000011", next = "13900000012";
    struct Case { const char* name; bool switched; };
    for (const Case& c : { Case { "in time", false }, Case { "after a switch", true } }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::switchUserFolder(own));
        // The thumbnail the case before kept may still be on its way to the
        // disk: it lands before the folder goes, so none comes back.
        test::removeFromOutside(PhotoAlbumStore::MakePhotoAlbumWorkDir());
        auto cell = make<PhotoAlbumCell>(PhotoAlbumViewController::placeRect(1), PhotoAlbumCell::Photo);
        cell->setImageUrl(entry.thumbUrl);
        if (c.switched)
            m_service.pause();
        cell->downLoadNewImage();
        ASSERT_TRUE(cell->isDownloading());
        if (c.switched) {
            ASSERT_TRUE(platform::switchUserFolder(next));
            m_service.resume();
        }
        ASSERT_TRUE(waitFor([&] { return !cell->isDownloading(); }));
        bool kept = !PhotoAlbumStore::loadSmallPicture(entry.fileName).isNull();
        EXPECT_EQ(kept, !c.switched);
        if (c.switched) {
            ASSERT_TRUE(platform::switchUserFolder(own));
            EXPECT_TRUE(PhotoAlbumStore::loadSmallPicture(entry.fileName).isNull()) << "a dropped picture was still kept";
        }
    }
    ASSERT_TRUE(platform::switchUserFolder(""));
    std::error_code ec;
    for (const std::string& folder : { own, next })
        std::filesystem::remove_all(test::profileDataRoot() / folder, ec);
}


// A photo's upload and then another photo's new description, asked while
// the service is slow: both go on the one queue of the account's changes,
// the description only after the upload's answer, and the service ends
// with both.
TEST_F(AlbumServiceTest, AnUploadAndADescriptionGoOutOneAfterTheOtherOnTheQueueOfChanges)
{
    upload(Color::red(), "旧描述");
    const std::string described = (*PhotoAlbumStore::mappingDictionaryGetData())[0].photoId;
    m_service.pause();
    auto adding = make<PhotoAlbumAddViewController>(Image::filled({ 300, 400 }, Color::green(), 1.0),
        std::weak_ptr<PhotoAlbumAddViewControllerDelegate>(), "");
    push(adding);
    adding->textView()->setText("新照片");
    adding->onGoAhead();
    ASSERT_TRUE(waitFor([&] { return m_service.heldWork() == 1; }));
    auto describe = make<PhotoAlbumAddViewController>(Image(), std::weak_ptr<PhotoAlbumAddViewControllerDelegate>(), described);
    push(describe);
    describe->textView()->setText("新描述");
    describe->onGoAhead();
    EXPECT_EQ(accountChangesUnderWay(), 2u) << "a change runs beside the account's queue of changes";
    // The first change's request holds the queue's one worker until its
    // answer: the second waits behind it there, not on a road of its own.
    EXPECT_EQ(accountChangeQueue().pendingCount(), 2u);
    EXPECT_EQ(m_service.heldWork(), 1u) << "the description went out before the upload's answer";
    m_service.resume();
    ASSERT_TRUE(waitFor([&] { return adding->pendingRequests() == 0 && describe->pendingRequests() == 0; }));
    EXPECT_TRUE(m_service.says("--expect", "album:13800000001:新照片|新描述").ok());
    auto map = PhotoAlbumStore::mappingDictionaryGetData();
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 2u);
    EXPECT_EQ((*map)[0].description, "新照片");
    EXPECT_EQ((*map)[1].description, "新描述");
}

// Three photos, the first one dragged to the front, another deleted while
// the service is slow and the album left at once: the order sent on
// leaving holds no photo on its way out, and the phone's album (the grid
// and the name card's row read the same map) and the service agree on
// what is left and in what order.
TEST_F(AlbumServiceTest, LeavingWhileADeletionWaitsSendsAnOrderWithoutThePhoto)
{
    auto album = make<PhotoAlbumViewController>();
    push(album);
    ASSERT_TRUE(waitFor([&] { return album->pendingRequests() == 0; }));
    upload(Color::red(), "照片1", album);
    upload(Color::green(), "照片2", album);
    upload(Color::blue(), "照片3", album);
    album->PhotoAlbumCellSearchWhichFrameContainTouchPoint(PhotoAlbumViewController::placeRect(1).center(), 3);
    advance(0.25);
    auto stored = PhotoAlbumStore::mappingDictionaryGetData();
    ASSERT_TRUE(stored);
    const std::string second = (*stored)[1].photoId;
    ASSERT_EQ((*stored)[1].description, "照片2");
    const auto& cells = album->cells();
    auto cell = std::find_if(cells.begin(), cells.end(), [&](const auto& c) { return c->imageId() == second; });
    ASSERT_NE(cell, cells.end());
    m_service.pause();
    album->PhotoAlbumCellLongPressStart(**cell);
    album->startDeletion();
    album->onGoBack();
    m_service.resume();
    ASSERT_TRUE(waitFor([&] { return album->pendingRequests() == 0; }));
    EXPECT_TRUE(m_service.says("--expect", "album:13800000001:照片1|照片3").ok());
    auto map = PhotoAlbumStore::mappingDictionaryGetData();
    ASSERT_TRUE(map);
    std::vector<std::string> descriptions;
    for (const AlbumMapEntry& entry : *map)
        descriptions.push_back(entry.description);
    EXPECT_EQ(descriptions, (std::vector<std::string> { "照片1", "照片3" }));
}


// A photo whose answer was lost (the app closing as it came) waits in the
// log with its picture; the next sign-in sends it again with its token, and
// the service, which holds it already, answers with that photo instead of
// adding it twice, nor does the phone's album. The picture kept for the
// upload then goes.
TEST_F(AlbumServiceTest, APhotoSentAgainIsAddedOnce)
{
    registerProfileChangeKinds();
    // The log is the account's own: its folder in use.
    struct Leave {
        ~Leave() { (void)platform::switchUserFolder(""); }
    } leave;
    const platform::UserHandle account = ownFolderEmpty();
    auto adding = uploadHeld("一次");
    ASSERT_FALSE(HasFailure());
    setChangeLogClosing(true);
    m_service.resume();
    ASSERT_TRUE(waitFor([&] { return adding->pendingRequests() == 0; }));
    setChangeLogClosing(false);
    EXPECT_TRUE(m_service.says("--expect", "album:13800000001:一次").ok());
    ASSERT_EQ(loggedChanges(account).size(), 1u);
    const std::filesystem::path pending = account.folder() / kPendingUploadsFolder / loggedChanges(account)[0].arguments["file"];
    ASSERT_TRUE(platform::flushFileWriter());
    EXPECT_TRUE(std::filesystem::exists(pending)) << "the picture of a waiting upload is not kept";

    forgetChangeLogs();
    EXPECT_EQ(replayLoggedChanges(account), 1u);
    ASSERT_TRUE(waitFor([] { return accountChangesUnderWay() == 0; }));
    EXPECT_TRUE(loggedChanges(account).empty());
    EXPECT_TRUE(m_service.says("--expect", "album:13800000001:一次").ok()) << "a photo sent again was added twice";
    auto map = PhotoAlbumStore::mappingDictionaryGetData();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 1u) << "the phone's album shows a photo sent again twice";
    ASSERT_TRUE(platform::flushFileWriter());
    EXPECT_FALSE(std::filesystem::exists(pending)) << "an answered upload's picture was left";
}

// A photo whose upload the service takes while another account is in use:
// the album of the run is not the uploader's then, so the entry waits in
// its log answered, with the reply and its picture; the uploader's next
// sign-in puts the photo into its album without uploading it again, and
// the log and the kept picture go.
TEST_F(AlbumServiceTest, APhotoTakenWhileAnotherAccountIsInUseIsKeptAtTheNextSignInWithoutUploadingAgain)
{
    registerProfileChangeKinds();
    struct Leave {
        ~Leave() { (void)platform::switchUserFolder(""); }
    } leave;
    const platform::UserHandle account = ownFolderEmpty();
    auto adding = uploadHeld("山里");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(platform::switchUserFolder(test::kPeer));
    m_service.resume();
    ASSERT_TRUE(waitFor([] { return accountChangesUnderWay() == 0; }));
    EXPECT_TRUE(m_service.says("--expect", "album:13800000001:山里").ok());
    EXPECT_TRUE(loggedChanges(platform::UserHandle::current()).empty()) << "the answer reached the account in use";
    ASSERT_EQ(loggedChanges(account).size(), 1u);
    const std::filesystem::path pending = account.folder() / kPendingUploadsFolder / loggedChanges(account)[0].arguments["file"];

    ASSERT_TRUE(platform::switchUserFolder(test::kOwn));
    m_service.pause();
    EXPECT_EQ(replayLoggedChanges(platform::UserHandle::current()), 0u) << "a photo the service took was uploaded again";
    EXPECT_EQ(m_service.heldWork(), 0u) << "a request reached the service";
    m_service.resume();
    ASSERT_TRUE(waitFor([] { return accountChangesUnderWay() == 0; }));
    EXPECT_TRUE(loggedChanges(account).empty()) << "an answered entry was left in the log";
    auto map = PhotoAlbumStore::mappingDictionaryGetData();
    ASSERT_TRUE(map);
    std::vector<std::string> descriptions;
    for (const AlbumMapEntry& photo : *map)
        descriptions.push_back(photo.description);
    ASSERT_EQ(descriptions, std::vector<std::string> { "山里" }) << "the photo the service took is not in the album once";
    EXPECT_EQ((*map)[0].description, "山里");
    EXPECT_FALSE(PhotoAlbumStore::loadSmallPicture((*map)[0].fileName).isNull());
    ASSERT_TRUE(platform::flushFileWriter());
    EXPECT_FALSE(std::filesystem::exists(pending)) << "a kept upload's picture was left";
}

}
