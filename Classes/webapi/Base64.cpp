// Base64 over buffers and texts.
#include "Classes/webapi/Base64.h"

#include "platform/foundation/Base64.h"

#include "Classes/webapi/TextHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace murrex {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int8_t kSkip = -1;
constexpr int8_t kEnd = -2;

constexpr std::array<int8_t, 256> makeClassTable()
{
    std::array<int8_t, 256> table {};
    for (auto& entry : table)
        entry = kSkip;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    table['='] = kEnd;
    return table;
}

constexpr std::array<int8_t, 256> kClass = makeClassTable();

size_t encodeInto(const unsigned char* in, size_t n, char* out)
{
    size_t o = 0;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        out[o++] = kAlphabet[in[i] >> 2];
        out[o++] = kAlphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
        out[o++] = kAlphabet[((in[i + 1] & 15) << 2) | (in[i + 2] >> 6)];
        out[o++] = kAlphabet[in[i + 2] & 63];
    }
    if (n - i == 1) {
        out[o++] = kAlphabet[in[i] >> 2];
        out[o++] = kAlphabet[(in[i] & 3) << 4];
        out[o++] = '=';
        out[o++] = '=';
    } else if (n - i == 2) {
        out[o++] = kAlphabet[in[i] >> 2];
        out[o++] = kAlphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
        out[o++] = kAlphabet[(in[i + 1] & 15) << 2];
        out[o++] = '=';
    }
    return o;
}

}

int32_t base64EncodedSize(size_t n)
{
    auto groups = static_cast<int32_t>(std::ceil(static_cast<double>(n) / 3.0));
    int32_t e = 4 * groups;
    // Room for a CR LF after every 72 characters, and never less than the
    // text and its NUL: below 72 characters the line-break room is nothing,
    // and a caller that ends the text at the returned size needs one more.
    return std::max((e / 72) * 74 + (e % 72), e + 1);
}

int32_t base64DecodedSize(size_t n)
{
    return static_cast<int32_t>(3 * ((n + 3) / 4));
}

bool base64EncodeBytes(const void* in, size_t n, char* out, size_t& size)
{
    size_t needed = static_cast<size_t>(base64EncodedSize(n));
    if (size < needed)
        return false;
    size_t written = encodeInto(static_cast<const unsigned char*>(in), n, out);
    // The size reported is what was written and the NUL after it always
    // fits, so a caller that terminates the text at that size stays inside
    // its buffer.
    out[written] = '\0';
    size = written;
    return true;
}

bool base64DecodeBytes(const char* in, size_t n, unsigned char* out, size_t& size)
{
    std::memset(out, '.', size);
    if (size < static_cast<size_t>(base64DecodedSize(n)))
        return false;
    size_t o = 0;
    unsigned values = 0;
    unsigned acc = 0;
    for (size_t i = 0; i < n; ++i) {
        int8_t v = kClass[static_cast<unsigned char>(in[i])];
        if (v == kEnd)
            break;
        if (v == kSkip)
            continue;
        acc = (acc << 6) | static_cast<unsigned>(v);
        ++values;
        // A byte is complete once its second value arrives.
        switch (values % 4) {
        case 2:
            out[o++] = static_cast<unsigned char>(acc >> 4);
            break;
        case 3:
            out[o++] = static_cast<unsigned char>(acc >> 2);
            break;
        case 0:
            out[o++] = static_cast<unsigned char>(acc);
            acc = 0;
            break;
        default:
            break;
        }
    }
    size = o;
    return true;
}

std::string base64EncodeString(std::string_view text) { return platform::base64Encode(text); }

std::optional<std::string> base64DecodeData(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int8_t v[4];
        int pads = 0;
        for (int k = 0; k < 4; ++k) {
            v[k] = kClass[static_cast<unsigned char>(text[i + k])];
            if (v[k] == kEnd) {
                // Padding only at the end of the last group.
                if (i + 4 != text.size() || k < 2)
                    return std::nullopt;
                ++pads;
                v[k] = 0;
            } else if (v[k] < 0 || pads > 0) {
                return std::nullopt;
            }
        }
        unsigned triple = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        out.push_back(static_cast<char>(triple >> 16));
        if (pads < 2)
            out.push_back(static_cast<char>((triple >> 8) & 0xFF));
        if (pads < 1)
            out.push_back(static_cast<char>(triple & 0xFF));
    }
    return out;
}

std::optional<std::string> base64DecodeString(std::string_view text)
{
    auto bytes = base64DecodeData(text);
    if (!bytes || !isValidUtf8(*bytes))
        return std::nullopt;
    return bytes;
}

}
