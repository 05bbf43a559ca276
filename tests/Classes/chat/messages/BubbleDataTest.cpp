/*
 * Checks what the bubble builders make of a message record: the content view and its size, the
 * insets, the media type string and the texts. Most tests call a static builder or sizing function
 * and compare its result with fixed numbers, with side 1 for own messages and 21 for the peer's.
 * Where a bubble acts on the app, by opening a tab, placing a call or reporting a height, the test
 * puts its own function into the shared bubbleHooks and looks at what arrives. The fixture empties
 * those hooks after each test.
 */
#include "Classes/chat/messages/KXBubbleAudioView.h"
#include "Classes/chat/messages/KXBubbleData.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/KXBubblePresentView.h"
#include "Classes/chat/messages/KXBubbleWebView.h"
#include "Classes/common/FixedText.h"
#include "Classes/webapi/Base64.h"

#include "tests/Classes/chat/messages/FakeChatScreen.h"
#include "tests/support/TempDir.h"

#include "platform/foundation/File.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::test;
using namespace murrex::platform::ui;

namespace {

class BubbleData : public ::testing::Test {
protected:
    // The hooks are global and the tests fill them with lambdas that refer to their own locals.
    // They are emptied here, which also happens when an ASSERT ends a test early, so none is
    // called after those locals are gone.
    void TearDown() override { bubbleHooks() = BubbleHooks {}; }
};

}

TEST_F(BubbleData, TextWidthsBySideAndKind)
{
    // The first argument is the side, the second the message kind. Kind 2 gets the narrow limit of
    // 181 on both sides, kinds 1 and 4 get 212 on the own side, and a side that is neither 1 nor
    // 21 gets 0.
    EXPECT_EQ(KXBubbleData::maxTextWidth(1, 2), 181);
    EXPECT_EQ(KXBubbleData::maxTextWidth(1, 1), 212);
    EXPECT_EQ(KXBubbleData::maxTextWidth(1, 4), 212);
    EXPECT_EQ(KXBubbleData::maxTextWidth(21, 2), 181);
    EXPECT_EQ(KXBubbleData::maxTextWidth(3, 2), 0);

    // Long enough to pass either limit on one line, so the width of the view shows which limit was
    // applied.
    std::string longText(300, 'w');
    auto own = KXBubbleData::dataWithText(longText, 0, 1, talkRecord(1, "me", "you", longText));
    EXPECT_LE(own->_view->frame().width(), 181);
    EXPECT_EQ(own->_insets, (EdgeInsets { 11, 10, 14, 15 }));
    EXPECT_EQ(own->_mediaType, "4");
    auto sms = KXBubbleData::dataWithText(longText, 0, 1, talkRecord(2, "me", "10086", longText, 1));
    // Being wider than 181 proves that the record's kind chose the limit, not the side alone.
    EXPECT_GT(sms->_view->frame().width(), 181);
    EXPECT_LE(sms->_view->frame().width(), 212);
    auto peer = KXBubbleData::dataWithText("hi", 0, 21, talkRecord(3, "you", "me", "hi"));
    // The mirror of the own bubble: the second and fourth values, 10 and 15, change places.
    EXPECT_EQ(peer->_insets, (EdgeInsets { 11, 15, 14, 10 }));
    // A peer bubble answers its own links; an own one leaves them to the builder.
    EXPECT_EQ(static_cast<PDAttributedLabel&>(*peer->_view).delegate(), peer.get());
    EXPECT_EQ(static_cast<PDAttributedLabel&>(*own->_view).delegate(), &KXBubbleData_Add::sharedInstance());
    // The time passed in was 0, so this tick comes from the record.
    EXPECT_EQ(peer->_tick, "1433639100");
    EXPECT_EQ(peer->_msgType, "2");
    // An ordinary message has no viewing time. A traceless one carries its seconds here, as a
    // string.
    EXPECT_EQ(peer->_messageShowTimeLength, "0");
}

