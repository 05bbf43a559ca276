// The free-SMS screen's rules: display names, the send check, the media
// names and field dictionary of the request, failure texts, paging.
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/chat/screens/SMSSending.h"
#include "Classes/chat/messages/KXBubbleData.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/Digest.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace SMSSending;

TEST(SMSSending, DisplayNamesOfOneNumberAndAGroupSend)
{
    // The hook plays the address book: an empty answer means the number is unknown, and the number
    // itself is then shown. For several receivers only the first is looked up for display, and the
    // count in brackets takes in all of them, so three numbers starting with a known one give
    // "王五,群发(3)".
    smsScreensHooks().contactName = [](const std::string& number) { return number == "13900000001" ? std::string("王五") : std::string(); };
    struct Case {
        const char* peer;
        const char* name;
    } cases[] = {
        { "13900000001", "王五" },
        { "13900000002", "13900000002" },
        { "13900000002,13900000001", "13900000002,群发(2)" },
        { "13900000001,13900000002,13900000003", "王五,群发(3)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(getReceiveNameByPeerName(c.peer), c.name) << c.peer;
    // The hooks are shared by the whole process, so they are cleared before the test ends. The
    // check after this also covers a lookup with no hook set, which falls back to the number.
    smsScreensHooks() = {};
    EXPECT_EQ(getReceiveNameByPeerName("13900000001"), "13900000001");
}

TEST(SMSSending, SendCheckAndSixPerEmSpaces)
{
    EXPECT_EQ(checkCanSendMessage(""), TextCheck::Empty);
    EXPECT_EQ(checkCanSendMessage("   "), TextCheck::SpacesOnly);
    EXPECT_EQ(checkCanSendMessage(" a "), TextCheck::Send);
    // Only plain spaces count as blank here; a lone newline is content and may be sent.
    EXPECT_EQ(checkCanSendMessage("\n"), TextCheck::Send);
    // The bytes E2 80 86 are U+2006 in UTF-8. Each occurrence goes, in the middle or at the end.
    EXPECT_EQ(removeSixPerEmSpaces("你\xE2\x80\x86好\xE2\x80\x86"), "你好");
    EXPECT_EQ(removeSixPerEmSpaces("plain"), "plain");
}

TEST(SMSSending, MediaNamesAndFieldDictionary)
{
    // The index is the media kind. Kinds 0 and 6 lie just outside the named range and must give an
    // empty string.
    const char* names[] = { "", "Text", "Image", "Audio", "Video", "Gift", "" };
    for (int64_t kind = 0; kind <= 6; ++kind)
        EXPECT_EQ(SMSMediaTypeToString(kind), names[kind]) << kind;

    setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
    setFixedText(g_settings.smsSignature, "小明");
    auto fields = fieldDictionary(1, "晚上见", "13800000002,13800000003", "SMSDetailView", 17650000001234ull);
    EXPECT_EQ(fields["body"], "晚上见");
    // The inner digest covers account and password joined without a separator; its hex text, not
    // its raw bytes, is then salted and hashed again.
    EXPECT_EQ(fields["pwd"], md5HexString(md5HexString("13800000001123456") + "sms-s3nd#8"));
    EXPECT_EQ(fields["fromName"], "13800000001");
    EXPECT_EQ(fields["cmd"], "send");
    EXPECT_EQ(fields["toName"], "13800000002,13800000003");
    EXPECT_EQ(fields["type"], "1");
    EXPECT_EQ(fields["sign"], "小明");
    // Ids stay 64-bit: no wrap into 32 bits.
    EXPECT_EQ(fields["msgID"], "17650000001234");
    EXPECT_EQ(fields["className"], "SMSDetailView");
    EXPECT_EQ(fields["mediaType"], "Text");
    // The credentials source and the signature are global state, so both are put back for the
    // tests that follow.
    setCredentialsSource({});
    setFixedText(g_settings.smsSignature, "");
}

TEST(SMSSending, FailureTextsAndTheRechargeRoad)
{
    // An empty answer and the connection failure share one general text, while other answers are
    // shown unchanged. The last row has different capitals and no request to recharge, yet still
    // opens the recharge screen.
    struct Case {
        const char* service;
        const char* shown;
        bool recharge;
    } cases[] = {
        { "", "短信发送失败", false },
        { "网络连接失败", "短信发送失败", false },
        { "接收号码错误", "接收号码错误", false },
        { "您的Zorbit已不多，请充值后再发送", "您的Zorbit已不多，请充值后再发送", true },
        { "您的ZORBIT已不多", "您的ZORBIT已不多", true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorText(c.service), c.shown) << c.service;
        EXPECT_EQ(opensRecharge(c.service), c.recharge) << c.service;
    }
}

TEST(SMSSending, PagingOfStoredMessages)
{
    struct Case {
        int64_t stored;
        int64_t firstShown;
        int32_t pages;
        // With 40 stored, the opening page shows 25 to 39, the first pull 10 to 24, and the second
        // is clipped at 0 and brings only 10.
        std::vector<std::pair<int64_t, int64_t>> pulls; // (first, count) of each page
    } cases[] = {
        { 0, 0, 0, {} },
        { 15, 0, 0, {} },
        { 16, 1, 1, { { 0, 1 } } },
        { 30, 15, 2, { { 0, 15 } } },
        { 40, 25, 2, { { 10, 15 }, { 0, 10 } } },
    };
    for (const auto& c : cases) {
        Page open = openingPage(c.stored);
        EXPECT_EQ(open.first, c.firstShown) << c.stored;
        EXPECT_EQ(open.count, c.stored - c.firstShown) << c.stored;
        EXPECT_EQ(open.pagesLeft, c.pages) << c.stored;
        int32_t left = open.pagesLeft;
        for (size_t i = 0; i < c.pulls.size(); ++i) {
            // Pulls are numbered from 1, and each takes the pages left by the one before. With 30
            // stored the count starts at 2, yet the single pull that reaches record 0 must leave
            // 0.
            Page p = earlierPage(c.stored, static_cast<int32_t>(i + 1), left);
            EXPECT_EQ(p.first, c.pulls[i].first) << c.stored << " pull " << i;
            EXPECT_EQ(p.count, c.pulls[i].second) << c.stored << " pull " << i;
            left = p.pagesLeft;
        }
        EXPECT_EQ(left, 0) << c.stored;
        EXPECT_EQ(earlierPage(c.stored, static_cast<int32_t>(c.pulls.size() + 1), left).count, 0);
    }
}

TEST(SMSSending, RecordsAndSides)
{
    std::string longBody(1100, 'a');
    // The character takes three bytes, 1021 to 1023, so the length stays 1100 and the 1021 bytes
    // kept are all 'a'.
    longBody.replace(1021, 3, "你"); // a character across the record's end
    TalkMsg m = outgoingRecord("13800000001", "13800000002", longBody, 42, 1700000000);
    EXPECT_EQ(m.status, ChatMessageStatusSending);
    EXPECT_EQ(m.type, TalkMsgTypeSMS);
    EXPECT_EQ(fixedText(m.body).size(), 1021u); // cut before the character, not inside it
    EXPECT_EQ(bubbleSide(m, "13800000001"), BubbleSideOwn);
    EXPECT_EQ(bubbleSide(m, "13800000002"), BubbleSidePeer);
    // A text to one's own number: own while sending, the peer's when received.
    TalkMsg self = outgoingRecord("13800000001", "13800000001", "hi", 43, 1700000000);
    EXPECT_EQ(bubbleSide(self, "13800000001"), BubbleSideOwn);
    // Sender and receiver are the same number here, so only the status can tell the two sides
    // apart.
    self.status = ChatMessageStatusReceived;
    EXPECT_EQ(bubbleSide(self, "13800000001"), BubbleSidePeer);
}

}
}
