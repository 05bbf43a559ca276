// Head images as pictures, the address-to-file image table and the keyed
// image table.
#include "Classes/storage/FullyLoaded.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/storage/ImageCache.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/device/AddressBook.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/FileWriter.h"

#include <gtest/gtest.h>

using namespace murrex;
using platform::ui::Image;

namespace {

// Makes a square, single-coloured picture as PNG bytes. The tests give each source its own size or
// colour, so that the width or one pixel tells where a loaded image came from.
std::string png(int size, uint32_t argb = 0xFF3366CC)
{
    return *Image::fromPixels(size, size, std::vector<uint32_t>(size_t(size) * size, argb)).pngData();
}

FriendInfo person(std::string_view user, std::string_view face = "", std::string_view large = "")
{
    FriendInfo info {};
    setFixedText(info.username, user);
    setFixedText(info.faceUrl, face);
    setFixedText(info.largeUrl, large);
    return info;
}

}

// These tests touch process-wide state: the contact photo lookup, the downloader, the roster
// source and two image tables. Each test gets a fresh data root, and TearDown puts the shared
// state back so that the order of the tests does not matter.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::setDataRoot(m_dir.path())); }
    void TearDown() override
    {
        // The functions are dropped first, since some of them capture locals of the test body,
        // which are already gone when this runs.
        setContactPhotoLookup(nullptr);
        setImageDownloader(nullptr);
        ImageCache::setRosterSource(nullptr, nullptr);
        // The keyed table has to go back to its state before Init, because one test checks what
        // Update does at that stage.
        ImageCache::Reset();
        FullyLoaded::sharedFullyLoaded().emptyCache();
    }
    test::TempDir m_dir;
};

// The order is the stored file, then the contact photo, then a default picture. The widths tell
// them apart: 10 for the photo and 20 for the file.
TEST_F(ImageFiles, HeadImageFallsBackToTheContactPhotoThenTheDefaultPicture)
{
    EXPECT_EQ(loadHeadImage(nullptr).name(), "head_murrex_normal");
    FriendInfo ann = person("13900000001", "http://img/a.png");
    EXPECT_EQ(loadHeadImage(&ann).name(), "head_murrex_normal");
    // Only the user name marks this record as a group. It has an address just as ann has, yet it
    // gets the cluster picture.
    FriendInfo group = person("c1001", "http://img/g.png");
    EXPECT_EQ(loadHeadImage(&group).name(), "cluster_default_head");
    // This variant stops before the last step and returns an empty image, so the caller can tell
    // that there is neither a file nor a photo.
    EXPECT_FALSE(loadHeadImageOrContactPhoto(ann));

    setContactPhotoLookup([](std::string_view number) -> std::optional<std::string> {
        if (number == "13900000001")
            return png(10);
        return std::nullopt;
    });
    EXPECT_EQ(loadHeadImage(&ann).pixelWidth(), 10);
    EXPECT_EQ(contactPhotoOrDefaultHead("13900000001").pixelWidth(), 10);
    EXPECT_EQ(contactPhotoOrDefaultHead("10086").name(), "head_murrex_normal");

    std::string file = png(20);
    saveHeadImageFile(ann, file.data(), int32_t(file.size()), false, platform::UserHandle::current());
    EXPECT_EQ(loadHeadImage(&ann).pixelWidth(), 20);
    EXPECT_EQ(loadHeadImageFile(ann).pixelWidth(), 20);

    // A file that is no picture counts as none.
    saveHeadImageFile(ann, "garbage", 7, false, platform::UserHandle::current());
    EXPECT_FALSE(loadHeadImageFile(ann));
    EXPECT_EQ(loadHeadImage(&ann).pixelWidth(), 10);
}

