// The gallery against the stand-in service: the list reply read by the
// client's reader, a purchase that takes the price once, and one refused
// for a low balance.
#include "Classes/common/ServiceConfig.h"
#include "Classes/settings/AsyncImageViewOfMurrex.h"
#include "Classes/settings/WaterflowData.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/XmlReply.h"
#include "testing/service/Service.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "tests/support/RawHttpListener.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace murrex {
namespace {

// Runs the gallery's request builders, reply reader and image button against a service started
// inside the test process. SetUp registers one account, hands its credentials to the client and
// points host.web at the service, so a test can build an address, fetch it through get() and read
// the reply. The balance held by m_service ties the purchase tests together: they set it, buy
// through the client and read it back. Tests that use the button must turn the main run loop until
// its request has ended.
class GalleryService : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        platform::setDataRoot(m_root.path());
        resetServiceConfig();
        testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        std::string error;
        // A failed start ends SetUp here, and GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(m_service.start(options, &error)) << error;
        // The port is read after start() has succeeded, so the address cannot be set any earlier.
        setServiceConfigValue("host.web", "http://127.0.0.1:" + std::to_string(m_service.ports().http));
        ASSERT_TRUE(m_service.addAccount(kMe, "secret", "我"));
        setCredentialsSource([] { return AccountCredentials { kMe, "secret" }; });
    }
    void TearDown() override
    {
        m_service.stop();
        setCredentialsSource({});
        resetServiceConfig();
    }
    // A fetch without a value becomes "", which parseGalleryReply reads as total 0 with no images,
    // so a transport failure shows up as a failed expectation.
    std::string get(const std::string& url) { return httpGetSync(url).value_or(""); }

    static constexpr const char* kMe = "13900000042";
    test::TempDir m_root;
    testing::Service m_service;
};

TEST_F(GalleryService, ListPagesFromOffsetZero)
{
    // The arguments are limit, then offset. A limit of 0 asks for no pictures yet still brings the
    // total of 9.
    GalleryReply first = parseGalleryReply(get(getBKGImageResourceURLWithDefaultCount(0, 0)));
    EXPECT_EQ(first.total, 9);
    EXPECT_TRUE(first.images.empty());
    GalleryReply more = parseGalleryReply(get(getBKGImageResourceURLWithDefaultCount(6, 0)));
    ASSERT_EQ(more.images.size(), 6u);
    EXPECT_EQ(more.images[0].imageId, "101");
    EXPECT_FALSE(more.images[0].largeImageUrl.empty());
    // A priced picture's full image is handed out only on request.
    EXPECT_EQ(more.images[1].price(), 5);
    EXPECT_TRUE(more.images[1].largeImageUrl.empty());
}

TEST_F(GalleryService, PurchaseTakesThePriceOnceAndLowBalanceIsRefused)
{
    // With 20 in the account, picture 104 is refused with 203: no address is handed out and the
    // balance stays at 20.
    m_service.setSmsBalance(kMe, 20);
    std::string dear = get(largeImageRequestUrl(104));
    EXPECT_EQ(xmlTag(dear, "retVal"), "203");
    EXPECT_EQ(xmlTag(dear, "large"), "");
    EXPECT_EQ(m_service.smsBalance(kMe), 20);

    // Picture 102 costs 5, so 20 becomes 15. Asking for it again also answers 0 but leaves 15,
    // because a picture already bought is not charged twice.
    std::string bought = get(largeImageRequestUrl(102));
    EXPECT_EQ(xmlTag(bought, "retVal"), "0");
    EXPECT_NE(xmlTag(bought, "large"), "");
    EXPECT_EQ(m_service.smsBalance(kMe), 15);
    EXPECT_EQ(xmlTag(get(largeImageRequestUrl(102)), "retVal"), "0");
    EXPECT_EQ(m_service.smsBalance(kMe), 15);
    // The list now offers it free, with its address.
    GalleryReply list = parseGalleryReply(get(getBKGImageResourceURLWithDefaultCount(6, 0)));
    ASSERT_GE(list.images.size(), 2u);
    EXPECT_EQ(list.images[1].price(), 0);
    EXPECT_FALSE(list.images[1].largeImageUrl.empty());
    // The full picture itself.
    platform::HttpRequest request;
    request.url = xmlTag(bought, "large");
    platform::HttpReply picture = platform::HttpClient().perform(request);
    ASSERT_TRUE(picture.ok());
    // Decoding the body proves that a picture came back and not just some page with a good status.
    EXPECT_FALSE(platform::ui::Image::fromData(picture.body).isNull());
}

