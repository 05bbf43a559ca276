#include "Classes/shell/Artwork.h"

#include "platform/foundation/File.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextStyle.h"
#include "tests/support/ImagePixels.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

using namespace murrex;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Size;

TEST(Artwork, NamesAreLookedUpWithoutExtensionAndScaleMark)
{
    for (auto [name, key] : { std::pair { "D_1_down.png", "D_1_down" }, { "zk_introductory_pages_img_1@2x.png", "zk_introductory_pages_img_1" },
             { "a@3x.jpg", "a" }, { "plain", "plain" }, { "x.y.png", "x.y" }, { ".png", ".png" }, { "dir/pic.png", "pic" } })
        EXPECT_EQ(ArtworkTable::key(name), key) << name;
}

TEST(Artwork, EveryShellNameDrawsFromTheTableNotAPlaceholder)
{
    auto& table = ArtworkTable::shared();
    table.install();
    for (const char* name : { "D_1_down.png", "D_1_downs.png", "D_1_up.png", "D_1_ups.png", "D_2_h.png", "D_2_n.png", "D_3_h.png",
             "D_3_n.png", "D_4_h.png", "D_4_n.png", "D_5_h.png", "D_5_n.png", "D_Bg.png", "tab_unread_bg.png", "tab_unread1_bg.png",
             "zk_red_dot_bg.png", "zk_return_icon.png", "zk_return_icon_h.png", "push_bgImage1.png", "push_bgImage2.png",
             "push_hone.png", "push_shutDown.png", "dial_help_n.png", "dial_help_h.png", "dial_help_n_1.png", "dial_help_h_1.png",
             "call_money.png", "head_murrex_normal.png", "Default-568h.png" }) {
        Image picture = Image::named(name);
        EXPECT_FALSE(picture.isNull()) << name;
        EXPECT_FALSE(picture.isPlaceholder()) << name;
        EXPECT_EQ(picture.name(), name);
    }
    // Icons come out in the size asked and in their tint.
    Image selected = Image::named("D_3_h.png");
    EXPECT_EQ(selected.size(), (Size { 26, 26 }));
    bool tinted = false;
    for (int y = 0; y < selected.pixelHeight() && !tinted; ++y)
        for (int x = 0; x < selected.pixelWidth() && !tinted; ++x)
            tinted = selected.pixel(x, y) == 0xFF127BB4u;
    EXPECT_TRUE(tinted);
    EXPECT_EQ(Image::named("tab_unread_bg.png").pixel(22, 22), 0xFFE9120Cu);
    EXPECT_TRUE(Image::named("no_such_picture.png").isPlaceholder());
}

TEST(Artwork, RankingBadgesColourOnlyTheHeadPicturesCorner)
{
    ArtworkTable::shared().install();
    // The badge fills its 31-point button unscaled; the number drawn near
    // (8, 8) sits on colour and the photo shows through the far corner.
    for (const char* name : { "zk_rankings_bg.png", "zk_rankings_bg_1.png", "zk_rankings_bg_2.png", "zk_rankings_bg_3.png" }) {
        Image badge = Image::named(name);
        EXPECT_EQ(badge.size(), (Size { 31, 31 })) << name;
        EXPECT_EQ(badge.pixel(16, 16) >> 24, 0xFFu) << name;
        EXPECT_EQ(badge.pixel(50, 50) >> 24, 0u) << name;
        EXPECT_EQ(badge.pixel(52, 4) >> 24, 0xFFu) << name;
        EXPECT_EQ(badge.pixel(58, 58) >> 24, 0u) << name;
    }
}

TEST(Artwork, PullViewFramesAreTheFirstFrameMoved)
{
    auto& table = ArtworkTable::shared();
    table.install();
    for (auto [pattern, count] : { std::pair { "ms_refresh_%d.png", 7 }, { "ms_drop_down_%d.png", 4 } }) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, 1);
        Image first = Image::named(name);
        ASSERT_FALSE(first.isNull()) << name;
        for (int i = 2; i <= count; ++i) {
            std::snprintf(name, sizeof name, pattern, i);
            Image frame = Image::named(name);
            ASSERT_FALSE(frame.isNull()) << name;
            EXPECT_FALSE(frame.isPlaceholder()) << name;
            EXPECT_EQ(frame.size(), first.size()) << name;
            EXPECT_NE(test::pixelsOf(frame), test::pixelsOf(first)) << name << " does not move";
        }
    }
}

