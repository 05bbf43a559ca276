/*
 * Checks that picture bytes or an Image are stretched to a requested pixel size and encoded as PNG
 * or JPEG, and that a scene picture is downloaded from the configured host alone. The download
 * tests set host.image in the shared service configuration, and reset it before and after.
 */
#include "Classes/webapi/ImageHelpers.h"

#include "Classes/common/ServiceConfig.h"
#include "platform/ui/Image.h"
#include "tests/Classes/webapi/LocalHttpServer.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using platform::ui::Image;

std::string redSquarePng(int side)
{
    return *Image::filled(platform::ui::Size(side, side), platform::ui::Color::red(), 1.0).pngData();
}

TEST(ImageHelpers, RoundedPngIsStretchedWithTransparentCorners)
{
    auto png = roundedImagePngData(redSquarePng(40), true, 150, 150);
    ASSERT_TRUE(png.has_value());
    Image image = Image::fromData(*png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelWidth(), 150);
    EXPECT_EQ(image.pixelHeight(), 150);
    // The top byte of a pixel is its alpha: 0 at the rounded-off corner, 0xFF in the middle.
    EXPECT_EQ(image.pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(image.pixel(75, 75) >> 24, 0xFFu);

    auto square = roundedImagePngData(redSquarePng(40), false, 150, 150);
    ASSERT_TRUE(square.has_value());
    // With rounding off the same corner stays opaque, so the transparency above comes from the
    // rounding.
    EXPECT_EQ(Image::fromData(*square).pixel(0, 0) >> 24, 0xFFu);
}

TEST(ImageHelpers, JpegAndBadInput)
{
    auto jpeg = roundedImageJpegData(redSquarePng(10), 64, 32, 0.3);
    ASSERT_TRUE(jpeg.has_value());
    // FF D8 FF is how a JPEG stream begins.
    EXPECT_EQ(jpeg->substr(0, 3), "\xff\xd8\xff");
    EXPECT_EQ(Image::fromData(*jpeg).pixelWidth(), 64);
    // A picture in hand (a camera shot at the screen's scale) comes out at
    // the same pixels as its bytes would.
    auto shot = roundedImageJpegData(Image::filled({ 50, 60 }, platform::ui::Color::red(), 2), 64, 32, 0.3);
    ASSERT_TRUE(shot.has_value());
    Image small = Image::fromData(*shot);
    // The 50 by 60 source is not kept in proportion: it is stretched to fill 64 by 32.
    EXPECT_EQ(small.pixelWidth(), 64);
    EXPECT_EQ(small.pixelHeight(), 32);
    // A null image, undecodable bytes and a zero width each give no value.
    EXPECT_FALSE(roundedImageJpegData(Image(), 64, 32, 0.3).has_value());
    EXPECT_FALSE(roundedImagePngData("not a picture", true, 150, 150).has_value());
    EXPECT_FALSE(roundedImagePngData(redSquarePng(4), true, 0, 150).has_value());
}

TEST(ImageHelpers, ScenePictureDownloadGivesA150SquarePng)
{
    std::string png = redSquarePng(300);
    test::LocalHttpServer server([&](const test::RecordedRequest& request) {
        if (request.target == "/scene.png")
            return test::LocalHttpServer::response(200, png);
        return test::LocalHttpServer::response(200, "<html>");
    });
    resetServiceConfig();
    // Makes the loopback server the service's own picture host; without this the address would be
    // refused before any request.
    setServiceConfigValue("host.image", server.baseUrl());
    auto stored = downloadRoundedImage(server.baseUrl() + "/scene.png");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(Image::fromData(*stored).pixelWidth(), 150);
    // The status is 200, but the body does not decode as a picture.
    EXPECT_FALSE(downloadRoundedImage(server.baseUrl() + "/page").has_value());
    resetServiceConfig();
}

// A scene icon's address comes in a reply; one naming a host that is not
// the service's is not asked for at all, nor followed there by a redirect.
TEST(ImageHelpers, ScenePictureOfAnotherHostIsNotFetched)
{
    std::string png = redSquarePng(300);
    test::LocalHttpServer elsewhere([&](const test::RecordedRequest&) { return test::LocalHttpServer::response(200, png); });
    // Both servers use the loopback address and differ in port, so the host check has to take the
    // port into account.
    test::LocalHttpServer service([&](const test::RecordedRequest&) {
        return test::LocalHttpServer::response(302, "", { "Location: " + elsewhere.baseUrl() + "/scene.png" });
    });
    resetServiceConfig();
    setServiceConfigValue("host.image", service.baseUrl());
    EXPECT_FALSE(downloadRoundedImage(elsewhere.baseUrl() + "/scene.png").has_value());
    EXPECT_FALSE(downloadRoundedImage(service.baseUrl() + "/moved.png").has_value());
    // The single request is the one answered with the redirect; the other server's address was
    // turned down before reaching either.
    EXPECT_EQ(service.requestCount(), 1u);
    EXPECT_EQ(elsewhere.requestCount(), 0u);
    resetServiceConfig();
}

}
}
