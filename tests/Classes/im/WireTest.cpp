/*
 * Checks the text and byte layer under the IM connection: building and reading messages, number
 * and Base64 parsing, redaction for the log, the byte masks, and cutting a TCP stream into
 * messages. A message is a run of "Key: value" lines closed by an empty line, and most tests
 * depend on that end mark. Each test calls the functions directly on literals and shares no state
 * with the others.
 */
#include "Classes/im/ByteMask.h"
#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/im/MessageFramer.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::im;

TEST(ImMessage, WritesKeyOrderBlanksAndTightKeys)
{
    std::string text = ImMessage("ClientMsg").add("From", "13800000001").add("Sequence", int64_t(41)).addTight("Mode", int64_t(1)).addTight("ModeTag", int64_t(15)).text();
    EXPECT_EQ(text, "Type: ClientMsg\r\nFrom: 13800000001\r\nSequence: 41\r\nMode:1\r\nModeTag:15\r\n\r\n");
}

TEST(ImMessage, ValueCanNeverCarryALineBreak)
{
    // CR and LF are taken out of the value, so its text stays on the UserName line and cannot end
    // the message early.
    std::string text = ImMessage("Login").add("UserName", "a\r\nSessionKey: forged\r\n\r\n").text();
    EXPECT_EQ(text, "Type: Login\r\nUserName: aSessionKey: forged\r\n\r\n");
    EXPECT_EQ(text.find("\r\nSessionKey"), std::string::npos); // no forged line
    EXPECT_EQ(text.find("\r\n\r\n"), text.size() - 4);
}

TEST(ImMessage, ReadsValuesAsTheServerWritesThem)
{
    // Keys are found by plain text search, and blanks around the value are trimmed.
    struct Case {
        const char* message;
        const char* key;
        const char* value;
    } cases[] = {
        { "Type: KeepAlive\r\n\r\n", "Type", "KeepAlive" },
        { "Type: ClientMsg\r\nMsgID: 17\r\nID: 4\r\n\r\n", "ID", "17" }, // found inside MsgID first
        { "Mode:1\r\n", "Mode", "1" },
        { "Mode: 1\r\n", "Mode", "1" },
        { "Mode:  1 \t\r\n", "Mode", "1" },
        { "Type: X\r\n", "type", "" }, // keys are case-sensitive
        { "Type: X", "Type", "" },     // no CR LF after the value
        { "", "Type", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(imValue(c.message, c.key), c.value) << c.message;
}

TEST(ImMessage, IntegersReadLeadingDigits)
{
    EXPECT_EQ(leadingInteger("42abc"), 42);
    EXPECT_EQ(leadingInteger("-7"), -7);
    EXPECT_EQ(leadingInteger("x1"), 0);
    EXPECT_EQ(leadingInteger(""), 0);
    EXPECT_EQ(leadingInteger("99999999999999999999999"), INT64_MAX);
    // Past the range by its last digit alone: clamped, not wrapped.
    EXPECT_EQ(leadingInteger("9223372036854775809"), INT64_MAX);
    EXPECT_EQ(leadingInteger("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(leadingInteger("-9223372036854775808"), INT64_MIN);
    // This value is beyond the signed range, so it needs the unsigned reader; leadingInteger would
    // stop at INT64_MAX.
    EXPECT_EQ(leadingUnsigned("18446744073709551615"), UINT64_MAX);
}

TEST(ImMessage, Base64RoundTripLimitsAndJunk)
{
    std::string out;
    EXPECT_EQ(base64EncodeString("你好"), "5L2g5aW9");
    // Line breaks inside the Base64 text are skipped.
    ASSERT_TRUE(base64Decode("5L2g\r\n5aW9", 100, out));
    EXPECT_EQ(out, "你好");
    // The two characters take three UTF-8 bytes each, so 6 bytes exceed the limit of 5. The
    // earlier content of out is cleared, not left behind.
    EXPECT_FALSE(base64Decode("5L2g5aW9", 5, out));
    EXPECT_TRUE(out.empty());
    // Text without a single Base64 character counts as success with an empty result.
    ASSERT_TRUE(base64Decode("!!!", 10, out));
    EXPECT_EQ(out, "");
}

TEST(ImLog, SecretsNeverReachTheLog)
{
    std::string redacted = redactSecrets("Type: Login\r\nPassword: 0123abcd\r\nSessionKey: s3cr3t\r\nUserName: u\r\n\r\n");
    EXPECT_EQ(redacted.find("0123abcd"), std::string::npos);
    EXPECT_EQ(redacted.find("s3cr3t"), std::string::npos);
    EXPECT_NE(redacted.find("UserName: u"), std::string::npos);
}

TEST(ByteMask, TcpAndUdpMasksAreTheirOwnInverse)
{
    std::string bytes = "Type: X\r\n\r\n";
    std::string masked = bytes;
    maskTcpBytes(masked.data(), masked.size(), 0x5A);
    EXPECT_EQ(static_cast<uint8_t>(masked[0]), 'T' ^ 0x5A);
    maskTcpBytes(masked.data(), masked.size(), 0x5A);
    EXPECT_EQ(masked, bytes);

    maskUdpBytes(masked.data(), masked.size(), 0x11, 0x22);
    // The two keys alternate by position: even bytes take the first and odd bytes the second.
    EXPECT_EQ(static_cast<uint8_t>(masked[0]), 'T' ^ 0x11);
    EXPECT_EQ(static_cast<uint8_t>(masked[1]), 'y' ^ 0x22);
    EXPECT_EQ(static_cast<uint8_t>(masked[2]), 'p' ^ 0x11);
    maskUdpBytes(masked.data(), masked.size(), 0x11, 0x22);
    EXPECT_EQ(masked, bytes);
}

TEST(MessageFramer, CutsAcrossSplitReadsAndKeepsOrder)
{
    MessageFramer framer;
    // The end mark of B is spread over three reads, so the framer must search across chunk borders
    // and not only in the newest chunk.
    framer.append("Type: A\r\nSequence: 1\r\n\r\nType: B\r");
    auto first = framer.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "Type: A\r\nSequence: 1\r\n\r\n");
    EXPECT_FALSE(framer.next());
    framer.append("\n\r");
    EXPECT_FALSE(framer.next());
    framer.append("\n");
    auto second = framer.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "Type: B\r\n\r\n");
    EXPECT_EQ(framer.pendingSize(), 0u);
}

TEST(MessageFramer, ChunkCountsUpToItsFirstZeroByte)
{
    MessageFramer framer;
    // The message takes 11 bytes; the length of 20 adds the zero, the seven letters after it and
    // the literal's own terminator, none of which may stay pending.
    framer.append(std::string("Type: A\r\n\r\n\0garbage", 20));
    EXPECT_TRUE(framer.next());
    EXPECT_EQ(framer.pendingSize(), 0u);
}

TEST(MessageFramer, OversizedTextWithoutEndMarkIsDroppedAndStreamGoesOn)
{
    // The limit is 64 bytes, so 100 bytes without an end mark are dropped at once, and the next
    // message must not be glued to their remains.
    MessageFramer framer(64);
    framer.append(std::string(100, '\x7f'));
    EXPECT_EQ(framer.pendingSize(), 0u);
    framer.append("Type: A\r\n\r\n");
    EXPECT_TRUE(framer.next());
}