// A head is decoded once: asked for again (a list reloaded, a cell reused)
// it is the same picture, with the pixels it already has, until its file
// changes. A file broken past its header shows the contact photo in its
// place, as a file that is no picture at all does.
TEST_F(ImageFiles, AHeadIsDecodedOnceAndABrokenFileShowsTheContactPhoto)
{
    setContactPhotoLookup([](std::string_view number) -> std::optional<std::string> {
        if (number == "13900000001")
            return png(10, 0xFF00FF00);
        return std::nullopt;
    });
    // The impl() comparisons below test identity, not looks: decoding the same bytes twice would
    // give equal pixels but another object.
    FriendInfo ann = person("13900000001", "http://img/a.png");
    const Image photo = loadHeadImage(&ann);
    EXPECT_EQ(photo.pixelWidth(), 10);
    EXPECT_EQ(loadHeadImage(&ann).impl(), photo.impl()) << "the contact photo is kept";
    EXPECT_EQ(contactPhotoOrDefaultHead("13900000001").impl(), photo.impl());

    // Red marks the stored file, green the contact photo and, further down, blue the changed file,
    // so a single pixel names the source.
    std::string file = png(20, 0xFFFF0000);
    saveHeadImageFile(ann, file.data(), int32_t(file.size()), false, platform::UserHandle::current());
    // On the disk: a copy still waiting for the writer has no time of its
    // own yet, and the picture is kept by the file's time.
    ASSERT_TRUE(platform::flushFileWriter());
    const Image head = loadHeadImage(&ann);
    EXPECT_EQ(head.pixelWidth(), 20);
    EXPECT_EQ(loadHeadImage(&ann).impl(), head.impl()) << "the same file gives the same picture";
    EXPECT_EQ(head.pixel(4, 4), 0xFFFF0000u);

    file = png(24, 0xFF0000FF);
    saveHeadImageFile(ann, file.data(), int32_t(file.size()), false, platform::UserHandle::current());
    ASSERT_TRUE(platform::flushFileWriter());
    const Image changed = loadHeadImage(&ann);
    EXPECT_NE(changed.impl(), head.impl()) << "a changed file is decoded again";
    EXPECT_EQ(changed.pixel(4, 4), 0xFF0000FFu);

    // The header whole, the pixels cut short.
    file = png(20, 0xFFFF0000).substr(0, 40);
    saveHeadImageFile(ann, file.data(), int32_t(file.size()), false, platform::UserHandle::current());
    const Image cut = loadHeadImage(&ann);
    EXPECT_EQ(cut.pixelWidth(), 20) << "the size from the header";
    EXPECT_EQ(cut.pixel(4, 4), 0xFF00FF00u) << "the contact photo, not the default head";

    setContactPhotoLookup(nullptr);
    // Another number is used so that the photo already kept for ann cannot stand in here.
    FriendInfo bob = person("13900000009", "http://img/b.png");
    saveHeadImageFile(bob, file.data(), int32_t(file.size()), false, platform::UserHandle::current());
    const Image cutWithoutPhoto = loadHeadImage(&bob);
    EXPECT_EQ(cutWithoutPhoto.pixelWidth(), 20);
    // The shift leaves the alpha byte. 0xFF means that something opaque was drawn in the middle,
    // where a picture without pixels could have stayed transparent.
    EXPECT_EQ(cutWithoutPhoto.pixel(10, 10) >> 24, 0xFFu) << "without a photo, the default head";
}

// With an address book opened once by the caller: the stored file, else
// the photo of the person with that number in any written form, else the
// default picture.
TEST_F(ImageFiles, HeadImageWithAnAddressBookTakesThePhotoOfTheNumber)
{
    platform::AddressBook book(m_dir.path() / "book.vcf");
    platform::Person lee;
    lee.firstName = "李";
    // The stored form has a country code, a space and hyphens, while the user name is the bare
    // 13900000001. The two must still match.
    lee.phones = { { "mobile", "+86 139-0000-0001" } };
    lee.photo = png(12);
    book.add(lee);
    platform::Person other;
    other.firstName = "王";
    other.phones = { { "mobile", "13900000002" } };
    book.add(other); // no photo
    platform::Person broken;
    // This person is found by number, but the photo cannot be decoded, which has to count the same
    // as having no photo.
    broken.phones = { { "mobile", "13900000003" } };
    broken.photo = "not a picture";
    book.add(broken);

    EXPECT_EQ(loadHeadImageWithAddressBook(nullptr, book).name(), "head_murrex_normal");
    FriendInfo ann = person("13900000001", "http://img/a.png");
    EXPECT_EQ(loadHeadImageWithAddressBook(&ann, book).pixelWidth(), 12);
    FriendInfo wang = person("13900000002", "http://img/w.png");
    EXPECT_EQ(loadHeadImageWithAddressBook(&wang, book).name(), "head_murrex_normal");
    FriendInfo third = person("13900000003", "http://img/t.png");
    EXPECT_EQ(loadHeadImageWithAddressBook(&third, book).name(), "head_murrex_normal");
    FriendInfo group = person("c1001", "http://img/g.png");
    EXPECT_EQ(loadHeadImageWithAddressBook(&group, book).name(), "cluster_default_head");
    // The process-wide lookup plays no part here.
    setContactPhotoLookup([](std::string_view) -> std::optional<std::string> { return png(30); });
    EXPECT_EQ(loadHeadImageWithAddressBook(&wang, book).name(), "head_murrex_normal");

    // The stored file still wins over the address book: the width becomes 20 instead of the 12 of
    // lee's photo.
    std::string file = png(20);
    saveHeadImageFile(ann, file.data(), int32_t(file.size()), false, platform::UserHandle::current());
    EXPECT_EQ(loadHeadImageWithAddressBook(&ann, book).pixelWidth(), 20);
}

