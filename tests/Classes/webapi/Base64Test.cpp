/*
 * Pins down the base64 functions: the size estimates, the encoder and decoder that work in a
 * caller's buffer, and the stricter ones that work on strings. The buffer functions take the
 * capacity in their size argument and give back through it the count written, or leave it alone
 * when they refuse. The tests surround or prefill buffers with marker bytes, so that a write too
 * far shows.
 */
#include "Classes/webapi/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace murrex {
namespace {

TEST(Base64, EncodedSizeKeepsRoomForLineBreaks)
{
    struct Case {
        size_t n;
        int32_t size;
    };
    // Below 72 characters the estimate is the text and its NUL.
    const Case cases[] = { { 0, 1 }, { 1, 5 }, { 3, 5 }, { 4, 9 }, { 51, 69 }, { 52, 74 }, { 54, 74 }, { 100, 138 },
        { 1458, 1998 } };
    // From 72 characters on, the estimate is the text plus two for each full 72. 100 bytes make
    // 136 characters, so 138; 1458 bytes make 1944, which holds 27 times 72, so 1998.
    for (auto c : cases)
        EXPECT_EQ(base64EncodedSize(c.n), c.size) << c.n;
    EXPECT_EQ(base64DecodedSize(0), 0);
    EXPECT_EQ(base64DecodedSize(4), 3);
    // Each started group of four characters counts as three bytes, so five characters are
    // estimated at 6.
    EXPECT_EQ(base64DecodedSize(5), 6);
}

TEST(Base64, EncodesRfc4648Vectors)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" }, { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" } };
    for (auto c : cases) {
        EXPECT_EQ(base64EncodeString(c.in), c.out);
        char buffer[32];
        // Has to be set anew for each vector, because the encoder overwrites it with the length of
        // the text.
        size_t size = sizeof buffer;
        ASSERT_TRUE(base64EncodeBytes(c.in, std::strlen(c.in), buffer, size));
        EXPECT_EQ(std::string(buffer, size), c.out);
        EXPECT_EQ(base64DecodeString(c.out), std::string(c.in));
    }
}

TEST(Base64, EncoderReportsWhatItWroteAndStaysInsideAnExactBuffer)
{
    std::vector<unsigned char> input(54, 0xAB);
    // Exactly the estimate, plus guard bytes to catch writes past it.
    std::vector<char> buffer(74 + 8, '#');
    size_t size = 74;
    ASSERT_TRUE(base64EncodeBytes(input.data(), input.size(), buffer.data(), size));
    // 54 bytes make exactly 72 characters. The estimate of 74 leaves room for a line break, but
    // the encoder writes none.
    EXPECT_EQ(size, 72u);
    EXPECT_EQ(std::string(buffer.data(), 72).find("\r\n"), std::string::npos);
    for (size_t i = 74; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '#');
}

// Callers size their buffer by the estimate and end the text with a NUL at
// the returned size: that must stay inside the buffer for every length.
TEST(Base64, EveryLengthFitsTheTextAndItsNulInTheEstimate)
{
    // Up to 300 bytes, or 400 characters, the text passes the 72 mark five times and meets every
    // remainder of a division by three.
    for (size_t n = 0; n <= 300; ++n) {
        std::vector<unsigned char> input(n, static_cast<unsigned char>(n));
        size_t capacity = static_cast<size_t>(base64EncodedSize(n));
        std::vector<char> buffer(capacity + 4, '#');
        size_t size = capacity;
        ASSERT_TRUE(base64EncodeBytes(input.data(), input.size(), buffer.data(), size)) << n;
        // Strictly less, because the NUL is written at index size.
        ASSERT_LT(size, capacity) << n;
        buffer[size] = '\0';
        EXPECT_EQ(size, 4 * ((n + 2) / 3)) << n;
        EXPECT_EQ(std::strlen(buffer.data()), size) << n;
        for (size_t i = capacity; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '#') << n;
    }
}

TEST(Base64, EncoderRefusesACapacityOneBelowTheEstimate)
{
    std::vector<unsigned char> input(100, 1);
    std::vector<char> buffer(200, '#');
    // The estimate for 100 bytes is 138. The text itself would need only 136, yet 137 is refused:
    // the encoder checks against the estimate, and it does so before writing.
    size_t size = 137;
    EXPECT_FALSE(base64EncodeBytes(input.data(), input.size(), buffer.data(), size));
    EXPECT_EQ(size, 137u);
    EXPECT_EQ(buffer[0], '#');
}

TEST(Base64, DecoderSkipsWhitespaceAndStopsAtPadding)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Bytes outside the alphabet are skipped, the first = ends the text, and an incomplete last
    // group is dropped, as in "Zm9vY". The last literal is split so that the 9 is not read as part
    // of the hex escape.
    const Case cases[] = {
        { "Zm9v", "foo" },
        { "Zm8=", "fo" },
        { "Zg==", "f" },
        { "Zm9v\r\nYmFy", "foobar" },
        { "Zm9v=YmFy", "foo" },
        { "Zm 9v\t", "foo" },
        { "Z", "" },
        { "Zm9vY", "foo" },
        { "Zm9v\r\n=YmFy", "foo" },
        { std::string("Zm\x80\xff" "9v", 6), "foo" },
    };
    for (const auto& c : cases) {
        unsigned char out[32];
        size_t size = sizeof out;
        ASSERT_TRUE(base64DecodeBytes(c.in.data(), c.in.size(), out, size)) << c.in;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), c.out) << c.in;
        // The buffer is filled with dots before decoding, so the byte after the text is still one.
        EXPECT_EQ(out[size], '.');
    }
}

TEST(Base64, DecoderRefusalLeavesTheBufferFilledWithDots)
{
    unsigned char out[5];
    size_t size = sizeof out;
    // Eight characters decode to 6 bytes, one more than fits. The dots are written even though the
    // call refuses.
    EXPECT_FALSE(base64DecodeBytes("Zm9vYmFy", 8, out, size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), ".....");
}

TEST(Base64, TextDecoderRejectsBadInputAndNonUtf8)
{
    // Unlike the buffer decoder, this one takes no incomplete group, no padding in the middle and
    // no line break.
    EXPECT_FALSE(base64DecodeString("Zm9").has_value());
    EXPECT_FALSE(base64DecodeString("Zm=v").has_value());
    EXPECT_FALSE(base64DecodeString("Zm9v\r\n").has_value());
    EXPECT_FALSE(base64DecodeString("/w==").has_value()); // 0xFF
    // The same input is accepted as raw data; only the text decoder asks for valid UTF-8, which a
    // lone 0xFF is not.
    EXPECT_EQ(base64DecodeData("/w=="), std::string("\xff"));
    EXPECT_EQ(base64DecodeString(base64EncodeString("你好")), std::string("你好"));
}

}
}
