// Pictures of the call screens: button faces and cell backgrounds drawn in
// code, theme icons for the in-call controls, the signal bars.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextStyle.h"

#include <cmath>
#include <string>

namespace murrex {

using namespace platform::ui;

namespace {

const Color kRed = Color::rgb(226, 62, 52);
const Color kRedDark = Color::rgb(176, 40, 32);
const Color kGreen = Color::rgb(49, 167, 70);
const Color kGreenDark = Color::rgb(34, 132, 52);
const Color kGray = Color::rgb(110, 116, 124);
const Color kCell = Color::rgb(255, 255, 255, 0.10);
const Color kCellHoverTint = Color::rgb(255, 255, 255, 0.28);

Image pill(Color fill)
{
    return Image::drawn({ 40, 44 }, [fill](GraphicsContext& g) { g.fillRoundedRect(Rect(0, 0, 40, 44), 22, fill); }).stretchable(20, 22);
}

Image cellFace(Color fill, int corner)
{
    // One cell of the two-by-two grid: thin separators on the inner edges.
    return Image::drawn({ 141, 46 }, [fill, corner](GraphicsContext& g) {
        g.fillRect(Rect(0, 0, 141, 46), fill);
        const Color line = Color::rgb(255, 255, 255, 0.18);
        if (corner == 0 || corner == 1)
            g.fillRect(Rect(0, 45.5, 141, 0.5), line);
        if (corner == 0 || corner == 2)
            g.fillRect(Rect(140.5, 0, 0.5, 46), line);
    });
}

// A face of the ended-call panel: the two panel buttons meet, so each face
// keeps 3 points clear on both sides and the pair shows an even gap.
Image panelFace(Color fill)
{
    return Image::drawn({ 40, 47 }, [fill](GraphicsContext& g) { g.fillRoundedRect(Rect(3, 0, 34, 47), 6, fill); }).stretchable(20, 23);
}

// The currency's coin: gold with a light rim and its initial, so it reads
// on the orange recharge face as well as on the dark call screen.
Image coin()
{
    return Image::drawn({ 18, 18 }, [](GraphicsContext& g) {
        g.fillEllipse(Rect(0, 0, 18, 18), Color::rgb(255, 240, 200));
        g.fillEllipse(Rect(1.5, 1.5, 15, 15), Color::rgb(250, 192, 30));
        g.strokeEllipse(Rect(3, 3, 12, 12), Color::rgb(220, 140, 0), 0.8);
        TextStyle style;
        style.font = Font::boldSystemFont(9);
        style.color = Color::rgb(100, 57, 0);
        style.alignment = TextAlignment::Center;
        g.drawText("Z", Rect(0, 1, 18, 12), style);
    });
}

Image themeIcon(const std::string& name, Size size, Color tint)
{
    return Image::drawn(size, [name, size, tint](GraphicsContext& g) {
        auto file = ArtworkTable::shared().themeIconFile(name);
        if (!file.empty())
            g.drawImage(Image::fromSVGFile(file, size).tinted(tint), Rect(0, 0, size.width, size.height));
    });
}

Image signalBars(int level)
{
    return Image::drawn({ 30, 20 }, [level](GraphicsContext& g) {
        for (int i = 0; i < 5; ++i) {
            const double h = 4 + i * 3.5;
            g.fillRect(Rect(i * 6, 20 - h, 4, h), i < level ? Color::whiteColor() : Color::rgb(255, 255, 255, 0.25));
        }
    });
}

Image headBackground()
{
    return Image::drawn({ 320, 300 }, [](GraphicsContext& g) {
        for (int y = 0; y < 300; y += 4) {
            const double t = y / 300.0;
            g.fillRect(Rect(0, y, 320, 4), Color::rgb(int(40 - 14 * t), int(62 - 28 * t), int(86 - 40 * t)));
        }
    });
}

}

void registerCallArtwork(ArtworkTable& art)
{
    art.shape("AutoCallHeadBg.png", headBackground);
    art.shape("new_call_bkgnd.jpg", [] { return ArtworkTable::roundedFill({ 20, 20 }, Color::rgb(18, 22, 28)); });
    art.shape("autoCallHungupNormal.png", [] { return pill(kRed); });
    art.shape("autoCallHungupLight.png", [] { return pill(kRedDark); });
    art.shape("autoCallHungupForbidden.png", [] { return pill(kGray); });
    art.shape("autoCallAcceptNormal.png", [] { return pill(kGreen); });
    art.shape("autoCallAcceptLight.png", [] { return pill(kGreenDark); });
    art.shape("autoCallBackNormal.png", [] { return pill(kRed); });
    art.shape("autoCallBackLight.png", [] { return pill(kRedDark); });
    art.shape("call_icon_refuse_normal.png", [] { return themeIcon("call-stop-symbolic", { 22, 22 }, Color::whiteColor()); });
    art.shape("call_icon_refuse_disable.png", [] { return themeIcon("call-stop-symbolic", { 22, 22 }, Color::lightGray()); });
    art.shape("call_icon_end_acll_h.png", [] { return themeIcon("call-stop-symbolic", { 22, 22 }, Color::rgb(238, 178, 178)); });
    art.shape("call_icon_answer.png", [] { return themeIcon("call-start-symbolic", { 22, 22 }, Color::whiteColor()); });
    art.shape("video_icon_answer.png", [] { return themeIcon("camera-video-symbolic", { 22, 22 }, Color::whiteColor()); });
    const char* corners[4] = { "topleft", "topright", "bottomleft", "bottomright" };
    for (int i = 0; i < 4; ++i) {
        art.shape(std::string("new_call_btn_") + corners[i] + "_normal.png", [i] { return cellFace(kCell, i); });
        art.shape(std::string("new_call_btn_") + corners[i] + "_hover.png", [i] { return cellFace(kCellHoverTint, i); });
    }
    art.shape("new_call_btn_topRight_normal.png", [] { return cellFace(kCell, 0); });
    art.shape("new_call_icon_video_normal.png", [] { return themeIcon("camera-video-symbolic", { 26, 21 }, Color::whiteColor()); });
    art.shape("new_call_icon_video_hover.png", [] { return themeIcon("camera-video-symbolic", { 26, 21 }, Color::rgb(60, 200, 80)); });
    art.shape("new_call_icon_video_disable.png", [] { return themeIcon("camera-video-symbolic", { 26, 21 }, Color::gray()); });
    art.shape("new_call_icon_keyboard_normal.png", [] { return themeIcon("input-dialpad-symbolic", { 26, 21 }, Color::whiteColor()); });
    art.shape("new_call_icon_speaker_normal.png", [] { return themeIcon("audio-speakers-symbolic", { 26, 21 }, Color::whiteColor()); });
    art.shape("new_call_icon_mute_normal.png",
        [] { return themeIcon("audio-input-microphone-muted-symbolic", { 26, 21 }, Color::whiteColor()); });
    // The screen's own mute, hands-free and keypad controls (the grid stands
    // in their place): dim at rest, lit while switched on.
    const struct {
        const char* name;
        const char* icon;
    } controls[] = { { "autoCallMute", "audio-input-microphone-muted-symbolic" }, { "autoCallHandsfree", "audio-speakers-symbolic" },
        { "autoCallKeyboard", "input-dialpad-symbolic" } };
    for (const auto& c : controls) {
        const std::string icon = c.icon;
        art.shape(std::string(c.name) + "Normal.png", [icon] { return themeIcon(icon, { 30, 30 }, Color::rgb(255, 255, 255, 0.5)); });
        art.shape(std::string(c.name) + "Light.png", [icon] { return themeIcon(icon, { 30, 30 }, Color::rgb(60, 200, 80)); });
    }
    art.shape("trueHeart_gift.png", [] { return themeIcon("starred-symbolic", { 26, 21 }, Color::whiteColor()); });
    art.shape("true_heart_addfriend.png", [] { return themeIcon("contact-new-symbolic", { 26, 21 }, Color::whiteColor()); });
    art.shape("true_heart_jubao.png", [] { return themeIcon("dialog-warning-symbolic", { 26, 21 }, Color::whiteColor()); });
    for (int level = 1; level <= 5; ++level)
        art.shape("singleStatus_" + std::to_string(level) + ".png", [level] { return signalBars(level); });
    art.shape("callback_ok.png", [] { return themeIcon("emblem-ok-symbolic", { 18, 18 }, Color::rgb(90, 210, 110)); });
    art.shape("callback_failed.png", [] { return themeIcon("dialog-error-symbolic", { 18, 18 }, Color::rgb(240, 110, 100)); });
    art.shape("gd_i2_2t22.png", [] { return coin(); });
    art.shape("getZorbetIcon.png", [] { return panelFace(Color::rgb(201, 131, 0)); });
    art.shape("getZorbetIconHL.png", [] { return panelFace(Color::rgb(200, 120, 0)); });
    art.shape("sendSMSIcon.png", [] { return panelFace(Color::rgb(52, 150, 220)); });
    art.shape("sendSMSIconHL.png", [] { return panelFace(Color::rgb(30, 110, 180)); });
    art.shape("callButtonSmsIcon.png", [] { return themeIcon("mail-message-new-symbolic", { 26, 21 }, Color::whiteColor()); });
    // The theme's switch icon draws a second, faded camera behind the first;
    // ours is one camera with the turning arrows inside, on a dark
    // translucent tile like the other buttons over the video, so it reads
    // over a light picture and hides none of a dark one.
    art.shape("video_camera_switch.png", [] {
        return Image::drawn({ 32, 26 }, [](GraphicsContext& g) {
            g.fillRoundedRect(Rect(0, 0, 32, 26), 5, Color::white(0, 0.35));
            const Color ink = Color::whiteColor();
            g.fillRoundedRect(Rect(12, 3.5, 8, 3), 1.2, ink);
            g.strokeRoundedRect(Rect(4, 6.5, 24, 16), 3.5, ink, 1.6);
            // Two half circles of arrows inside the body.
            g.setStrokeColor(ink);
            g.setLineWidth(1.8);
            g.beginPath();
            g.arc({ 16, 15 }, 5, M_PI * 1.1, M_PI * 1.9);
            g.strokePath();
            g.beginPath();
            g.arc({ 16, 15 }, 5, M_PI * 0.1, M_PI * 0.9);
            g.strokePath();
            g.setFillColor(ink);
            g.beginPath();
            g.moveTo({ 19.8, 10.3 });
            g.lineTo({ 23, 12.8 });
            g.lineTo({ 19.2, 13.8 });
            g.closePath();
            g.fillPath();
            g.beginPath();
            g.moveTo({ 12.2, 19.7 });
            g.lineTo({ 9, 17.2 });
            g.lineTo({ 12.8, 16.2 });
            g.closePath();
            g.fillPath();
        });
    });
    art.shape("video_slider_bar.png", [] { return ArtworkTable::roundedFill({ 20, 8 }, Color::rgb(255, 255, 255, 0.4), 4); });
    art.shape("video_slider_thum.png", [] { return ArtworkTable::roundedFill({ 24, 24 }, Color::whiteColor(), 12); });
    // The dial tips' pill in the design's green; its word is the button's
    // title, dark on it (white does not read), so the layout check reads it.
    art.shape("dial_myFriend.png", [] { return ArtworkTable::roundedFill({ 78, 18 }, Color::rgb(52, 178, 74), 9); });
}

}
