// Pictures of the gift views that no earlier subsystem draws: the tile and
// price-strip grounds, the sheet's line, the page dots, the count label's
// ground, the selected-tab mark and the two diamonds, drawn in code.
#include "Classes/games/gifts/GiftScreens.h"

#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"

namespace murrex::games {

using namespace platform::ui;

namespace {

Image roundedGround(Size size, double radius, Color fill, Color border)
{
    return Image::drawn(size, [=](GraphicsContext& g) {
        Rect r { 0.5, 0.5, size.width - 1, size.height - 1 };
        g.fillRoundedRect(r, radius, fill);
        g.strokeRoundedRect(r, radius, border, 1);
    }).stretchable(EdgeInsets { radius + 1, radius + 1, radius + 1, radius + 1 });
}

Image dot(Color colour)
{
    return Image::drawn({ 8, 9 }, [=](GraphicsContext& g) { g.fillEllipse({ 1, 1.5, 6, 6 }, colour); });
}

Image diamond(Color colour)
{
    return Image::drawn({ 42, 35 }, [=](GraphicsContext& g) {
        g.setFillColor(colour);
        g.moveTo({ 6, 12 });
        g.lineTo({ 13, 3 });
        g.lineTo({ 29, 3 });
        g.lineTo({ 36, 12 });
        g.lineTo({ 21, 32 });
        g.closePath();
        g.fillPath();
    });
}

}

void registerGiftArtwork(ArtworkTable& art)
{
    const Color line = Color::rgb(219, 219, 219);
    art.shape("PresentViewButtonBKG.png", [line] { return roundedGround({ 24, 24 }, 6, Color::whiteColor(), line); });
    art.shape("PresentViewImageBKG.png", [line] { return roundedGround({ 20, 19 }, 4, Color::rgb(246, 246, 246), line); });
    art.shape("giftLine.png", [] { return Image::filled({ 297, 2 }, Color::rgb(18, 121, 246, 0.35)); });
    art.shape("giftPageControl.png", [] { return dot(Color::rgb(213, 214, 216)); });
    art.shape("giftPageControlHL.png", [] { return dot(Color::rgb(161, 163, 166)); });
    art.shape("label_gift_bg.png", [] { return Image::filled({ 4, 4 }, Color::rgb(60, 60, 60)); });
    // The selected gift tab's mark: the tab draws it left of its title and
    // pulls the title 85 points back over it, so the pill sits in the right
    // part of the 85-point picture, under a two-character title.
    art.shape("Scence_Shake_tip_btn_click", [] {
        return Image::drawn({ 85, 30 }, [](GraphicsContext& g) {
            const Rect pill { 28.5, 1.5, 56, 27 };
            g.fillRoundedRect(pill, 13.5, Color::rgb(226, 242, 250));
            g.strokeRoundedRect(pill, 13.5, Color::rgb(0, 165, 224), 1);
        });
    });
    art.shape("blueDiamond_42.png", [] { return diamond(Color::rgb(30, 136, 229)); });
    art.shape("redDiamond_42.png", [] { return diamond(Color::rgb(229, 57, 53)); });
    if (!art.knowsImage("title_gift.png"))
        art.icon("title_gift.png", "emblem-favorite-symbolic", { 16, 16 }, Color::rgb(236, 84, 96));
}

}
