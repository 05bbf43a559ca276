#include "testing/service/TinyPng.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace murrex::testing {

namespace {

uint32_t crc32(const std::string& bytes)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t {};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes)
        c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void putBig32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xff);
}

void chunk(std::string& png, const char* type, const std::string& data)
{
    putBig32(png, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    putBig32(png, crc32(typed));
}

// The zlib stream of raw bytes in stored blocks.
std::string storedZlib(const std::string& raw)
{
    std::string out = "\x78\x01";
    size_t pos = 0;
    do {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(n & 0xff);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xff);
        out += static_cast<char>((~n >> 8) & 0xff);
        out.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(out, (b << 16) | a);
    return out;
}

// A PNG of filtered scan lines: colour type 2 (RGB) or 6 (RGBA), 8 bits.
std::string pngOf(int width, int height, char colourType, const std::string& raw)
{
    std::string header;
    putBig32(header, static_cast<uint32_t>(width));
    putBig32(header, static_cast<uint32_t>(height));
    header += std::string { 8, colourType, 0, 0, 0 };
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", storedZlib(raw));
    chunk(png, "IEND", "");
    return png;
}

}

std::string badgePng(int size, uint32_t rgb)
{
    std::string raw;
    const double c = (size - 1) / 2.0, outer = size / 2.0, ringOut = outer * 0.72, ringIn = outer * 0.58;
    for (int y = 0; y < size; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x - c, y - c);
            bool disc = d <= outer, ring = d <= ringOut && d >= ringIn;
            uint32_t colour = ring ? 0xffffff : rgb;
            raw += static_cast<char>((colour >> 16) & 0xff);
            raw += static_cast<char>((colour >> 8) & 0xff);
            raw += static_cast<char>(colour & 0xff);
            raw += static_cast<char>(disc ? 0xff : 0);
        }
    }
    return pngOf(size, size, 6, raw); // 8-bit RGBA
}

std::string wheelPng(int size, const std::vector<uint32_t>& sectors)
{
    std::string raw;
    const double c = (size - 1) / 2.0, outer = size / 2.0, hub = outer * 0.12, rim = outer * 0.95;
    const double pi = 3.14159265358979323846;
    const size_t n = std::max<size_t>(1, sectors.size());
    for (int y = 0; y < size; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x - c, y - c);
            double turn = std::atan2(x - c, c - y) / (2 * pi); // clockwise from the top, -0.5..0.5
            size_t sector = static_cast<size_t>((turn + 1.0) * double(n)) % n;
            uint32_t colour = d <= hub || d >= rim ? 0xffffff : (sectors.empty() ? 0xf4783c : sectors[sector]);
            raw += static_cast<char>((colour >> 16) & 0xff);
            raw += static_cast<char>((colour >> 8) & 0xff);
            raw += static_cast<char>(colour & 0xff);
            raw += static_cast<char>(d <= outer ? 0xff : 0);
        }
    }
    return pngOf(size, size, 6, raw); // 8-bit RGBA
}

std::string pointerPng(int size, uint32_t rgb)
{
    std::string raw;
    const double c = (size - 1) / 2.0, knob = size * 0.28;
    for (int y = 0; y < size; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c);
            // A knob in the middle and a tip up to the top edge.
            const double halfWidth = y < c ? knob * 0.6 * (y / c) : 0;
            const bool tip = y < c && std::abs(x - c) <= halfWidth;
            const bool inside = d <= knob || tip;
            const uint32_t colour = d <= knob * 0.45 ? 0xffffff : rgb;
            raw += static_cast<char>((colour >> 16) & 0xff);
            raw += static_cast<char>((colour >> 8) & 0xff);
            raw += static_cast<char>(colour & 0xff);
            raw += static_cast<char>(inside ? 0xff : 0);
        }
    }
    return pngOf(size, size, 6, raw); // 8-bit RGBA
}

std::string blendPng(int width, int height, uint32_t fromRgb, uint32_t toRgb)
{
    auto mix = [](uint32_t a, uint32_t b, int shift, double t) {
        return static_cast<char>(static_cast<int>(((a >> shift) & 0xff) * (1 - t) + ((b >> shift) & 0xff) * t + 0.5));
    };
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < width; ++x) {
            double t = static_cast<double>(x + y) / std::max(1, width + height - 2);
            raw += mix(fromRgb, toRgb, 16, t);
            raw += mix(fromRgb, toRgb, 8, t);
            raw += mix(fromRgb, toRgb, 0, t);
        }
    }
    return pngOf(width, height, 2, raw); // 8-bit RGB
}

}
