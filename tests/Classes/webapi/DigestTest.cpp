/*
 * Checks the MD5, SHA-1 and hex-digit helpers against the vectors published in RFC 1321 and FIPS
 * 180, and pins how they treat embedded NULs and null pointers.
 */
#include "Classes/webapi/Digest.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

TEST(Digest, Md5MatchesRfc1321VectorsInLowerCase)
{
    struct Case {
        std::string text;
        const char* hex;
    };
    const Case cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(md5HexString(c.text), c.hex) << c.text;
}

TEST(Digest, Md5StopsAtTheFirstNul)
{
    // The explicit length 7 keeps the NUL and "def" in the string; built from the bare literal it
    // would end at "abc" and both checks would compare the same input.
    EXPECT_EQ(md5HexString(std::string("abc\0def", 7)), md5HexString("abc"));
    EXPECT_NE(md5HexOfBytes(std::string("abc\0def", 7)), md5HexString("abc"));
}

TEST(Digest, Sha1MatchesFips180Vectors)
{
    EXPECT_EQ(sha1HexString(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1HexString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1HexString("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
        "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A null pointer still yields 20 bytes as 40 digits.
    EXPECT_EQ(sha1HexString(nullptr).size(), 40u);
}

TEST(Digest, HexEncodeWritesHighNibbleFirstAndTerminates)
{
    const unsigned char bytes[] = { 0x3C, 0x00, 0xFF };
    // Three bytes need six digits plus the terminator.
    char out[7];
    hexEncodeBytes(bytes, out, 3);
    EXPECT_STREQ(out, "3c00ff");
    EXPECT_EQ(nibbleHexDigit(9), '9');
    EXPECT_EQ(nibbleHexDigit(10), 'a');
    EXPECT_EQ(nibbleHexDigit(15), 'f');
}

}
}
