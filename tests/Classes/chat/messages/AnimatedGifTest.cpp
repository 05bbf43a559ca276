/*
 * Follows GIF bytes on their way to finished pictures, first at the decoder and then at the view
 * that plays them. The decoder tests build a small file in memory from frame descriptions, pass it
 * through decodeGIF and compose, and read single pixels to see which frame shows at a spot. The
 * view test loads by name from a temporary folder instead. It depends on process-wide state, the
 * resource directory and the shared store of decoded GIFs, so it sets both up before the first
 * load.
 */
#include "Classes/chat/messages/AnimatedGif.h"
#include "Classes/chat/messages/ParserQQEmoji.h"
#include "Classes/chat/messages/TWGIFImageView.h"

#include "tests/Classes/chat/messages/GifFixture.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/File.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::test;
using platform::ui::Image;

namespace {

// Pixels have alpha in the top byte. The fixture's colour indices 1, 2 and 3 come out as these
// three in order.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

uint32_t pixel(const Image& image, int x, int y) { return image.pixel(x, y); }

}

TEST(AnimatedGif, ThreeFramesComposeWithTheirDelaysSummed)
{
    // The arguments are left, top, width, height, colour index and delay. The small frames cover
    // opposite corners, so each corner of the last picture answers for a different frame.
    std::string gif = gifFile(4, 4, { solidFrame(0, 0, 4, 4, 1, 10), solidFrame(0, 0, 2, 2, 2, 20), solidFrame(2, 2, 2, 2, 3, 0) });
    auto frames = AnimatedGif::decodeGIF(gif);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].left, 0);
    EXPECT_EQ(frames[2].left, 2);
    EXPECT_EQ(frames[2].width, 2);
    // Eight bytes is the length of a whole GIF graphic control extension, from introducer to
    // terminator.
    EXPECT_EQ(frames[0].header.size(), 8u);
    auto composed = AnimatedGif::compose(frames);
    ASSERT_EQ(composed.pictures.size(), 3u);
    // The zero delay counts as 10: 10 + 20 + 10.
    EXPECT_DOUBLE_EQ(composed.totalDelay, 40);
    // Disposal 0 keeps what earlier frames drew.
    EXPECT_EQ(pixel(composed.pictures[2], 0, 0), kGreen);
    EXPECT_EQ(pixel(composed.pictures[2], 3, 3), kBlue);
    // The top right corner lies outside both 2x2 frames, so the first frame's red must still be
    // there.
    EXPECT_EQ(pixel(composed.pictures[2], 3, 0), kRed);
}

TEST(AnimatedGif, DisposalTwoClearsTheFrameAreaForTheNextPicture)
{
    // A full red frame, then a green strip at the top disposed to background.
    auto background = solidFrame(0, 0, 4, 4, 1, 10, 2);
    // The last argument is the disposal, which acts after its own frame is shown and so is only
    // visible from the next picture on.
    std::string gif = gifFile(4, 4, { background, solidFrame(0, 0, 4, 1, 2, 10, 2), solidFrame(0, 3, 4, 1, 3, 10) });
    auto frames = AnimatedGif::decodeGIF(gif);
    auto composed = AnimatedGif::compose(frames);
    ASSERT_EQ(composed.pictures.size(), 3u);
    // The first frame's disposal left the canvas transparent, then the strip.
    EXPECT_EQ(pixel(composed.pictures[1], 0, 0), kGreen);
    // The shift leaves only the alpha: 0 means nothing is drawn there, whatever the colour bits
    // hold.
    EXPECT_EQ(pixel(composed.pictures[1], 0, 2) >> 24, 0u);
    // The strip is gone in the third picture.
    EXPECT_EQ(pixel(composed.pictures[2], 0, 0) >> 24, 0u);
    EXPECT_EQ(pixel(composed.pictures[2], 0, 3), kBlue);
}

TEST(AnimatedGif, DisposalThreeRestoresTheEarlierCanvas)
{
    // The green square is part of the second picture only. Disposal 3 then puts back the red it
    // covered, where disposal 2 would leave a transparent hole.
    std::string gif = gifFile(4, 4, { solidFrame(0, 0, 4, 4, 1, 10), solidFrame(0, 0, 2, 2, 2, 10, 3), solidFrame(3, 3, 1, 1, 3, 10) });
    auto frames = AnimatedGif::decodeGIF(gif);
    auto composed = AnimatedGif::compose(frames);
    ASSERT_EQ(composed.pictures.size(), 3u);
    EXPECT_EQ(pixel(composed.pictures[1], 0, 0), kGreen);
    EXPECT_EQ(pixel(composed.pictures[2], 0, 0), kRed);
    EXPECT_EQ(pixel(composed.pictures[2], 3, 3), kBlue);
}

