// Pictures of the settings screens: row icons from the icon theme, the
// membership badges and new-item mark drawn in code.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"

namespace murrex {

using namespace platform::ui;

namespace {

// The disc is inset one point on each side, so a size of 10 gives an 8-point disc with its edge
// clear of the picture's border.
Image roundBadge(Color color, double size)
{
    return Image::drawn({ size, size }, [color, size](GraphicsContext& g) {
        g.fillEllipse(Rect(1, 1, size - 2, size - 2), color);
    });
}

// The marks table at the end of registerSettingsArtwork picks one for each badge. symbolBadge has
// a case for each value; a new one without a case would draw as a bare disc.
enum class BadgeSymbol { Diamond, Phone, Vip };

// An 18-point membership badge: a disc of its colour with a white symbol,
// a cut gem for the diamonds, a handset for the shown number, a V for VIP.
Image symbolBadge(Color color, BadgeSymbol symbol)
{
    return Image::drawn({ 18, 18 }, [color, symbol](GraphicsContext& g) {
        g.fillEllipse(Rect(1, 1, 16, 16), color);
        const Color white = Color::whiteColor();
        switch (symbol) {
        case BadgeSymbol::Diamond:
            g.setFillColor(white);
            g.beginPath();
            g.moveTo({ 6.5, 5 });
            g.lineTo({ 11.5, 5 });
            g.lineTo({ 14, 7.8 });
            g.lineTo({ 9, 14 });
            g.lineTo({ 4, 7.8 });
            g.closePath();
            g.fillPath();
            // A line in the badge's own colour across the gem's widest level, y 7.8, where the
            // side corners lie. It has to follow the white fill, which would otherwise cover it.
            g.drawLine({ 4.5, 7.8 }, { 13.5, 7.8 }, color, 0.8);
            break;
        case BadgeSymbol::Phone:
            // The order matters: the white body goes first, then the screen and the round button
            // are painted over it in the badge colour, so they look cut out of it.
            g.fillRoundedRect(Rect(6, 3.5, 6, 11), 1.5, white);
            g.fillRect(Rect(7, 5, 4, 6.5), color);
            g.fillEllipse(Rect(8.3, 12.1, 1.4, 1.4), color);
            break;
        case BadgeSymbol::Vip:
            g.setStrokeColor(white);
            g.setLineWidth(2.2);
            // Three points left open and stroked. Closing the path would add a bar across the top
            // and turn the V into a triangle.
            g.beginPath();
            g.moveTo({ 5.2, 5.2 });
            g.lineTo({ 9, 13.2 });
            g.lineTo({ 12.8, 5.2 });
            g.strokePath();
            break;
        }
    });
}

// A chat background drawn in code: a soft two-colour gradient with a
// pattern of circles, so each built-in picture is told apart at a glance.
Image patternBackground(Size size, Color top, Color bottom, Color dots, int seed)
{
    return Image::drawn(size, [=](GraphicsContext& g) {
        g.fillVerticalGradient(Rect(0, 0, size.width, size.height), top, bottom);
        const double step = size.width / 5;
        // The bound goes one step past the height so that circles cut by the bottom edge are drawn
        // too. At 320 by 568 the step is 64 and the rows run from 0 to 9; row 9 is centred at 576,
        // below the edge, with its top still showing.
        for (int row = 0; row * step < size.height + step; ++row)
            for (int col = 0; col < 6; ++col) {
                // The remainder, 0 to 3, gives a radius of 0.18, 0.24, 0.30 or 0.36 of a step. Row
                // 1, column 2, seed 0 gives 13 % 4 = 1, so 0.24 * 64 = 15.36. Two neighbours in a
                // row reach at most 0.72 of a step together, so the translucent circles don't
                // overlap.
                double r = step * (0.18 + 0.06 * ((row * 7 + col * 3 + seed) % 4));
                // Every other row moves right by half a step, and the seed's parity decides which.
                // Column 5 of an unmoved row is centred on the right edge, which is why there are
                // six columns for five steps.
                double x = col * step + ((row + seed) % 2) * step / 2;
                g.fillEllipse(Rect(x - r, row * step - r, 2 * r, 2 * r), dots);
            }
    });
}

// The gradient's two ends and the colour of the circles laid over it.
struct Palette {
    Color top, bottom, dots;
};

// The circles' alpha is a fraction, 90 / 255.0 or about 0.35, so the gradient shows through them.
// The divisor must stay a floating-point number: 90 / 255 in integers is 0.
const Palette kPalettes[6] = {
    { Color::rgb(226, 236, 244), Color::rgb(200, 218, 232), Color::rgb(255, 255, 255, 90 / 255.0) },
    { Color::rgb(255, 236, 210), Color::rgb(250, 206, 170), Color::rgb(255, 255, 255, 90 / 255.0) },
    { Color::rgb(214, 240, 214), Color::rgb(170, 220, 180), Color::rgb(255, 255, 255, 90 / 255.0) },
    { Color::rgb(236, 222, 248), Color::rgb(206, 186, 236), Color::rgb(255, 255, 255, 90 / 255.0) },
    { Color::rgb(255, 226, 232), Color::rgb(246, 186, 200), Color::rgb(255, 255, 255, 90 / 255.0) },
    { Color::rgb(210, 236, 246), Color::rgb(150, 206, 230), Color::rgb(255, 255, 255, 90 / 255.0) },
};

}

// The built-in gallery pictures (the service's are drawn the same way by
// the stand-in): palette i, at thumbnail or full size.
Image galleryPicture(int index, bool large)
{
    // The index wraps round the six palettes, so 7 takes palette 1, and the cast to unsigned keeps
    // the subscript in range for a negative index as well.
    const Palette& p = kPalettes[size_t(index) % 6];
    // The index goes on unwrapped as the seed, so pictures 0 and 6 share colours but differ in
    // their circles. The step is a fifth of the width, so both sizes have the same number of
    // circles across.
    return patternBackground(large ? Size { 320, 568 } : Size { 100, 100 }, p.top, p.bottom, p.dots, index);
}

// Registers each picture under the file name the screens ask for, but only where the table doesn't
// know that name yet, so a picture already there wins over the drawn one. Shapes are handed over
// as functions that make the image, so what they capture has to stay valid after this function
// returns.
void registerSettingsArtwork(ArtworkTable& art)
{
    struct Icon {
        const char* name;
        const char* theme;
        Color tint;
    };
    const Icon icons[] = {
        { "more_look_zorbit.png", "view-bank-account", Color::rgb(246, 166, 35) },
        { "coupon.png", "bookmark-new", Color::rgb(236, 84, 96) },
        { "perchase_zorbit.png", "view-financial-account-cash", Color::rgb(246, 166, 35) },
        { "perchase_vip.png", "starred", Color::rgb(240, 190, 40) },
        { "zk_more_exchange_icon.png", "exchange-positions", Color::rgb(90, 170, 90) },
        { "share_icon.png", "emblem-shared", Color::rgb(60, 150, 220) },
        { "zk_more_beans_icon.png", "favorites", Color::rgb(246, 166, 35) },
        { "gd_i4_4t43.png", "document-edit", Color::rgb(60, 150, 220) },
        { "general_icon.png", "preferences-system", Color::rgb(120, 120, 130) },
        { "gd_i4_3t44.png", "help-about", Color::rgb(60, 150, 220) },
        { "gamecenter.png", "applications-games", Color::rgb(150, 100, 200) },
        { "gd_i1_1t13.png", "user-info", Color::rgb(60, 150, 220) },
        { "exchange_icon.png", "exchange-positions-clockwise", Color::rgb(90, 170, 90) },
        { "reminder_icon.png", "stock_bell", Color::rgb(236, 84, 96) },
        { "gd_i3_1t31.png", "call-start", Color::rgb(90, 170, 90) },
        { "gd_i1_2t14.png", "object-locked", Color::rgb(120, 120, 130) },
        { "gd_i4_3t45.png", "rating", Color::rgb(240, 190, 40) },
        { "gd_i2_1t21.png", "view-refresh", Color::rgb(90, 170, 90) },
    };
    for (const auto& icon : icons)
        if (!art.knowsImage(icon.name))
            art.icon(icon.name, icon.theme, { 24, 24 }, icon.tint);
    // Help and the address-book match: the theme has no plain round icons of
    // them, so their marks go, knocked out, on a disc of the size and place
    // of the about row's.
    const struct {
        const char* name;
        const char* theme;
    } discIcons[] = {
        { "gd_i4_1t41.png", "help-contents" },
        { "contacts_match_icon.png", "avatar-default-symbolic" },
    };
    for (const auto& icon : discIcons) {
        if (art.knowsImage(icon.name))
            continue;
        // The theme's file is looked for when the mark is first drawn.
        art.shape(icon.name, [&art, theme = std::string(icon.theme)] {
            // The table is captured by reference and must outlive this function; the theme name is
            // a copy of its own.
            auto file = art.themeIconFile(theme);
            Image mark = file.empty() ? Image() : Image::fromSVGFile(file, { 14, 14 });
            return Image::drawn({ 24, 24 }, [&](GraphicsContext& g) {
                g.fillEllipse(Rect(5, 5, 14, 14), Color::rgb(60, 150, 220));
                // Without a theme file the mark is empty and the plain blue disc stands alone.
                if (mark)
                    g.drawImage(mark.tinted(Color::whiteColor()), Rect(5, 5, 14, 14));
            });
        });
    }
    if (!art.knowsImage("more_new_icon.png"))
        art.shape("more_new_icon.png", [] { return roundBadge(Color::rgb(236, 60, 60), 10); });
    // The gallery: bundled thumbnails, the default full picture, the strips.
    if (!art.knowsImage("CustomBKGDefault.jpg"))
        art.shape("CustomBKGDefault.jpg", [] { return galleryPicture(0, false); });
    // Palette 0 went to the default picture above, so these five take palettes 1 to 5 and no two
    // bundled thumbnails look alike. The number is captured by value because the loop variable is
    // gone once the loop ends.
    for (int i = 1; i <= 5; ++i) {
        std::string name = "thumb_bj" + std::to_string(i) + ".png";
        if (!art.knowsImage(name))
            art.shape(name, [i] { return galleryPicture(i, false); });
    }
    if (!art.knowsImage("thumbImageSelect.png"))
        art.shape("thumbImageSelect.png", [] {
            // As wide as a 100-point thumbnail and a quarter of its height, with an alpha of about
            // 0.78 so that the picture stays visible beneath.
            return Image::drawn({ 100, 25 }, [](GraphicsContext& g) {
                g.fillRect(Rect(0, 0, 100, 25), Color::rgb(40, 160, 80, 200 / 255.0));
                g.setStrokeColor(Color::whiteColor());
                g.setLineWidth(2.5);
                // The tick runs down to (47, 19) and up to (60, 6); its ends at x 40 and 60 centre
                // it on the strip's width.
                g.moveTo({ 40, 12 });
                g.lineTo({ 47, 19 });
                g.lineTo({ 60, 6 });
                g.strokePath();
            });
        });
    if (!art.knowsImage("customBKGDowload.png"))
        art.shape("customBKGDowload.png", [] { return Image::filled({ 100, 25 }, Color::rgb(255, 255, 255, 200 / 255.0)); });
    if (!art.knowsImage("customBKGDowloadIcon.png"))
        art.icon("customBKGDowloadIcon.png", "download", { 16, 16 }, Color::rgb(60, 150, 220));
    // Help headers, the about page's logo and update button.
    if (!art.knowsImage("section_title1.png"))
        art.shape("section_title1.png", [] {
            return Image::drawn({ 20, 20 }, [](GraphicsContext& g) {
                g.fillVerticalGradient(Rect(0, 0, 20, 20), Color::rgb(250, 251, 253), Color::rgb(232, 236, 242));
                // A one-point line on the bottom row, y 19 to 20, drawn after the gradient so that
                // it stays on top.
                g.fillRect(Rect(0, 19, 20, 1), Color::rgb(210, 214, 222));
            });
        });
    if (!art.knowsImage("about_logo.png"))
        art.shape("about_logo.png", [] {
            return Image::drawn({ 200, 70 }, [](GraphicsContext& g) {
                // The 70-point square is centred in the width: 65 + 70 + 65 = 200. Both discs
                // below share its centre, (100, 35), and the smaller one, in the square's blue,
                // turns the white disc into a ring.
                g.fillRoundedRect(Rect(65, 0, 70, 70), 16, Color::rgb(40, 150, 230));
                g.fillEllipse(Rect(83, 18, 34, 34), Color::whiteColor());
                g.fillEllipse(Rect(92, 27, 16, 16), Color::rgb(40, 150, 230));
            });
        });
    if (!art.knowsImage("checkUpdata.png"))
        art.shape("checkUpdata.png", [] { return ArtworkTable::roundedFill({ 20, 20 }, Color::rgb(90, 170, 90), 6); });
    // The membership badges, each with its symbol: lit in their colour, unlit grey.
    struct Badge {
        const char* lit;
        const char* dark;
        Color color;
        BadgeSymbol symbol;
    };
    const Badge marks[] = {
        { "person_blueDioamd.png", "person_blueDioamd_dark.png", Color::rgb(60, 140, 230), BadgeSymbol::Diamond },
        { "person_redDioamd.png", "person_redDioamd_dark.png", Color::rgb(230, 70, 70), BadgeSymbol::Diamond },
        { "person_yellowDioamd.png", "person_yellowDioamd_dark.png", Color::rgb(240, 190, 40), BadgeSymbol::Diamond },
        { "person_showPhoneNum.png", "person_noPhoneNum.png", Color::rgb(90, 170, 90), BadgeSymbol::Phone },
        { "person_vipDioamd.png", "person_vip_dark.png", Color::rgb(200, 120, 30), BadgeSymbol::Vip },
    };
    for (const auto& mark : marks) {
        // Copies for the closures below: the marks array is local and gone when this function
        // returns.
        Color lit = mark.color;
        BadgeSymbol symbol = mark.symbol;
        if (!art.knowsImage(mark.lit))
            art.shape(mark.lit, [lit, symbol] { return symbolBadge(lit, symbol); });
        // The two states are checked separately, so one may come from the table and the other be
        // drawn. The unlit badge keeps the symbol and changes only the colour.
        if (!art.knowsImage(mark.dark))
            art.shape(mark.dark, [symbol] { return symbolBadge(Color::rgb(190, 190, 196), symbol); });
    }
}

}
