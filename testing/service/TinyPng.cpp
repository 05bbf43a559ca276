/*
 * Draws small pictures by formula and returns them as complete PNG files in memory, without an
 * image library. Each drawing function computes its pixels row by row into a raw string, a zero
 * filter byte before each row, and passes it to pngOf, which wraps it in chunks around an
 * uncompressed zlib stream. The simpler shapes decide each pixel from its distance to the centre;
 * the coupon and the numbered mark test 16 points per pixel against a list of line strokes. Apart
 * from the CRC table, built once, the functions keep no state, so equal arguments give equal
 * bytes.
 */
#include "testing/service/TinyPng.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace murrex::testing {

namespace {

// The CRC-32 that PNG prescribes, one table lookup per byte. Both the starting value and the final
// inversion are part of the standard; the bytes "IEND" alone give 0xAE426082.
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
    // The length counts the data alone, while the CRC covers the type as well, hence the joined
    // string. The type must have four characters.
    putBig32(png, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    putBig32(png, crc32(typed));
}

// The zlib stream of raw bytes in stored blocks.
std::string storedZlib(const std::string& raw)
{
    // The two header bytes, read as one big-endian number, must be a multiple of 31: 0x7801 = 31 *
    // 991. A change to either byte has to keep that.
    std::string out = "\x78\x01";
    size_t pos = 0;
    // The loop body runs at least once, so empty input still gets the final block that a valid
    // stream needs.
    do {
        // A stored block has a 16-bit length, which caps it at 65535 bytes: 70000 bytes become
        // blocks of 65535 and 4465, and only the second carries the final flag.
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(n & 0xff);
        out += static_cast<char>(n >> 8);
        // The length is repeated with its bits inverted, low byte first, as a check for the
        // decoder.
        out += static_cast<char>(~n & 0xff);
        out += static_cast<char>((~n >> 8) & 0xff);
        out.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes, which closes the stream. Unlike the block lengths it is
    // stored high byte first.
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
    // Bit depth, colour type, then compression, filter and interlace methods, all zero. The braces
    // build a string of exactly five bytes; a plain literal would end at the first zero.
    header += std::string { 8, colourType, 0, 0, 0 };
    // The fixed PNG signature; decoders reject a file that starts otherwise.
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", storedZlib(raw));
    chunk(png, "IEND", "");
    return png;
}

}

// A coloured disc with a white ring inside, on a transparent ground. For size 100 the centre is
// 49.5, the disc's radius 50, and the ring lies between 29 and 36.
std::string badgePng(int size, uint32_t rgb)
{
    std::string raw;
    // The centre is in pixel indexes, so it falls between the two middle pixels when size is even.
    const double c = (size - 1) / 2.0, outer = size / 2.0, ringOut = outer * 0.72, ringIn = outer * 0.58;
    for (int y = 0; y < size; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < size; ++x) {
            // Edges cover their pixels in part, so that scaled up they stay
            // smooth.
            double d = std::hypot(x - c, y - c);
            // Coverage falls from 1 to 0 over one pixel across the edge: with radius 50, distance
            // 49.5 gives 1, 50 gives 0.5 and 50.5 gives 0.
            double disc = std::clamp(outer - d + 0.5, 0.0, 1.0);
            // The smaller of the distances to the ring's two edges decides, so both edges are
            // softened by the same rule.
            double ring = std::clamp(std::min(ringOut - d, d - ringIn) + 0.5, 0.0, 1.0);
            for (int shift : { 16, 8, 0 }) {
                double channel = double((rgb >> shift) & 0xff);
                // Moves the channel towards white by the ring's share: 64 at half coverage becomes
                // 159.5, rounded to 160.
                raw += static_cast<char>(std::lround(channel + (255 - channel) * ring));
            }
            raw += static_cast<char>(std::lround(255 * disc));
        }
    }
    return pngOf(size, size, 6, raw); // 8-bit RGBA
}

