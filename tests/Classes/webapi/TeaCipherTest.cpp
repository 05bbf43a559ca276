/*
 * Checks the text cipher and the account wrappers built on it. Enciphering puts the text into a
 * frame of whole 8-byte blocks and returns it as hex; deciphering checks the frame and hands its
 * input back unchanged if it does not fit. The wrappers take their key from the account and
 * password, either passed in or read from the installed credentials source.
 */
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/TeaCipher.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

constexpr const char* kKey = "0123456789abcdef";

TEST(TeaCipher, FrameSizesAndHexLengths)
{
    struct Case {
        size_t n;
        size_t frame;
    };
    // The frame is the text plus at least 10 bytes, rounded up to a multiple of 8: 6 + 10 = 16
    // fits exactly, while 7 + 10 = 17 needs 24, and 494 + 10 = 504 fits again.
    const Case cases[] = { { 1, 16 }, { 6, 16 }, { 7, 24 }, { 11, 24 }, { 14, 24 }, { 494, 504 } };
    for (auto c : cases) {
        EXPECT_EQ(teaFrameSize(c.n), c.frame) << c.n;
        EXPECT_EQ(teaEncryptHexString(std::string(c.n, 'x'), kKey).size(), 2 * c.frame) << c.n;
    }
}

TEST(TeaCipher, MatchesPinnedVectorsLowNibbleFirst)
{
    // Eleven characters give a 24-byte frame and so 48 hex digits. A fixed expected text is
    // possible only because equal input always enciphers to equal output.
    EXPECT_EQ(teaEncryptHexString("13800138000", kKey), "80e63fba11f42e5c22bf9db8967aef71a53bcefb5f859860");
    // Only the first 16 bytes of a longer key count.
    EXPECT_EQ(teaEncryptHexString("a", "0123456789abcdefXYZ"), "cb87bace2b622eda33c609dcd1921bf1");
    EXPECT_EQ(teaEncryptHexString("a", "0123456789abcdef"), "cb87bace2b622eda33c609dcd1921bf1");
}

TEST(TeaCipher, RoundTripsEveryLengthUpTo494Bytes)
{
    // Steps of 7 run through 1, 8, 15 and on to 491. Since 7 and 8 have no common factor, each
    // possible remainder of the 8-byte block occurs, and with it each amount of filling.
    for (size_t n = 1; n <= 494; n += 7) {
        std::string text(n, '\0');
        for (size_t i = 0; i < n; ++i)
            text[i] = static_cast<char>('a' + (i * 7 + n) % 26);
        EXPECT_EQ(teaDecryptHexString(teaEncryptHexString(text, kKey), kKey), text) << n;
    }
    EXPECT_EQ(teaDecryptHexString(teaEncryptHexString("张三", kKey), kKey), "张三");
}

TEST(TeaCipher, UpperCaseHexDeciphersTheSame)
{
    std::string hex = teaEncryptHexString("13912345678", kKey);
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(teaDecryptHexString(hex, kKey), "13912345678");
}

TEST(TeaCipher, TextsThatDoNotDecipherComeBackUnchanged)
{
    const std::string cases[] = {
        "13912345678",                       // plain number, odd length
        "1391234567",                        // even, but no valid frame
        std::string(32, '0'),                // deciphers to a frame without the zero tail
        "",
    };
    // Callers can pass a number that may or may not be enciphered and get a usable text either
    // way, but the result does not tell them which case it was.
    for (const auto& text : cases)
        EXPECT_EQ(teaDecryptHexString(text, kKey), text);
    // Another key does not decipher either.
    std::string hex = teaEncryptHexString("13912345678", kKey);
    // The wrong key yields bytes that fail the frame check, so the hex comes back instead of
    // garbage.
    EXPECT_EQ(teaDecryptHexString(hex, "fedcba9876543210"), hex);
}

TEST(TeaCipher, ShortKeyOrEmptyTextEnciphersToEmpty)
{
    // Fifteen bytes are one too few for the key; the result is empty and no exception is thrown.
    EXPECT_EQ(teaEncryptHexString("abc", "0123456789abcde"), "");
    EXPECT_EQ(teaEncryptHexString("", kKey), "");
}

TEST(AccountKey, WrappersUseTheAccountAndPassword)
{
    AccountCredentials before { "13800138000", "secret" };
    AccountCredentials after { "13800138000", "changed" };
    std::string hex = encryptWithAccountKey("13912345678", before);
    EXPECT_EQ(decryptWithAccountKey(hex, before), "13912345678");
    // Texts enciphered before a password change can no longer be read after it, and the caller
    // gets the hex itself.
    EXPECT_EQ(decryptWithAccountKey(hex, after), hex);
    EXPECT_EQ(encryptWithAccountKey("", before), "");
    EXPECT_EQ(decryptWithAccountKey("", before), "");
    EXPECT_EQ(accountKey(before).size(), 32u);
}

TEST(AccountKey, WrappersReadTheInstalledCredentials)
{
    setCredentialsSource([] { return AccountCredentials { "13800138000", "secret" }; });
    std::string hex = encryptWithAccountKey("80000");
    EXPECT_EQ(decryptWithAccountKey(hex, { "13800138000", "secret" }), "80000");
    EXPECT_EQ(loginPasswordDigest(), loginPasswordDigest({ "13800138000", "secret" }));
    EXPECT_NE(loginPasswordDigest({ "13800138000", "secret" }), loginPasswordDigest({ "13800138000", "other" }));
    // The source is process-wide and would otherwise stay in force for later tests.
    setCredentialsSource({});
}

}
}
