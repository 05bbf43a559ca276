/*
 * Checks the lookup tables behind the chat screen and the copying of a wire record into a message
 * object. The table tests share one TalkViewWarnMessage instance, which answers questions about
 * gifts, warnings, keywords, labels and scene tips, and what a test inserts there stays for the
 * rest of the process. The record test needs no shared state.
 */
#include "Classes/chat/messages/TalkMsgObject.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/common/FixedText.h"

#include <gtest/gtest.h>

using namespace murrex;

TEST(TalkViewWarnMessage, GiftListIsInPriceOrderWithMembershipsLast)
{
    auto& table = TalkViewWarnMessage::sharedInstance();
    ASSERT_EQ(table.getGiftCount(), 62);
    auto first = table.getGiftByIndex(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->_giftID, 4);
    EXPECT_EQ(*first->_giftName, "美女章");
    EXPECT_EQ(first->_giftPrice, 1);
    EXPECT_EQ(table.getGiftByIndex(1)->_giftID, 6);
    // Indexes 0 to 55 hold the ordinary gifts by price, and 56 to 61 the memberships, whose ids
    // start above 1000.
    EXPECT_EQ(table.getGiftByIndex(55)->_giftID, 56);
    auto vip = table.getGiftByIndex(56);
    EXPECT_EQ(vip->_giftID, 1003);
    EXPECT_EQ(*vip->_giftName, "VIP会员");
    EXPECT_EQ(*vip->_giftImageName, "gift_1003.png");
    EXPECT_EQ(table.getGiftByIndex(61)->_giftID, 1001);
    // 62 is one past the last index. Both ends of the range give an empty result, so callers must
    // test it before use.
    EXPECT_FALSE(table.getGiftByIndex(62));
    EXPECT_FALSE(table.getGiftByIndex(-1));
    // Equal prices keep id order: 9 (粉玫瑰), 14, 15 at price 5.
    std::vector<int64_t> atFive;
    for (const auto& g : table._giftList())
        if (g._giftPrice == 5 && g._giftID < 1000)
            atFive.push_back(g._giftID);
    EXPECT_EQ(atFive, (std::vector<int64_t> { 9, 14, 15 }));
    EXPECT_EQ(*table.getGiftByGiftID(1005)->_giftName, "红钻");
    EXPECT_FALSE(table.getGiftByGiftID(999));
}

TEST(TalkViewWarnMessage, LookUps)
{
    auto& table = TalkViewWarnMessage::sharedInstance();
    std::optional<std::string> message = "keep", keyword = "keep", target = "keep";
    // An unknown type leaves all three outputs as they were, so callers see their old values. Type
    // 4 below is different: it is known but has no message, and clears the output.
    table.GetWarnMessageAndKeywordByWarnType(5, message, keyword, target);
    table.GetWarnMessageAndKeywordByWarnType(-1, message, keyword, target);
    EXPECT_EQ(message, "keep");
    table.GetWarnMessageAndKeywordByWarnType(1, message, keyword, target);
    EXPECT_EQ(keyword, "和TA玩下大冒险游戏");
    EXPECT_EQ(target, "LetSpeak");
    table.GetWarnMessageAndKeywordByWarnType(4, message, keyword, target);
    EXPECT_FALSE(message);

    EXPECT_TRUE(table.messageIsContainKeyword("我的信用卡丢了"));
    EXPECT_FALSE(table.messageIsContainKeyword("你好"));
    // Blocked addresses match in either case, while the labels below must match exactly, brackets
    // and case included.
    EXPECT_TRUE(table.messageIsContainForbitHttpUrl("see WWW.SKYPE.COM now"));
    EXPECT_FALSE(table.messageIsContainForbitHttpUrl("see www.example.com"));

    EXPECT_TRUE(table.xiaoMiShuLabelArrayContainsLabel("<ui_dial>"));
    EXPECT_TRUE(table.xiaoMiShuLabelArrayContainsLabel("</ui_dial>"));
    EXPECT_FALSE(table.xiaoMiShuLabelArrayContainsLabel("<UI_DIAL>"));
    EXPECT_FALSE(table.xiaoMiShuLabelArrayContainsLabel("ui_dial"));
    EXPECT_EQ(table._ximishuLabelArray().size(), 44u);
}

TEST(TalkViewWarnMessage, SceneTipsPickWithTheRandomSource)
{
    auto& table = TalkViewWarnMessage::sharedInstance();
    EXPECT_EQ(table.getTalkViewTipByScene(77), "");
    table.insertSceneMessagewithSceneID(77, std::vector<std::string> { "only" });
    EXPECT_EQ(table.getTalkViewTipByScene(77), "only");
    table.insertSceneMessagewithSceneID(78, std::vector<std::string> { "a", "b", "c" });
    // A fixed source makes the pick predictable: 4 modulo the three tips is index 1, "b".
    table.setRandomSource([] { return 4u; });
    EXPECT_EQ(table.getTalkViewTipByScene(78), "b");
    table.insertSceneMessagewithSceneID(78, std::nullopt); // ignored
    EXPECT_EQ(table.getTalkViewTipByScene(78), "b");
}

TEST(TalkMsgObject, CopiesTheRecordAndDropsInvalidText)
{
    TalkMsg record {};
    record.msgId = 42;
    setFixedText(record.from, "13800000001");
    setFixedText(record.to, "13800000002");
    record.body[0] = char(0xC3); // a cut two-byte sequence
    record.body[1] = 0;
    record.tick = 1000;
    record.type = 2;
    record.status = 3;
    record.sceneId = 7;
    TalkMsgObject object = TalkMsgObject::initWithTalkMsg(&record);
    // Creating the object from the record does not fill in the names; setTalkMsg does the copying.
    EXPECT_FALSE(object.fromName);
    object.setTalkMsg(record);
    EXPECT_EQ(object.msgid, 42u);
    EXPECT_EQ(object.fromName, "13800000001");
    EXPECT_EQ(object.toName, "13800000002");
    // 0xC3 announces a second byte, but the terminator follows, so the body is not valid UTF-8.
    // Only the text is left unset; the other fields are still copied.
    EXPECT_FALSE(object.msg);
    EXPECT_EQ(object.sceneID, 7);
    EXPECT_EQ(object.status, 3);
}
