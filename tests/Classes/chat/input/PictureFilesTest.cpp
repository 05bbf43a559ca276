// Picture message files: the size tables, the written JPEG sizes, the fill
// offsets, the viewer's reduction, capped decoding and safe deletion.
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/ChatPictureFiles.h"

#include "Classes/webapi/TalkWebApiFileManager.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Image.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Size;

// The default colour is opaque, and the scale of 1.0 makes sizes in points and in pixels the same,
// so the tests can compare them directly.
Image picture(int w, int h, uint32_t argb = 0xFF3366CC)
{
    return Image::fromPixels(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), argb), 1.0);
}

// Gives the size of a JPEG file, or -1 by -1 when the file is missing, starts with other bytes or
// has no readable size. No expected size is negative, so each of these fails the comparison.
std::pair<int, int> jpegSize(const std::filesystem::path& file)
{
    auto bytes = platform::readFile(file);
    if (!bytes || bytes->substr(0, 2) != "\xFF\xD8")
        return { -1, -1 };
    return ChatPictureFiles::pictureDimensions(*bytes).value_or(std::pair<int, int>(-1, -1));
}

class PictureFilesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setDataRoot(m_root.path()); }
    test::TempDir m_root;
};

TEST(PictureSizeTables, FullPictureAndThumbnail)
{
    struct Case {
        Size in;
        Size full;
        bool fullKnown;
        Size thumb;
        bool thumbKnown;
    } cases[] = {
        { { 640, 960 }, { 640, 960 }, true, { 100, 150 }, true },
        { { 960, 640 }, { 960, 640 }, true, { 150, 100 }, true },
        { { 2592, 1936 }, { 960, 640 }, true, { 150, 112 }, true },
        { { 1936, 2592 }, { 640, 960 }, true, { 112, 150 }, true },
        { { 1000, 800 }, { 1000, 800 }, false, { 150, 150 }, false },
        { { 641, 960 }, { 641, 960 }, false, { 150, 150 }, false },
    };
    // Sizes have to match exactly: 641 by 960 is one pixel off and not recognised. An unknown size
    // comes back unchanged as the full picture and as 150 by 150 for the thumbnail. The table does
    // not keep proportions either, as 2592 by 1936 becomes 960 by 640.
    for (const auto& c : cases) {
        auto full = ChatPictureFiles::isNomalImage(c.in);
        auto thumb = ChatPictureFiles::isNomalSmallImage(c.in);
        EXPECT_EQ(full.recognised, c.fullKnown) << c.in.width << "x" << c.in.height;
        EXPECT_EQ(full.size.width, c.full.width);
        EXPECT_EQ(full.size.height, c.full.height);
        EXPECT_EQ(thumb.recognised, c.thumbKnown);
        EXPECT_EQ(thumb.size.width, c.thumb.width);
        EXPECT_EQ(thumb.size.height, c.thumb.height);
    }
}

TEST_F(PictureFilesTest, WrittenJpegSizes)
{
    struct Case {
        int w, h;
        std::pair<int, int> full, thumb;
    } cases[] = {
        { 2592, 1936, { 960, 640 }, { 150, 112 } },
        { 1000, 800, { 640, 512 }, { 150, 120 } },
        { 500, 400, { 500, 400 }, { 150, 120 } },
        { 800, 1600, { 480, 960 }, { 75, 150 } },
        { 100, 80, { 100, 80 }, { 100, 80 } },
    };
    // A size outside the table is shrunk to fit 640 by 960 and keeps its shape. 800 by 1600 would
    // need 0.8 for the width but 0.6 for the height, and the smaller gives 480 by 960. Thumbnails
    // fit 150 on the longer side, here 75 by 150. Smaller pictures are not enlarged.
    for (const auto& c : cases) {
        auto path = ChatPictureFiles::imageFilePath();
        EXPECT_EQ(path.parent_path(), platform::documentsDir());
        EXPECT_EQ(path.extension(), ".png");
        int64_t length = -1;
        ASSERT_TRUE(ChatPictureFiles::writeImage(picture(c.w, c.h), path, length));
        // Takes the same path as the full picture but writes to a name derived from it. The size
        // checks below would show it if one had overwritten the other.
        ASSERT_TRUE(ChatPictureFiles::writeSmallImage(picture(c.w, c.h), path));
        std::error_code ec;
        EXPECT_EQ(length, int64_t(std::filesystem::file_size(path, ec)));
        // The path ends in .png, but the content is a JPEG, which the helper checks by the first
        // two bytes.
        EXPECT_EQ(jpegSize(path), c.full) << c.w << "x" << c.h;
        EXPECT_EQ(jpegSize(ChatBodyFormats::buildSmallImagePath(path.string())), c.thumb);
    }
    int64_t length = 0;
    EXPECT_FALSE(ChatPictureFiles::writeImage(Image(), ChatPictureFiles::imageFilePath(), length));
    EXPECT_FALSE(ChatPictureFiles::writeImage(picture(10, 10), "", length));
    // A missing folder makes the write fail; it is not created on the way.
    EXPECT_FALSE(ChatPictureFiles::writeImage(picture(10, 10), m_root.path() / "no-folder" / "x.png", length));
}

