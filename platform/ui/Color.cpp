// Colour parsing and blending.
#include "platform/ui/Color.h"

#include <algorithm>

namespace murrex::platform::ui {

// Reads hex text into a colour, blends two colours and packs one into a 32-bit word with alpha in
// the top byte.
std::optional<Color> Color::parse(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = (v << 4) | uint32_t(d);
    }
    if (text.size() == 6)
        return hex(v);
    // Alpha comes last in the text: "#FF000080" is red with alpha 128 / 255, about 0.5.
    return Color::rgb((v >> 24) & 0xff, (v >> 16) & 0xff, (v >> 8) & 0xff, (v & 0xff) / 255.0);
}

// k is not clamped, so a value outside 0..1 goes beyond the two colours.
Color Color::interpolate(const Color& f, const Color& t, double k)
{
    return { f.r + (t.r - f.r) * k, f.g + (t.g - f.g) * k, f.b + (t.b - f.b) * k, f.a + (t.a - f.a) * k };
}

uint32_t Color::toARGB32() const
{
    // Clamping keeps a component from spilling into its neighbour's byte, and adding 0.5 rounds:
    // 0.5 becomes 128.
    auto c = [](double v) { return uint32_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

}
