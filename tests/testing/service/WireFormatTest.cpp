/*
 * Pins the wire format from message text down to bytes: header lines, byte masks, cutting a stream
 * into messages, address scrambling and digests. Most expected values are written out as literals,
 * because a round trip alone would still pass if both directions changed together. The tests share
 * no objects, but the scrambling test changes configuration held outside itself and has to reset
 * it.
 */
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/ImWireConstants.h"
#include "testing/service/Digest.h"
#include "testing/service/HeaderMessage.h"
#include "testing/service/MessageFramer.h"
#include "testing/service/WireConstants.h"

#include <gtest/gtest.h>

using namespace murrex::testing;

TEST(HeaderMessage, KeepsKeyOrderAndWritesTheWireForm)
{
    HeaderMessage m("KeepAlive");
    m.add("UserName", "13800000001").add("SessionKey", "abc").add("Sequence", 7).add("Waiter", "8001");
    EXPECT_EQ(m.text(), "Type: KeepAlive\r\nUserName: 13800000001\r\nSessionKey: abc\r\nSequence: 7\r\nWaiter: 8001\r\n\r\n");
    auto back = HeaderMessage::parse(m.text());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fields(), m.fields());
}

TEST(HeaderMessage, ReadsValuesWithOrWithoutTheBlankAndByExactKey)
{
    // Mode has no blank after its colon and ModeTag has one on each side of its value, yet both
    // must come back trimmed.
    auto m = HeaderMessage::parse("Type: ClientMsg\r\nMsgID: 17\r\nMode:1\r\nModeTag: 30 \r\nID: 4\r\n\r\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value("Mode"), "1");
    EXPECT_EQ(m->value("ModeTag"), "30");
    EXPECT_EQ(m->value("ID"), "4"); // not the tail of "MsgID"
    EXPECT_EQ(m->value("Absent"), "");
}

TEST(HeaderMessage, RefusesTextThatIsNotHeaderLines)
{
    for (const char* text : { "", "\r\n\r\n", "no colon here\r\n\r\n", ": empty key\r\n\r\n", "Type: A\x01\r\n\r\n",
             "Bad Key: x\r\n\r\n" })
        EXPECT_FALSE(HeaderMessage::parse(text)) << text;
}

TEST(HeaderMessage, InsertsAfterAKeyAndRemovesEveryCopy)
{
    HeaderMessage m("NAT");
    m.add("From", "a").add("SessionKey", "k").add("To", "b").add("SessionKey", "k2");
    // Both SessionKey lines go, and FromID must land directly after From, not at the end.
    m.remove("SessionKey").insertAfter("From", "FromID", "100001");
    EXPECT_EQ(m.text(), "Type: NAT\r\nFrom: a\r\nFromID: 100001\r\nTo: b\r\n\r\n");
}

TEST(Masks, TcpMaskIsOneByteOnEveryByteBothWays)
{
    // "Type" with the default mask 0x37: 0x54^0x37, 0x79^0x37, 0x70^0x37, 0x65^0x37.
    std::string bytes = "Type";
    maskBytes(bytes, 0x37);
    EXPECT_EQ(bytes, std::string("\x63\x4E\x47\x52", 4));
    // XOR with the same byte undoes itself: 0x63^0x37 gives 0x54 again.
    maskBytes(bytes, 0x37);
    EXPECT_EQ(bytes, "Type");
}

TEST(Masks, UdpMasksAlternateByPosition)
{
    // The explicit length is needed, since a plain literal would end at its first zero byte.
    // Masking zeros yields the mask itself, so the result shows which byte falls on which
    // position.
    std::string bytes("\x00\x00\x00\x00\x00", 5);
    maskAlternating(bytes, { 0x4D, 0x72 });
    EXPECT_EQ(bytes, std::string("\x4D\x72\x4D\x72\x4D", 5));
}

TEST(MessageFramer, CutsAtTheEmptyLineAcrossReads)
{
    MessageFramer framer;
    framer.append("Type: A\r\n\r\nType: B\r\nSeq");
    EXPECT_EQ(framer.next(), "Type: A\r\n\r\n");
    EXPECT_FALSE(framer.next());
    // This ends only the header line; the message is complete once the empty line follows.
    framer.append("uence: 2\r\n");
    EXPECT_FALSE(framer.next());
    framer.append("\r\n");
    EXPECT_EQ(framer.next(), "Type: B\r\nSequence: 2\r\n\r\n");
    EXPECT_EQ(framer.pendingSize(), 0u);
}

TEST(MessageFramer, ReportsAStreamWithoutEndMarks)
{
    MessageFramer framer(100);
    // Exactly 100 bytes is still within the limit; the 101st exceeds it.
    framer.append(std::string(100, 'x'));
    EXPECT_FALSE(framer.overflowed());
    framer.append("y");
    EXPECT_TRUE(framer.overflowed());
}

TEST(IpScrambler, MovesAndOffsetsTheFourNumbersModulo256)
{
    // a.b.c.d travels as (b + k).(d - k).a.c.
    murrex::setServiceConfigValue(murrex::im::kIpScrambleOffsetKey, "7");
    // With k = 7: 0 + 7 = 7, and 1 - 7 = -6 wraps to 250.
    EXPECT_EQ(scrambleIp("127.0.0.1"), "7.250.127.0");
    EXPECT_EQ(unscrambleIp("7.250.127.0"), "127.0.0.1");
    EXPECT_EQ(unscrambleIp(scrambleIp("255.254.250.0")), "255.254.250.0");
    EXPECT_EQ(unscrambleIp("1.2.3"), "0.0.0.0");
    EXPECT_EQ(scrambleIp("not.an.ip.text"), "0.0.0.0");
    // Without this the offset would carry over into later tests in the same process.
    murrex::resetServiceConfig();
}

TEST(Digest, Md5AndBase64AsTheWireUsesThem)
{
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(base64Encode("用户"), "55So5oi3");
    EXPECT_EQ(base64Decode("55So5oi3"), "用户");
    EXPECT_EQ(base64Decode("YQ=="), "a");
    // Empty input decodes successfully to an empty string, unlike the malformed inputs below,
    // which give no value.
    EXPECT_EQ(base64Decode(""), "");
    for (const char* bad : { "YQ=", "Y!==", "=YQ=", "YQ==YQ==" })
        EXPECT_FALSE(base64Decode(bad)) << bad;
}
