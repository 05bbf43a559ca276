// Head-image and cached-image files, and the folders of FilePathManager.
#include "Classes/storage/FilePathManager.h"
#include "Classes/storage/HeadImageFiles.h"

#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/ServiceHosts.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;

namespace {

// A picture of the service's own picture host (its default address).
constexpr const char* kServicePicture = "http://img.murrex.com/pic.jpg";

// The value-initialised record starts with its fields empty, so a test that leaves out the large
// address has a person without one.
FriendInfo person(std::string_view user, std::string_view face, std::string_view large = "")
{
    FriendInfo info {};
    setFixedText(info.username, user);
    setFixedText(info.faceUrl, face);
    setFixedText(info.largeUrl, large);
    return info;
}

}

// Gives each test a data root of its own, so a file saved by one test cannot make another find it.
// The downloader is process-wide state, which is why it is taken out again after each test.
class HeadImages : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test writes its files into
    // some other data root.
    void SetUp() override { ASSERT_TRUE(platform::setDataRoot(m_dir.path())); }
    // The function installed by replyWith holds this fixture's address and must not outlive it.
    void TearDown() override { setImageDownloader(nullptr); }

    // Status and body are captured by copy because the parameters are gone once this returns,
    // while the requests go to the fixture through this. The request is recorded before the reply
    // is built, so an empty list proves that the downloader was never called.
    void replyWith(int status, std::string body)
    {
        setImageDownloader([=, this](const platform::HttpRequest& request) {
            m_requests.push_back(request);
            platform::HttpReply reply;
            reply.status = status;
            reply.body = body;
            return reply;
        });
    }

    test::TempDir m_dir;
    // Another replyWith does not clear this list, so index 0 stays the first request of the whole
    // test.
    std::vector<platform::HttpRequest> m_requests;
};

TEST_F(HeadImages, NamesAreTheDigestOfOwnerHyphenAddressWhicheverWayAsked)
{
    // The two addresses differ only in the case of one letter, so mixing up the small and the
    // large one gives a different digest and shows.
    FriendInfo ann = person("13900000001", "http://img/a.png", "http://img/A.png");
    std::string name = headImageFileName(&ann);
    EXPECT_EQ(name, md5HexString("13900000001-http://img/a.png"));
    EXPECT_EQ(name, headImageFileNameForUser("13900000001", "http://img/a.png"));
    EXPECT_EQ(name.size(), 32u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Without a record or an address it is the empty text that is digested, not "13900000001-".
    // All such records therefore share one name.
    EXPECT_EQ(headImageFileName(nullptr), md5HexString(""));
    EXPECT_EQ(headImageFileNameForUser("13900000001", ""), md5HexString(""));
    EXPECT_EQ(largeHeadImageFileName(ann), md5HexString("13900000001-http://img/A.png"));
    // Here the address comes first and the key second, the reverse of the owner-address order used
    // for heads.
    EXPECT_EQ(cacheImageFileName("http://x/y.png", "scene7"), md5HexString("http://x/y.png-scene7"));
    {
        // The inner block ends the lock before the name is asked for, so the mutex is not held
        // while the tested function uses the account.
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, "13800000000");
    }
    EXPECT_EQ(largeHeadImageFileNameOf("http://me/big.png"), md5HexString("13800000000-http://me/big.png"));
    EXPECT_EQ(headImageFilePath(&ann), m_dir.path() / name);
}

TEST_F(HeadImages, SavedFilesAreFoundOnlyWithAnAddress)
{
    FriendInfo ann = person("13900000001", "http://img/a.png", "http://img/A.png");
    EXPECT_FALSE(hasHeadImageFile(&ann));
    saveHeadImageFile(ann, "PNGDATA", 7, false, platform::UserHandle::current());
    EXPECT_TRUE(hasHeadImageFile(&ann));
    EXPECT_TRUE(hasHeadImageFileForUser("13900000001", "http://img/a.png"));
    EXPECT_EQ(platform::readFile(headImageFilePath(&ann)), "PNGDATA");
    // With the flag set, the bytes go to the same name with "1" appended, and the plain file keeps
    // its earlier content.
    saveHeadImageFile(ann, "OTHER", 5, true, platform::UserHandle::current());
    EXPECT_EQ(platform::readFile(m_dir / (headImageFileName(&ann) + "1")), "OTHER");
    EXPECT_EQ(platform::readFile(headImageFilePath(&ann)), "PNGDATA");

    // Without an address the record names the empty digest; a file of that
    // name does not count.
    FriendInfo noFace = person("13900000002", "");
    // Saving does not refuse a record without an address, so the lookup has to check the address
    // as well as the file.
    saveHeadImageFile(noFace, "x", 1, false, platform::UserHandle::current());
    EXPECT_TRUE(platform::fileExists(headImageFilePath(&noFace)));
    EXPECT_FALSE(hasHeadImageFile(&noFace));
    EXPECT_FALSE(hasHeadImageFile(nullptr));
    EXPECT_FALSE(hasLargeHeadImageFile(&noFace));
    saveLargeHeadImageFile(ann, "BIG", 3, false, platform::UserHandle::current());
    EXPECT_TRUE(hasLargeHeadImageFile(&ann));

    // Text replaces the file's content, while empty text removes the file instead of leaving one
    // of zero bytes.
    replaceDocumentFile("new", "notes.txt", platform::UserHandle::current());
    EXPECT_EQ(platform::readFile(m_dir / "notes.txt"), "new");
    replaceDocumentFile("", "notes.txt", platform::UserHandle::current());
    EXPECT_FALSE(platform::fileExists(m_dir / "notes.txt"));
    // The name would climb to the parent of the data root, so nothing may appear there.
    replaceDocumentFile("inside", "../escape.txt", platform::UserHandle::current());
    EXPECT_FALSE(platform::fileExists(m_dir.path().parent_path() / "escape.txt"));
}

