// Pictures of the gold TrueHeart room and carousel: the room's backgrounds
// and instructions, the start button, the tips panel and field faces, the
// head tiles and the six carousel faces of each sex; drawn in code.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextStyle.h"

#include <string>

namespace murrex {

using namespace platform::ui;

namespace {

// Shared by the instructions' title, the start button's disc and the head frame, so a change here
// recolours all three.
const Color kGold = Color::rgb(236, 178, 56);

// The colours are captured by copy, so the drawing does not depend on this call's arguments
// staying alive.
Image room(Color top, Color bottom)
{
    return Image::drawn({ 320, 568 }, [top, bottom](GraphicsContext& g) { g.fillVerticalGradient(Rect(0, 0, 320, 568), top, bottom); });
}

// The height changes just the dark ground. Title and body sit at fixed places, the body ending at
// 200 + 160 = 360, so the text fits both the 568 and the 480 variant.
Image instructions(double height)
{
    return Image::drawn({ 320, height }, [height](GraphicsContext& g) {
        g.fillRect(Rect(0, 0, 320, height), Color::rgb(0, 0, 0, 0.78));
        TextStyle title;
        title.font = Font::boldSystemFont(22);
        title.color = kGold;
        title.alignment = TextAlignment::Center;
        g.drawText("成为大咖", Rect(20, 150, 280, 30), title);
        TextStyle body;
        body.font = Font::systemFont(15);
        body.color = Color::whiteColor();
        body.alignment = TextAlignment::Center;
        body.lineBreak = LineBreakMode::WordWrap;
        g.drawText("获得大咖资格并填写大咖名后，\n点击开始，等待有缘人来电；\n通话超过三分钟即可获得金币。\n\n点击任意位置继续", Rect(20, 200, 280, 160), body);
    });
}

// A radius of 0 gives square corners, which the 270 by 2 dividing line relies on.
Image goldFace(Color fill, double radius, Size size)
{
    return Image::drawn(size, [fill, radius, size](GraphicsContext& g) { g.fillRoundedRect(Rect(0, 0, size.width, size.height), radius, fill); });
}

// A white head and shoulders on a coloured square. The index lowers the head by 0 to 2 points:
// index 4 puts it at 18 + 4 % 3 = 19. Indexes 0 and 3 give the same figure, so the background has
// to tell them apart. At its lowest the head ends at 56, still clear of the shoulders at 58.
Image person(Color background, int index)
{
    return Image::drawn({ 100, 100 }, [background, index](GraphicsContext& g) {
        g.fillRect(Rect(0, 0, 100, 100), background);
        g.fillEllipse(Rect(32, 18 + index % 3, 36, 36), Color::rgb(255, 255, 255, 0.92));
        g.fillRoundedRect(Rect(20, 58, 60, 42), 20, Color::rgb(255, 255, 255, 0.92));
    });
}

}

// Each picture is entered under the file name by which the screens ask for it, so a name changed
// here must change there too, as with the two that FamaleHead loads.
void registerGoldArtwork(ArtworkTable& art)
{
    art.shape("gold_trueHeart_wait_bg.jpg", [] { return room(Color::rgb(58, 34, 20), Color::rgb(18, 14, 12)); });
    art.shape("gold_trueHeart_wait_bg2.jpg", [] { return room(Color::rgb(92, 40, 64), Color::rgb(24, 14, 22)); });
    art.shape("gold_tip_image1.png", [] { return instructions(568); });
    art.shape("gold_tip_image.png", [] { return instructions(480); });
    // The 72-point disc is centred in a taller picture, with 24 points left clear above and below
    // (24 + 72 + 24 = 120).
    art.shape("gold_true_heart_start.png", [] {
        return Image::drawn({ 72, 120 }, [](GraphicsContext& g) {
            g.fillEllipse(Rect(0, 24, 72, 72), kGold);
            g.strokeEllipse(Rect(3, 27, 66, 66), Color::rgb(255, 236, 180), 2);
            TextStyle text;
            text.font = Font::boldSystemFont(20);
            text.color = Color::rgb(90, 50, 10);
            text.alignment = TextAlignment::Center;
            g.drawText("开始", Rect(0, 48, 72, 26), text);
        });
    });
    art.shape("gold_trueheart_tip_bg.png", [] { return goldFace(Color::rgb(255, 248, 230, 0.92), 10, { 276, 107 }); });
    art.shape("eligible_applay.png", [] { return goldFace(Color::rgb(255, 236, 180), 14, { 76, 28 }); });
    art.shape("gold_trueHeart_sq.png", [] { return goldFace(Color::rgb(220, 190, 120), 0, { 270, 2 }); });
    // The role-name field: a light ground in a tan edge, so that it stands
    // out of the panel's cream and a grey hint reads apart from a dark name.
    art.shape("gold_textField_bg.png", [] {
        return Image::drawn({ 20, 20 }, [](GraphicsContext& g) {
            // The lighter face is inset by 1 point with a radius smaller by 1, so the tan below it
            // shows as an even edge around the corners too.
            g.fillRoundedRect(Rect(0, 0, 20, 20), 6, Color::rgb(160, 130, 90));
            g.fillRoundedRect(Rect(1, 1, 18, 18), 5, Color::rgb(255, 252, 244));
        });
    });
    // The same 63-point square as the frame view in FamaleHead, so it is shown without scaling.
    art.shape("famale_head_bg.png", [] { return goldFace(kGold, 8, { 63, 63 }); });
    art.shape("famale_gold_defult.png", [] { return person(Color::rgb(200, 170, 120), 0); });
    const uint32_t women[] = { 0xf28cb1, 0xe86a92, 0xf5a3c7, 0xd9568a, 0xf7b6d2, 0xc94a7e };
    const uint32_t men[] = { 0x6fa8dc, 0x4a86c8, 0x8fbde8, 0x3d6fb0, 0x9cc8f0, 0x2f5d9a };
    for (int i = 0; i < 6; ++i) {
        // Splits a 0xRRGGBB value into its channels: 0xf28cb1 gives 242, 140, 177. The top byte is
        // zero in these tables, so red needs no mask.
        auto colour = [](uint32_t rgb) { return Color::rgb(int(rgb >> 16), int((rgb >> 8) & 0xff), int(rgb & 0xff)); };
        // File names count from 1 while i counts from 0, so i = 0 makes "1_famale.png". The colour
        // and index are captured by value because the tables and the loop variable are gone once
        // this function returns.
        art.shape(std::to_string(i + 1) + "_famale.png", [c = colour(women[i]), i] { return person(c, i); });
        art.shape(std::to_string(i + 1) + "_male.png", [c = colour(men[i]), i] { return person(c, i); });
    }
}

}