// A wide picture filled into a square keeps its middle: the left and
// right thirds are cut.
TEST_F(PictureFilesTest, FillCutsTheExcessEvenly)
{
    // Three upright bands of red, green and blue, 100 wide each. The height already fits, so the
    // picture is not scaled and 100 columns go on each side, which leaves just the green.
    std::vector<uint32_t> px(300 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            px[size_t(y * 300 + x)] = x < 100 ? 0xFFFF0000 : x < 200 ? 0xFF00FF00 : 0xFF0000FF;
    auto path = m_root.path() / "fill.png";
    ASSERT_GT(ChatPictureFiles::createThumbImage(Image::fromPixels(300, 100, px, 1.0), { 100, 100 }, 0.9, path), 0);
    Image out = Image::fromFile(path);
    ASSERT_EQ(out.pixelWidth(), 100);
    // The outer samples lie 2 pixels inside the edges, where an uneven cut would bring in red or
    // blue. The colour limits are loose because the picture is saved with loss.
    for (int x : { 2, 50, 97 }) {
        Color c = out.colorAt(x, 50);
        EXPECT_GT(c.g, 0.8) << x;
        EXPECT_LT(c.r, 0.2) << x;
    }
}

TEST(PictureViewerReduction, ScreenTargets)
{
    Size screen { 320, 568 };
    struct Case {
        Size in;
        double w, h;
    } cases[] = {
        { { 3000, 2000 }, 640, 426.67 },
        { { 2000, 3000 }, 640, 1136 },
        { { 1000, 3000 }, 378.67, 1136 },
        { { 100, 120 }, 100, 120 },
        { { 150, 150 }, 150, 150 },
        { { 151, 100 }, 640, 423.84 },
    };
    // The target is twice the screen, 640 by 1136. 1000 by 3000 would be 1920 high at full width,
    // so the height decides and the width is 1136 / 3000 * 1000 = 378.67. Up to 150 a side a
    // picture keeps its size, while 151 by 100 is already enlarged to 640 wide.
    for (const auto& c : cases) {
        Size out = ChatPictureFiles::screenReductionSize(c.in, screen);
        EXPECT_NEAR(out.width, c.w, 0.01) << c.in.width << "x" << c.in.height;
        EXPECT_NEAR(out.height, c.h, 0.01);
    }
}

TEST(PictureDecoding, HeadersAndCaps)
{
    Image small = picture(40, 30);
    auto png = small.pngData();
    auto jpeg = small.jpegData(0.7);
    ASSERT_TRUE(png && jpeg);
    EXPECT_EQ(ChatPictureFiles::pictureDimensions(*png), (std::pair<int, int>(40, 30)));
    EXPECT_EQ(ChatPictureFiles::pictureDimensions(*jpeg), (std::pair<int, int>(40, 30)));
    EXPECT_FALSE(ChatPictureFiles::decodePicture(*png).isNull());
    EXPECT_FALSE(ChatPictureFiles::decodePicture(*jpeg).isNull());

    // A header claiming a huge picture is refused before decoding.
    std::string huge = *png;
    // The width in a PNG header is a big-endian number at byte 16, after 8 bytes of signature and
    // the 8 that open the first chunk. The bytes 0, 0, 0x40, 0 therefore read as 0x4000.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x40, huge[19] = 0; // 16384 wide
    EXPECT_TRUE(ChatPictureFiles::decodePicture(huge).isNull());
    // Input that breaks off, has a signature alone or is empty gives a null picture, so callers
    // need just the one check.
    std::string cut = jpeg->substr(0, 20);
    EXPECT_TRUE(ChatPictureFiles::decodePicture(cut).isNull());
    EXPECT_TRUE(ChatPictureFiles::decodePicture("GIF89a").isNull());
    EXPECT_TRUE(ChatPictureFiles::decodePicture("").isNull());
}

TEST_F(PictureFilesTest, DeletingRemovesOwnFilesAndNeverAPeersPath)
{
    auto path = ChatPictureFiles::imageFilePath();
    int64_t length = 0;
    ASSERT_TRUE(ChatPictureFiles::writeImage(picture(50, 50), path, length));
    ASSERT_TRUE(ChatPictureFiles::writeSmallImage(picture(50, 50), path));
    std::string body = ChatBodyFormats::cmdStringByMediaType(2, path.string(), length);

    // A peer's body naming the same local file removes nothing.
    ChatPictureFiles::deletePictureByMessage(body, false);
    // A body from the other side is text that side wrote, so a local path in it does not count as
    // a file of ours. The flag is the only difference between this call and the next.
    EXPECT_TRUE(std::filesystem::exists(path));
    ChatPictureFiles::deletePictureByMessage(body, true);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(ChatBodyFormats::buildSmallImagePath(path.string())));

    // Outside Documents nothing is removed, even for an own body.
    test::TempDir other;
    auto outside = other / "keep.png";
    ASSERT_TRUE(platform::writeFileAtomically(outside, "x"));
    ChatPictureFiles::deletePictureByMessage("Media:0:1:" + outside.string(), true);
    // Voice files go through a separate function, which has to keep to the same folder rule.
    ChatPictureFiles::deleteAudioByMessage("Media:1:1:" + outside.string(), true);
    EXPECT_TRUE(std::filesystem::exists(outside));

    // A server address removes its cache files.
    std::string url = "http://127.0.0.1:1/media/file.php?id=ab.png";
    auto cached = TalkWebApiFileManager::shareInstance().MakeLocalFilePath(url);
    std::filesystem::create_directories(cached.parent_path());
    ASSERT_TRUE(platform::writeFileAtomically(cached, "x"));
    // This works with the flag at false as well: the file to remove is worked out from the address
    // by the cache, and is not a path the body names.
    ChatPictureFiles::deletePictureByMessage("Media:0:9:" + url, false);
    EXPECT_FALSE(std::filesystem::exists(cached));
}

}
}
