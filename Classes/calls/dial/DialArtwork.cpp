// Pictures of the dialing screens: the keypad drawn in code (digits with
// their letters), theme icons for calls, marks and buttons.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextStyle.h"

#include <string>

namespace murrex {

using namespace platform::ui;

namespace {

const Color kGreen = Color::rgb(36, 169, 0); // white reads on it at the call bar's size (3:1)
const Color kBlue = Color::rgb(40, 118, 216);
const Color kKeyLine = Color::rgb(220, 220, 224);

// Both tables are indexed by a key's tag, which runs along the keypad and is not the digit itself:
// tag 0 is "1", tag 9 the star, tag 10 "0" with "+" under it, tag 11 the hash. A change to one
// table needs the same change in the other.
const char* const kDigits[12] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#" };
const char* const kLetters[12] = { "", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ", "", "+", "" };

// The tag indexes the two tables without a check, so it must lie in 0 to 11. The digit takes a box
// of 32 points from the top and the letters a strip from 31 to 43, inside the picture's 44.
Image keyFace(int tag)
{
    return Image::drawn({ 60, 44 }, [tag](GraphicsContext& g) {
        TextStyle digit;
        // The star alone gets a larger font and sits 4 points lower. Its box then ends at 36,
        // inside the letter strip, but its letters are an empty string, so the two do not collide.
        digit.font = Font::systemFont(tag == 9 ? 30 : 26);
        digit.color = Color::rgb(40, 40, 40);
        digit.alignment = TextAlignment::Center;
        g.drawText(kDigits[tag], Rect(0, tag == 9 ? 4 : 0, 60, 32), digit);
        TextStyle letters;
        letters.font = Font::systemFont(9);
        letters.color = Color::hex(0x6a6a6a);
        letters.alignment = TextAlignment::Center;
        g.drawText(kLetters[tag], Rect(0, 31, 60, 12), letters);
    });
}

Image keyBackground(Color fill, bool leftLine)
{
    // The half-point lines run along the top and left edges, inside the first 10 points given to
    // stretchable as caps. Stretching the tile to a key's real size therefore repeats the middle
    // and leaves the lines thin.
    return Image::drawn({ 20, 20 }, [fill, leftLine](GraphicsContext& g) {
        g.fillRect(Rect(0, 0, 20, 20), fill);
        g.fillRect(Rect(0, 0, 20, 0.5), kKeyLine);
        if (leftLine)
            g.fillRect(Rect(0, 0, 0.5, 20), kKeyLine);
    }).stretchable(10, 10);
}

// The shape is inset by 2 points at the sides and 4 above and below, so the default width of 64
// gives a pill of 60 by 22. The radius 11 is half of 22, which makes the ends half circles. The
// text is held as a bare pointer, so it must outlive the picture; the callers here pass literals.
Image pill(const char* text, Color fill, double width = 64)
{
    return Image::drawn({ width, 30 }, [text, fill, width](GraphicsContext& g) {
        g.fillRoundedRect(Rect(2, 4, width - 4, 22), 11, fill);
        TextStyle style;
        style.font = Font::systemFont(12);
        style.color = Color::whiteColor();
        style.alignment = TextAlignment::Center;
        g.drawText(text, Rect(2, 7, width - 4, 18), style);
    });
}

// The icon's file is looked up while the picture is being drawn, not when this function is called.
// If the theme yields no file, the filled background is drawn alone.
Image iconOn(std::string themeIcon, Size size, Color fill, double radius)
{
    return Image::drawn(size, [themeIcon, size, fill, radius](GraphicsContext& g) {
        g.fillRoundedRect(Rect(0, 0, size.width, size.height), radius, fill);
        auto file = ArtworkTable::shared().themeIconFile(themeIcon);
        if (!file.empty()) {
            // The icon is a square of 0.55 of the shorter side, centred. For 47 by 37 that is
            // 20.35 points, placed at x 13.325 and y 8.325.
            double side = std::min(size.width, size.height) * 0.55;
            Rect r((size.width - side) / 2, (size.height - side) / 2, side, side);
            g.drawImage(Image::fromSVGFile(file, { side, side }), r);
        }
    });
}

}

void registerDialArtwork(ArtworkTable& art)
{
    // The number in the picture's name is the tag, so Dial_number_10.png shows "0". The closure
    // copies the tag, because the loop variable is gone by the time a later drawing would need it.
    for (int tag = 0; tag < 12; ++tag)
        art.keptShape("Dial_number_" + std::to_string(tag) + ".png", [tag] { return keyFace(tag); });
    // The left column leaves out its left line while the middle and right columns draw theirs, so
    // neighbouring keys share one line and none runs down the outer left edge. The bgs set repeats
    // this pattern with a green tint.
    art.shape("Dial_numberleft_bg.png", [] { return keyBackground(Color::whiteColor(), false); });
    art.shape("Dial_number_bg.png", [] { return keyBackground(Color::whiteColor(), true); });
    art.shape("Dial_numberright_bg.png", [] { return keyBackground(Color::whiteColor(), true); });
    art.shape("Dial_numberleft_bgs.png", [] { return keyBackground(Color::rgb(225, 236, 225), false); });
    art.shape("Dial_number_bgs.png", [] { return keyBackground(Color::rgb(225, 236, 225), true); });
    art.shape("Dial_numberright_bgs.png", [] { return keyBackground(Color::rgb(225, 236, 225), true); });

    art.shape("D_Bg.png", [] { return ArtworkTable::roundedFill({ 250, 49 }, Color::rgb(247, 247, 247)); });
    art.shape("Dial_call_bg.png", [] { return ArtworkTable::roundedFill({ 40, 39 }, kGreen, 6); });
    art.shape("Dial_call_bgs.png", [] { return ArtworkTable::roundedFill({ 40, 39 }, Color::rgb(28, 140, 0), 6); });
    art.icon("Dial_call_go.png", "call-start-symbolic", { 20, 20 }, Color::whiteColor());
    art.icon("Dial_call_Del.png", "edit-clear-symbolic", { 22, 22 }, kGreen);

    art.icon("dial_list_item_child_call_img", "call-start-symbolic", { 18, 18 }, kGreen);
    art.icon("zk_details_icon.png", "help-info-symbolic", { 22, 22 }, kBlue);
    // This has the same size as the plain icon, so the details button, which swaps the two when
    // highlighted, shows no jump.
    art.icon("zk_details_icon_h.png", "help-info-symbolic", { 22, 22 }, Color::rgb(20, 70, 150));
    // The size equals the frame DialController gives its delete-all button, so the background is
    // not scaled there.
    art.keptShape("callrec_delete_all_n.png", [] { return iconOn("user-trash-symbolic", { 47, 37 }, Color::rgb(220, 60, 50), 6); });
    art.keptShape("callrec_delete_all_h.png", [] { return iconOn("user-trash-symbolic", { 47, 37 }, Color::rgb(170, 40, 30), 6); });
    art.shape("cell_bg", [] { return ArtworkTable::roundedFill({ 20, 60 }, Color::rgb(230, 230, 234)); });
    // The name is registered only if the table does not know it yet, so an entry made elsewhere
    // stays in use. The other knowsImage checks below work the same way. The rows stretch this
    // picture with caps of 5 and 50, which its 20 by 60 points must be large enough to hold.
    if (!art.knowsImage("cell_bg.png"))
        art.shape("cell_bg.png", [] { return ArtworkTable::roundedFill({ 20, 60 }, Color::rgb(230, 230, 234)); });
    // The call-mode list's unchecked rows (the friends' pickers draw it too).
    if (!art.knowsImage("select_me_no.png"))
        art.icon("select_me_no.png", "checkbox-symbolic", { 24, 24 }, Color::white(0.45));
    // The selected first and last rows of a grouped list.
    art.shape("g_cell_up.png", [] { return ArtworkTable::roundedFill({ 50, 50 }, Color::rgb(230, 230, 234), 8); });
    // The call-mode list stretches these two at 25, 25, well inside the 8-point corners, so the
    // corners keep their shape.
    art.shape("g_cell_dn.png", [] { return ArtworkTable::roundedFill({ 50, 50 }, Color::rgb(230, 230, 234), 8); });

    art.keptShape("show_phone_Numer_1.png", [] { return pill("显示号码", Color::rgb(172, 101, 0)); });
    art.keptShape("show_phone_Numer_2.png", [] { return pill("隐藏号码", Color::white(0, 0.15)); });
    art.icon("dial_numbers_directory.png", "x-office-address-book-symbolic", { 24, 24 }, Color::whiteColor());
    // The two characters need less room than the four above, hence a width of 50 and a pill of 46
    // points.
    art.keptShape("dial_zorbit_balance.png", [] { return pill("余额", Color::white(0, 0.15), 50); });
    art.icon("dial_add_contact.png", "contact-new-symbolic", { 24, 24 }, Color::whiteColor());

    art.icon("murrex_phone_flag", "call-outgoing-symbolic", { 10, 10 }, kGreen);
    art.icon("murrex_phone_flag_in", "call-incoming-symbolic", { 10, 10 }, kGreen);
    art.icon("bd_j_chu", "call-outgoing-symbolic", { 10, 10 }, kBlue);
    art.shape("dial_help.png", [] { return ArtworkTable::roundedFill({ 320, 144 }, Color::rgb(40, 40, 40, 0.9), 6); });
    art.shape("dial_help_1.png", [] { return ArtworkTable::roundedFill({ 320, 144 }, Color::rgb(248, 248, 248), 6); });
    // The call-record page.
    if (!art.knowsImage("btn_more.png"))
        art.icon("btn_more.png", "view-more-horizontal-symbolic", { 24, 24 }, Color::whiteColor());
    art.icon("callRecord_downArrow.png", "symbolic/actions/go-down-symbolic", { 14, 14 }, Color::gray());
    art.icon("callRecord_upArrow.png", "symbolic/actions/go-up-symbolic", { 14, 14 }, Color::gray());
    art.icon("Dial_shared_contact.png", "emblem-shared-symbolic", { 24, 24 }, Color::rgb(0, 165, 224));
    if (!art.knowsImage("D_3_h.png"))
        art.icon("D_3_h.png", "mail-message-new-symbolic", { 24, 24 }, Color::rgb(0, 165, 224));

    // The call screen's keypad: round keys under the drawn digits.
    for (const char* key : { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "11", "12" }) {
        // The list runs from 0 to 9 and then 11 and 12, with no 10, so these names do not follow
        // the tags of Dial_number_. Each key gets two pictures of one shape, bg and sbg, that
        // differ just in the strength of the white.
        art.shape(std::string("th_n_") + key + "bg.png", [] {
            return Image::drawn({ 90, 54 }, [](GraphicsContext& g) { g.fillRoundedRect(Rect(6, 3, 78, 48), 10, Color::white(1, 0.15)); });
        });
        art.shape(std::string("th_n_") + key + "sbg.png", [] {
            return Image::drawn({ 90, 54 }, [](GraphicsContext& g) { g.fillRoundedRect(Rect(6, 3, 78, 48), 10, Color::white(1, 0.45)); });
        });
    }
    // It matches select_me_no.png in size, so a row's mark does not move when one replaces the
    // other.
    if (!art.knowsImage("select_me.png"))
        art.icon("select_me.png", "checkbox-checked-symbolic", { 24, 24 }, Color::rgb(47, 180, 90));
}

}