TEST_F(ImageFiles, LargeHeadImageIsRedrawnRoundedAt600)
{
    // The large address is on the service's own picture host, because other hosts are refused
    // before the downloader is called.
    FriendInfo ann = person("13900000001", "", "http://img.murrex.com/A.png");
    setContactPhotoLookup([](std::string_view) -> std::optional<std::string> { return png(30); });

    // A 404 stores nothing, even with a picture in its body and a contact photo at hand. An OK
    // reply with an empty body stores the contact photo instead. The row with a real picture comes
    // last because the checks after the loop read the file it leaves.
    struct Case {
        int status;
        std::string body;
        bool stored;
    } cases[] = { { 404, png(50), false }, { 200, "", true }, { 200, png(50), true } };
    for (const auto& c : cases) {
        setImageDownloader([&](const platform::HttpRequest&) {
            platform::HttpReply reply;
            reply.status = c.status;
            reply.body = c.body;
            return reply;
        });
        // Clears the file of the round before, which would otherwise be reported as stored.
        // Removing a file that is not there is no error, so the first round passes too.
        std::filesystem::remove(m_dir / largeHeadImageFileName(ann));
        EXPECT_EQ(downloadLargeHeadImage(ann, platform::UserHandle::current()), c.stored) << c.status;
        EXPECT_EQ(hasLargeHeadImageFile(&ann), c.stored);
    }
    Image large = loadLargeHeadImage(ann);
    ASSERT_TRUE(large);
    // The downloaded picture was only 50 by 50, so the size shows that it was scaled up before
    // being stored.
    EXPECT_EQ(large.pixelWidth(), 600);
    EXPECT_EQ(large.pixelHeight(), 600);
    EXPECT_EQ(large.pixel(0, 0) >> 24, 0u);        // the corner is clipped away
    // The centre keeps the default colour of png(), which shows that the rounding cuts only the
    // edges and leaves the picture itself alone.
    EXPECT_EQ(large.pixel(300, 300), 0xFF3366CCu);

    setContactPhotoLookup(nullptr);
    setImageDownloader([](const platform::HttpRequest&) { platform::HttpReply r; r.status = 200; return r; });
    EXPECT_FALSE(downloadLargeHeadImage(ann, platform::UserHandle::current())); // empty reply and no photo
    EXPECT_FALSE(roundedImagePngData("not a picture", true, 600, 600));
}

