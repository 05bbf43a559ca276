// Digests through OpenSSL's one-shot EVP interface.
#include "Classes/webapi/Digest.h"

#include <openssl/evp.h>

#include <cstring>

namespace murrex {

namespace {

std::string digestHex(const EVP_MD* md, const void* data, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest returns 0 on failure; the empty text then cannot be mistaken for a digest.
    if (!EVP_Digest(data, length, digest, &size, md, nullptr))
        return {};
    // hexEncodeBytes ends its output with a NUL, so the buffer needs one place more: 33 for the 16
    // bytes of an MD5, cut back to 32 below.
    std::string hex(size * 2 + 1, '\0');
    hexEncodeBytes(digest, hex.data(), size);
    hex.resize(size * 2);
    return hex;
}

}

char nibbleHexDigit(unsigned value)
{
    // Only the low four bits count: 0x1F gives "f".
    value &= 15;
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

void hexEncodeBytes(const unsigned char* in, char* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = nibbleHexDigit(in[i] >> 4);
        out[2 * i + 1] = nibbleHexDigit(in[i] & 15);
    }
    out[2 * n] = '\0';
}

std::string md5HexString(std::string_view text)
{
    // "ab", a NUL and "cd" hash like "ab" alone; binary data belongs in md5HexOfBytes.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    return digestHex(EVP_md5(), text.data(), text.size());
}

std::string md5HexOfBytes(std::string_view bytes)
{
    return digestHex(EVP_md5(), bytes.data(), bytes.size());
}

std::string sha1HexString(const char* bytes)
{
    // strlen must not be given null, so null hashes as the empty text.
    if (!bytes)
        bytes = "";
    return digestHex(EVP_sha1(), bytes, std::strlen(bytes));
}

}
