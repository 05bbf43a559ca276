// The image names of the input bars, the "+" panel and the emoji panel:
// theme icons for the bar's buttons, drawn shapes for the backgrounds,
// fields, tabs and keys, and colour-emoji pictures for the panel's icons.
#include "Classes/chat/input/ChatInputScreens.h"
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

namespace murrex {

using platform::ui::Color;
using platform::ui::GraphicsContext;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

const Color kIcon = Color::hex(0x7a7e83);
const Color kIconPressed = Color::hex(0x1aa0e8);
const Color kLine = Color::hex(0xc8c9cc);
const Color kBlue = Color::rgb(0, 156, 216); // white reads on it at the send button's size (3:1)
const Color kBarGround = Color::hex(0xf4f4f6);

// A rounded rectangle traced against the way addRect goes, so that a fill
// of both leaves it open.
void addReversedRoundedRect(GraphicsContext& g, const Rect& r, double radius)
{
    const double k = radius * 0.5523; // a quarter circle as one curve
    const double x0 = r.x(), y0 = r.y(), x1 = r.maxX(), y1 = r.maxY();
    g.moveTo({ x0 + radius, y0 });
    g.curveTo({ x0 + radius - k, y0 }, { x0, y0 + radius - k }, { x0, y0 + radius });
    g.lineTo({ x0, y1 - radius });
    g.curveTo({ x0, y1 - radius + k }, { x0 + radius - k, y1 }, { x0 + radius, y1 });
    g.lineTo({ x1 - radius, y1 });
    g.curveTo({ x1 - radius + k, y1 }, { x1, y1 - radius + k }, { x1, y1 - radius });
    g.lineTo({ x1, y0 + radius });
    g.curveTo({ x1, y0 + radius - k }, { x1 - radius + k, y0 }, { x1 - radius, y0 });
    g.closePath();
}

// A rounded box with a hairline border (the text field and talk button).
Image box(Size size, Color fill, Color border, double radius)
{
    return Image::drawn(size, [=](GraphicsContext& g) {
        Rect all(0, 0, size.width, size.height);
        g.fillRoundedRect(all.inset(0.5, 0.5), radius, fill);
        g.strokeRoundedRect(all.inset(0.5, 0.5), radius, border, 1);
    });
}

// A panel icon: a colour emoji on a white rounded tile.
Image tile(const char* glyph, bool pressed)
{
    auto label = platform::ui::make<platform::ui::Label>(Rect(0, 0, 58, 58));
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(platform::ui::TextAlignment::Center);
    label->setFont(platform::ui::Font(30));
    label->setText(glyph);
    Image emoji = platform::ui::Renderer::renderView(*label);
    return Image::drawn({ 58, 58 }, [=](GraphicsContext& g) {
        Rect all(0, 0, 58, 58);
        g.fillRoundedRect(all.inset(0.5, 0.5), 10, pressed ? Color::hex(0xdfe0e3) : Color::whiteColor());
        g.strokeRoundedRect(all.inset(0.5, 0.5), 10, kLine, 1);
        g.drawImage(emoji, all);
    });
}

}

