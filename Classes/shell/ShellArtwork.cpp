// The image and sound names of the shell's own screens: the tab bar, the
// push overlay, the navigation back button, the call sheets' help button,
// the default head image, and the sounds of calls and messages.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"

#include <numbers>
#include <string>

namespace murrex {

using platform::ui::Color;
using platform::ui::GraphicsContext;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

const Color kTabNormal = Color::hex(0x8e8e93);
const Color kTabSelected = Color::hex(0x127bb4); // white reads on it (4.5:1)
const Color kBadgeRed = Color::hex(0xe9120c); // white counts read on it (4.5:1)

}

void registerShellArtwork(ArtworkTable& t)
{
    // Tab bar: normal and selected icons of the five tabs, the dial tab's
    // keypad-open pair, the bar background and the count badges.
    struct TabIcon { const char* normal; const char* selected; const char* icon; };
    for (auto& tab : { TabIcon { "D_1_downs.png", "D_1_down.png", "input-dialpad-symbolic" },
             TabIcon { "D_1_ups.png", "D_1_up.png", "pan-up-symbolic" },
             TabIcon { "D_3_n.png", "D_3_h.png", "chat-message-new-symbolic" },
             TabIcon { "D_2_n.png", "D_2_h.png", "system-users-symbolic" },
             TabIcon { "D_5_n.png", "D_5_h.png", "star-new-symbolic" },
             TabIcon { "D_4_n.png", "D_4_h.png", "view-more-horizontal-symbolic" } }) {
        t.icon(tab.normal, tab.icon, { 26, 26 }, kTabNormal);
        t.icon(tab.selected, tab.icon, { 26, 26 }, kTabSelected);
    }
    t.shape("D_Bg.png", [] {
        Image bar = Image::drawn({ 320, 49 }, [](GraphicsContext& g) {
            g.fillRect(Rect(0, 0, 320, 49), Color::hex(0xf7f7f8));
            g.fillRect(Rect(0, 0, 320, 0.5), Color::hex(0xc8c7cc));
        });
        return bar.stretchable(160, 24);
    });
    t.shape("tab_unread_bg.png", [] { return ArtworkTable::roundedFill({ 22, 22 }, kBadgeRed, 11); });
    t.shape("tab_unread1_bg.png", [] { return ArtworkTable::roundedFill({ 30, 22 }, kBadgeRed, 11); });
    t.shape("zk_red_dot_bg.png", [] {
        return Image::drawn({ 9, 9 }, [](GraphicsContext& g) { g.fillEllipse(Rect(0, 0, 9, 9), kBadgeRed); });
    });

    // Navigation back button (white on the blue bar; pressed a little dimmer).
    t.icon("zk_return_icon.png", "go-previous-symbolic", { 22, 22 }, Color::whiteColor());
    t.icon("zk_return_icon_h.png", "go-previous-symbolic", { 22, 22 }, Color::white(1, 0.6));

    // Push overlay: panel, text backing, bell and close button.
    t.shape("push_bgImage2.png", [] { return ArtworkTable::roundedFill({ 40, 40 }, Color::whiteColor(), 10); });
    t.shape("push_bgImage1.png", [] { return ArtworkTable::roundedFill({ 20, 20 }, Color::hex(0xf2f4f7), 6); });
    t.shape("push_hone.png", [&t] {
        Image bell = Image::fromSVGFile(t.themeIconFile("notification-symbolic"), { 33, 33 }).tinted(Color::whiteColor());
        return Image::drawn({ 57, 59 }, [&](GraphicsContext& g) {
            g.fillEllipse(Rect(0, 1, 57, 57), kTabSelected);
            g.drawImage(bell, Rect(12, 13, 33, 33));
        });
    });
    t.shape("push_shutDown.png", [&t] {
        Image cross = Image::fromSVGFile(t.themeIconFile("window-close-symbolic"), { 22, 22 }).tinted(Color::whiteColor());
        return Image::drawn({ 50, 50 }, [&](GraphicsContext& g) {
            g.fillEllipse(Rect(9, 9, 32, 32), Color::hex(0x5b6270));
            g.drawImage(cross, Rect(14, 14, 22, 22));
        });
    });

    // Call-type sheets: the help button, the call-cost picture in alerts.
    for (const char* name : { "dial_help_n.png", "dial_help_n_1.png" })
        t.icon(name, "help-about-symbolic", { 26, 26 }, kTabSelected);
    for (const char* name : { "dial_help_h.png", "dial_help_h_1.png" })
        t.icon(name, "help-about-symbolic", { 26, 26 }, Color::hex(0x0f6ea3));
    t.icon("call_money.png", "call-start-symbolic", { 35, 25 }, Color::hex(0x2fb45a));

    // The default head image: a grey silhouette on a light disc.
    t.shape("head_murrex_normal.png", [&t] {
        Image person = Image::fromSVGFile(t.themeIconFile("avatar-default-symbolic"), { 52, 52 }).tinted(Color::whiteColor());
        return Image::drawn({ 75, 75 }, [&](GraphicsContext& g) {
            g.fillRoundedRect(Rect(0, 0, 75, 75), 8, Color::hex(0xb8c2cc));
            g.drawImage(person, Rect(11.5, 14, 52, 52));
        });
    });
    t.shape("Default-568h.png", [] {
        return Image::drawn({ 320, 568 }, [](GraphicsContext& g) { g.fillRect(Rect(0, 0, 320, 568), kTabSelected); });
    });

    // The shared widgets' pictures: bars, alerts, cells, tips, segment
    // controls, pull-to-refresh, the progress overlay and profile badges.
    // The bar's blue is deep enough for its white buttons' titles to read
    // from top to bottom (4.5:1).
    const Color kBar = Color::hex(0x1974ad);
    for (auto [name, height] : { std::pair { "nav_bg_ios7.png", 64.0 }, { "nav_bg.png", 44.0 } })
        t.shape(name, [kBar, height] {
            Image bar = Image::drawn({ 320, height }, [&](GraphicsContext& g) {
                g.fillVerticalGradient(Rect(0, 0, 320, height), Color::hex(0x0f7bb9), kBar);
            });
            return bar.stretchable(160, height / 2);
        });
    // The toast: white text on a dark, see-through panel.
    t.shape("alert_bg.png", [] { return ArtworkTable::roundedFill({ 40, 40 }, Color::white(0.1, 0.8), 8); });
    t.shape("cell_bg.png", [] {
        Image cell = Image::drawn({ 20, 44 }, [](GraphicsContext& g) {
            g.fillRect(Rect(0, 0, 20, 44), Color::whiteColor());
            g.fillRect(Rect(0, 43.5, 20, 0.5), Color::hex(0xdedfe3));
        });
        return cell.stretchable(10, 22);
    });
    t.shape("hint_bg.png", [] { return ArtworkTable::roundedFill({ 30, 30 }, Color::hex(0xfff6d9), 6); });
    t.icon("hint_close_n.png", "window-close-symbolic", { 18, 18 }, Color::hex(0x8a8f99));
    t.icon("hint_go_nc.png", "go-next-symbolic", { 18, 18 }, Color::hex(0x8a8f99));
    t.icon("hint_icon_1.png", "dialog-information-symbolic", { 20, 20 }, Color::hex(0xf0a020));
    for (auto [name, pressed] : { std::pair { "bg_center_left_nor.png", false }, { "bg_center_left_press.png", true },
             { "bg_center_right_nor.png", false }, { "bg_center_right_press.png", true }, { "bg_tab_left_nor.png", false },
             { "bg_tab_left_press.png", true }, { "bg_tab_right_nor.png", false }, { "bg_tab_right_press.png", true } })
        t.shape(name, [pressed] {
            return ArtworkTable::roundedFill({ 30, 30 }, pressed ? Color::hex(0x1f9be0) : Color::whiteColor(), 5);
        });
    t.icon("ms_drop_down_1.png", "go-down-symbolic", { 20, 20 }, Color::hex(0x8a8f99));
    t.icon("ms_refresh_01.png", "view-refresh-symbolic", { 20, 20 }, Color::hex(0x8a8f99));
    t.icon("ms_refresh_1.png", "view-refresh-symbolic", { 20, 20 }, Color::hex(0x8a8f99));
    // The pull views' animation frames: the first frame drawn again, the
    // arrow bobbing down and back, the refresh mark turning a step a frame.
    auto frame = [&t](std::string first, auto place) {
        return [&t, first = std::move(first), place] {
            Image base = t.image(first);
            if (!base)
                return base;
            return Image::drawn(base.size(), [&](GraphicsContext& g) {
                g.save();
                place(g, base.size());
                g.drawImage(base, Rect(0, 0, base.size().width, base.size().height));
                g.restore();
            });
        };
    };
    for (int i = 2; i <= 4; ++i) {
        const double drop = i == 4 ? 1.5 : (i - 1) * 1.5;
        t.shape("ms_drop_down_" + std::to_string(i) + ".png", frame("ms_drop_down_1.png", [drop](GraphicsContext& g, Size) { g.translate(0, drop); }));
    }
    for (int i = 2; i <= 7; ++i) {
        const double turn = (i - 1) * 2 * std::numbers::pi / 7;
        t.shape("ms_refresh_" + std::to_string(i) + ".png", frame("ms_refresh_1.png", [turn](GraphicsContext& g, Size size) {
            g.translate(size.width / 2, size.height / 2);
            g.rotate(turn);
            g.translate(-size.width / 2, -size.height / 2);
        }));
    }
    // The overlay's success and failure marks.
    t.icon("qhhud_1.png", "emblem-default-symbolic", { 37, 37 }, Color::whiteColor());
    t.icon("qhhud_2.png", "dialog-error-symbolic", { 37, 37 }, Color::whiteColor());
    t.icon("status_logo.png", "user-available-symbolic", { 14, 14 }, Color::whiteColor());
    t.icon("zk_find_list_album_icon.png", "image-x-generic-symbolic", { 18, 18 }, Color::hex(0x8a8f99));
    t.shape("zk_profile_man_bg.png", [] { return ArtworkTable::roundedFill({ 30, 14 }, Color::hex(0x4aa3f0), 7); });
    t.shape("zk_profile_woman_bg.png", [] { return ArtworkTable::roundedFill({ 30, 14 }, Color::hex(0xf06fa0), 7); });
    t.icon("zk_profile_man_icon.png", "avatar-default-symbolic", { 10, 10 }, Color::whiteColor());
    t.icon("zk_profile_woman_icon.png", "avatar-default-symbolic", { 10, 10 }, Color::whiteColor());
    // The ranking place badge: a ribbon over the head picture's top-left
    // corner, whose number sits in the coloured half (the badge button moves
    // its title up and left into it); the rest of the photo shows through.
    // Deep enough for the white rank on them to read (4.5:1).
    for (auto [name, color] : { std::pair { "zk_rankings_bg.png", 0x6e767du }, { "zk_rankings_bg_1.png", 0x966e00u },
             { "zk_rankings_bg_2.png", 0x66768au }, { "zk_rankings_bg_3.png", 0xa6662cu } })
        t.shape(name, [color] {
            return Image::drawn({ 31, 31 }, [color](GraphicsContext& g) {
                g.setFillColor(Color::hex(color));
                g.beginPath();
                g.moveTo({ 0, 0 });
                g.lineTo({ 31, 0 });
                g.lineTo({ 0, 31 });
                g.closePath();
                g.fillPath();
            });
        });

    // Sounds.
    t.sound("ring.wav", "phone-incoming-call");
    t.sound("push.wav", "message-new-instant");
    t.sound("adventure_receive_invite.mp3", "bell");
    t.sound("adventure_receive_question.mp3", "window-question");
    t.sound("trueheart_continu.mp3", "complete");
}

}
