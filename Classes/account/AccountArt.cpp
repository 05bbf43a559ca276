/*
 * Draws the sign-in pictures as bitmaps computed from geometry and hands them out by resource
 * name. named() is the main way in: it looks in a cache, then in a table that ties a name to a
 * drawing function, and last in Image::named. Most drawing functions pass a shading function to
 * paint(), which asks it for the colour and coverage at a pixel centre. The shaders turn distances
 * to shapes into soft coverage through edge() and blend the layers from back to front. The cache
 * is shared between callers and guarded by a mutex.
 */
#include "Classes/account/AccountArt.h"

#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace murrex::AccountArt {

using namespace platform::ui;

namespace {

// Pixels per point. The shapes are laid out in points; paint() uses this to size the bitmap and
// edge() to make its soft rim one pixel wide, so both follow a change here.
constexpr double kScale = 2;

// Packs a colour as 0xAARRGGBB. Coverage scales the alpha alone, so red, green and blue are not
// premultiplied: opaque white at coverage 0.5 becomes 0x80FFFFFF. Adding 0.5 before the cast
// rounds to nearest, and the clamp keeps a channel from spilling into its neighbour.
uint32_t argb(const Color& c, double coverage = 1)
{
    auto channel = [](double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    return channel(c.a * coverage) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// Paints a picture of w x h points pixel by pixel; `shade` gives the colour
// and coverage of a point (in points, pixel centres).
Image paint(double w, double h, const std::function<std::pair<Color, double>(double x, double y)>& shade)
{
    // The cast drops a fraction of a pixel; 38 points give 76 pixels.
    int pw = int(w * kScale), ph = int(h * kScale);
    std::vector<uint32_t> pixels(size_t(pw) * size_t(ph));
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            // Sampling at centres keeps the shapes symmetric: at scale 2, pixels 0 and 1 are
            // sampled at 0.25 and 0.75 points.
            auto [color, coverage] = shade((x + 0.5) / kScale, (y + 0.5) / kScale);
            pixels[size_t(y) * size_t(pw) + size_t(x)] = argb(color, coverage);
        }
    return Image::fromPixels(pw, ph, pixels, kScale);
}

// Coverage of a disc edge one pixel wide.
double edge(double distanceInside) { return std::clamp(distanceInside * kScale + 0.5, 0.0, 1.0); }

Image roundedButton(const Color& color)
{
    // The corners have a radius of 5 points, well clear of the middle at 10 where the tile
    // stretches, so a button of another size keeps its corner shape.
    return Image::filled(Size(20, 20), color).roundedClip(5).stretchable(10, 10);
}

// A grey disc with a white cross: the clear button of a field.
Image clearButton(bool pressed)
{
    Color disc = pressed ? Color::white(0.45) : Color::white(0.72);
    return paint(38, 38, [&](double x, double y) -> std::pair<Color, double> {
        double dx = x - 19, dy = y - 19;
        double r = std::hypot(dx, dy);
        // A disc of radius 8.5 in the middle of a 38-point picture, which leaves a clear margin
        // around it. With edge(), coverage is 1 at r = 8.25, 0.5 at 8.5 and 0 at 8.75.
        double inDisc = edge(8.5 - r);
        if (inDisc <= 0)
            return { Color::clear(), 0 };
        // Distance to the two diagonals, inside the cross's reach.
        double d = std::min(std::abs(dx - dy), std::abs(dx + dy)) / std::sqrt(2.0);
        // The arms are 1.6 points thick, 0.8 on either side of a diagonal. The 4.2 limit on both
        // axes ends them inside the disc; without it they would run to its rim.
        double onCross = (std::abs(dx) < 4.2 && std::abs(dy) < 4.2) ? edge(0.8 - d) : 0;
        Color c = Color::interpolate(disc, Color::whiteColor(), onCross);
        return { c, inDisc };
    });
}

// A 15-point tick box, ticked or empty.
Image tickBox(bool ticked)
{
    return paint(15, 15, [&](double x, double y) -> std::pair<Color, double> {
        // Distance to the nearest side. With a border of 1.2 points, pixel centres at 0.25 and
        // 0.75 are fully border, 1.25 is border by 0.4 and 1.75 is pure fill.
        double inset = std::min({ x, y, 15 - x, 15 - y });
        double border = edge(1.2 - inset);
        // When ticked, fill and border are the same blue, so the box looks solid and the white
        // tick stands out.
        Color fill = ticked ? brandBlue() : Color::whiteColor();
        Color c = Color::interpolate(fill, ticked ? brandBlue() : Color::white(0.6), border);
        if (ticked) {
            // The tick: two strokes (3.5, 7.5)-(6.5, 10.5)-(11.5, 4.5).
            auto segment = [](double px, double py, double ax, double ay, double bx, double by) {
                double vx = bx - ax, vy = by - ay;
                // Projects the point onto the stroke's line and clamps to its ends, which gives
                // the strokes round tips. The division needs two different end points.
                double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
                return std::hypot(px - ax - t * vx, py - ay - t * vy);
            };
            // The nearer of the two strokes counts, so they join at (6.5, 10.5) without a seam.
            // The tick is 2.2 points thick.
            double d = std::min(segment(x, y, 3.5, 7.5, 6.5, 10.5), segment(x, y, 6.5, 10.5, 11.5, 4.5));
            c = Color::interpolate(c, Color::whiteColor(), edge(1.1 - d));
        }
        return { c, 1 };
    });
}

// A vertical blend over the screen: the launch cover and the entry screen.
Image screenGradient(const Color& top, const Color& bottom)
{
    // The screen's size is read when the picture is drawn. As named() keeps the result, later
    // requests for that name get the same size.
    Size size = Screen::main().bounds().size;
    return paint(size.width, size.height, [&](double, double y) -> std::pair<Color, double> {
        return { Color::interpolate(top, bottom, y / size.height), 1 };
    });
}

Image fieldBackground()
{
    Image white = Image::filled(Size(20, 20), Color::whiteColor()).roundedClip(4);
    return white.stretchable(10, 10);
}

// A phone sending a text: the picture of the SMS sign-up screen.
Image phoneSendingText()
{
    return paint(90, 90, [](double x, double y) -> std::pair<Color, double> {
        auto roundedBox = [](double px, double py, double l, double t, double r, double b, double radius) {
            // Finds the nearest point of the box shrunk by the radius; the distance to it rounds
            // the corners, and a point inside the shrunk box has distance 0. The box must be at
            // least twice the radius in width and height, or std::clamp gets its bounds in the
            // wrong order.
            double cx = std::clamp(px, l + radius, r - radius), cy = std::clamp(py, t + radius, b - radius);
            return edge(radius - std::hypot(px - cx, py - cy));
        };
        // The bubble, top right, with the three dots of a text.
        double bubble = roundedBox(x, y, 46, 6, 86, 34, 8);
        // The tail starts at y = 33, one point above the bubble's lower side, so that the two
        // overlap. It narrows downwards to the left: x reaches 58 at the top but about 49 near y =
        // 42.
        double tail = (x > 48 && x < 58 && y >= 33 && y < 42 && (y - 33) < (58 - x)) ? 1.0 : 0.0;
        if (bubble > 0 || tail > 0) {
            double dot = 0;
            for (double dx : { 56.0, 66.0, 76.0 })
                dot = std::max(dot, edge(2.6 - std::hypot(x - dx, y - 20)));
            // Returning here puts the bubble in front of the phone where they overlap, from x = 46
            // to 52.
            return { Color::interpolate(Color::rgb(255, 140, 40), Color::whiteColor(), dot), std::max(bubble, tail) };
        }
        // The phone: a dark body, a light screen and a home button.
        double body = roundedBox(x, y, 16, 18, 52, 86, 6);
        if (body <= 0)
            return { Color::clear(), 0 };
        // Screen and button are blended into the body's colour and do not change the alpha, which
        // comes from the body alone.
        double screen = roundedBox(x, y, 20, 27, 48, 73, 1.5);
        double button = edge(2.8 - std::hypot(x - 34, y - 79.5));
        Color c = Color::interpolate(Color::rgb(60, 70, 80), brandBlue(), screen);
        c = Color::interpolate(c, Color::white(0.85), button);
        return { c, body };
    });
}

// A grey head-and-shoulders outline with a small camera: no head image yet.
Image headPlaceholder()
{
    return paint(100, 100, [](double x, double y) -> std::pair<Color, double> {
        Color c = Color::white(0.94);
        double head = edge(17 - std::hypot(x - 50, y - 38));
        // Scaling the offsets turns the circle into an ellipse: 30 / 0.9 gives a half width of
        // about 33 points and 30 / 1.1 a half height of about 27. Its top is near y = 65, and the
        // picture's lower side cuts it off.
        double shoulders = y > 60 ? edge(30 - std::hypot((x - 50) * 0.9, (y - 92) * 1.1)) : 0;
        c = Color::interpolate(c, Color::white(0.78), std::max(head, shoulders));
        // The camera, bottom right: a dark body and a light lens.
        double body = (x > 70 && x < 92 && y > 76 && y < 92) ? 1 : 0;
        double lens = edge(4 - std::hypot(x - 81, y - 84));
        c = Color::interpolate(c, Color::rgb(60, 70, 80), body);
        c = Color::interpolate(c, Color::white(0.9), lens * body);
        return { c, 1 };
    });
}


// A drawn portrait: a face with hair and shoulders on a sky background.
Image portrait()
{
    return paint(160, 160, [](double x, double y) -> std::pair<Color, double> {
        // The layers go from back to front, and their order matters: sky, shoulders, hair, face,
        // eyes, smile. The face covers the lower middle of the hair disc, which leaves hair at the
        // top and sides.
        Color c = Color::interpolate(Color::rgb(150, 200, 240), Color::rgb(230, 240, 250), y / 160);
        double shoulders = edge(58 - std::hypot((x - 80) * 0.8, (y - 175) * 1.2));
        c = Color::interpolate(c, Color::rgb(200, 60, 60), shoulders);
        double hair = edge(36 - std::hypot(x - 80, y - 62));
        c = Color::interpolate(c, Color::rgb(50, 40, 35), hair);
        double face = edge(30 - std::hypot((x - 80) * 1.05, (y - 72) * 0.95));
        c = Color::interpolate(c, Color::rgb(245, 205, 170), face);
        double eyes = std::max(edge(3 - std::hypot(x - 69, y - 70)), edge(3 - std::hypot(x - 91, y - 70)));
        c = Color::interpolate(c, Color::rgb(40, 40, 40), eyes);
        // The smile is a ring of radius 12 around (80, 74), cut to the band from y = 82 to 88 so
        // that its lowest arc remains.
        double smile = (y > 82 && y < 88) ? edge(1.2 - std::abs(std::hypot(x - 80, y - 74) - 12)) : 0;
        return { Color::interpolate(c, Color::rgb(170, 70, 70), smile), 1 };
    });
}

}

// Deep enough for white text on it to read (4.5:1).
Color brandBlue() { return Color::hex(0x007daf); }

// Draws afresh on each call; the cache of named() is not used.
Image demoPortrait() { return portrait(); }

// The lock is held while a picture is drawn, so two threads asking for one name do not draw it
// twice. A drawing function in the table must not call named(), because std::mutex cannot be
// locked again by its holder.
Image named(std::string_view name)
{
    static std::mutex mutex;
    // std::less<> lets find() take the string_view as it is, without building a string for a
    // lookup.
    static std::map<std::string, Image, std::less<>> drawn;
    std::lock_guard lock(mutex);
    if (auto it = drawn.find(name); it != drawn.end())
        return it->second;
    // Built at the first cache miss. The keys are views of literals and so stay valid; a picture
    // is drawn when its entry is called, not when the table is made.
    static const std::map<std::string_view, std::function<Image()>> table {
        { "ttttt_n.png", [] { return roundedButton(brandBlue()); } },
        { "ttttt_h.png", [] { return roundedButton(Color::rgb(0, 122, 176)); } },
        { "ttttt_2.png", [] { return roundedButton(Color::white(0.85)); } },
        { "entryview_reg_n.png", [] { return roundedButton(Color::rgb(235, 109, 0)); } },
        { "entryview_reg_h.png", [] { return roundedButton(Color::rgb(220, 110, 20)); } },
        { "entryview_login_n.png", [] { return roundedButton(brandBlue()); } },
        { "entryview_login_h.png", [] { return roundedButton(Color::rgb(0, 122, 176)); } },
        { "button_touchDown.png", [] { return roundedButton(brandBlue()); } },
        { "button_default.png", [] { return roundedButton(Color::white(0.93)); } },
        { "modify_pwd_char.png", [] { return roundedButton(Color::white(0.46)); } },
        { "modify_pwd_sc.png", [] { return roundedButton(brandBlue()); } },
        { "del_text_n.png", [] { return clearButton(false); } },
        { "del_text_h.png", [] { return clearButton(true); } },
        { "del_text_blank.png", [] { return Image::filled(Size(38, 38), Color::clear()); } },
        { "agree_reg.png", [] { return tickBox(true); } },
        { "agree_unreg.png", [] { return tickBox(false); } },
        { "login_input.png", [] { return fieldBackground(); } },
        { "SMSCheckingVeriCode.png", [] { return phoneSendingText(); } },
        { "complete_info_head.png", [] { return headPlaceholder(); } },
        { "nav_bg_ios7.png", [] { return Image::filled(Size(20, 64), brandBlue()).stretchable(10, 32); } },
        { "nav_bg.png", [] { return Image::filled(Size(20, 44), brandBlue()).stretchable(10, 22); } },
        { "Default-568h.png", [] { return screenGradient(Color::rgb(235, 247, 253), Color::whiteColor()); } },
        { "Default.png", [] { return screenGradient(Color::rgb(235, 247, 253), Color::whiteColor()); } },
        { "entryview_bg-568h@2x.jpg", [] { return screenGradient(Color::rgb(0, 142, 198), Color::rgb(0, 85, 142)); } },
        { "entryview_bg-480h@2x.jpg", [] { return screenGradient(Color::rgb(0, 142, 198), Color::rgb(0, 85, 142)); } },
    };
    auto it = table.find(name);
    Image image = it != table.end() ? it->second() : Image::named(name);
    // The key is copied into a string because the caller's view may not outlive the call. Whatever
    // Image::named returned is kept too, so an unknown name is looked up there once.
    drawn.emplace(std::string(name), image);
    return image;
}

}