TEST(AnimatedGif, TransparentPixelsLeaveTheCanvasAsItWas)
{
    auto top = solidFrame(0, 0, 2, 2, 2, 10);
    // Two of the four pixels carry index 0, made the transparent one below, so red must show
    // through at (1, 0).
    top.pixels = { 2, 0, 0, 2 };
    top.transparent = 0;
    auto frames = AnimatedGif::decodeGIF(gifFile(2, 2, { solidFrame(0, 0, 2, 2, 1, 10), top }));
    auto composed = AnimatedGif::compose(frames);
    ASSERT_EQ(composed.pictures.size(), 2u);
    EXPECT_EQ(pixel(composed.pictures[1], 0, 0), kGreen);
    EXPECT_EQ(pixel(composed.pictures[1], 1, 0), kRed);
}

TEST(AnimatedGif, FilesWithoutControlBlocksOrCutShortKeepWhatWasRead)
{
    auto still = solidFrame(0, 0, 2, 2, 1);
    still.controlBlock = false;
    // A lone image with no control block yields no frame at all, not a frame with default values.
    EXPECT_TRUE(AnimatedGif::decodeGIF(gifFile(2, 2, { still })).empty());

    std::string whole = gifFile(4, 4, { solidFrame(0, 0, 4, 4, 1), solidFrame(0, 0, 4, 4, 2), solidFrame(0, 0, 4, 4, 3) });
    // Cut in the middle of the third image's data.
    std::string cut = whole.substr(0, whole.size() - 6);
    // The pictures are counted, not the frames: a partly read third frame must not become a
    // picture.
    auto frames = AnimatedGif::decodeGIF(cut);
    auto composed = AnimatedGif::compose(frames);
    EXPECT_EQ(composed.pictures.size(), 2u);

    // An image without its own control block replaces the previous image.
    auto replacing = solidFrame(0, 0, 4, 4, 3);
    replacing.controlBlock = false;
    auto two = AnimatedGif::decodeGIF(gifFile(4, 4, { solidFrame(0, 0, 4, 4, 1), replacing }));
    // Two images went in, but the second had no control block to open a frame of its own, so one
    // frame remains with the later pixels.
    ASSERT_EQ(two.size(), 1u);
    auto one = AnimatedGif::compose(two);
    ASSERT_EQ(one.pictures.size(), 1u);
    EXPECT_EQ(pixel(one.pictures[0], 0, 0), kBlue);

    // A bare signature, a cut signature and bytes without one: compose has to accept whatever
    // decodeGIF returns for them.
    for (std::string bad : { std::string("GIF89a"), std::string("GIF8"), std::string(20, '\xFF') })
        {
        auto frames = AnimatedGif::decodeGIF(bad);
        EXPECT_TRUE(AnimatedGif::compose(frames).pictures.empty());
    }
}

TEST(TWGIFImageView, NamedGifsAreDecodedOnceAndShared)
{
    TempDir dir;
    std::string gif = gifFile(4, 4, { solidFrame(0, 0, 4, 4, 1, 10), solidFrame(0, 0, 4, 4, 2, 20), solidFrame(0, 0, 4, 4, 3, 0) });
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "wave.gif", gif));
    Image::setResourceDirectory(dir.path());
    // The store outlives a single test, so a GIF left in it under this name would keep the first
    // load from decoding.
    ParserQQEmoji::sharedParserQQEmoji().clear();

    // The counter runs on for the whole process, so only its growth from here is compared.
    size_t before = TWGIFImageView::decodeCount();
    auto first = TWGIFImageView::initWithGiFName("wave.gif");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->overlayArray().size(), 3u);
    // Delays are in hundredths of a second: 10 + 20 + 10 for the zero delay makes 40, or 0.4
    // seconds.
    EXPECT_DOUBLE_EQ(first->cycleSeconds(), 0.4);
    EXPECT_TRUE(first->isAnimating());
    EXPECT_EQ(TWGIFImageView::decodeCount(), before + 1);

    auto second = TWGIFImageView::initWithGiFName("wave.gif");
    ASSERT_TRUE(second);
    EXPECT_EQ(TWGIFImageView::decodeCount(), before + 1);
    EXPECT_EQ(second->overlayArray().size(), 3u);
    EXPECT_DOUBLE_EQ(second->cycleSeconds(), 0.4);

    // Missing names, paths and tiny data give no view.
    EXPECT_FALSE(TWGIFImageView::initWithGiFName("missing.gif"));
    EXPECT_FALSE(TWGIFImageView::initWithGiFName("../wave.gif"));
    EXPECT_FALSE(TWGIFImageView::initWithGIFData("GIF"));

    // A PNG by name is a still picture and stores nothing.
    auto png = Image::filled({ 3, 3 }, platform::ui::Color::red(), 1).pngData();
    ASSERT_TRUE(png);
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "still.png", *png));
    auto still = TWGIFImageView::initWithGiFName("still.png");
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->isAnimating());
    EXPECT_FALSE(ParserQQEmoji::sharedParserQQEmoji().getGifImagesArrayByGifName("still.png"));
    // The resource directory is shared by the process. Without this, later tests would look for
    // their pictures in this test's folder.
    Image::setResourceDirectory({});
}
