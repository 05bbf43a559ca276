#include "platform/ui/Image.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeptDrawings.h"
#include "platform/ui/KeptImages.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/VideoPicture.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImagePixels.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/File.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

using namespace murrex::platform::ui;
using murrex::test::TempDir;

namespace {

// Four quadrants: red, green, blue, half-transparent white.
Image quadrants(int size)
{
    std::vector<uint32_t> px(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool right = x >= size / 2, bottom = y >= size / 2;
            px[size_t(y) * size + x] = !bottom ? (right ? 0xFF00FF00u : 0xFFFF0000u) : (right ? 0x80FFFFFFu : 0xFF0000FFu);
        }
    return Image::fromPixels(size, size, px, 2);
}

}

TEST(Image, PngRoundTripKeepsPixelsAndAlpha)
{
    Image img = quadrants(8);
    auto png = img.pngData();
    ASSERT_TRUE(png);
    Image back = Image::fromData(*png, 2);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), (Size { 4, 4 }));
    EXPECT_EQ(back.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(back.pixel(7, 0), 0xFF00FF00u);
    EXPECT_EQ(back.pixel(0, 7), 0xFF0000FFu);
    EXPECT_EQ(back.pixel(7, 7) >> 24, 0x80u);
}

// All the pixels at once are each pixel as pixel() reads it, row by row:
// opaque, half-transparent, fully clear (a rounded corner), a picture
// decoded only when asked, and none.
TEST(Image, PixelsAreEachPixelRowByRow)
{
    TempDir dir;
    auto file = dir.path() / "later@2x.png";
    ASSERT_TRUE(quadrants(12).writePNG(file));
    const struct {
        const char* name;
        Image image;
    } cases[] = {
        { "quadrants", quadrants(8) },
        { "rounded", quadrants(10).roundedClip(2) },
        { "odd width", Image::drawn({ 7, 3 }, [](GraphicsContext& g) { g.fillRoundedRect(Rect(0, 0, 7, 3), 1, Color::rgb(200, 40, 90, 0.6)); }) },
        { "decoded when drawn", Image::fromFileWhenDrawn(file) },
        { "none", Image() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> all = c.image.pixels();
        const int w = c.image.pixelWidth(), h = c.image.pixelHeight();
        ASSERT_EQ(all.size(), size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(all[size_t(y) * size_t(w) + size_t(x)], c.image.pixel(x, y)) << x << "," << y;
    }
    EXPECT_EQ(quadrants(8).pixels()[7 * 8 + 7], 0x80FFFFFFu);
}

// A video picture's B, G, R, X rows (wider than the picture, as a camera's
// buffer may be) become an opaque image of the same pixels, whatever the
// fourth byte held; a picture whose bytes fall short of its rows is none.
TEST(Image, AVideoPictureBecomesTheSameOpaquePixels)
{
    murrex::platform::VideoImage video;
    video.width = 3;
    video.height = 2;
    video.bytesPerRow = 16;
    video.pixels.assign(32, 0xEE);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t unused) {
        uint8_t* p = video.pixels.data() + size_t(y) * video.bytesPerRow + size_t(x) * 4;
        p[0] = b, p[1] = g, p[2] = r, p[3] = unused;
    };
    put(0, 0, 255, 0, 0, 0);
    put(1, 0, 0, 255, 0, 7);
    put(2, 0, 0, 0, 255, 255);
    put(0, 1, 10, 20, 30, 0);
    put(1, 1, 0, 0, 0, 128);
    put(2, 1, 255, 255, 255, 1);
    Image image = imageFromVideo(video);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelWidth(), 3);
    EXPECT_EQ(image.pixelHeight(), 2);
    EXPECT_EQ(image.pixels(), (std::vector<uint32_t> { 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF0A141Eu, 0xFF000000u, 0xFFFFFFFFu }));
    EXPECT_TRUE(isOpaque(surfaceOf(image)));

    video.pixels.resize(20);
    EXPECT_TRUE(imageFromVideo(video).isNull());
}

TEST(Image, JpegRoundTripIsClose)
{
    auto jpeg = quadrants(32).jpegData(0.95);
    ASSERT_TRUE(jpeg);
    Image back = Image::fromData(*jpeg);
    ASSERT_EQ(back.pixelWidth(), 32);
    Color c = back.colorAt(4, 4);
    EXPECT_GT(c.r, 0.9);
    EXPECT_LT(c.g, 0.1);
}

TEST(Image, BadBytesGiveNullNeverACrash)
{
    for (std::string bytes : { std::string(), std::string("\x89PNG\r\n"), std::string("\xFF\xD8\xFF\xE0garbage"), std::string("GIF89a\x01"), std::string(1000, '\0') })
        EXPECT_TRUE(Image::fromData(bytes).isNull());
    // A truncated real file.
    auto png = *quadrants(8).pngData();
    EXPECT_TRUE(Image::fromData(png.substr(0, png.size() / 2)).isNull());
}