void registerChatInputArtwork(ArtworkTable& t)
{
    // The bar.
    t.shape("MessageEntryBackground.png", [] {
        return Image::drawn({ 30, 44 }, [](GraphicsContext& g) {
            g.fillRect(Rect(0, 0, 30, 44), kBarGround);
            g.fillRect(Rect(0, 0, 30, 0.5), kLine);
        });
    });
    t.shape("MessageEntryInputField.png", [] {
        return Image::drawn({ 20, 44 }, [](GraphicsContext& g) {
            // The frame lies over the text view, whose white is a plain
            // square: outside the rounded frame the bar's ground covers it,
            // down to the bar's bottom and up to just under the bar's top
            // line.
            const Rect frame(0.5, 5.5, 19, 33);
            g.beginPath();
            g.addRect(Rect(0, 1, 20, 43));
            addReversedRoundedRect(g, frame, 5);
            g.setFillColor(kBarGround);
            g.fillPath();
            g.strokeRoundedRect(frame, 5, kLine, 1);
        });
    });
    t.icon("emojiIcon.png", "face-smile-symbolic", { 25, 25 }, kIcon);
    t.icon("emojiIconHL.png", "face-smile-symbolic", { 25, 25 }, kIconPressed);
    t.icon("audioSelect.png", "audio-input-microphone", { 25, 25 }, kIcon);
    t.icon("audioSelectHL.png", "audio-input-microphone", { 25, 25 }, kIconPressed);
    t.icon("MessageAddIcon.png", "list-add", { 25, 25 }, kIcon);
    t.icon("MessageAddIconHL.png", "list-add", { 25, 25 }, kIconPressed);
    t.icon("MessageKeyboard.png", "input-keyboard-symbolic", { 25, 25 }, kIcon);
    t.icon("MessageKeyboardHL.png", "input-keyboard-symbolic", { 25, 25 }, kIconPressed);
    t.icon("bt_quickReply_n.png", "mail-reply-sender", { 20, 20 }, kIcon);
    t.icon("bt_quickReply_h.png", "mail-reply-sender", { 20, 20 }, kIconPressed);
    t.shape("audioPress.png", [] { return box({ 40, 34 }, Color::hex(0xfbfbfc), kLine, 5); });
    t.shape("audioPressHL.png", [] { return box({ 40, 34 }, Color::hex(0xc9cbcf), kLine, 5); });
    t.icon("audioMic.png", "audio-input-microphone", { 18, 18 }, kIcon);
    t.icon("audioMicHL.png", "audio-input-microphone", { 18, 18 }, kIconPressed);
    t.shape("signLabelBKG.png", [] { return ArtworkTable::roundedFill({ 20, 22 }, Color::hex(0x4a4d52)); });

    // The "+" panel.
    struct Tile { const char* normal; const char* pressed; const char* glyph; };
    for (auto& i : { Tile { "presentSelect.png", "presentSelectHL.png", "🎁" },
             Tile { "pictureSelect.png", "pictureSelectHL.png", "🖼️" },
             Tile { "takePicture.png", "takePictureHL.png", "📷" },
             Tile { "phoneSelect.png", "phoneSelectHL.png", "📞" },
             Tile { "videoSelect.png", "videoSelectHL.png", "📹" } }) {
        std::string glyph = i.glyph;
        t.shape(i.normal, [glyph] { return tile(glyph.c_str(), false); });
        t.shape(i.pressed, [glyph] { return tile(glyph.c_str(), true); });
    }
    // The ground of the "NEW" badge of a feature not seen yet (the chat's
    // tools, the call buttons, the menus' new entries) in the design's red;
    // its word is a label on it (makeNewBadge).
    t.shape("newIcon.png", [] { return ArtworkTable::roundedFill({ 28, 14 }, Color::hex(0xf43530), 7); });

    // The emoji panel.
    t.shape("emojiButtonBKG.png", [] { return ArtworkTable::roundedFill({ 20, 37 }, Color::hex(0xe4e5e8), 4); });
    t.shape("emojiButtonBKGHL.png", [] { return ArtworkTable::roundedFill({ 20, 37 }, Color::hex(0x73757c), 4); });
    t.shape("qqEmojiButtonBKG.png", [] { return ArtworkTable::roundedFill({ 20, 37 }, Color::hex(0xe4e5e8), 4); });
    t.shape("qqEmojiButtonBKGHL.png", [] { return ArtworkTable::roundedFill({ 20, 37 }, Color::hex(0x73757c), 4); });
    t.shape("emojiSendBKG.png", [] { return ArtworkTable::roundedFill({ 20, 37 }, kBlue, 4); });
    t.shape("emojiSendBKGHL.png", [] { return ArtworkTable::roundedFill({ 20, 37 }, Color::hex(0x0088bd), 4); });
    t.icon("emojiDelete.png", "edit-clear", { 33, 33 }, kIcon);
    t.icon("emojiDeleteHL.png", "edit-clear", { 33, 33 }, kIconPressed);
    t.shape("pageControlNormal.png", [] {
        return Image::drawn({ 6, 6 }, [](GraphicsContext& g) { g.fillEllipse(Rect(0, 0, 6, 6), Color::rgb(213, 214, 216)); });
    });
    t.shape("pageControlHighLighted.png", [] {
        return Image::drawn({ 6, 6 }, [](GraphicsContext& g) { g.fillEllipse(Rect(0, 0, 6, 6), Color::rgb(161, 163, 166)); });
    });
}

}