// A wheel of equal sectors, the first starting at the top and the others following clockwise, with
// a white hub and rim. An empty list gives a wheel of one default colour.
std::string wheelPng(int size, const std::vector<uint32_t>& sectors)
{
    std::string raw;
    const double c = (size - 1) / 2.0, outer = size / 2.0, hub = outer * 0.12, rim = outer * 0.95;
    const double pi = 3.14159265358979323846;
    // At least 1, so that the modulo below never divides by zero.
    const size_t n = std::max<size_t>(1, sectors.size());
    for (int y = 0; y < size; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x - c, y - c);
            double turn = std::atan2(x - c, c - y) / (2 * pi); // clockwise from the top, -0.5..0.5
            // Adding a whole turn makes the value positive before the cast, and the modulo takes
            // it off again. With four sectors, straight right is turn 0.25: 1.25 * 4 = 5, sector
            // 1. Straight left is -0.25: 0.75 * 4 = 3, sector 3.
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
            // The tip's half width grows from 0 in the top row to 0.6 of the knob's radius at the
            // middle. For size 100 that is about 8.5 pixels in row 25. The y < c test also guards
            // the division above when size is 1 and c is 0.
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
    // Adding 0.5 before the cast rounds to the nearest value instead of cutting down.
    auto mix = [](uint32_t a, uint32_t b, int shift, double t) {
        return static_cast<char>(static_cast<int>(((a >> shift) & 0xff) * (1 - t) + ((b >> shift) & 0xff) * t + 0.5));
    };
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < width; ++x) {
            // Runs from 0 at the top left to 1 at the bottom right: in a 3 by 2 picture the last
            // pixel has (2 + 1) / 3. The lower bound of 1 serves the 1 by 1 picture, whose divisor
            // would be 0.
            double t = static_cast<double>(x + y) / std::max(1, width + height - 2);
            raw += mix(fromRgb, toRgb, 16, t);
            raw += mix(fromRgb, toRgb, 8, t);
            raw += mix(fromRgb, toRgb, 0, t);
        }
    }
    return pngOf(width, height, 2, raw); // 8-bit RGB
}

