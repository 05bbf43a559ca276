// Small GIF89a files written in the test: a 4-colour global table (0 black,
// 1 red, 2 green, 3 blue), images coded with a clear code before every two
// pixels so the code width stays at 3 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace murrex::test {

struct GifFrameSpec {
    int left { 0 }, top { 0 }, width { 0 }, height { 0 };
    std::vector<uint8_t> pixels; // colour indices, row by row
    int delay { 0 };             // hundredths
    int disposal { 0 };
    int transparent { -1 };
    bool controlBlock { true };
};

inline std::string gifLzw(const std::vector<uint8_t>& pixels)
{
    std::vector<int> codes;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0)
            codes.push_back(4); // clear
        codes.push_back(pixels[i] & 3);
    }
    codes.push_back(5); // end of information
    std::string bytes;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
        acc |= uint32_t(c) << bits;
        bits += 3;
        while (bits >= 8) {
            bytes.push_back(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        bytes.push_back(char(acc & 0xFF));
    std::string out;
    out.push_back(char(2)); // minimum code size
    for (size_t at = 0; at < bytes.size(); at += 255) {
        size_t n = std::min<size_t>(255, bytes.size() - at);
        out.push_back(char(n));
        out += bytes.substr(at, n);
    }
    out.push_back(char(0));
    return out;
}

inline void put16(std::string& s, int v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}

inline std::string gifFile(int width, int height, const std::vector<GifFrameSpec>& frames, bool trailer = true)
{
    std::string s = "GIF89a";
    put16(s, width);
    put16(s, height);
    s.push_back(char(0x80 | 0x10 | 0x01)); // global table of 4 entries
    s.push_back(char(0));
    s.push_back(char(0));
    const uint8_t palette[] = { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 };
    s.append(reinterpret_cast<const char*>(palette), sizeof palette);
    // An application extension first: it must make no frame.
    s += std::string("\x21\xFF\x0B", 3) + "NETSCAPE2.0" + std::string("\x03\x01\x00\x00\x00", 5);
    for (const auto& f : frames) {
        if (f.controlBlock) {
            s += std::string("\x21\xF9\x04", 3);
            s.push_back(char(((f.disposal & 7) << 2) | (f.transparent >= 0 ? 1 : 0)));
            put16(s, f.delay);
            s.push_back(char(f.transparent >= 0 ? f.transparent : 0));
            s.push_back(char(0));
        }
        s.push_back(char(0x2C));
        put16(s, f.left);
        put16(s, f.top);
        put16(s, f.width);
        put16(s, f.height);
        s.push_back(char(0));
        s += gifLzw(f.pixels);
    }
    if (trailer)
        s.push_back(char(0x3B));
    return s;
}

inline GifFrameSpec solidFrame(int left, int top, int width, int height, uint8_t colour, int delay = 10, int disposal = 0)
{
    GifFrameSpec f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.pixels.assign(size_t(width) * height, colour);
    f.delay = delay;
    f.disposal = disposal;
    return f;
}

}