// A purchase belongs to the picture that was bought: giving the button
// another record while the request is out (a reused cell) neither stops
// it nor moves the paid address or the full image onto the new record.
TEST_F(GalleryService, PurchaseIsCreditedToTheBoughtRecordWhenTheCellIsReused)
{
    m_service.setSmsBalance(kMe, 20);
    auto bought = std::make_shared<WaterflowData>(WaterflowData { "", "", false, false, "5", "102" });
    auto shownLater = std::make_shared<WaterflowData>(WaterflowData { "", "", false, false, "5", "103" });
    auto button = platform::ui::make<AsyncImageViewOfMurrex>(platform::ui::Rect(0, 0, 100, 80));
    button->setInternalData(bought);
    std::vector<std::pair<int, std::string>> credited;
    button->uploadImageIDToGetLargeUrl([&](int id, const std::string& large, const platform::UserHandle&) { credited.emplace_back(id, large); });
    // The records are exchanged before the loop is turned, so that the request is still out when
    // the button changes hands.
    button->setInternalData(shownLater);
    auto& loop = platform::RunLoop::main();
    // The wait is on the bought record's own flag, since that is where the result must land. The
    // limit of 10 s turns a lost reply into a failure instead of a hang.
    ASSERT_TRUE(loop.runUntil([&] { return bought->downloaded; }, std::chrono::seconds(10)));
    ASSERT_EQ(credited.size(), 1u);
    EXPECT_EQ(credited[0].first, 102);
    EXPECT_FALSE(credited[0].second.empty());
    EXPECT_EQ(m_service.smsBalance(kMe), 15);
    EXPECT_FALSE(shownLater->downloaded);
    EXPECT_TRUE(shownLater->largeImageUrl.empty());
    EXPECT_FALSE(button->requestRunning());
}

TEST_F(GalleryService, WrongSignatureIsRefused)
{
    // The account name stays valid and just the password differs, so the 100 comes from the
    // signature check. The list request is refused as well and yields no pictures.
    setCredentialsSource([] { return AccountCredentials { kMe, "wrong" }; });
    EXPECT_EQ(xmlTag(get(largeImageRequestUrl(102)), "retVal"), "100");
    EXPECT_EQ(parseGalleryReply(get(getBKGImageResourceURLWithDefaultCount(6, 0))).images.size(), 0u);
}


// A gallery thumbnail comes only from the service's hosts: a service
// address that redirects elsewhere fails, and the other host hears nothing.
TEST_F(GalleryService, ThumbnailIsNotFetchedFromARedirectedHost)
{
    // Both counters and the redirect address are declared before the listener that uses them.
    // Locals are destroyed in reverse order, so no handler can outlive what it refers to.
    std::atomic<int> decoyHeard { 0 };
    test::RawHttpListener decoy([&](int connection, const std::string&) {
        ++decoyHeard;
        test::RawHttpListener::answer(connection, 200, "decoy");
    });
    std::atomic<int> homeHeard { 0 };
    std::string away = decoy.base() + "/thumb.png";
    test::RawHttpListener home([&](int connection, const std::string&) {
        std::string reply = "HTTP/1.1 302 Found\r\nLocation: " + away + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(connection);
        // Counted after the redirect has been sent, so a non-zero value means the client's request
        // has already been answered.
        ++homeHeard;
    });
    // Makes the first address one of the service's own hosts. Without this the test would not
    // reach the redirect it is about.
    setServiceConfigValue("host.image", home.base());
    auto record = std::make_shared<WaterflowData>(WaterflowData { home.base() + "/thumb.png", "", false, false, "0", "201" });
    auto button = platform::ui::make<AsyncImageViewOfMurrex>(platform::ui::Rect(0, 0, 100, 80));
    button->setInternalData(record);
    auto& loop = platform::RunLoop::main();
    // Both halves are needed: the button may be idle before its request begins, and it may still
    // be handling the redirect after home has answered.
    ASSERT_TRUE(loop.runUntil([&] { return homeHeard > 0 && !button->requestRunning(); }, std::chrono::seconds(10)));
    EXPECT_EQ(decoyHeard, 0);
    EXPECT_TRUE(button->backgroundImage(platform::ui::ControlState::Normal).isNull());
}

}
}