TEST_F(BubbleData, ServiceAccountTextsBecomeLinksOthersStayText)
{
    // The text to parse is the first argument. The record's body is empty and only its sender,
    // 80000, matters here.
    auto service = KXBubbleData::dataWithText("去<ui_dial>拨号</ui_dial>吧", 0, 21, talkRecord(1, "80000", "me", ""));
    ASSERT_EQ(service->_inviteLinkArray.size(), 1u);
    // One character stands before the link. The position counts characters, not bytes: 去 alone
    // takes three bytes in UTF-8.
    EXPECT_EQ(service->_inviteLinkArray[0].linkLocation, 1u);
    auto& label = static_cast<PDAttributedLabel&>(*service->_view);
    // The tags are gone and the label's text ends in an added full stop, which the unparsed text
    // further down gets too.
    EXPECT_EQ(label.attributedText()->string(), "去拨号吧.");
    EXPECT_EQ(label.attributedText()->attributesAt(1).link, "invite://ui_dial");

    // Here 80000 is the receiver. Only the sender decides, so the tags stay as plain text.
    auto peer = KXBubbleData::dataWithText("去<ui_dial>拨号</ui_dial>吧", 0, 21, talkRecord(2, "13900000000", "80000", ""));
    EXPECT_TRUE(peer->_inviteLinkArray.empty());
    EXPECT_EQ(static_cast<PDAttributedLabel&>(*peer->_view).attributedText()->string(), "去<ui_dial>拨号</ui_dial>吧.");

    std::vector<int> tabs;
    bubbleHooks().showMainTab = [&](int t) { tabs.push_back(t); };
    // An invite link is handled by the bubble itself, which opens main tab 0 and returns true.
    EXPECT_TRUE(service->attributedLabelShouldFollowLink(label, "invite://ui_dial"));
    EXPECT_EQ(tabs, (std::vector<int> { 0 }));
    std::vector<std::string> calls;
    bubbleHooks().VOIPMakeCall = [&](const std::string& n) { calls.push_back(n); };
    // A telephone link returns false, and the hook gets the bare number without the "tel:" prefix.
    EXPECT_FALSE(service->attributedLabelShouldFollowLink(label, "tel:13912345678"));
    EXPECT_EQ(calls, (std::vector<std::string> { "13912345678" }));
}

TEST_F(BubbleData, PictureAndStickerSizes)
{
    // The longer side is brought down to 100 in proportion, then a side below 38 is raised to 38.
    // So 400x100 becomes 100x25 and then 100x38, which no longer keeps the proportions. 80x60 lies
    // within both limits and stays.
    const struct {
        Size natural, shown;
    } pictures[] = {
        { { 400, 100 }, { 100, 38 } },
        { { 50, 300 }, { 38, 100 } },
        { { 20, 20 }, { 38, 38 } },
        { { 80, 60 }, { 80, 60 } },
    };
    for (const auto& c : pictures) {
        Size s = KXBubbleData::sizeByImageSize(c.natural);
        // Scaling divides, so the sides are compared with a small tolerance.
        EXPECT_NEAR(s.width, c.shown.width, 1e-9);
        EXPECT_NEAR(s.height, c.shown.height, 1e-9);
    }
    // The 440 wide sticker is halved on both sides. Stickers have no lower limit: 30x30 stays,
    // where a picture of that size would grow to 38.
    EXPECT_EQ(KXBubbleData::chartletSize({ 440, 100 }), (Size { 220, 50 }));
    EXPECT_EQ(KXBubbleData::chartletSize({ 30, 30 }), (Size { 30, 30 }));

    // The same 400x100 case through the builder, so the view must use the size worked out above.
    auto picture = KXBubbleData::dataWithImage(Image::filled({ 400, 100 }, Color::red(), 1), 0, 1, talkRecord(1, "me", "you", "Media:0:10:/x"));
    EXPECT_EQ(picture->_view->frame().size, (Size { 100, 38 }));
    EXPECT_EQ(picture->_view->cornerRadius(), 5);
    EXPECT_EQ(picture->_mediaType, "0");
}