TEST_F(HeadImages, DownloadsKeepOnlyAnOkReplyOfMoreThanTwoBytes)
{
    // Each row fails for one reason: "ab" has an OK status but exactly two bytes, the 404 page is
    // long enough but has the wrong status, and the last row has neither status nor body.
    struct Case {
        int status;
        std::string body;
        bool kept;
    } cases[] = { { 200, "JPEGDATA", true }, { 200, "ab", false }, { 404, "Not found page", false }, { 0, "", false } };
    int n = 0;
    for (const auto& c : cases) {
        replyWith(c.status, c.body);
        // Each case needs its own key, k0 to k3. With a shared key, the file kept by the first
        // case would still be found in the later ones.
        std::string key = "k" + std::to_string(n++);
        EXPECT_EQ(downloadImageToCache(kServicePicture, key, platform::UserHandle::current()), c.kept) << c.status << " " << c.body;
        EXPECT_EQ(hasCachedImageFile(kServicePicture, key), c.kept);
    }
    ASSERT_FALSE(m_requests.empty());
    EXPECT_EQ(m_requests[0].url, kServicePicture);
    EXPECT_EQ(m_requests[0].timeout, std::chrono::seconds(30));
    EXPECT_FALSE(m_requests[0].userAgent.empty());
}

// Anybody sets their own head address through their profile: a picture
// address of another host is not asked for, and a service one is asked
// under the media cap, its redirections kept to the service's hosts.
TEST_F(HeadImages, OnlyTheServicesHostsAreAskedForAPicture)
{
    // The downloader would answer with a good picture, so a failure below can only come from
    // refusing the address beforehand.
    replyWith(200, "JPEGDATA");
    // In the second address the text before the @ is user information and the host is
    // peer.example. The https address is refused even though its host is the service's.
    for (const char* address : { "http://peer.example/head.png", "http://img.murrex.com@peer.example/head.png",
             "https://img.murrex.com/head.png", "file:///etc/passwd", "" }) {
        platform::HttpReply reply = downloadImage(address);
        EXPECT_NE(reply.status, 200) << address;
        EXPECT_FALSE(reply.transportOk()) << address;
        EXPECT_FALSE(downloadImageToCache(address, "k", platform::UserHandle::current())) << address;
    }
    EXPECT_TRUE(m_requests.empty());

    EXPECT_EQ(downloadImage(kServicePicture).body, "JPEGDATA");
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].maxBodyBytes, kServiceMediaMaxBytes);
    // The first address is checked before the request goes out, but a redirection is known only
    // later. The request therefore carries the check with it, and it must be set before the lines
    // below can call it.
    ASSERT_TRUE(m_requests[0].allowAddress);
    EXPECT_TRUE(m_requests[0].allowAddress("http://img.murrex.com/moved.png"));
    EXPECT_FALSE(m_requests[0].allowAddress("http://peer.example/moved.png"));
}

TEST_F(HeadImages, FoldersAreMadeInsideTheDataRoot)
{
    // Both levels are made by the one call, as neither folder exists in the fresh data root.
    FilePathManager::createPathInDocumentDirectory("gift/images");
    EXPECT_TRUE(FilePathManager::hasFile(m_dir / "gift" / "images"));
    FilePathManager::createPathInDocumentDirectory("gift/images"); // already there: nothing
    FilePathManager::createPathInDocumentDirectory("../outside");
    EXPECT_FALSE(FilePathManager::hasFile(m_dir.path().parent_path() / "outside"));
    EXPECT_FALSE(FilePathManager::readFile(m_dir / "missing"));
    // The explicit length keeps the zero byte, as a string built from the literal alone would be
    // empty. Reading back must not stop at that byte either.
    ASSERT_TRUE(platform::writeFileAtomically(m_dir / "gift" / "a.bin", std::string("\0\1", 2)));
    EXPECT_EQ(FilePathManager::readFile(m_dir / "gift" / "a.bin"), std::string("\0\1", 2));
}