// A picture decoded when drawn has its size from the header at once and,
// once drawn, the pixels the eager decoder gives; bytes broken past the
// header draw as the stand-in at that size, or clear without one; anything
// else is what fromData makes.
TEST(Image, DecodedWhenDrawnMatchesTheEagerDecoder)
{
    TempDir dir;
    const std::string png = *quadrants(16).pngData();
    const std::string jpeg = *quadrants(16).jpegData(0.95);
    std::string cut = png.substr(0, 40);
    std::string huge = cut;
    huge.replace(16, 8, std::string("\0\0\x40\0\0\0\x40\0", 8)); // 16384 x 16384
    struct Case {
        const char* name;
        std::string bytes;
        bool null;
        bool clear;
        bool standIn { false };
    };
    const Case cases[] = {
        { "png", png, false, false },
        { "jpeg", jpeg, false, false },
        { "png cut after its header", cut, false, true },
        { "png cut after its header, with a stand-in", cut, false, false, true },
        { "png with a stand-in", png, false, false, true },
        { "a broken png whose header claims a huge size", huge, true, false },
        { "jpeg cut inside its header", jpeg.substr(0, 200), true, false },
        { "not a picture", "hello", true, false },
        { "png magic without a header", png.substr(0, 10), true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = dir.path() / "thumb@2x.png";
        ASSERT_TRUE(murrex::platform::writeFileAtomically(file, c.bytes));
        const Image standIn = Image::filled({ 2, 2 }, Color::red(), 1);
        Image deferred = Image::fromFileWhenDrawn(file, c.standIn ? standIn : Image());
        EXPECT_EQ(deferred.isNull(), c.null);
        if (c.null)
            continue;
        EXPECT_EQ(deferred.size(), Size(8, 8)) << "scale from the name, size from the header";
        EXPECT_EQ(deferred.pixelWidth(), 16);
        // A worker may decode it meanwhile: the picture is the same either way.
        deferred.decodeInBackground();
        Image eager = Image::fromData(c.bytes, 2);
        Image drawn = Renderer::renderView(*[&] {
            auto view = make<ImageView>(Rect(0, 0, 8, 8));
            view->setImage(deferred);
            return view;
        }());
        for (auto [x, y] : { std::pair { 2, 2 }, { 12, 3 }, { 3, 12 }, { 13, 13 } }) {
            const uint32_t expected = c.clear ? 0u : eager.isNull() ? 0xFFFF0000u : eager.pixel(x, y);
            if (c.clear)
                EXPECT_EQ(deferred.pixel(x, y) >> 24, 0u);
            else
                EXPECT_EQ(deferred.pixel(x, y), expected);
            EXPECT_EQ(drawn.pixel(x, y), expected);
        }
    }
}

// A picture broken past its header and decoded on a worker leaves its
// stand-in alone: the stand-in is shared with the screen (a named
// fallback), and drawing it keeps scaled copies with it that only the main
// thread may touch. The main thread draws it into the picture when asked.
TEST(Image, AWorkerNeverDrawsTheStandInOfABrokenPicture)
{
    const std::string cut = quadrants(16).pngData()->substr(0, 40);
    const Image standIn = Image::filled({ 2, 2 }, Color::red(), 1);
    Image deferred = Image::fromDataWhenDrawn(cut, 2, standIn);
    ASSERT_FALSE(deferred.isNull());
    deferred.decodeInBackground();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (deferred.impl()->waitsForPixels() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(deferred.impl()->waitsForPixels()) << "the worker decodes it";
    EXPECT_EQ(scaledCopiesKept(standIn), 0u) << "the worker never drew the stand-in";
    EXPECT_EQ(deferred.pixel(3, 3), 0xFFFF0000u) << "the main thread draws the stand-in in its place";
    EXPECT_EQ(scaledCopiesKept(standIn), 1u);
}

// A picture an image view will show at another size is scaled to it by its
// decoder (a worker), so the frame that first shows it only copies it; the
// view draws the same pixels as from a picture scaled when drawn. A size
// told after the decoding, or a broken picture, is left to the drawing.
TEST(Image, APictureIsScaledToItsViewsSizeWhenDecoded)
{
    std::vector<uint32_t> px(30 * 30);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | uint32_t(i * 2654435761u & 0xFFFFFFu);
    const std::string png = *Image::fromPixels(30, 30, px, 1).pngData();
    auto show = [](const Image& picture) {
        auto view = make<ImageView>(Rect(0, 0, 10, 10)); // 20x20 pixels at scale 2
        view->setImage(picture);
        return view;
    };
    Image told = Image::fromDataWhenDrawn(png, 1);
    auto view = show(told);
    told.decodeInBackground();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (told.impl()->waitsForPixels() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(told.impl()->waitsForPixels()) << "the worker decodes it";
    EXPECT_EQ(scaledCopiesKept(told), 1u) << "scaled by the worker, before anything drew it";
    const Image drawnTold = Renderer::renderView(*view, 2);
    EXPECT_EQ(scaledCopiesKept(told), 1u) << "drawn from that copy";

    Image untold = Image::fromData(png, 1);
    const Image drawnUntold = Renderer::renderView(*show(untold), 2);
    EXPECT_EQ(scaledCopiesKept(untold), 1u);
    ASSERT_EQ(drawnTold.pixelWidth(), 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(drawnTold.pixel(x, y), drawnUntold.pixel(x, y)) << x << "," << y;

    // Told once decoded: nothing is made until it is drawn.
    Image late = Image::fromDataWhenDrawn(png, 1);
    (void)late.pixelWidth();
    late.impl()->decode();
    late.willBeDrawnAt({ 10, 10 }, 2);
    EXPECT_EQ(scaledCopiesKept(late), 0u);
    // Broken past its header: no copy of the clear pixels.
    Image broken = Image::fromDataWhenDrawn(png.substr(0, 40), 1);
    ASSERT_FALSE(broken.isNull());
    broken.willBeDrawnAt({ 10, 10 }, 2);
    broken.impl()->decode();
    EXPECT_EQ(scaledCopiesKept(broken), 0u);
}

TEST(Image, GifFramesAreAllDecoded)
{
    // A 2x1 GIF with two frames: red then blue, 0.2 s each.
    static const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
        0xFF, 0, 0, 0, 0, 0xFF, // palette: red, blue
        0x21, 0xF9, 4, 0, 20, 0, 0, 0, // 0.2 s
        0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x04, 0x0A, 0,
        0x21, 0xF9, 4, 0, 20, 0, 0, 0,
        0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x4C, 0x0A, 0,
        0x3B
    };
    Image img = Image::fromData(std::string(reinterpret_cast<const char*>(gif), sizeof gif));
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.frameCount(), 2u);
    EXPECT_DOUBLE_EQ(img.duration(), 0.4);
    EXPECT_EQ(img.frame(0).pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(img.frame(1).pixel(0, 0), 0xFF0000FFu);
}

TEST(Image, GifFramesPastTheSizeBudgetAreRefusedBeforeDecoding)
{
    // A 4x4 screen naming a 30000x30000 frame: giflib would decode the whole
    // frame (seconds, gigabytes) before anything clips it.
    static const unsigned char huge[] = {
        'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0,
        0xFF, 0, 0, 0, 0, 0xFF,
        0x2C, 0, 0, 0, 0, 0x30, 0x75, 0x30, 0x75, 0, 2, 2, 0x04, 0x0A, 0,
        0x3B
    };
    EXPECT_TRUE(Image::fromData(std::string(reinterpret_cast<const char*>(huge), sizeof huge)).isNull());

    // A 4096x4096 screen with five 1x1 frames: each frame is a picture of
    // the whole screen, 320 MB in all from a hundred bytes.
    std::string many = { 'G', 'I', 'F', '8', '9', 'a', 0, 0x10, 0, 0x10, char(0x80), 0, 0, char(0xFF), 0, 0, 0, 0, char(0xFF) };
    for (int i = 0; i < 5; ++i)
        many += std::string { 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0 };
    many += ';';
    EXPECT_TRUE(Image::fromData(many).isNull());

    // A small frame partly outside the screen still decodes, clipped.
    static const unsigned char offside[] = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
        0xFF, 0, 0, 0, 0, 0xFF,
        0x2C, 1, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x04, 0x0A, 0,
        0x3B
    };
    Image img = Image::fromData(std::string(reinterpret_cast<const char*>(offside), sizeof offside));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.frame(0).pixel(1, 0), 0xFFFF0000u);
}

TEST(Image, NamedImagesAndLabelledPlaceholder)
{
    TempDir dir;
    ASSERT_TRUE(quadrants(8).writePNG(dir / "dot@2x.png"));
    Image::setResourceDirectory(dir.path());
    Image dot = Image::named("dot");
    EXPECT_FALSE(dot.isPlaceholder());
    EXPECT_DOUBLE_EQ(dot.scale(), 2);
    EXPECT_EQ(dot.size(), (Size { 4, 4 }));
    Image missing = Image::named("no_such_picture");
    ASSERT_FALSE(missing.isNull());
    EXPECT_TRUE(missing.isPlaceholder());
    EXPECT_EQ(missing.name(), "no_such_picture");
    // Names never leave the resources folder.
    EXPECT_TRUE(Image::named("../dot").isPlaceholder());
    Image::setResourceDirectory({});
}

// The text painted into a picture drawn in code is kept with it, in the
// picture's points, and follows it: through the context's transform and
// clip, into a picture it is drawn into, through scaling, a new scale,
// cropping and tinting, and to where a stretchable picture shows it.
TEST(Image, TextDrawnIntoAPictureIsKeptWhereItShows)
{
    TextStyle style;
    style.font = Font(10);
    style.color = Color::whiteColor();
    Image badge = Image::drawn({ 40, 20 }, [&](GraphicsContext& g) {
        g.fillRect(Rect(0, 0, 40, 20), Color::red());
        g.save();
        g.translate(4, 2);
        g.clip(Rect(0, 0, 20, 16));
        g.drawText("NEW", Rect(0, 0, 30, 12), style);
        g.restore();
    });
    ASSERT_EQ(drawnTextOf(badge).size(), 1u);
    const TextRun& run = drawnTextOf(badge)[0];
    EXPECT_EQ(run.text, "NEW");
    EXPECT_EQ(run.rect, Rect(4, 2, 30, 12));
    EXPECT_EQ(run.clip, std::optional(Rect(4, 2, 20, 16)));
    EXPECT_EQ(run.style.color, Color::whiteColor());
    EXPECT_TRUE(drawnTextOf(Image::filled({ 4, 4 }, Color::red())).empty());
    EXPECT_TRUE(drawnTextOf(Image {}).empty());

    // Drawn at twice its size into another picture, faded by half.
    Image sheet = Image::drawn({ 100, 60 }, [&](GraphicsContext& g) { g.drawImage(badge, Rect(10, 10, 80, 40), 0.5); });
    ASSERT_EQ(drawnTextOf(sheet).size(), 1u);
    EXPECT_EQ(drawnTextOf(sheet)[0].rect, Rect(18, 14, 60, 24));
    EXPECT_EQ(drawnTextOf(sheet)[0].clip, std::optional(Rect(18, 14, 40, 32)));
    EXPECT_DOUBLE_EQ(drawnTextOf(sheet)[0].style.font.size(), 20);
    EXPECT_DOUBLE_EQ(drawnTextOf(sheet)[0].style.color.a, 0.5);

    struct Case {
        const char* name;
        Image picture;
        Rect rect;
        double fontSize;
        Color colour;
    } cases[] = {
        { "scaled to half", badge.scaledTo({ 20, 10 }), Rect(2, 1, 15, 6), 5, Color::whiteColor() },
        { "at scale 1 (twice the points)", badge.withScale(1), Rect(8, 4, 60, 24), 20, Color::whiteColor() },
        { "cropped at its left", badge.cropped(Rect(2, 0, 38, 20)), Rect(2, 2, 30, 12), 10, Color::whiteColor() },
        { "tinted", badge.tinted(Color::black()), Rect(4, 2, 30, 12), 10, Color::black() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(drawnTextOf(c.picture).size(), 1u);
        const TextRun& r = drawnTextOf(c.picture)[0];
        EXPECT_NEAR(r.rect.x(), c.rect.x(), 0.01);
        EXPECT_NEAR(r.rect.y(), c.rect.y(), 0.01);
        EXPECT_NEAR(r.rect.width(), c.rect.width(), 0.01);
        EXPECT_NEAR(r.rect.height(), c.rect.height(), 0.01);
        EXPECT_NEAR(r.style.font.size(), c.fontSize, 0.01);
        EXPECT_EQ(r.style.color, c.colour);
    }

    // Stretched: the caps keep their size, the middle takes the rest, and
    // caps wider than the target shrink alike.
    Image stretched = badge.stretchable(EdgeInsets { 0, 5, 0, 5 });
    EXPECT_EQ(placedInPicture(stretched, Rect(0, 0, 5, 20), Rect(0, 0, 130, 20)), Rect(0, 0, 5, 20));
    EXPECT_EQ(placedInPicture(stretched, Rect(35, 0, 5, 20), Rect(0, 0, 130, 20)), Rect(125, 0, 5, 20));
    EXPECT_EQ(placedInPicture(stretched, Rect(5, 0, 30, 20), Rect(0, 0, 130, 20)), Rect(5, 0, 120, 20));
    EXPECT_EQ(placedInPicture(stretched, Rect(0, 0, 5, 20), Rect(0, 0, 5, 20)), Rect(0, 0, 2.5, 20));
    EXPECT_EQ(placedInPicture(badge, Rect(10, 5, 20, 10), Rect(100, 100, 20, 10)), Rect(105, 102.5, 10, 5));

    // Kept as bytes and read back, the picture has no text until its
    // drawing is named; that is drawn once, when the text is first asked
    // for, through whatever was made of the picture meanwhile.
    Image readBack = keptDrawingFromData(*keptDrawingData(badge));
    EXPECT_TRUE(drawnTextOf(readBack).empty());
    int drawings = 0;
    Image told = withTextFromDrawing(readBack, [&] {
        ++drawings;
        return badge;
    });
    Image half = told.scaledTo({ 20, 10 });
    EXPECT_EQ(drawings, 0);
    ASSERT_EQ(drawnTextOf(half).size(), 1u);
    EXPECT_EQ(drawnTextOf(half)[0].rect, Rect(2, 1, 15, 6));
    EXPECT_EQ(drawnTextOf(told).size(), 1u);
    EXPECT_EQ(drawnTextOf(told).size(), 1u);
    EXPECT_EQ(drawings, 2); // once for each picture that asked
    EXPECT_EQ(told.pixels(), badge.pixels());

    // A screen's frame draws the kept picture without asking for its text:
    // only a picture drawn in code around it does.
    Image again = withTextFromDrawing(readBack, [&] {
        ++drawings;
        return badge;
    });
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    cairo_t* cr = cairo_create(frame);
    {
        GraphicsContext screen(cr);
        screen.drawImage(again, Rect(0, 0, 40, 20));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(frame);
    EXPECT_EQ(drawings, 2) << "a frame drew the kept picture's drawing again";
    Image around = Image::drawn({ 40, 20 }, [&](GraphicsContext& g) { g.drawImage(again, Rect(0, 0, 40, 20)); });
    EXPECT_EQ(drawings, 3);
    EXPECT_EQ(drawnTextOf(around).size(), 1u);
}

TEST(Image, CropScaleGrayscaleRounded)
{
    Image img = quadrants(8); // 4x4 points at scale 2
    Image crop = img.cropped(Rect(2, 0, 2, 2));
    EXPECT_EQ(crop.pixelWidth(), 4);
    EXPECT_EQ(crop.pixel(1, 1), 0xFF00FF00u);
    Image big = img.scaledTo({ 8, 8 });
    EXPECT_EQ(big.pixelWidth(), 16);
    EXPECT_EQ(big.pixel(2, 2), 0xFFFF0000u);
    Image gray = img.grayscale();
    uint32_t g = gray.pixel(0, 0);
    EXPECT_EQ((g >> 16) & 0xff, g & 0xff);
    Image round = img.roundedClip(2);
    EXPECT_EQ(round.pixel(0, 0) >> 24, 0u); // the corner is cut away
    EXPECT_EQ(round.pixel(4, 4) >> 24, 0x80u);
}

TEST(Image, SvgDrawnAtTheAskedSizeAndTinted)
{
    TempDir dir;
    auto file = dir.path() / "disc.svg";
    ASSERT_TRUE(murrex::platform::writeFileAtomically(file,
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><circle cx='5' cy='5' r='5' fill='#ff0000'/></svg>"));
    Image disc = Image::fromSVGFile(file, { 20, 20 }, 2);
    ASSERT_FALSE(disc.isNull());
    EXPECT_EQ(disc.size(), (Size { 20, 20 }));
    EXPECT_EQ(disc.pixel(20, 20), 0xFFFF0000u);
    EXPECT_EQ(disc.pixel(0, 0) >> 24, 0u);
    Image blue = disc.tinted(Color::rgb(0, 0, 255));
    EXPECT_EQ(blue.pixel(20, 20), 0xFF0000FFu);
    EXPECT_EQ(blue.pixel(0, 0) >> 24, 0u);

    EXPECT_TRUE(Image::fromSVGFile(dir.path() / "missing.svg", { 20, 20 }).isNull());
    auto bad = dir.path() / "bad.svg";
    ASSERT_TRUE(murrex::platform::writeFileAtomically(bad, "<svg"));
    EXPECT_TRUE(Image::fromSVGFile(bad, { 20, 20 }).isNull());
}

// The premultiplied bytes of a picture's pixels, row by row.
std::string svgKeptBytes(const Image& image)
{
    cairo_surface_t* s = murrex::platform::ui::surfaceOf(image);
    if (!s)
        return {};
    cairo_surface_flush(s);
    const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(s));
    return std::string(data, size_t(cairo_image_surface_get_stride(s)) * size_t(cairo_image_surface_get_height(s)));
}

std::vector<std::filesystem::path> svgKeptFiles(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        files.push_back(entry.path());
    return files;
}

TEST(Image, SvgDrawingsAreKeptAsPngAndReadBackExactly)
{
    TempDir dir;
    auto file = dir.path() / "icon.svg";
    // Soft edges and a see-through fill: premultiplied values that a
    // careless round trip would change.
    ASSERT_TRUE(murrex::platform::writeFileAtomically(file,
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><circle cx='5' cy='5' r='4.3' fill='#3080c0' "
        "fill-opacity='0.55'/><rect x='2.2' y='2.7' width='3.1' height='2.3' fill='#ff8000'/></svg>"));
    const Image fresh = Image::fromSVGFile(file, { 20, 20 }, 2);
    ASSERT_FALSE(fresh.isNull());

    const auto keptDir = dir.path() / "kept";
    Image::setSVGCacheDirectory(keptDir);
    const Image first = Image::fromSVGFile(file, { 20, 20 }, 2);
    ASSERT_EQ(svgKeptFiles(keptDir).size(), 1u);
    const Image second = Image::fromSVGFile(file, { 20, 20 }, 2);
    EXPECT_EQ(second.size(), (Size { 20, 20 }));
    EXPECT_EQ(svgKeptBytes(first), svgKeptBytes(fresh));
    EXPECT_EQ(svgKeptBytes(second), svgKeptBytes(fresh));

    // What is read back is the kept file, not a new drawing.
    const auto kept = svgKeptFiles(keptDir).front();
    ASSERT_TRUE(Image::filled({ 20, 20 }, Color::rgb(0, 255, 0), 2).writePNG(kept));
    EXPECT_EQ(Image::fromSVGFile(file, { 20, 20 }, 2).pixel(1, 1), 0xFF00FF00u);

    // A kept file that is no PNG, or one of another size, is drawn again
    // and written anew.
    for (const auto& spoilt : { std::string("\x89PNG broken"), *Image::filled({ 5, 5 }, Color::rgb(0, 255, 0), 2).pngData() }) {
        ASSERT_TRUE(murrex::platform::writeFileAtomically(kept, spoilt));
        EXPECT_EQ(svgKeptBytes(Image::fromSVGFile(file, { 20, 20 }, 2)), svgKeptBytes(fresh));
        EXPECT_EQ(svgKeptBytes(Image::fromData(*murrex::platform::readFile(kept), 2)), svgKeptBytes(fresh));
    }

    // Another size is a drawing of its own; a changed file is drawn again.
    EXPECT_EQ(Image::fromSVGFile(file, { 10, 10 }, 2).pixelWidth(), 20);
    EXPECT_EQ(svgKeptFiles(keptDir).size(), 2u);
    ASSERT_TRUE(murrex::platform::writeFileAtomically(file,
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='#0000ff'/></svg>"));
    EXPECT_EQ(Image::fromSVGFile(file, { 20, 20 }, 2).pixel(1, 1), 0xFF0000FFu);

    // A file that cannot be drawn leaves nothing kept.
    auto bad = dir.path() / "bad.svg";
    ASSERT_TRUE(murrex::platform::writeFileAtomically(bad, "<svg"));
    EXPECT_TRUE(Image::fromSVGFile(bad, { 20, 20 }).isNull());
    EXPECT_EQ(svgKeptFiles(keptDir).size(), 3u);
    Image::setSVGCacheDirectory({});
}

// A drawing with text kept between runs: the same premultiplied pixels,
// scale and caps come back; anything else kept under its name gives null.
TEST(Image, KeptDataReadsBackExactly)
{
    const Image text = Image::drawn({ 30, 16 }, [](GraphicsContext& g) {
        TextStyle style;
        style.font = Font::systemFont(11);
        style.color = Color::rgb(40, 40, 40, 0.8);
        g.drawText("1 ABC 我", Rect(0, 0, 30, 16), style);
    });
    const Image stretched = Image::drawn({ 20, 10 }, [](GraphicsContext& g) { g.fillRoundedRect(Rect(0, 0, 20, 10), 4, Color::rgb(0, 0, 255, 0.5)); }, 3)
                                .stretchable(EdgeInsets { 4, 5, 4, 5 });
    for (const Image& picture : { text, stretched }) {
        auto bytes = keptDrawingData(picture);
        ASSERT_TRUE(bytes);
        const Image back = keptDrawingFromData(*bytes);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.scale(), picture.scale());
        EXPECT_EQ(back.size(), picture.size());
        EXPECT_EQ(back.capInsets(), picture.capInsets());
        EXPECT_EQ(svgKeptBytes(back), svgKeptBytes(picture));
    }
    EXPECT_FALSE(keptDrawingData(Image::drawn({ 4, 4 }, [](GraphicsContext&) { }).asPlaceholder()));
    EXPECT_FALSE(keptDrawingData(Image()));

    // A 4 by 4 pixel picture at scale 2, and spoilt forms of it: well
    // checked wrong numbers, and a right picture damaged after its check.
    const std::string clear(16 * 4, '\0');
    const std::string magic = "murrex-kept-drawing 4 ";
    auto kept = [&magic](const std::string& numbers, const std::string& pixels) {
        // The file's check: FNV-1a over the numbers' bytes, then over the
        // pixels' eight-byte words, each step's high half folded down.
        uint64_t hash = 0xcbf29ce484222325ULL;
        for (unsigned char c : numbers)
            hash = (hash ^ c) * 0x100000001b3ULL;
        for (size_t at = 0; at + 8 <= pixels.size(); at += 8) {
            uint64_t word;
            std::memcpy(&word, pixels.data() + at, 8);
            hash = (hash ^ word) * 0x100000001b3ULL;
            hash ^= hash >> 32;
        }
        char check[24];
        std::snprintf(check, sizeof check, " %016llx\n", static_cast<unsigned long long>(hash));
        return magic + numbers + check + pixels;
    };
    const std::string good = kept("2 0 0 0 0 4 4", clear);
    EXPECT_FALSE(keptDrawingFromData(good).isNull());
    std::string overfull = clear;
    overfull[1] = '\x40'; // a channel above its pixel's coverage (0)
    std::string rescaled = good, dotted = good;
    rescaled[magic.size()] = '1'; // the scale changed after the check: drawn twice as large
    dotted.back() = '\x01';
    // Two pixels' coverage raised after the check: the top bits of two
    // words, which a product alone carries nowhere.
    std::string twoCovered = good;
    twoCovered[good.size() - clear.size() + 7] = '\x80';
    twoCovered[good.size() - clear.size() + 15] = '\x80';
    std::string older = good;
    older[magic.size() - 2] = '3'; // the version before, whose check went a byte at a time
    for (const std::string& spoilt : { std::string(), clear, rescaled, dotted, twoCovered, older, "murrex-kept-drawing 2 2 0 0 0 0 4 4\n" + clear,
             kept("1e-300 0 0 0 0 4 4", clear), kept("1.5 0 0 0 0 4 4", clear), kept("0 0 0 0 0 4 4", clear), kept("nan 0 0 0 0 4 4", clear),
             kept("2 0 0 0 4 4", clear), kept("2 0 1.5 0 1.5 4 4", clear), kept("2 -1 0 0 0 4 4", clear), kept("2 0 0 0 0 4 5", clear),
             kept("2 0 0 0 0 0 0", ""), kept("2 0 0 0 0 99999 99999", clear), good.substr(0, good.size() - 1), good + "x",
             kept("2 0 0 0 0 4 4", overfull), magic + "2 0 0 0 0 4 4\n" + clear })
        EXPECT_TRUE(keptDrawingFromData(spoilt).isNull()) << spoilt.substr(0, 48);

    // From a file, whose pixels go straight into the picture: the same
    // picture, and nothing for a file that is spoilt, short, longer, missing
    // or a folder.
    TempDir dir;
    const auto file = dir.path() / "kept";
    ASSERT_TRUE(murrex::platform::writeFileAtomically(file, *keptDrawingData(text)));
    const Image fromFile = keptDrawingFromFile(file);
    ASSERT_FALSE(fromFile.isNull());
    EXPECT_EQ(fromFile.size(), text.size());
    EXPECT_EQ(svgKeptBytes(fromFile), svgKeptBytes(text));
    ASSERT_TRUE(murrex::platform::writeFileAtomically(file, good));
    EXPECT_FALSE(keptDrawingFromFile(file).isNull());
    for (const std::string& spoilt : { std::string(), dotted, twoCovered, older, good.substr(0, good.size() - 1), good + "x", good.substr(0, magic.size() + 4) }) {
        ASSERT_TRUE(murrex::platform::writeFileAtomically(file, spoilt));
        EXPECT_TRUE(keptDrawingFromFile(file).isNull()) << spoilt.substr(0, 48);
    }
    EXPECT_TRUE(keptDrawingFromFile(dir.path() / "none").isNull());
    EXPECT_TRUE(keptDrawingFromFile(dir.path()).isNull());
}

TEST(Image, NamedAsksTheFallbackBeforeThePlaceholder)
{
    int asked = 0;
    Image::setNamedFallback([&](std::string_view name) -> Image {
        ++asked;
        if (name == "known.png")
            return Image::drawn({ 4, 4 }, [](GraphicsContext& g) { g.fillRect(Rect(0, 0, 4, 4), Color::red()); });
        return {};
    });
    Image known = Image::named("known.png");
    EXPECT_FALSE(known.isPlaceholder());
    EXPECT_EQ(known.name(), "known.png");
    EXPECT_EQ(known.pixel(1, 1), 0xFFFF0000u);
    Image::named("known.png");
    EXPECT_EQ(asked, 1); // cached
    EXPECT_TRUE(Image::named("unknown.png").isPlaceholder());
    Image::setNamedFallback({});
    EXPECT_TRUE(Image::named("known.png").isPlaceholder());
}

// A named picture of a whole screen (a launch picture) is not kept for the
// life of the program: it is shared while a view holds it and made again
// after; a small one is kept though nobody holds it.
TEST(Image, NamedKeepsLargePicturesOnlyWhileHeld)
{
    std::map<std::string, int> asked;
    Image::setNamedFallback([&](std::string_view name) -> Image {
        ++asked[std::string(name)];
        const double side = name == "screen.png" ? 600 : 20; // pixels at scale 1
        return Image::drawn({ side, side }, [side](GraphicsContext& g) { g.fillRect(Rect(0, 0, side, side), Color::red()); }, 1);
    });
    {
        Image held = Image::named("screen.png");
        ASSERT_GT(int64_t(held.pixelWidth()) * held.pixelHeight(), Image::kNamedKeptPixelsMax);
        Image again = Image::named("screen.png");
        EXPECT_EQ(again.impl(), held.impl());
        EXPECT_EQ(asked["screen.png"], 1);
    }
    Image later = Image::named("screen.png");
    EXPECT_EQ(later.pixel(300, 300), 0xFFFF0000u);
    EXPECT_EQ(asked["screen.png"], 2);

    Image::named("icon.png");
    Image::named("icon.png");
    EXPECT_EQ(asked["icon.png"], 1);
    Image::setNamedFallback({});
}

// ---- pictures kept for the screens

TEST(KeptImages, KeepsByKeyUpToItsCapacityLeastRecentlyUsedFirstOut)
{
    KeptImages kept(2);
    int made = 0;
    auto make = [&] {
        ++made;
        return quadrants(4);
    };
    const Image a = kept.get("a", make);
    EXPECT_EQ(kept.get("a", make).impl(), a.impl());
    EXPECT_EQ(made, 1);
    kept.get("b", make);
    kept.get("a", make); // a is now the most recently used
    kept.get("c", make); // b goes
    EXPECT_EQ(made, 3);
    EXPECT_EQ(kept.get("a", make).impl(), a.impl());
    kept.get("b", make);
    EXPECT_EQ(made, 4);

    // An empty key and a null picture are never kept.
    kept.get("", make);
    kept.get("", make);
    EXPECT_EQ(made, 6);
    int nulls = 0;
    kept.get("broken", [&] { ++nulls; return Image(); });
    kept.get("broken", [&] { ++nulls; return Image(); });
    EXPECT_EQ(nulls, 2);
}

TEST(KeptImages, AnotherThreadAlwaysMakesItsOwn)
{
    // A picture keeps scaled copies for the thread drawing it: a worker never
    // shares the main thread's.
    KeptImages kept(4);
    const Image mine = kept.get("a", [] { return quadrants(4); });
    const Image::Impl* theirs = nullptr;
    std::thread([&] { theirs = kept.get("a", [] { return quadrants(4); }).impl(); }).join();
    EXPECT_NE(theirs, mine.impl());
    EXPECT_EQ(kept.get("a", [] { return Image(); }).impl(), mine.impl());
}

TEST(KeptImages, AFileWrittenAgainHasAnotherKey)
{
    TempDir dir;
    const auto file = dir.path() / "thumb.png";
    EXPECT_EQ(KeptImages::fileKey(file), "");
    ASSERT_TRUE(quadrants(4).writePNG(file));
    const std::string first = KeptImages::fileKey(file);
    EXPECT_NE(first, "");
    EXPECT_EQ(KeptImages::fileKey(file), first);
    ASSERT_TRUE(quadrants(8).writePNG(file));
    EXPECT_NE(KeptImages::fileKey(file), first);
    EXPECT_NE(KeptImages::bytesKey("abc"), KeptImages::bytesKey("abd"));
    EXPECT_EQ(KeptImages::bytesKey("abc"), KeptImages::bytesKey(std::string("abc")));
}

// ---- stretchable pictures kept by the views that draw them

namespace {

// A bubble-like picture, 24x20 pixels at scale 2: every pixel differs, some
// translucent, so a part out of place or scaled otherwise shows.
Image stretchTestBubble()
{
    std::vector<uint32_t> px(24 * 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            px[size_t(y * 24 + x)] = (uint32_t(x < 4 || y < 4 ? 0x90 : 0xFF) << 24) | uint32_t(x * 10) << 16 | uint32_t(y * 12) << 8 | uint32_t((x * y) & 0xFF);
    return Image::fromPixels(24, 20, px, 2).stretchable(EdgeInsets { 3, 4, 4, 5 });
}

struct StretchTarget {
    cairo_surface_t* surface;
    explicit StretchTarget(double scale)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(160 * scale), int(100 * scale));
        // A patterned ground: the picture's translucent pixels blend with it.
        cairo_t* cr = cairo_create(surface);
        for (int i = 0; i < 16; ++i) {
            cairo_set_source_rgba(cr, (i % 3) / 2.0, (i % 5) / 4.0, 0.5, 0.3 + (i % 4) / 6.0);
            cairo_rectangle(cr, i * 10 * scale, 0, 10 * scale, 100 * scale);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
    }
    ~StretchTarget() { cairo_surface_destroy(surface); }
    // Draws image into rect as a view's draw() does; with view: as in a
    // screen update, from the view's kept picture.
    void draw(const Image& image, const Rect& rect, double scale, double alpha, View* view)
    {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        {
            GraphicsContext g = view ? GraphicsContext(cr, *view) : GraphicsContext(cr);
            g.drawImage(image, rect, alpha);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    std::vector<uint32_t> pixels() const
    {
        const uint32_t* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
        const int stride = cairo_image_surface_get_stride(surface) / 4;
        std::vector<uint32_t> out;
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
            out.insert(out.end(), data + ptrdiff_t(y) * stride, data + ptrdiff_t(y) * stride + cairo_image_surface_get_width(surface));
        return out;
    }
};

}

TEST(StretchedPictures, DrawTheSamePixelsAsTheirPartsAtAnySizeScaleAndPlace)
{
    const Image bubble = stretchTestBubble();
    struct Case {
        const char* name;
        Rect rect;
        double scale;
        double alpha;
    } cases[] = {
        { "whole points at scale 2", Rect(3, 5, 60, 30), 2, 1 },
        { "half and quarter points", Rect(3.5, 5.25, 61.5, 29.75), 2, 1 },
        { "at scale 1", Rect(7, 2, 90, 41), 1, 1 },
        { "at scale 3, off the pixel grid", Rect(1.1, 2.3, 40.7, 22.2), 3, 1 },
        { "smaller than its caps", Rect(10, 10, 6, 5), 2, 1 },
        { "dimmed", Rect(3, 5, 60, 30), 2, 0.6 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = make<View>(Rect(0, 0, 160, 100));
        StretchTarget parts(c.scale), first(c.scale), made(c.scale), copied(c.scale);
        parts.draw(bubble, c.rect, c.scale, c.alpha, nullptr);
        first.draw(bubble, c.rect, c.scale, c.alpha, view.get()); // the parts, noted
        EXPECT_EQ(stretchedPictureBytes(), 0u);
        made.draw(bubble, c.rect, c.scale, c.alpha, view.get()); // draws and keeps the picture
        EXPECT_GT(stretchedPictureBytes(), 0u);
        copied.draw(bubble, c.rect, c.scale, c.alpha, view.get()); // copies the kept one
        EXPECT_EQ(stretchedPicturesKept(view.get()), 1u);
        EXPECT_EQ(first.pixels(), parts.pixels());
        EXPECT_EQ(made.pixels(), parts.pixels());
        EXPECT_EQ(copied.pixels(), parts.pixels());
    }
    // A picture without caps is drawn directly, never kept.
    auto plain = make<View>(Rect(0, 0, 160, 100));
    StretchTarget target(2);
    target.draw(quadrants(8), Rect(0, 0, 40, 40), 2, 1, plain.get());
    EXPECT_EQ(stretchedPicturesKept(plain.get()), 0u);
    // Nor is one drawn at its own size on whole pixels (stretching nothing,
    // it is its own picture: the same pixels as the picture without caps);
    // a quarter of a point off, it is kept as at any other place.
    for (const auto& [rect, kept] : { std::pair { Rect(3, 5, 12, 10), 0u }, std::pair { Rect(3.25, 5, 12, 10), 1u } }) {
        auto own = make<View>(Rect(0, 0, 160, 100));
        StretchTarget whole(2), first(2), second(2);
        whole.draw(bubble.stretchable(EdgeInsets {}), rect, 2, 1, nullptr);
        first.draw(bubble, rect, 2, 1, own.get());
        second.draw(bubble, rect, 2, 1, own.get());
        EXPECT_EQ(stretchedPicturesKept(own.get()), kept) << rect.x();
        if (kept == 0) {
            EXPECT_EQ(first.pixels(), whole.pixels());
            EXPECT_EQ(second.pixels(), whole.pixels());
        }
    }
}

// An opaque picture (a decoded JPEG) drawn onto whole pixels is copied, not
// blended: the same pixels as blending the same picture without the mark,
// scaled or not, off the pixel grid, dimmed or under a clip.
TEST(Image, OpaquePicturesDrawTheSamePixelsCopiedAsBlended)
{
    const Image opaque = Image::fromData(*quadrants(32).jpegData(0.9), 2);
    ASSERT_FALSE(opaque.isNull());
    ASSERT_TRUE(isOpaque(opaque.impl()->pixels()[0]));
    std::vector<uint32_t> px;
    for (int y = 0; y < opaque.pixelHeight(); ++y)
        for (int x = 0; x < opaque.pixelWidth(); ++x)
            px.push_back(opaque.pixel(x, y));
    const Image blended = Image::fromPixels(opaque.pixelWidth(), opaque.pixelHeight(), px, 2);
    ASSERT_FALSE(isOpaque(blended.impl()->pixels()[0]));
    EXPECT_FALSE(isOpaque(quadrants(8).impl()->pixels()[0]));
    struct Case {
        const char* name;
        Rect rect;
        double scale;
        double alpha;
        Rect clip;
    } cases[] = {
        { "unscaled on whole pixels", Rect(3, 5, 16, 16), 2, 1, Rect() },
        { "scaled on whole pixels", Rect(0, 0, 160, 100), 2, 1, Rect() },
        { "unscaled at scale 1", Rect(7, 2, 32, 32), 1, 1, Rect() },
        { "off the pixel grid", Rect(3.25, 5.5, 16, 16), 2, 1, Rect() },
        { "dimmed", Rect(3, 5, 16, 16), 2, 0.6, Rect() },
        { "under a clip of whole pixels", Rect(0, 0, 160, 100), 2, 1, Rect(10, 10, 50, 30) },
        { "under a clip off the pixel grid", Rect(0, 0, 160, 100), 2, 1, Rect(10.3, 10.7, 50.1, 30) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StretchTarget copied(c.scale), drawn(c.scale);
        for (auto* target : { &copied, &drawn }) {
            cairo_t* cr = cairo_create(target->surface);
            cairo_scale(cr, c.scale, c.scale);
            if (!c.clip.isEmpty()) {
                cairo_rectangle(cr, c.clip.x(), c.clip.y(), c.clip.width(), c.clip.height());
                cairo_clip(cr);
            }
            {
                GraphicsContext g(cr);
                g.drawImage(target == &copied ? opaque : blended, c.rect, c.alpha);
            }
            cairo_destroy(cr);
            cairo_surface_flush(target->surface);
        }
        EXPECT_EQ(copied.pixels(), drawn.pixels());
    }

    // A drawing that covers every pixel is opaque too (a screen's backdrop,
    // drawn whole from its nine parts); one with a clear corner is not.
    const Image backdrop = Image::drawn({ 40, 30 }, [](GraphicsContext& g) { g.fillRoundedRect(Rect(0, 0, 40, 30), 0, Color::rgb(226, 230, 235)); });
    ASSERT_TRUE(isOpaque(backdrop.impl()->pixels()[0]));
    EXPECT_FALSE(isOpaque(Image::drawn({ 40, 30 }, [](GraphicsContext& g) { g.fillRoundedRect(Rect(0, 0, 40, 30), 6, Color::whiteColor()); }).impl()->pixels()[0]));
    std::vector<uint32_t> backdropPixels;
    for (int y = 0; y < backdrop.pixelHeight(); ++y)
        for (int x = 0; x < backdrop.pixelWidth(); ++x)
            backdropPixels.push_back(backdrop.pixel(x, y));
    const Image stretched = backdrop.stretchable(20, 15);
    const Image stretchedBlended = Image::fromPixels(backdrop.pixelWidth(), backdrop.pixelHeight(), backdropPixels, 2).stretchable(20, 15);
    for (Rect rect : { Rect(0, -4, 40, 30), Rect(2, 3, 60, 50) }) {
        StretchTarget copied(2), drawn(2);
        for (auto* target : { &copied, &drawn }) {
            cairo_t* cr = cairo_create(target->surface);
            cairo_scale(cr, 2, 2);
            {
                GraphicsContext g(cr);
                g.drawImage(target == &copied ? stretched : stretchedBlended, rect, 1);
            }
            cairo_destroy(cr);
            cairo_surface_flush(target->surface);
        }
        EXPECT_EQ(copied.pixels(), drawn.pixels());
    }
}

TEST(StretchedPictures, AViewKeepsItsLastSizeOnlyAndTheyGoWithIt)
{
    const Image bubble = stretchTestBubble();
    auto view = make<View>(Rect(0, 0, 160, 100));
    StretchTarget first(2), resized(2), parts(2);
    for (int i = 0; i < 2; ++i)
        first.draw(bubble, Rect(3, 5, 60, 30), 2, 1, view.get());
    EXPECT_EQ(stretchedPictureBytes(), size_t(120 * 60 * 4));
    // Drawn at another size: the old picture is dropped, the new one right.
    for (int i = 0; i < 2; ++i)
        first.draw(bubble, Rect(3, 5, 80, 44), 2, 1, view.get());
    resized.draw(bubble, Rect(3, 5, 80, 44), 2, 1, view.get());
    parts.draw(bubble, Rect(3, 5, 80, 44), 2, 1, nullptr);
    EXPECT_EQ(stretchedPicturesKept(view.get()), 1u);
    EXPECT_EQ(resized.pixels(), parts.pixels());
    EXPECT_EQ(stretchedPictureBytes(), size_t(160 * 88 * 4));

    // A pressed background beside the normal one; a third image replaces the
    // older of them.
    const Image pressed = stretchTestBubble().grayscale().stretchable(EdgeInsets { 3, 4, 4, 5 });
    const Image disabled = stretchTestBubble().tinted(Color::red()).stretchable(EdgeInsets { 3, 4, 4, 5 });
    first.draw(pressed, Rect(3, 5, 80, 44), 2, 1, view.get());
    EXPECT_EQ(stretchedPicturesKept(view.get()), 2u);
    first.draw(disabled, Rect(3, 5, 80, 44), 2, 1, view.get());
    EXPECT_EQ(stretchedPicturesKept(view.get()), 2u);

    const View* gone = view.get();
    view.reset();
    EXPECT_EQ(stretchedPicturesKept(gone), 0u);

    // Many large views: the pictures kept stay within their budget.
    std::vector<Ref<View>> views;
    StretchTarget big(2);
    for (int i = 0; i < 40; ++i) {
        views.push_back(make<View>(Rect(0, 0, 160, 100)));
        big.draw(bubble, Rect(0, 0, 150, 90), 2, 1, views.back().get());
        big.draw(bubble, Rect(0, 0, 150, 90), 2, 1, views.back().get());
    }
    EXPECT_LE(stretchedPictureBytes(), size_t(6) << 20);
    EXPECT_LT(stretchedPicturesKept(), 40u);
    views.clear();
    EXPECT_EQ(stretchedPicturesKept(), 0u);
}

TEST(FramePixels, ALetGoPictureGivesItsPixelsClearedToTheNextOfAboutItsSize)
{
    // Sizes no other test draws, so that the pixels let go are these.
    cairo_surface_t* first = newFrameSurface(123, 77);
    unsigned char* pixels = cairo_image_surface_get_data(first);
    cairo_t* cr = cairo_create(first);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(first);
    const size_t bytes = size_t(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, 123)) * 77;
    EXPECT_GE(framePixelsKept(), bytes);

    // The next picture of their size takes them, transparent as a new
    // surface.
    cairo_surface_t* next = newFrameSurface(123, 77);
    ASSERT_EQ(cairo_image_surface_get_data(next), pixels);
    size_t lit = 0;
    for (size_t i = 0; i < bytes; ++i)
        lit += pixels[i] != 0;
    EXPECT_EQ(lit, 0u);
    cairo_surface_destroy(next);

    // One of a small part of their size makes its own.
    cairo_surface_t* small = newFrameSurface(13, 7);
    EXPECT_NE(cairo_image_surface_get_data(small), pixels);
    cairo_surface_destroy(small);
}

TEST(FramePixels, OnlyAFewMegabytesAreKept)
{
    for (int i = 0; i < 6; ++i)
        cairo_surface_destroy(newFrameSurface(1000 + i, 1000));
    std::vector<cairo_surface_t*> held;
    for (int i = 0; i < 6; ++i)
        held.push_back(newFrameSurface(1001 + i, 999));
    for (cairo_surface_t* s : held)
        cairo_surface_destroy(s);
    EXPECT_LE(framePixelsKept(), size_t(6) << 20);
    EXPECT_GT(framePixelsKept(), size_t(3) << 20) << "the newest are kept";
}