TEST_F(BubbleData, VoiceSecondsAndWidths)
{
    // Seconds are the bytes divided by 1000 and rounded down, but at least 1. The width starts at
    // 80 and grows by 2 for each further second: 10 seconds give 80 + 9 * 2 = 98. 51 seconds give
    // 180, and 52 would give 182 but stop at the cap of 181.
    const struct {
        int64_t bytes;
        int32_t seconds;
        double width;
        const char* text;
    } cases[] = {
        { 0, 1, 80, "1''" }, { 999, 1, 80, "1''" }, { 1000, 1, 80, "1''" }, { 2999, 2, 82, "2''" },
        { 10000, 10, 98, "10''" }, { 51000, 51, 180, "51''" }, { 52000, 52, 181, "52''" }, { 60000, 60, 181, "60''" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KXBubbleAudioView::audioSecondsByFileLength(c.bytes), c.seconds) << c.bytes;
        EXPECT_EQ(KXBubbleAudioView::audioBubbleRectByAudioFileLength({ 0, 0, 80, 26 }, c.bytes, 1).width(), c.width) << c.bytes;
        EXPECT_EQ(KXBubbleAudioView::labelTimeByFileLength(c.bytes), c.text);
    }
    auto voice = KXBubbleData::DataWithAudioFileLength(10000, 0, 21, talkRecord(1, "you", "me", "Media:1:10000:/x"));
    // The peer's bubble is as wide as an own one of the same length; the side only changes the
    // order inside it.
    EXPECT_EQ(voice->_view->frame().width(), 98);
    EXPECT_EQ(voice->_mediaType, "1");
    auto& audio = static_cast<KXBubbleAudioView&>(*voice->_view);
    EXPECT_EQ(audio.timeLabel()->text(), "10''");
    EXPECT_LT(audio.levelImageView()->frame().x(), audio.timeLabel()->frame().x()); // peer: speaker at the left
}

TEST_F(BubbleData, RecordingOverlayTimesOutAtItsLimit)
{
    // Records what the overlay reports, so the timeouts and the counts can be checked apart from
    // the label.
    struct Owner : AudioRecoreAnimationOwner {
        int timeouts = 0;
        std::vector<int> counts;
        void audioRecoredTimeOut() override { ++timeouts; }
        void getAudioRecoreAnimationViewCount(int32_t c) override { counts.push_back(c); }
    } owner;
    AudioRecoreAnimationView overlay({ 0, 0, 320, 400 }, &owner);
    for (int limit : { 60, 15 }) {
        // The owner is emptied in place because the overlay holds its address. The overlay itself
        // is used for both limits, so startAnimation has to begin again from zero.
        owner = Owner {};
        overlay.setRecordTimeLength(limit);
        overlay.startAnimation();
        EXPECT_EQ(overlay.timeLabel()->text(), "0:00");
        // The timer method is called by hand, one call for one second, and stops one short of the
        // limit: 59 calls show 0:59 with no timeout yet.
        for (int i = 1; i < limit; ++i)
            overlay.updateTimer();
        EXPECT_EQ(overlay.timeLabel()->text(), limit == 60 ? "0:59" : "0:14");
        EXPECT_EQ(owner.timeouts, 0);
        // The call that reaches the limit reports the full count and the timeout, but leaves the
        // label at the second before.
        overlay.updateTimer();
        EXPECT_EQ(owner.timeouts, 1);
        EXPECT_EQ(owner.counts.back(), limit);
        EXPECT_EQ(overlay.timeLabel()->text(), limit == 60 ? "0:59" : "0:14");
        overlay.setCurrentCountAfterSendAudio();
        // After sending, the count lies above the limit, neither back at 0 nor on the limit
        // itself.
        EXPECT_GT(overlay.currentCount(), limit);
    }
}

TEST_F(BubbleData, GroupTipLeavesTheCallersRecordAlone)
{
    TalkMsg record = talkRecord(9, "13900000000", "55", "张三加入了群", 4);
    auto tip = KXBubbleData::DataWithClusterTip(0, 21, record);
    EXPECT_EQ(tip->_message, "cluster");
    EXPECT_EQ(tip->_mediaType, "10");
    // The bubble gets its own message text, "cluster", so the builder must not write that into the
    // record it was given.
    EXPECT_EQ(fixedString(record.body), "张三加入了群");
    EXPECT_EQ(tip->_view->frame().width(), 260);
}

