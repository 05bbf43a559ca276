// The image and sound names of the shell's own screens: the tab bar, the
// push overlay, the navigation back button, the call sheets' help button,
// the default head image, and the sounds of calls and messages.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"

namespace murrex {

using platform::ui::Color;
using platform::ui::GraphicsContext;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

const Color kTabNormal = Color::hex(0x8e8e93);
const Color kTabSelected = Color::hex(0x1aa0e8);
const Color kBadgeRed = Color::hex(0xf43530);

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

    // Sounds.
    t.sound("ring.wav", "phone-incoming-call");
    t.sound("push.wav", "message-new-instant");
    t.sound("adventure_receive_invite.mp3", "bell");
    t.sound("adventure_receive_question.mp3", "window-question");
    t.sound("trueheart_continu.mp3", "complete");
}

}