TEST_F(ImageFiles, AddressesBecomeOneFileNameInsideTheFolder)
{
    struct Case {
        const char* address;
        const char* name;
    } cases[] = {
        { "http://host/folder/file.jpg", "host__folder__file.jpg" },
        { "https://host/folder/file.png", "host__folder__file.png" },
        { "ftp://host/file.png", "ftp:____host__file.png" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FullyLoaded::fileNameForResourceAtURL(c.address), c.name);

    FullyLoaded& loaded = FullyLoaded::sharedFullyLoaded();
    EXPECT_EQ(&loaded, &FullyLoaded::sharedFullyLoaded());
    // Local paths: only inside the data folder.
    auto own = platform::documentsDir() / "pics" / "own.png";
    std::filesystem::create_directories(own.parent_path());
    // A path through this link looks as if it were inside the data folder but leads to /etc, so
    // comparing the text of the path is not enough.
    std::filesystem::create_symlink("/etc", platform::documentsDir() / "pics" / "out");
    struct LocalCase {
        std::string address;
        std::filesystem::path path;
    };
    // An empty path means that the address is refused. That also goes for the data folder itself,
    // for a relative path and for a file: address, even where the target might exist.
    const LocalCase locals[] = {
        { own.string(), std::filesystem::weakly_canonical(own) },
        { "/local/pic.png", {} },
        { "/etc/passwd", {} },
        { (platform::documentsDir() / ".." / "outside.png").string(), {} },
        { (platform::documentsDir() / "pics" / "out" / "passwd").string(), {} },
        { platform::documentsDir().string(), {} },
        { "pics/own.png", {} },
        { "file:///etc/passwd", {} },
    };
    for (const auto& c : locals)
        EXPECT_EQ(loaded.pathForImageURL(c.address), c.path) << c.address;
    ASSERT_TRUE(platform::writeFileAtomically(own, png(4)));
    EXPECT_TRUE(loaded.imageForURL(own.string()));
    EXPECT_FALSE(loaded.imageForURL("/etc/passwd"));
    auto tmp = FullyLoaded::filePathForTemporaryStorage();
    EXPECT_EQ(loaded.pathForImageURL("http://host/a.png"), tmp / "host__a.png");
    // A slash left in the name would give the path a different parent. In the last address the
    // slashes must therefore become part of one name, so that the dots between them cannot climb.
    for (const char* hostile : { "http://..", "http://.", "https://a\nb/../../x" })
        EXPECT_EQ(loaded.pathForImageURL(hostile).parent_path(), tmp) << hostile;
    // Permanent storage is a separate lookup: pathForImageURL gives http addresses a place in the
    // temporary folder, this one in the storage folder.
    EXPECT_EQ(FullyLoaded::filePathForResourceAtURL("http://h/x").parent_path(), FullyLoaded::filePathForStorage());
    EXPECT_FALSE(FullyLoaded::fileExistsForResourceAtURL("http://h/x"));
}

TEST_F(ImageFiles, MemoryTableIsEmptiedWhenItGrowsPast100)
{
    FullyLoaded& loaded = FullyLoaded::sharedFullyLoaded();
    EXPECT_FALSE(loaded.imageForURL(""));
    // A miss must not take a place in the table. If it did, the table would be emptied one picture
    // earlier and the count below would be 2.
    EXPECT_FALSE(loaded.imageForURL("http://img/missing.png"));
    std::string picture = png(4);
    // After 101 pictures the table holds 101, which is more than 100. The next one, number 101
    // counted from 0, empties it and is then added alone, so the count is 1. This needs an empty
    // table at the start, which TearDown provides.
    for (int i = 0; i < 102; ++i) {
        std::string address = "http://img/" + std::to_string(i) + ".png";
        // The picture is put exactly where the table will look for it, so no download takes part.
        ASSERT_TRUE(platform::writeFileAtomically(loaded.pathForImageURL(address), picture));
        EXPECT_TRUE(loaded.imageForURL(address));
        EXPECT_TRUE(FullyLoaded::tmpFileExistsForResourceAtURL(address));
    }
    EXPECT_EQ(loaded.imageCount(), 1u); // the 102nd emptied the 101 before it
    // Only the files are removed, not the table in memory. Picture 101 can still be had afterwards
    // although its file is gone.
    loaded.removeAllCacheDownloads();
    EXPECT_FALSE(FullyLoaded::tmpFileExistsForResourceAtURL("http://img/0.png"));
    EXPECT_TRUE(loaded.imageForURL("http://img/101.png")); // still in memory
}

TEST_F(ImageFiles, KeyedImagesBeforeAndAfterInit)
{
    Image pic = Image::fromData(png(8));
    // Before Init an update is dropped without an error, so the same picture has to be given again
    // afterwards.
    ImageCache::Update("13900000001", pic);
    EXPECT_FALSE(ImageCache::Load("13900000001"));
    ImageCache::Init();
    EXPECT_EQ(ImageCache::Load("head_murrex_normal").name(), "head_murrex_normal");
    ImageCache::Update("13900000001", pic);
    ImageCache::Init(); // changes nothing
    EXPECT_EQ(ImageCache::Load("13900000001").pixelWidth(), 8);
    // Updating with an empty image is the way to clear a key: nothing can be loaded under it
    // afterwards.
    ImageCache::Update("13900000001", Image());
    EXPECT_FALSE(ImageCache::Load("13900000001"));

    FriendInfo ann = person("13900000001", "http://img/a.png");
    FriendInfo bob = person("13900000002", "http://img/b.png");
    FriendInfo waiter = person("8001", "http://img/w.png");
    std::string file = png(12);
    saveHeadImageFile(ann, file.data(), int32_t(file.size()), false, platform::UserHandle::current());
    saveHeadImageFile(waiter, file.data(), int32_t(file.size()), false, platform::UserHandle::current());
    // The sources hand out pointers to locals of this test, so they are valid only until the body
    // ends and TearDown takes them out again.
    ImageCache::setRosterSource([&] { return std::vector<FriendInfo*> { &ann, &bob }; }, [&] { return &waiter; });
    ImageCache::UpdateFriendList();
    EXPECT_EQ(ImageCache::Load("13900000001").pixelWidth(), 12);
    // Bob has neither a file nor a contact photo. The table keeps no entry for him rather than a
    // default picture, so a caller has to be ready for an empty image.
    EXPECT_FALSE(ImageCache::Load("13900000002"));
    // The waiter comes from the second source, not from the friend list, but the same call loads
    // that head under its user name.
    EXPECT_EQ(ImageCache::Load("8001").pixelWidth(), 12);
}
