/*
 * Builds a PNG in memory without a compression or image library. blendPng writes the pixel rows,
 * wraps them in a zlib stream of stored blocks and passes the result through chunk, which adds
 * each part's length and checksum. The order matters: the signature first, then IHDR, IDAT and
 * IEND.
 */
#include "testing/service/DemoPictures.h"

#include <array>
#include <vector>

namespace murrex::testing {

namespace {

uint32_t crc32(const std::string& bytes, size_t from)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t {};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void chunk(std::string& png, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum covers type and data; start is taken
    // after the length for that reason.
    put32(png, static_cast<uint32_t>(data.size()));
    size_t start = png.size();
    png.append(type, 4);
    png += data;
    put32(png, crc32(png, start));
}

uint8_t mix(uint32_t a, uint32_t b, int shift, double t)
{
    double x = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
    return static_cast<uint8_t>(x + 0.5);
}

}

std::string blendPng(int width, int height, uint32_t fromRgb, uint32_t toRgb)
{
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            // t runs from 0 in the first corner to 1 in the opposite one; 3 by 2 pixels divide by
            // 3. width + height must exceed 2 to keep the divisor above zero.
            double t = static_cast<double>(x + y) / (width + height - 2);
            raw.push_back(static_cast<char>(mix(fromRgb, toRgb, 16, t)));
            raw.push_back(static_cast<char>(mix(fromRgb, toRgb, 8, t)));
            raw.push_back(static_cast<char>(mix(fromRgb, toRgb, 0, t)));
        }
    }
    // zlib stream of stored blocks.
    std::string z = { 0x78, 0x01 };
    for (size_t at = 0; at < raw.size() || at == 0;) {
        // A stored block holds at most 65535 bytes, and its length is sent low byte first, then
        // again inverted: 70000 bytes make blocks of 65535 and 4465 (71 11 8E EE in hex).
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        at += n;
        if (last)
            break;
    }
    // Adler-32 of the uncompressed rows, which closes the zlib stream high byte first.
    uint32_t a = 1, b = 0;
    for (char c : raw) {
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header += std::string { 8, 2, 0, 0, 0 }; // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

}