namespace {

// Distance from p to the segment a..b.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    // Projects the point onto the line and clamps to the segment, so beyond an end the distance is
    // to that end: from (2, 1) to the segment (0, 0)..(1, 0), t is cut from 2 to 1 and the result
    // is about 1.41. The tiny minimum lets a segment of no length act as a point.
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / std::max(1e-9, dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A line from a to b, in the unit box when it comes from digitStrokes and in pixels once a drawing
// function has scaled it.
struct Stroke {
    double ax, ay, bx, by;
};

// The strokes of a digit in a unit box (0..1 across, 0..1 down), drawn as
// the segments of a seven-segment display.
std::vector<Stroke> digitStrokes(int digit)
{
    //  a: top, b: upper right, c: lower right, d: bottom, e: lower left,
    //  f: upper left, g: middle.
    static const char* lit[] = { "abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg" };
    std::vector<Stroke> out;
    // Clamping keeps the index inside the table for digits out of range. The order of letters in
    // an entry has no effect on the picture.
    for (const char* s = lit[std::clamp(digit, 0, 9)]; *s; ++s) {
        switch (*s) {
        case 'a': out.push_back({ 0, 0, 1, 0 }); break;
        case 'b': out.push_back({ 1, 0, 1, 0.5 }); break;
        case 'c': out.push_back({ 1, 0.5, 1, 1 }); break;
        case 'd': out.push_back({ 0, 1, 1, 1 }); break;
        case 'e': out.push_back({ 0, 0.5, 0, 1 }); break;
        case 'f': out.push_back({ 0, 0, 0, 0.5 }); break;
        case 'g': out.push_back({ 0, 0.5, 1, 0.5 }); break;
        }
    }
    return out;
}

}

// A ticket with rounded corners: a stub on the left 30% of the width, a dashed tear line with a
// notch at each end, and the value centred on the rest. All other measures follow the height, so
// the marks keep their proportions when only the width changes. A negative value is drawn as 0.
std::string couponPng(int width, int height, uint32_t fromRgb, uint32_t toRgb, int value)
{
    const double w = width, h = height, radius = h * 0.12, notch = h * 0.13, tear = w * 0.3;
    const double pen = std::max(1.5, h * 0.035);
    // The strokes in pixels: the stub's "¥" and the value's digits.
    std::vector<Stroke> marks;
    const double yenX = tear / 2, yenTop = h * 0.3, yenMid = h * 0.52, yenBottom = h * 0.72, yenHalf = h * 0.13;
    marks.push_back({ yenX - yenHalf, yenTop, yenX, yenMid });
    marks.push_back({ yenX + yenHalf, yenTop, yenX, yenMid });
    marks.push_back({ yenX, yenMid, yenX, yenBottom });
    marks.push_back({ yenX - yenHalf * 0.8, yenMid, yenX + yenHalf * 0.8, yenMid });
    marks.push_back({ yenX - yenHalf * 0.8, yenMid + h * 0.1, yenX + yenHalf * 0.8, yenMid + h * 0.1 });
    const std::string digits = std::to_string(std::max(0, value));
    const double digitW = h * 0.2, digitH = h * 0.42, gap = h * 0.1;
    const double runW = double(digits.size()) * digitW + double(digits.size() - 1) * gap;
    // Centres the run of digits right of the tear line. At 300 by 100 with value 25, tear is 90
    // and the run 2 * 20 + 10 = 50 wide, so it starts at 90 + (210 - 50) / 2 = 170.
    double left = tear + (w - tear - runW) / 2;
    for (char d : digits) {
        for (Stroke s : digitStrokes(d - '0'))
            marks.push_back({ left + s.ax * digitW, h * 0.29 + s.ay * digitH, left + s.bx * digitW, h * 0.29 + s.by * digitH });
        left += digitW + gap;
    }
    // What covers a point: 0 outside, 1 the body, 2 a white mark.
    auto cover = [&](double x, double y) {
        // The nearest point of the rectangle inset by the radius: a point farther than the radius
        // from it is outside, which rounds the corners. The outside tests come before the marks so
        // that no white is drawn beyond the shape or in a notch.
        const double cx = std::clamp(x, radius, w - radius), cy = std::clamp(y, radius, h - radius);
        if (std::hypot(x - cx, y - cy) > radius)
            return 0;
        if (std::hypot(x - tear, y) < notch || std::hypot(x - tear, y - h) < notch)
            return 0;
        // Dashes and gaps are each a twentieth of the height long, 5 pixels at height 100. The
        // line is pen wide in all, while the strokes below reach pen to either side and so are
        // twice as thick.
        if (std::abs(x - tear) < pen / 2 && std::fmod(y, h * 0.1) < h * 0.05 && y > notch && y < h - notch)
            return 2;
        for (const Stroke& s : marks)
            if (segmentDistance(x, y, s.ax, s.ay, s.bx, s.by) <= pen)
                return 2;
        return 1;
    };
    auto channel = [](uint32_t rgb, int shift) { return double((rgb >> shift) & 0xff); };
    std::string raw;
    constexpr int kSamples = 4; // per side, for smooth edges
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < width; ++x) {
            const double t = double(x + y) / std::max(1, width + height - 2);
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    int c = cover(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
                    if (c == 0)
                        continue;
                    a += 1;
                    if (c == 2) {
                        r += 255, g += 255, b += 255;
                    } else {
                        r += channel(fromRgb, 16) * (1 - t) + channel(toRgb, 16) * t;
                        g += channel(fromRgb, 8) * (1 - t) + channel(toRgb, 8) * t;
                        b += channel(fromRgb, 0) * (1 - t) + channel(toRgb, 0) * t;
                    }
                }
            // Colour is averaged over the covered samples alone and coverage goes into alpha, so
            // edge pixels do not darken. With 4 of 16 samples covered, alpha is 64. The minimum of
            // 1 avoids 0 / 0 in pixels wholly outside.
            const double n = std::max(1.0, a);
            raw += static_cast<char>(static_cast<int>(r / n + 0.5));
            raw += static_cast<char>(static_cast<int>(g / n + 0.5));
            raw += static_cast<char>(static_cast<int>(b / n + 0.5));
            raw += static_cast<char>(static_cast<int>(a * 255 / (kSamples * kSamples) + 0.5));
        }
    }
    return pngOf(width, height, 6, raw); // 8-bit RGBA
}

