// An RGBA colour with components in 0..1 (not premultiplied).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace murrex::platform::ui {

struct Color {
    double r { 0 }, g { 0 }, b { 0 }, a { 0 };

    bool operator==(const Color&) const = default;
    static Color rgb(int r, int g, int b, double alpha = 1.0) { return { r / 255.0, g / 255.0, b / 255.0, alpha }; }
    // 0xRRGGBB.
    static Color hex(uint32_t rgb, double alpha = 1.0) { return Color::rgb((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha); }
    // "#RRGGBB", "#RRGGBBAA" or "RRGGBB"; nothing for anything else.
    static std::optional<Color> parse(std::string_view text);
    static Color white(double w, double alpha = 1.0) { return { w, w, w, alpha }; }

    static Color clear() { return {}; }
    static Color black() { return { 0, 0, 0, 1 }; }
    static Color whiteColor() { return { 1, 1, 1, 1 }; }
    static Color gray() { return { 0.5, 0.5, 0.5, 1 }; }
    static Color lightGray() { return { 2 / 3.0, 2 / 3.0, 2 / 3.0, 1 }; }
    static Color darkGray() { return { 1 / 3.0, 1 / 3.0, 1 / 3.0, 1 }; }
    static Color red() { return { 1, 0, 0, 1 }; }
    static Color green() { return { 0, 1, 0, 1 }; }
    static Color blue() { return { 0, 0, 1, 1 }; }
    static Color yellow() { return { 1, 1, 0, 1 }; }
    static Color orange() { return { 1, 0.5, 0, 1 }; }
    // The system tint: buttons, switches, links. Deep enough that a title
    // in it reads on white and on the light greys of alerts and search
    // bars, and white reads on it (4.5:1 either way).
    static Color tint() { return rgb(0, 102, 214); }
    static Color groupTableBackground() { return rgb(239, 239, 244); }
    static Color separator() { return rgb(200, 199, 204); }

    Color withAlpha(double alpha) const { return { r, g, b, alpha }; }
    bool isClear() const { return a <= 0; }
    static Color interpolate(const Color& from, const Color& to, double t);
    uint32_t toARGB32() const;
};

}
