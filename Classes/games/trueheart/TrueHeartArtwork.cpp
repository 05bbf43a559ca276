// Pictures of the TrueHeart screens: the heartbeat (two figures, the pulse
// curve frame by frame, the red and grey heart), the badge and tip faces,
// the six-button panel, the choice marks, the heads of the match and the
// start notice; drawn in code or from theme icons.
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextStyle.h"

#include <cmath>
#include <string>

namespace murrex {

using namespace platform::ui;

namespace {

// Shared by the pulse curve, the red heart and the chosen radio mark, so a change here recolours
// all three.
const Color kRose = Color::rgb(232, 80, 79);
// The tip button's face: the rose darkened so that its white title reads.
const Color kRoseButton = Color::rgb(207, 71, 71);
// Blue marks the man and pink the woman, in the heartbeat figures as well as in the match heads.
const Color kBlue = Color::rgb(74, 144, 226);
const Color kPink = Color::rgb(240, 120, 160);

Image themed(const std::string& name, Size size, Color tint)
{
    // The closure copies its arguments because it may run after themed() has returned. The icon
    // file is looked up while drawing; if there is none, the picture keeps its size and stays
    // blank.
    return Image::drawn(size, [name, size, tint](GraphicsContext& g) {
        auto file = ArtworkTable::shared().themeIconFile(name);
        if (!file.empty())
            g.drawImage(Image::fromSVGFile(file, size).tinted(tint), Rect(0, 0, size.width, size.height));
    });
}

// Lays the outline only: the caller sets the colour and fills. Both curves run between the bottom
// tip and the notch at the top, the second mirroring the first. For Rect(6, 6, 35, 33) the tip is
// at (23.5, 37.35) and the notch at (23.5, 15.24).
void heartPath(GraphicsContext& g, Rect r)
{
    const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
    g.beginPath();
    g.moveTo({ x + w / 2, y + h * 0.95 });
    g.curveTo({ x - w * 0.05, y + h * 0.55 }, { x + w * 0.05, y - h * 0.05 }, { x + w / 2, y + h * 0.28 });
    g.curveTo({ x + w * 0.95, y - h * 0.05 }, { x + w * 1.05, y + h * 0.55 }, { x + w / 2, y + h * 0.95 });
    g.closePath();
}

Image heart(Color fill)
{
    // The same 47 x 45 as the heart's frame in HeartBeatAnimation; the inner rectangle leaves a
    // margin of 6 on each side.
    return Image::drawn({ 47, 45 }, [fill](GraphicsContext& g) {
        g.setFillColor(fill);
        heartPath(g, Rect(6, 6, 35, 33));
        g.fillPath();
    });
}

// A standing figure: a round head over a rounded body.
Image figure(Color colour)
{
    // Matches the 28 x 95 frames at both ends of HeartBeatAnimation. The body ends at 74, so the
    // lowest 21 points stay empty.
    return Image::drawn({ 28, 95 }, [colour](GraphicsContext& g) {
        g.fillEllipse(Rect(6, 22, 16, 16), colour);
        g.fillRoundedRect(Rect(3, 40, 22, 34), 9, colour);
    });
}

// The pulse curve; `shown` of 1 draws the whole beat, less draws its start.
Image curve(double shown, Color colour)
{
    return Image::drawn({ 176, 19 }, [shown, colour](GraphicsContext& g) {
        // Flat up to 60 and from 104 on, with the beat between; the x values must rise, as the cut
        // below relies on it.
        const Point points[] = { { 0, 10 }, { 60, 10 }, { 70, 2 }, { 80, 17 }, { 88, 5 }, { 96, 12 }, { 104, 10 }, { 176, 10 } };
        // Width up to which the curve is drawn. A shown of 0.4 gives 70.4: the first two segments
        // are whole and the third, from (70, 2) to (80, 17), is cut at (70.4, 2.6).
        const double limit = 176 * shown;
        for (size_t i = 1; i < std::size(points); ++i) {
            Point a = points[i - 1], b = points[i];
            if (a.x >= limit)
                break;
            // Moves the end point back along its own segment, so the slope stays the same. The
            // divisor is above zero, since a.x is below the limit and b.x beyond it.
            if (b.x > limit)
                b = { limit, a.y + (b.y - a.y) * (limit - a.x) / (b.x - a.x) };
            g.drawLine(a, b, colour, 2);
        }
    });
}

Image face(Color fill, double radius, Size size = { 94, 46 })
{
    // The default size is one cell of the six-button panel. The face is inset by 1 on each side,
    // which leaves a thin gap between neighbouring cells.
    return Image::drawn(size, [fill, radius, size](GraphicsContext& g) {
        g.fillRoundedRect(Rect(1, 1, size.width - 2, size.height - 2), radius, fill);
    });
}

Image radio(bool on)
{
    return Image::drawn({ 20, 20 }, [on](GraphicsContext& g) {
        // The ring is drawn in both states and only its colour changes; the chosen one adds a dot
        // of 10 in the middle.
        g.strokeEllipse(Rect(1, 1, 18, 18), on ? kRose : Color::rgb(180, 180, 180), 1.5);
        if (on)
            g.fillEllipse(Rect(5, 5, 10, 10), kRose);
    });
}

Image head(Color background, const std::string& icon)
{
    return Image::drawn({ 100, 100 }, [background, icon](GraphicsContext& g) {
        // The background is drawn before the icon is looked up, so a missing icon still leaves a
        // coloured tile. The icon's offset of 18 centres it: (100 - 64) / 2.
        g.fillRoundedRect(Rect(0, 0, 100, 100), 8, background);
        auto file = ArtworkTable::shared().themeIconFile(icon);
        if (!file.empty())
            g.drawImage(Image::fromSVGFile(file, { 64, 64 }).tinted(Color::whiteColor()), Rect(18, 18, 64, 64));
    });
}

Image banner()
{
    return Image::drawn({ 320, 130 }, [](GraphicsContext& g) {
        // The design's rose; the words dark on it (white does not read on
        // its light end).
        g.fillVerticalGradient(Rect(0, 0, 320, 130), Color::rgb(246, 120, 120), Color::rgb(214, 64, 92));
        g.setFillColor(Color::rgb(255, 255, 255, 0.85));
        // Drawn over the gradient and left of the words, which begin at 124.
        heartPath(g, Rect(30, 30, 72, 68));
        g.fillPath();
        TextStyle title;
        title.font = Font::boldSystemFont(26);
        title.color = Color::black();
        g.drawText("真心话", Rect(124, 34, 180, 34), title);
        TextStyle line;
        line.font = Font::systemFont(14);
        line.color = Color::rgb(40, 0, 8);
        g.drawText("匿名语音，说出真心话", Rect(124, 74, 190, 22), line);
    });
}

}

// Ties each picture name to a closure that draws it. The screens ask for the pictures by these
// exact names through Image::named, so a name changed here must change there too. The closures
// copy the values they use and keep no reference to the locals below.
void registerTrueHeartArtwork(ArtworkTable& art)
{
    art.shape("heartbeat_man.png", [] { return figure(kBlue); });
    art.shape("heartbeat_woman.png", [] { return figure(kPink); });
    // The whole curve in faint white, the still picture that HeartBeatAnimation gives its curve
    // view.
    art.shape("heartbeat_curve_failed.png", [] { return curve(1, Color::rgb(255, 255, 255, 0.35)); });
    // Share of the curve in frames 1 to 6: frame 1 ends at 35.2 of 176, frame 4 at 123.2 and frame
    // 6 shows it all. HeartBeatAnimation goes back and forth between frames 3 and 4, so the line's
    // end swings before it completes.
    const double steps[] = { 0.2, 0.4, 0.55, 0.7, 0.85, 1.0 };
    for (int i = 0; i < 6; ++i)
        art.shape("heartbeat_curve_" + std::to_string(i + 1) + ".png", [s = steps[i]] { return curve(s, kRose); });
    art.shape("heartbeat_action_bg.png", [] {
        return Image::drawn({ 47, 45 }, [](GraphicsContext& g) { g.fillEllipse(Rect(1, 0, 45, 45), Color::rgb(255, 255, 255, 0.12)); });
    });
    art.shape("heartbeat_action_red.png", [] { return heart(kRose); });
    art.shape("heartbeat_action_gray.png", [] { return heart(Color::rgb(150, 150, 150)); });
    art.shape("ture_heart_evaluate.png", [] { return face(Color::rgb(255, 255, 255, 0.92), 8, { 83, 76 }); });
    art.shape("SystemTipsBKG.png", [] { return face(Color::rgb(0, 0, 0, 0.6), 8, { 40, 40 }); });
    art.shape("tingTong.png", [] { return themed("audio-volume-muted-symbolic", { 26, 21 }, Color::whiteColor()); });
    art.shape("new_call_icon_mute.png", [] { return themed("audio-input-microphone-symbolic", { 26, 21 }, Color::whiteColor()); });
    // The brighter face serves for a press and also for a switch that is on, as the hands-free and
    // mute buttons use it.
    const Color cell = Color::rgb(255, 255, 255, 0.12), cellOn = Color::rgb(255, 255, 255, 0.30);
    // Five names cover six cells, as the upper and lower middle buttons share trueHeart_mid.
    for (const char* name : { "trueHeart_leftTop", "trueHeart_mid", "trueHeart_rightTop", "trueHeart_leftBottom", "trueHeart_rightBottom" }) {
        art.shape(std::string(name) + ".png", [cell] { return face(cell, 6); });
        art.shape(std::string(name) + "_hl.png", [cellOn] { return face(cellOn, 6); });
    }
    // Fainter than a normal cell, for the video button once it is switched off for good in mode 6.
    art.shape("trueHeart_rightTop_not.png", [] { return face(Color::rgb(255, 255, 255, 0.05), 6); });
    art.shape("trueHeart_addFriend.png", [] { return themed("contact-new-symbolic", { 20, 20 }, Color::whiteColor()); });
    art.shape("trueHeart_video.png", [] { return themed("camera-video-symbolic", { 20, 20 }, Color::whiteColor()); });
    // The same green as the title colour in TrueHeartCallButtonsView; change both together, or
    // icon and title will differ.
    art.shape("trueHeart_video_hl.png", [] { return themed("camera-video-symbolic", { 20, 20 }, Color::rgb(60, 200, 80)); });
    art.shape("trueHeart_video_not.png", [] { return themed("camera-video-symbolic", { 20, 20 }, Color::gray()); });
    art.shape("trueHeart_handsFree.png", [] { return themed("audio-speakers-symbolic", { 20, 20 }, Color::whiteColor()); });
    art.shape("trueHeart_mut.png", [] { return themed("audio-input-microphone-muted-symbolic", { 20, 20 }, Color::whiteColor()); });
    art.shape("trueHeart_lahei.png", [] { return themed("action-unavailable-symbolic", { 20, 20 }, Color::whiteColor()); });
    art.shape("true_heart_refresh.png", [] { return themed("view-refresh-symbolic", { 22, 22 }, Color::whiteColor()); });
    // Both heads use one icon, so only the background tells them apart.
    art.shape("trueheart_boy.png", [] { return head(kBlue, "avatar-default-symbolic"); });
    art.shape("trueheart_girl.png", [] { return head(kPink, "avatar-default-symbolic"); });
    // Other screens draw the same marks; the first table to name one keeps it.
    if (!art.knowsImage("select_me.png"))
        art.shape("select_me.png", [] { return radio(true); });
    if (!art.knowsImage("select_me_no.png"))
        art.shape("select_me_no.png", [] { return radio(false); });
    // The name is just a key to the table, its ending included: the banner is drawn like the rest.
    art.shape("famale_trueheart_button.jpg", [] { return banner(); });
    // CustomAlertView stretches this from its middle, at 20 and 20, so the corners of radius 10
    // keep their shape at any panel height.
    art.shape("TrueHeartStartTipBkg.png", [] { return face(Color::whiteColor(), 10, { 40, 40 }); });
    // Drawn at the exact size of the notice's button, as it is set there without stretching.
    art.shape("TrueHeartStartTipButton.png", [] { return face(kRoseButton, 6, { 262, 43 }); });
    art.shape("TrueHeartStartTipButtonHL.png", [] { return face(Color::rgb(170, 50, 50), 6, { 262, 43 }); });
}

}