TEST_F(BubbleData, TracelessAndWarningKinds)
{
    TalkMsg record = talkRecord(5, "you", "me", "secret");
    record.totalTime = 15;
    // The traceless kinds are 1 for text, 2 for a picture and 3 for voice. They are mapped to the
    // ordinary media types, here 2 to "0", and an unknown kind such as 7 gives an empty one.
    auto picture = KXBubbleData::dataWithWuHenMediaType(2, 0, 21, record);
    EXPECT_EQ(picture->_mediaType, "0");
    EXPECT_EQ(picture->_messageShowTimeLength, "15");
    EXPECT_LE(picture->_view->frame().width(), 181);
    EXPECT_GE(picture->_view->frame().height(), 30);
    EXPECT_EQ(KXBubbleData::dataWithWuHenMediaType(7, 0, 21, record)->_mediaType, "");

    // The body is a prefix, one colon and the text in base64.
    std::string tipsBody = "Tips:" + base64EncodeString("小心诈骗");
    auto tips = KXBubbleData::DataWithWarnType(4, 0, 21, talkRecord(6, "you", "me", tipsBody));
    auto& present = static_cast<KXBubblePresentView&>(*tips->_view);
    // The label adds a space after the text, so a body that gives no text still leaves " " below.
    EXPECT_EQ(present.label()->attributedText()->string(), "小心诈骗 ");
    // The body must split into exactly two parts at the colon. These give one and three, and both
    // count as no text.
    for (std::string body : { std::string("no colon"), std::string("a:b:c") }) {
        auto empty = KXBubbleData::DataWithWarnType(4, 0, 21, talkRecord(7, "you", "me", body));
        EXPECT_EQ(static_cast<KXBubblePresentView&>(*empty->_view).label()->attributedText()->string(), " ") << body;
    }
    // Warning type 0 has a fixed text of its own and does not read the body.
    auto fraud = KXBubbleData::DataWithWarnType(0, 0, 21, talkRecord(8, "you", "me", "ignored"));
    EXPECT_NE(static_cast<KXBubblePresentView&>(*fraud->_view).label()->text().find("交谈中请勿轻信"), std::string::npos);
}

