// Pictures of the profile screens that no earlier subsystem draws, and the
// emoji pictures that signatures show (the colour-emoji glyph of each
// emoji image file).
#include "Classes/chat/input/EmojiCodes.h"
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

// The album's vote icons: a heart for praise, an egg for the other vote;
// lit (red, yellow) once voted, grey before.
Image heartIcon(Color colour)
{
    return Image::drawn({ 18, 18 }, [colour](GraphicsContext& g) {
        g.beginPath();
        g.moveTo({ 9, 16 });
        g.curveTo({ 1, 10 }, { 1, 3 }, { 5, 2.5 });
        g.curveTo({ 7, 2.2 }, { 8.5, 3.5 }, { 9, 5 });
        g.curveTo({ 9.5, 3.5 }, { 11, 2.2 }, { 13, 2.5 });
        g.curveTo({ 17, 3 }, { 17, 10 }, { 9, 16 });
        g.closePath();
        g.setFillColor(colour);
        g.fillPath();
    });
}

Image eggIcon(Color colour)
{
    return Image::drawn({ 18, 18 }, [colour](GraphicsContext& g) {
        g.fillEllipse({ 4, 2, 10, 14 }, colour);
        g.fillEllipse({ 6.5, 4.5, 3, 4 }, Color::white(1, 0.45));
    });
}

// The translucent halves of the browser's vote bar.
Image barHalf(double alpha)
{
    return Image::drawn({ 8, 8 }, [alpha](GraphicsContext& g) { g.fillRect({ 0, 0, 8, 8 }, Color::white(0.08, alpha)); });
}

// The album grid's photo frame: a white card with a soft edge.
Image photoFrame()
{
    return Image::drawn({ 94, 122 }, [](GraphicsContext& g) {
        g.fillRoundedRect({ 1, 1.5, 92, 120 }, 3, Color::white(0, 0.08));
        g.fillRoundedRect({ 2, 2, 90, 117 }, 3, Color::whiteColor());
    });
}

// The star of the star level: a five-pointed gold star.
Image starIcon()
{
    return Image::drawn({ 19, 19 }, [](GraphicsContext& g) {
        g.beginPath();
        for (int i = 0; i < 10; ++i) {
            double r = i % 2 ? 3.8 : 9;
            double a = -M_PI / 2 + i * M_PI / 5;
            Point p { 9.5 + r * std::cos(a), 10 + r * std::sin(a) };
            if (i == 0)
                g.moveTo(p);
            else
                g.lineTo(p);
        }
        g.closePath();
        g.setFillColor(Color::rgb(255, 180, 0));
        g.fillPath();
    });
}

Image addTile(bool pressed)
{
    return Image::drawn({ 76, 76 }, [pressed](GraphicsContext& g) {
        g.fillRoundedRect({ 0, 0, 76, 76 }, 6, pressed ? Color::white(0.85) : Color::white(0.95));
        g.strokeRoundedRect({ 1, 1, 74, 74 }, 6, Color::white(0.72), 1.5);
        g.fillRect({ 36, 20, 4, 36 }, Color::white(0.6));
        g.fillRect({ 20, 36, 36, 4 }, Color::white(0.6));
    });
}

}

void registerProfileArtwork(ArtworkTable& art)
{
    art.shape("zan_icon_l.png", [] { return heartIcon(Color::white(0.75)); });
    art.shape("zan_icon_h.png", [] { return heartIcon(Color::rgb(236, 84, 96)); });
    art.shape("btn_save_l.png", [] { return eggIcon(Color::white(0.75)); });
    art.shape("btn_save_h.png", [] { return eggIcon(Color::rgb(247, 200, 80)); });
    for (const char* name : { "pic_btn_left_l.png", "pic_btn_right_l.png" })
        art.shape(name, [] { return barHalf(0.72); });
    for (const char* name : { "pic_btn_left_h.png", "pic_btn_right_h.png" })
        art.shape(name, [] { return barHalf(0.9); });
    art.shape("photo_cell_bg.png", photoFrame);
    art.shape("ms_star_iocn.png", starIcon);
    art.shape("photoAlbum_add_n.png", [] { return addTile(false); });
    art.shape("photoAlbum_add_h.png", [] { return addTile(true); });
    // The default head at the big head view's size: the silhouette on its
    // grey tile, as the small default head shows it.
    art.shape("head_big_default.png", [&art] {
        Image person = Image::fromSVGFile(art.themeIconFile("avatar-default-symbolic"), { 222, 222 }).tinted(Color::whiteColor());
        return Image::drawn({ 320, 320 }, [&](GraphicsContext& g) {
            g.fillRect({ 0, 0, 320, 320 }, Color::hex(0xb8c2cc));
            if (!person.isNull())
                g.drawImage(person, { 49, 60, 222, 222 });
        });
    });
    if (!art.knowsImage("chating_img_down_false_show.png"))
        art.icon("chating_img_down_false_show.png", "image-missing", { 96, 96 }, Color::white(0.55));
    art.icon("modify_text_clear.png", "edit-clear-symbolic", { 22, 22 }, Color::white(0.6));
    if (!art.knowsImage("emojiIcon.png"))
        art.icon("emojiIcon.png", "face-smile-symbolic", { 25, 25 }, Color::white(0.45));
    if (!art.knowsImage("title_gift.png"))
        art.icon("title_gift.png", "emblem-favorite-symbolic", { 16, 16 }, Color::rgb(236, 84, 96));
    for (auto set : { emoji::Set::Still, emoji::Set::Animated }) {
        for (int i = 0; i < emoji::count(set); ++i) {
            std::string file = emoji::imageFile(set, i);
            if (!file.empty() && !art.knowsImage(file))
                art.shape(file, [file] { return emoji::imageForFile(file, 22); });
        }
    }
}

}
