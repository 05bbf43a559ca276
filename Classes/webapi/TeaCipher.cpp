// TEA, 16 cycles, in the chained mode the service speaks.
#include "Classes/webapi/TeaCipher.h"

#include "Classes/webapi/TextHelpers.h"

#include <cstring>
#include <vector>

namespace murrex {

namespace {

// Turns short texts into hex ciphertext and back. Encryption builds the whole frame in the output
// buffer, then enciphers it there block by block. Each block is XORed with the previous ciphertext
// before the cipher and with the previous cipher input after it, so blocks have to be handled in
// order. Decryption undoes that chain and accepts the result only if the zero tail and the fill
// count fit.
constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 16;
// Fill bytes of the frame; the receiver ignores them.
constexpr unsigned char kFill[9] = { 0x5B, 0x2E, 0xC1, 0x77, 0x09, 0xA4, 0x3D, 0xE8, 0x62 };

uint32_t load32(const unsigned char* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void store32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}

std::optional<TeaKey> teaKeyFromText(std::string_view key)
{
    if (key.size() < 16)
        return std::nullopt;
    TeaKey k;
    for (int i = 0; i < 4; ++i)
        k.k[i] = load32(reinterpret_cast<const unsigned char*>(key.data()) + 4 * i);
    return k;
}

void teaEncryptBlock(unsigned char block[8], const TeaKey& key)
{
    uint32_t y = load32(block);
    uint32_t z = load32(block + 4);
    uint32_t sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        y += ((z << 4) + key.k[0]) ^ (z + sum) ^ ((z >> 5) + key.k[1]);
        z += ((y << 4) + key.k[2]) ^ (y + sum) ^ ((y >> 5) + key.k[3]);
    }
    store32(block, y);
    store32(block + 4, z);
}

void teaDecryptBlock(unsigned char block[8], const TeaKey& key)
{
    uint32_t y = load32(block);
    uint32_t z = load32(block + 4);
    // Starts at the sum encryption ended with, 0xE3779B90 after wrapping at 32 bits. Each cycle
    // then undoes z before y, because y was changed first and z from the new y.
    uint32_t sum = kDelta * kCycles;
    for (int i = 0; i < kCycles; ++i) {
        z -= ((y << 4) + key.k[2]) ^ (y + sum) ^ ((y >> 5) + key.k[3]);
        y -= ((z << 4) + key.k[0]) ^ (z + sum) ^ ((z >> 5) + key.k[1]);
        sum -= kDelta;
    }
    store32(block, y);
    store32(block + 4, z);
}

// Ten bytes are fixed: one header, two fill, seven zeros. Up to seven more fill bytes reach a
// multiple of 8, so 11 bytes of text give 21, f is 3 and the frame 24.
size_t teaFrameSize(size_t n)
{
    size_t r = (n + 10) % 8;
    size_t f = r == 0 ? 0 : 8 - r;
    return n + 10 + f;
}

bool teaEncryptBytes(const unsigned char* in, size_t n, const TeaKey& key, unsigned char* out, size_t& outLength)
{
    if (n == 0)
        return false;
    size_t length = teaFrameSize(n);
    size_t f = length - n - 10;
    // The low three bits of 0xA8 are clear, so f can be read back from them. As f is at most 7,
    // the next copy takes no more than the 9 bytes of kFill.
    out[0] = static_cast<unsigned char>(0xA8 | f);
    std::memcpy(out + 1, kFill, f + 2);
    std::memcpy(out + f + 3, in, n);
    std::memset(out + f + 3 + n, 0, 7);

    unsigned char prevCipher[8] = {};
    unsigned char prevInput[8] = {};
    for (size_t b = 0; b < length; b += 8) {
        unsigned char x[8];
        for (int i = 0; i < 8; ++i)
            x[i] = out[b + i] ^ prevCipher[i];
        unsigned char c[8];
        std::memcpy(c, x, 8);
        teaEncryptBlock(c, key);
        for (int i = 0; i < 8; ++i)
            c[i] ^= prevInput[i];
        std::memcpy(out + b, c, 8);
        std::memcpy(prevCipher, c, 8);
        std::memcpy(prevInput, x, 8);
    }
    outLength = length;
    return true;
}

bool teaDecryptBytes(const unsigned char* in, size_t length, const TeaKey& key, unsigned char* out, size_t& outLength)
{
    if (length == 0 || length % 8 != 0)
        return false;
    std::vector<unsigned char> frame(length);
    unsigned char prevX[8] = {};
    for (size_t b = 0; b < length; b += 8) {
        unsigned char x[8];
        for (int i = 0; i < 8; ++i)
            x[i] = in[b + i] ^ (b == 0 ? 0 : prevX[i]);
        teaDecryptBlock(x, key);
        // The first block has no predecessor; in[b - 8 + i] would reach before the buffer.
        for (int i = 0; i < 8; ++i)
            frame[b + i] = x[i] ^ (b == 0 ? 0 : in[b - 8 + i]);
        std::memcpy(prevX, x, 8);
    }
    for (size_t i = length - 7; i < length; ++i) {
        if (frame[i] != 0)
            return false;
    }
    size_t f = frame[0] & 7;
    // Keeps the subtraction below from wrapping: a single block is refused here, and 16 bytes
    // allow f to be 6 at most.
    if (length < f + 10)
        return false;
    outLength = length - f - 10;
    std::memcpy(out, frame.data() + f + 3, outLength);
    return true;
}

char hexDigitChar(unsigned value)
{
    value &= 15;
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

unsigned hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return 0;
}

std::string teaEncryptHexString(std::string_view text, std::string_view key)
{
    auto k = teaKeyFromText(key);
    if (text.empty() || !k)
        return {};
    std::vector<unsigned char> frame(teaFrameSize(text.size()));
    size_t length = 0;
    teaEncryptBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(), *k, frame.data(), length);
    std::string hex;
    hex.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        hex.push_back(hexDigitChar(frame[i] & 15));
        hex.push_back(hexDigitChar(frame[i] >> 4));
    }
    return hex;
}

// Clear text drops out at one of several tests: 11 digits have an odd length, and 8 digits make 4
// bytes, less than a block. Characters that are no hex digits decode as 0, which leaves the
// refusal to the frame and UTF-8 tests.
std::string teaDecryptHexString(std::string_view hex, std::string_view key)
{
    auto k = teaKeyFromText(key);
    if (!k || hex.empty() || hex.size() % 2 != 0)
        return std::string(hex);
    std::vector<unsigned char> cipher(hex.size() / 2);
    for (size_t i = 0; i < cipher.size(); ++i)
        cipher[i] = static_cast<unsigned char>(hexDigitValue(hex[2 * i]) | (hexDigitValue(hex[2 * i + 1]) << 4));
    std::vector<unsigned char> plain(cipher.size());
    size_t length = 0;
    if (!teaDecryptBytes(cipher.data(), cipher.size(), *k, plain.data(), length))
        return std::string(hex);
    std::string text(reinterpret_cast<const char*>(plain.data()), length);
    if (!isValidUtf8(text))
        return std::string(hex);
    return text;
}

}