TEST_F(BubbleData, PresentTexts)
{
    Gift rose;
    rose._giftID = 3;
    rose._giftName = "红玫瑰";
    rose._giftPrice = 3;
    rose._giftImageName = "http://x/gift_3.png";
    // On the own side status 1 is sending, 3 sent and 5 failed. The keyword is the part of the
    // message that becomes a link, so it is empty where there is nothing to tap, and a side other
    // than 1 or 21 gives no text at all.
    const struct {
        int32_t side;
        int64_t status;
        bool withGift;
        const char* message;
        const char* keyword;
    } cases[] = {
        { 1, 1, true, "礼物正在发送...", "" },
        { 1, 3, true, "你已成功赠送红玫瑰给小红", "" },
        { 1, 5, true, "礼物发送失败. 重发", "重发" },
        // A gift the catalogue does not know is a plain row either way.
        { 1, 0, false, "送出一个无法识别的礼物", "" },
        { 1, 3, false, "送出一个无法识别的礼物", "" },
        { 21, 0, true, "小红赠送了红玫瑰给你 回赠", "回赠" },
        { 21, 0, false, "收到一个无法识别的礼物", "" },
        { 3, 0, true, "", "" },
    };
    for (const auto& c : cases) {
        auto text = KXBubblePresentView::giftText(c.withGift ? std::optional<Gift>(rose) : std::nullopt, c.side, "小红", c.status);
        EXPECT_EQ(text.message, c.message) << c.side << "/" << c.status;
        EXPECT_EQ(text.keyword, c.keyword) << c.side << "/" << c.status;
    }
    auto failed = KXBubblePresentView::giftText(rose, 1, "小红", 5);
    // The payload after the "&" is what a tap needs to send the gift again.
    EXPECT_TRUE(failed.link.starts_with("transferGift3&"));
    EXPECT_EQ(KXBubblePresentView::getKeywordColorByKeyword("重发"), Color::rgb(255, 201, 201));

    // Statuses 4 and 7 mean the message is destroyed and replace the icon of any kind listed with
    // them. The icon does not depend on the side, so the last row has an icon but no text. The
    // five trailing spaces belong to the expected text.
    const struct {
        int32_t side;
        int64_t status, kind;
        const char* text;
        const char* icon;
    } traceless[] = {
        { 1, 3, 1, "您发送的无痕消息将在对方查看后自动销毁", "wuhenTextIcon.png" },
        { 1, 4, 1, "对方已销毁", "wuhenDestoryIcon.png" },
        { 21, 0, 2, "按住查看     ", "wuhenImageIcon.png" },
        { 21, 0, 3, "按住收听     ", "wuhenAudioIcon.png" },
        { 21, 7, 3, "已销毁", "wuhenDestoryIcon.png" },
        { 5, 0, 1, "", "wuhenTextIcon.png" },
    };
    for (const auto& c : traceless) {
        EXPECT_EQ(KXBubblePresentView::tracelessText(c.side, c.status, c.kind), c.text);
        EXPECT_EQ(KXBubblePresentView::tracelessIcon(c.status, c.kind), c.icon);
    }

    auto view = KXBubblePresentView::initWithTraceless({ 0, 0, 181, 30 }, 21, 0, 1, 15);
    // Zero is still a time to show; only a negative value hides the label.
    view->setWuhenTimeLength(0);
    EXPECT_FALSE(view->wuhenTimeLengthLabel()->isHidden());
    EXPECT_EQ(view->wuhenTimeLengthLabel()->text(), "0");
    view->setWuhenTimeLength(-1);
    EXPECT_TRUE(view->wuhenTimeLengthLabel()->isHidden());
    auto played = KXBubblePresentView::initWithTraceless({ 0, 0, 181, 30 }, 21, 7, 3, 5);
    // The message was already destroyed, status 7, so setting a time must not bring the label
    // back.
    played->setWuhenTimeLength(3);
    EXPECT_TRUE(played->wuhenTimeLengthLabel()->isHidden());
}

TEST_F(BubbleData, HtmlBubbleAsksTheChatScreenOnceForItsHeight)
{
    FakeChatScreen screen;
    bubbleHooks().talkView = [&] { return static_cast<KXBubbleChatScreen*>(&screen); };
    // The bundled page: a body 260 points high, read from its real layout.
    murrex::test::TempDir resources;
    // The card is 240 high with 10 of padding above and below, and the body has no margin, which
    // makes 260.
    ASSERT_TRUE(murrex::platform::writeFileAtomically(resources.path() / "load.html",
        "<html><head><style>body { margin: 0 } .card { height: 240px; padding: 10px; background: #eef }</style></head>"
        "<body><div class=\"card\">你好</div></body></html>"));
    Image::setResourceDirectory(resources.path());
    auto html = KXBubbleData::dataWithHtmlMessage(std::nullopt, 0, 21, talkRecord(44, "you", "me", ""), false, { 180, 100 });
    EXPECT_EQ(html->_mediaType, "8");
    // The width passed in is kept and the height of 100 is replaced by the measured 260. The
    // report has arrived by the time the builder returns.
    EXPECT_EQ(screen.calls, (std::vector<std::string> { "html 44 180x260" }));
    screen.calls.clear();
    // The same message with the flag set builds its bubble without reporting a height.
    KXBubbleData::dataWithHtmlMessage(std::nullopt, 0, 21, talkRecord(45, "you", "me", ""), true, { 180, 100 });
    EXPECT_TRUE(screen.calls.empty());
    // The directory is process-wide, so it is put back for the tests that follow.
    Image::setResourceDirectory({});
}
