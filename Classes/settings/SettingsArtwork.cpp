// Pictures of the settings screens: row icons from the icon theme, the
// membership badges and new-item mark drawn in code.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"

namespace murrex {

using namespace platform::ui;

namespace {

Image roundBadge(Color color, double size)
{
    return Image::drawn({ size, size }, [color, size](GraphicsContext& g) {
        g.fillEllipse(Rect(1, 1, size - 2, size - 2), color);
    });
}

}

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
        { "gd_i4_4t43.png", "help-feedback", Color::rgb(60, 150, 220) },
        { "general_icon.png", "preferences-system", Color::rgb(120, 120, 130) },
        { "gd_i4_3t44.png", "help-about", Color::rgb(60, 150, 220) },
        { "gamecenter.png", "applications-games", Color::rgb(150, 100, 200) },
        { "gd_i1_1t13.png", "user-info", Color::rgb(60, 150, 220) },
        { "exchange_icon.png", "exchange-positions-clockwise", Color::rgb(90, 170, 90) },
        { "reminder_icon.png", "preferences-desktop-notification", Color::rgb(236, 84, 96) },
        { "gd_i3_1t31.png", "call-start", Color::rgb(90, 170, 90) },
        { "gd_i1_2t14.png", "dialog-password", Color::rgb(120, 120, 130) },
        { "gd_i4_1t41.png", "help-faq", Color::rgb(60, 150, 220) },
        { "gd_i4_3t45.png", "rating", Color::rgb(240, 190, 40) },
        { "gd_i2_1t21.png", "software-update-available", Color::rgb(90, 170, 90) },
    };
    for (const auto& icon : icons)
        if (!art.knowsImage(icon.name))
            art.icon(icon.name, icon.theme, { 24, 24 }, icon.tint);
    if (!art.knowsImage("more_new_icon.png"))
        art.shape("more_new_icon.png", [] { return roundBadge(Color::rgb(236, 60, 60), 10); });
    // The membership badges: lit in their colour, unlit grey.
    struct Badge {
        const char* lit;
        const char* dark;
        Color color;
    };
    const Badge marks[] = {
        { "person_blueDioamd.png", "person_blueDioamd_dark.png", Color::rgb(60, 140, 230) },
        { "person_redDioamd.png", "person_redDioamd_dark.png", Color::rgb(230, 70, 70) },
        { "person_yellowDioamd.png", "person_yellowDioamd_dark.png", Color::rgb(240, 190, 40) },
        { "person_showPhoneNum.png", "person_noPhoneNum.png", Color::rgb(90, 170, 90) },
        { "person_vipDioamd.png", "person_vip_dark.png", Color::rgb(200, 120, 30) },
    };
    for (const auto& mark : marks) {
        Color lit = mark.color;
        if (!art.knowsImage(mark.lit))
            art.shape(mark.lit, [lit] { return roundBadge(lit, 18); });
        if (!art.knowsImage(mark.dark))
            art.shape(mark.dark, [] { return roundBadge(Color::rgb(205, 205, 210), 18); });
    }
}

}
