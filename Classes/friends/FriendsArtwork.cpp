// Pictures of the friends screens: theme icons for the actions, shapes
// drawn in code for backgrounds, badges and marks.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Shared tint of the action icons; a change here recolours all of them, while the shapes below
// carry their own blues.
const Color kBlue = Color::rgb(0, 141, 220);
const Color kGreen = Color::rgb(47, 180, 90);
// The accept button's green, deep enough for its white title (4.5:1).
const Color kAcceptGreen = Color::rgb(35, 134, 67);
// Neutral tint for pictures at rest: the shield, the unticked box, the arrows and the idle dial
// and SMS buttons.
const Color kArtworkGrey = Color::white(0.45);

}

// Ties each picture name to a recipe: icon() takes a theme glyph, a size and a tint, shape() a
// function that draws a plain filled rectangle. Names tested with knowsImage first keep a picture
// registered earlier, so a subsystem whose own bar, arrow or sex mark should win has to register
// before this runs.
void registerFriendsArtwork(ArtworkTable& art)
{
    // The application's bar, unless an earlier subsystem drew it already.
    for (const char* bar : { "nav_bg_ios7.png", "nav_bg.png" }) {
        if (!art.knowsImage(bar))
            art.shape(bar, [] { return ArtworkTable::roundedFill({ 320, 64 }, Color::rgb(0, 132, 207)); });
    }
    art.shape("cell_bg.png", [] { return ArtworkTable::roundedFill({ 20, 60 }, Color::whiteColor()); });
    art.icon("friend_photo_icon.png", "emblem-photos-symbolic", { 11, 10 }, Color::rgb(255, 150, 0));
    // Two glyphs serve four badges, so the tint is needed to tell them apart: blue and red share
    // one, yellow and vip the other. The 36 badges at the end repeat the same glyphs and tints at
    // 13 by 13; a colour changed here has to be changed there too.
    art.icon("member_blue_icon.png", "emblem-favorite-symbolic", { 11, 10 }, Color::rgb(40, 120, 240));
    art.icon("member_yellow_icon.png", "starred-symbolic", { 11, 10 }, Color::rgb(235, 190, 0));
    art.icon("member_red_icon.png", "emblem-favorite-symbolic", { 11, 10 }, Color::rgb(230, 50, 50));
    art.icon("member_vip_icon.png", "starred-symbolic", { 11, 10 }, Color::rgb(230, 60, 30));
    art.icon("friend_shield_icon.png", "changes-prevent-symbolic", { 16, 16 }, kArtworkGrey);
    art.icon("select_me.png", "checkbox-checked-symbolic", { 24, 24 }, kGreen);
    // The empty box of the ticked one's shape and size.
    art.icon("select_me_no.png", "checkbox-symbolic", { 24, 24 }, kArtworkGrey);
    art.icon("new_friend_logo.png", "contact-new-symbolic", { 14, 14 }, kBlue);
    art.shape("zk_profile_top_bg.png", [] { return ArtworkTable::roundedFill({ 320, 184 }, Color::rgb(39, 120, 190)); });
    // A corner of 6 on a height of 13 rounds the ends almost to half circles. Both sexes get the
    // same size, so a page can swap them without moving anything.
    art.shape("zk_profile_man_bg.png", [] { return ArtworkTable::roundedFill({ 32, 13 }, Color::rgb(17, 118, 209), 6); });
    art.shape("zk_profile_woman_bg.png", [] { return ArtworkTable::roundedFill({ 32, 13 }, Color::rgb(232, 8, 72), 6); });
    // The man and woman icons are the same white glyph; the sex shows just through the coloured
    // background behind it.
    art.icon("zk_profile_man_icon.png", "avatar-default-symbolic", { 9, 9 }, Color::whiteColor());
    art.icon("zk_profile_woman_icon.png", "avatar-default-symbolic", { 9, 9 }, Color::whiteColor());
    art.icon("zk_profile_free_call_icon.png", "call-start-symbolic", { 18, 18 }, kBlue);
    art.icon("zk_profile_message_icon.png", "mail-message-new-symbolic", { 18, 18 }, kBlue);
    art.icon("zk_profile_gift_icon.png", "emblem-favorite-symbolic", { 18, 18 }, kBlue);
    art.icon("zk_list_video_icon.png", "camera-photo-symbolic", { 15, 15 }, kBlue);
    art.icon("title_gift.png", "emblem-favorite-symbolic", { 16, 16 }, Color::rgb(236, 84, 96));
    // Same glyph and tint as title_gift.png, two points larger.
    art.icon("zk_profile_charm_icon.png", "emblem-favorite-symbolic", { 18, 18 }, Color::rgb(236, 84, 96));
    art.icon("zk_profile_tyrant_icon.png", "starred-symbolic", { 18, 18 }, Color::rgb(235, 170, 0));
    for (const char* arrow : { "callRecord_upArrow.png", "callRecord_downArrow.png" }) {
        // The prefix "callRecord_" fills indexes 0 to 10, so index 11 holds the 'u' of upArrow or
        // the 'd' of downArrow and picks the glyph. A name with a prefix of another length would
        // break this test.
        if (!art.knowsImage(arrow))
            art.icon(arrow, arrow[11] == 'u' ? "symbolic/actions/go-up-symbolic" : "symbolic/actions/go-down-symbolic", { 14, 14 }, kArtworkGrey);
    }
    art.icon("shareMurrex_h.png", "list-add-symbolic", { 26, 26 }, kBlue);
    art.icon("shareMurrex_n.png", "list-add-symbolic", { 26, 26 }, Color::rgb(0, 110, 180));
    art.icon("btn_more.png", "view-more-symbolic", { 24, 24 }, Color::whiteColor());
    // The normal and selected backgrounds share size and corner, so selecting changes the fill and
    // not the outline.
    art.shape("newfriend_bg.png", [] { return ArtworkTable::roundedFill({ 40, 40 }, Color::whiteColor(), 6); });
    art.shape("newfriend_bg_sel.png", [] { return ArtworkTable::roundedFill({ 40, 40 }, Color::rgb(232, 236, 240), 6); });
    art.icon("newfriend_confirmed.png", "object-select-symbolic", { 16.5, 16.5 }, kGreen);
    art.icon("newfriend_notify.png", "contact-new-symbolic", { 16.5, 16.5 }, kBlue);
    // Dial and SMS each come as a pair of one glyph at one size, grey at rest and green for hover,
    // so the button's layout holds when the state changes.
    art.icon("newfriend_dial_normal.png", "call-start-symbolic", { 40, 40 }, kArtworkGrey);
    art.icon("newfriend_dial_hover.png", "call-start-symbolic", { 40, 40 }, kGreen);
    art.icon("newfriend_sms_normal.png", "mail-message-new-symbolic", { 40, 40 }, kArtworkGrey);
    art.icon("newfriend_sms_hover.png", "mail-message-new-symbolic", { 40, 40 }, kGreen);
    art.icon("newfriend_add.png", "list-add-symbolic", { 40, 40 }, kGreen);
    art.icon("newfriend_arrow.png", "go-next-symbolic", { 20, 20 }, kArtworkGrey);
    // One point wide, in the system's separator colour, to stand as an upright divider 36 points
    // high.
    art.shape("newfriend_bg_line.png", [] { return ArtworkTable::roundedFill({ 1, 36 }, Color::separator()); });
    // The corner is half the height of 20, which gives fully round ends; the quarter-opaque black
    // lets the page behind show through.
    art.shape("bubbleSectionTitleBg.png", [] { return ArtworkTable::roundedFill({ 100, 20 }, Color::black().withAlpha(0.25), 10); });
    art.icon("searchPhoneNum.png", "system-search-symbolic", { 24, 24 }, kBlue);
    art.icon("messageInvite.png", "mail-send-symbolic", { 24, 24 }, kBlue);
    art.icon("uploadAB_n.png", "x-office-address-book-symbolic", { 24, 24 }, kBlue);
    art.icon("add_friend_enter_scene_n.png", "system-users-symbolic", { 24, 24 }, kBlue);
    art.shape("login_input.png", [] { return ArtworkTable::roundedFill({ 40, 44 }, Color::whiteColor(), 5); });
    art.shape("ttttt_n.png", [] { return ArtworkTable::roundedFill({ 40, 44 }, Color::rgb(0, 122, 191), 5); });
    art.shape("ttttt_h.png", [] { return ArtworkTable::roundedFill({ 40, 44 }, Color::rgb(0, 110, 180), 5); });
    // The colour constant has namespace scope, so the lambda can use it without a capture; a local
    // colour would have to be captured.
    art.shape("newfriend_accept_n.png", [] { return ArtworkTable::roundedFill({ 40, 45 }, kAcceptGreen, 5); });
    art.shape("newfriend_accept_h.png", [] { return ArtworkTable::roundedFill({ 40, 45 }, Color::rgb(30, 140, 70), 5); });
    art.icon("free_sms_n.png", "mail-message-new-symbolic", { 18, 18 }, kBlue);
    // The request page's head block: the sex marks and the member badges.
    if (!art.knowsImage("icon_boy.png"))
        art.icon("icon_boy.png", "avatar-default-symbolic", { 14, 14 }, Color::rgb(70, 160, 240));
    // Same glyph and size as the boy's mark, told apart by the pink tint alone, and likewise left
    // as it is when already registered.
    if (!art.knowsImage("icon_girl.png"))
        art.icon("icon_girl.png", "avatar-default-symbolic", { 14, 14 }, Color::rgb(250, 110, 150));
    art.icon("vipDioamd_36.png", "starred-symbolic", { 13, 13 }, Color::rgb(230, 60, 30));
    art.icon("redDioamd_36.png", "emblem-favorite-symbolic", { 13, 13 }, Color::rgb(230, 50, 50));
    art.icon("yellowDioamd_36.png", "starred-symbolic", { 13, 13 }, Color::rgb(235, 190, 0));
    art.icon("blueDioamd_36.png", "emblem-favorite-symbolic", { 13, 13 }, Color::rgb(40, 120, 240));
    // One glyph at one size, told apart by tint: blue for the first, green for the second.
    // friend_shield_icon.png is the same glyph in grey at 16 by 16.
    art.icon("white_shieldContactIcon_n.png", "changes-prevent-symbolic", { 18, 18 }, kBlue);
    art.icon("green_shieldContactIcon_n.png", "changes-prevent-symbolic", { 18, 18 }, kGreen);
}

}