// A disc bearing the first four digits found in mark, other characters being skipped: "a12b345"
// shows 1234. Without a digit the disc stays plain.
std::string markPng(int size, uint32_t rgb, const std::string& mark)
{
    std::string digits;
    for (char c : mark)
        if (c >= '0' && c <= '9' && digits.size() < 4)
            digits += c;
    // The disc leaves a clear border, as icon artwork does, so that icons
    // set side by side in a grid stand apart.
    const double outer = size * 0.45, c = size / 2.0;
    // The run of digits fits a box a little above the disc's middle, clear
    // of a name that a list may lay over the picture's lower part.
    const size_t n = std::max<size_t>(1, digits.size());
    const double boxW = size * 0.5, digitH = size * 0.3;
    const double gapRatio = 0.35;
    // Digits keep their normal shape until the run would outgrow the box, then get narrower. For
    // size 100 one digit is 16.5 wide; four are 50 / (4 + 3 * 0.35), about 9.9, and fill the box
    // exactly.
    const double digitW = std::min(digitH * 0.55, boxW / (double(n) + double(n - 1) * gapRatio));
    const double gap = digitW * gapRatio, pen = std::max(1.5, digitW * 0.14);
    const double runW = double(n) * digitW + double(n - 1) * gap;
    std::vector<Stroke> marks;
    double left = c - runW / 2;
    const double top = size * 0.42 - digitH / 2;
    for (char d : digits) {
        for (Stroke st : digitStrokes(d - '0'))
            marks.push_back({ left + st.ax * digitW, top + st.ay * digitH, left + st.bx * digitW, top + st.by * digitH });
        left += digitW + gap;
    }
    // What covers a point: 0 outside, 1 the disc, 2 a white mark.
    auto cover = [&](double x, double y) {
        if (std::hypot(x - c, y - c) > outer)
            return 0;
        for (const Stroke& st : marks)
            if (segmentDistance(x, y, st.ax, st.ay, st.bx, st.by) <= pen)
                return 2;
        return 1;
    };
    std::string raw;
    constexpr int kSamples = 4; // per side, for smooth edges
    for (int y = 0; y < size; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < size; ++x) {
            double channels[3] = { 0, 0, 0 }, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    int k = cover(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
                    if (k == 0)
                        continue;
                    a += 1;
                    for (int i = 0; i < 3; ++i)
                        channels[i] += k == 2 ? 255.0 : double((rgb >> (16 - 8 * i)) & 0xff);
                }
            // The count of covered samples, at least 1; from here on the name hides the lambda
            // above.
            const double cover = std::max(1.0, a);
            for (double ch : channels)
                raw += static_cast<char>(static_cast<int>(ch / cover + 0.5));
            raw += static_cast<char>(static_cast<int>(a * 255 / (kSamples * kSamples) + 0.5));
        }
    }
    return pngOf(size, size, 6, raw); // 8-bit RGBA
}

// Picks a colour by the 32-bit FNV-1a hash of the id, so an id keeps its colour from run to run,
// which std::hash does not promise. Changing the number or order of the colours gives existing ids
// other ones.
uint32_t markColour(const std::string& id)
{
    static const uint32_t kColours[] = { 0xe8504f, 0xf59d3d, 0xd4b106, 0x6cc66a, 0x2fa58f, 0x46c2c8, 0x4a90e2, 0x3a5bd8, 0x9b6ad8, 0xc84fb0, 0xf07aa0 };
    uint32_t h = 2166136261u;
    for (unsigned char ch : id)
        h = (h ^ ch) * 16777619u;
    return kColours[h % std::size(kColours)];
}

}
