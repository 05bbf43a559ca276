/*
 * Tables for the two static text functions behind message alerts: one composes the alert from
 * sender, account, body and traceless flag, the other turns the assistant's markup into plain
 * text. The first table also shows the link between them, since markup is converted for the
 * assistant's account and left as it is for a person.
 */
#include "Classes/root/LocalNotification.h"

#include <gtest/gtest.h>

using namespace murrex;

TEST(LocalNotificationText, MessageBodiesInRuleOrder)
{
    struct Case { const char* what; const char* body; bool traceless; const char* given; const char* expect; };
    // Order matters where several rules fit. A traceless voice message reads as traceless, not as
    // voice, and a body with both "Media:0:" and "NewFriend:2:" reads as joined. A group tip drops
    // the sender's name and shows only the text after its marker.
    const Case cases[] = {
        { "plain text", "你好", false, "13800000001", "小明 发来消息:你好" },
        { "traceless voice", "Media:1:100:a.g729", true, "13800000001", "小明 发来一条无痕消息" },
        { "picture", "Media:0:2048:/x.jpg", false, "13800000001", "小明 发来一张图片" },
        { "voice", "Media:1:3:v.g729", false, "13800000001", "小明 发来一段语音" },
        { "sticker", "Media:2:face", false, "13800000001", "小明 发来一张贴图" },
        { "gift", "Media:3:rose", false, "13800000001", "小明 发来一个礼物" },
        { "friend request", "NewFriend:1:hi", false, "13800000001", "小明 请求添加你为好友" },
        { "friend request 4", "NewFriend:4:", false, "13800000001", "小明 请求添加你为好友" },
        { "joined", "NewFriend:2:", false, "13800000001", "小明 加入了Murrex" },
        { "later rule wins", "Media:0:1:p NewFriend:2:", false, "13800000001", "小明 加入了Murrex" },
        { "group tip", "+ClusterTip+:张三加入了群", false, "13800000001", "张三加入了群" },
        { "assistant markup", "点<ui_dial>这里</ui_dial>拨号", false, "8001", "小明 发来消息:点这里拨号" },
        { "markup kept for a person", "点<ui_dial>这里</ui_dial>拨号", false, "13800000001",
            "小明 发来消息:点<ui_dial>这里</ui_dial>拨号" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalNotification::messageAlertBody("小明", c.given, c.body, c.traceless), c.expect) << c.what;
}

TEST(LocalNotificationText, AssistantMarkupToPlainText)
{
    struct Case { const char* in; const char* out; };
    // A carriage return becomes a newline of its own, so "\r\n" ends up as two newlines. A user
    // link is converted only when its opening tag carries the id. In the last case the empty
    // element keeps its tags, so its ">" comes before the link's and the link stays as well.
    const Case cases[] = {
        { "a\r\nb", "a\n\nb" },
        { "x<ui_dial>拨号</ui_dial>y", "x拨号y" },
        { "x<ui_dial></ui_dial>y", "x<ui_dial></ui_dial>y" }, // empty element keeps its tags
        { "<recommend>r</recommend><ui_invite>i</ui_invite>", "ri" },
        { "看<ui_userinfo id=\"5\">张三</ui_userinfo>的资料", "看张三的资料" },
        { "看<ui_userinfo>张三</ui_userinfo>的资料", "看<ui_userinfo>张三</ui_userinfo>的资料" },
        { "no link </ui_userinfo>", "no link </ui_userinfo>" },
        // The text's first ">" must close the link's opening tag; one that
        // comes before the link stops the conversion.
        { "1>0 看<ui_userinfo id=\"5\">张三</ui_userinfo>", "1>0 看<ui_userinfo id=\"5\">张三</ui_userinfo>" },
        { "<ui_dial></ui_dial><ui_userinfo id=\"5\">张三</ui_userinfo>",
            "<ui_dial></ui_dial><ui_userinfo id=\"5\">张三</ui_userinfo>" },
    };
    for (const auto& c : cases) {
        // The conversion works in place, so each case needs its own modifiable copy.
        std::string text = c.in;
        LocalNotification::getMishuNewMessage(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}