TEST(Artwork, PlaceholdersShapesAndMissingIcons)
{
    auto& table = ArtworkTable::shared();
    table.install();
    table.placeholder("ad_banner_test.png", "广告", { 320, 50 });
    table.shape("shape_test.png", [] { return ArtworkTable::roundedFill({ 10, 10 }, Color::hex(0x00ff00), 2); });
    table.icon("missing_icon_test.png", "no-such-icon-in-any-theme");
    Image ad = Image::named("ad_banner_test.png");
    EXPECT_EQ(ad.size(), (Size { 320, 50 }));
    // A labelled box stands in for a picture nobody has: marked, so that the
    // layout check of screenshots names it.
    EXPECT_TRUE(ad.isPlaceholder());
    Image shape = Image::named("shape_test@2x.png");
    EXPECT_TRUE(shape.isStretchable());
    EXPECT_EQ(shape.pixel(10, 10), 0xFF00FF00u);
    EXPECT_TRUE(table.knowsImage("missing_icon_test.png"));
    EXPECT_TRUE(Image::named("missing_icon_test.png").isPlaceholder());
}

TEST(Artwork, SoundNamesMapToTheSoundTheme)
{
    auto& table = ArtworkTable::shared();
    auto ring = table.soundFile("ring.wav");
    ASSERT_FALSE(ring.empty());
    EXPECT_EQ(ring.filename(), "phone-incoming-call.oga");
    EXPECT_FALSE(table.soundFile("push.wav").empty());
    EXPECT_TRUE(table.soundFile("never.wav").empty());
}

