/*
 * Turns bytes into the text forms of the wire formats and back, with OpenSSL doing the hashing and
 * Base64 work. The code around it sizes the buffers, trims them to what was written and checks
 * Base64 text before it is decoded.
 */
#include "testing/service/Digest.h"

#include <openssl/evp.h>

#include <array>

namespace murrex::testing {

std::string md5Hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string base64Encode(std::string_view bytes)
{
    // Four characters for each started group of three bytes: 5 bytes give 8. The closing zero that
    // EVP_EncodeBlock adds falls on the string's own terminator and is not counted in written.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t')
            continue;
        bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (!valid)
            return std::nullopt;
        clean += c;
    }
    if (clean.size() % 4 != 0)
        return std::nullopt;
    size_t padding = 0;
    if (!clean.empty() && clean.back() == '=')
        padding = clean.size() >= 2 && clean[clean.size() - 2] == '=' ? 2 : 1;
    // Padding may stand only at the end: "A=BC" is refused here.
    if (clean.find('=') < clean.size() - padding)
        return std::nullopt;
    std::string out(clean.size() / 4 * 3, '\0');
    int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (written < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes, so they are cut off: "TQ==" decodes to 3
    // bytes, of which 1 stays.
    out.resize(static_cast<size_t>(written) - padding);
    return out;
}

}
