// The texts of message notifications and the plain form of
// service-assistant markup. Kept apart from the presenting code so the
// rules can be read (and tested) on their own.
#include "Classes/root/LocalNotification.h"

#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/XmlReply.h"

namespace murrex {

namespace {
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }
}

void LocalNotification::getMishuNewMessage(std::string& text)
{
    text = replaceAll(std::move(text), "\r\n", "\n\n");

    static const char* const kTags[] = { "recommend", "getpoints", "systemhelp", "ui_dial", "ui_msg", "ui_contact",
        "ui_dating", "ui_setting", "ui_openprivilege", "ui_recharge", "ui_feedback", "ui_selectmoney", "ui_create_msg",
        "ui_truth", "ui_signdayly", "ui_invite" };
    for (const char* tag : kTags) {
        std::string open = std::string("<") + tag + ">";
        std::string close = std::string("</") + tag + ">";
        // An absent or empty element keeps its tags.
        if (xmlTagValue(text, open, close).empty())
            continue;
        text = replaceAll(std::move(text), open, "");
        text = replaceAll(std::move(text), close, "");
    }

    // One user-link element with an attribute in its opening tag is reduced
    // to the text it encloses.
    const std::string_view openMark = "<ui_userinfo";
    const std::string_view closeMark = "</ui_userinfo";
    if (text.rfind(closeMark) == std::string::npos)
        return;
    size_t open = text.find(openMark);
    if (open == std::string::npos)
        return;
    // The text's first ">", wherever it is: it must lie after the opening
    // mark with at least one character between.
    size_t gt = text.find('>');
    if (gt == std::string::npos || gt <= open + openMark.size())
        return;
    text.erase(open, gt - open + 1);
    size_t lastGt = text.rfind('>');
    size_t close = text.rfind(closeMark);
    if (lastGt == std::string::npos || close == std::string::npos || lastGt < close)
        return;
    text.erase(close, lastGt - close + 1);
}

std::string LocalNotification::messageAlertBody(const std::string& showName, const std::string& givenName,
    const std::string& body, bool traceless)
{
    if (traceless)
        return showName + " 发来一条无痕消息";

    // Later rules replace earlier ones.
    std::string plain = body;
    if (isServiceShortNumber(givenName))
        getMishuNewMessage(plain);
    std::string alert = showName + " 发来消息:" + plain;

    const std::string_view clusterTip = "+ClusterTip+:";
    if (size_t at = body.find(clusterTip); at != std::string::npos)
        alert = body.substr(at + clusterTip.size());

    if (contains(body, "Media:0:"))
        alert = showName + " 发来一张图片";
    if (contains(body, "Media:1:"))
        alert = showName + " 发来一段语音";
    if (contains(body, "Media:2:"))
        alert = showName + " 发来一张贴图";
    if (contains(body, "Media:3:"))
        alert = showName + " 发来一个礼物";

    if (contains(body, "NewFriend:1:") || contains(body, "NewFriend:4:"))
        alert = showName + " 请求添加你为好友";
    if (contains(body, "NewFriend:2:"))
        alert = showName + " 加入了Murrex";
    return alert;
}

}