// A name with its folder picks that drawing of the theme: the up and down
// arrows then come from one set and fill their boxes alike (the theme's
// sized folders hold only the up one, padded into a larger box).
TEST(Artwork, IconsNamedWithTheirFolderComeFromThatFolder)
{
    auto& table = ArtworkTable::shared();
    table.install();
    EXPECT_EQ(table.themeIconFile("symbolic/actions/go-up-symbolic").parent_path().parent_path().filename(), "symbolic");
    EXPECT_TRUE(table.themeIconFile("symbolic/actions/no-such-icon-symbolic").empty());
    table.icon("arrow_up_test.png", "symbolic/actions/go-up-symbolic", { 14, 14 }, Color::hex(0x808080));
    table.icon("arrow_down_test.png", "symbolic/actions/go-down-symbolic", { 14, 14 }, Color::hex(0x808080));
    // The rows the drawing reaches.
    auto inkHeight = [](const Image& picture) {
        int top = picture.pixelHeight(), bottom = -1;
        for (int y = 0; y < picture.pixelHeight(); ++y)
            for (int x = 0; x < picture.pixelWidth(); ++x)
                if ((picture.pixel(x, y) >> 24) > 0x40) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    Image up = Image::named("arrow_up_test.png");
    Image down = Image::named("arrow_down_test.png");
    ASSERT_FALSE(up.isPlaceholder());
    ASSERT_FALSE(down.isPlaceholder());
    EXPECT_EQ(up.size(), down.size());
    EXPECT_GT(inkHeight(down), up.pixelHeight() * 2 / 3);
    EXPECT_EQ(inkHeight(up), inkHeight(down));
}

namespace {

std::vector<std::filesystem::path> keptArtworkFolders(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

}

// A picture with text is drawn once and read back from then on, exactly;
// the folder of another program, fonts or theme goes when this set is
// first written, a spoilt file is drawn again, and without a folder every
// ask draws.
TEST(Artwork, KeptShapesAreDrawnOnceAndReadBack)
{
    using platform::ui::GraphicsContext;
    using platform::ui::Rect;
    murrex::test::TempDir dir;
    std::filesystem::create_directories(dir / "0123456789abcdef");
    std::filesystem::create_directories(dir / "notes");
    auto& table = ArtworkTable::shared();
    table.setKeptDrawingsFolder(dir.path());
    auto draws = std::make_shared<int>(0);
    table.keptShape("kept_key_test.png", [draws] {
        ++*draws;
        return Image::drawn({ 60, 44 }, [](GraphicsContext& g) {
            platform::ui::TextStyle style;
            style.font = platform::ui::Font::systemFont(26);
            style.color = Color::rgb(40, 40, 40);
            style.alignment = platform::ui::TextAlignment::Center;
            g.drawText("5", Rect(0, 0, 60, 32), style);
        });
    });
    table.keptShape("kept_fill_test.png", [] { return ArtworkTable::roundedFill({ 20, 20 }, Color::hex(0x26b400), 6); });

    const Image first = table.image("kept_key_test.png");
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(*draws, 1);
    // The stale set went; what is not a set stays.
    auto folders = keptArtworkFolders(dir.path());
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[1].filename(), "notes");
    const auto keptFile = folders[0] / "kept_key_test.kept";
    ASSERT_TRUE(std::filesystem::exists(keptFile));

    const Image again = table.image("kept_key_test@2x.png");
    EXPECT_EQ(*draws, 1);
    EXPECT_EQ(again.size(), first.size());
    EXPECT_EQ(again.scale(), first.scale());
    EXPECT_EQ(again.pixels(), first.pixels());
    const Image fill = table.image("kept_fill_test.png");
    const Image fillAgain = table.image("kept_fill_test.png");
    EXPECT_TRUE(fillAgain.isStretchable());
    EXPECT_EQ(fillAgain.capInsets(), fill.capInsets());
    EXPECT_EQ(fillAgain.pixels(), fill.pixels());

    ASSERT_TRUE(platform::writeFileAtomically(keptFile, "not a drawing"));
    EXPECT_EQ(table.image("kept_key_test.png").pixels(), first.pixels());
    EXPECT_EQ(*draws, 2);
    EXPECT_EQ(table.image("kept_key_test.png").pixels(), first.pixels());
    EXPECT_EQ(*draws, 2);

    table.setKeptDrawingsFolder({});
    (void)table.image("kept_key_test.png");
    (void)table.image("kept_key_test.png");
    EXPECT_EQ(*draws, 4);

}

// An icon is kept as drawn like a picture with text: a later run reads it
// back without the theme's file; a change in the theme's icon folders
// (an icon added, removed or replaced) has it drawn from the theme again.
TEST(Artwork, IconsAreKeptAsDrawnUntilTheThemesFoldersChange)
{
    murrex::test::TempDir dir;
    const auto theme = dir / "theme";
    const auto apps = theme / "64x64" / "apps";
    std::filesystem::create_directories(apps);
    ASSERT_TRUE(platform::writeFileAtomically(theme / "index.theme", "[Icon Theme]\nName=Test\n"));
    auto svg = [](const char* colour) {
        return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='") + colour
            + "'/></svg>";
    };
    ASSERT_TRUE(platform::writeFileAtomically(apps / "kept-test-icon.svg", svg("#0000ff")));
    auto& table = ArtworkTable::shared();
    table.setThemeFolders(theme, "/usr/share/sounds/freedesktop/stereo");
    table.setKeptDrawingsFolder(dir / "kept");
    table.icon("kept_icon_test.png", "kept-test-icon", { 10, 10 });

    const Image first = table.image("kept_icon_test.png");
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixel(2, 2), 0xFF0000FFu);

    // The icon's file goes and its folder keeps its time: read back as drawn.
    const auto folderTime = std::filesystem::last_write_time(apps);
    std::filesystem::remove(apps / "kept-test-icon.svg");
    std::filesystem::last_write_time(apps, folderTime);
    table.setThemeFolders(theme, "/usr/share/sounds/freedesktop/stereo");
    const Image kept = table.image("kept_icon_test.png");
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(kept.pixels(), first.pixels());

    // The icon comes back in another colour: its folder changed, so it is
    // drawn from the theme again.
    ASSERT_TRUE(platform::writeFileAtomically(apps / "kept-test-icon.svg", svg("#ff0000")));
    table.setThemeFolders(theme, "/usr/share/sounds/freedesktop/stereo");
    EXPECT_EQ(table.image("kept_icon_test.png").pixel(2, 2), 0xFFFF0000u);

    table.setKeptDrawingsFolder({});
    table.setThemeFolders("/usr/share/icons/Papirus", "/usr/share/sounds/freedesktop/stereo");
}
