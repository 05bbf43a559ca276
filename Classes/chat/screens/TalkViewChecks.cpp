// What the chat screen checks on a received message of the open peer (a
// gift to accept, a fraud word to warn about), the list of a chat's
// pictures for the viewer, and the peer's head on its bubbles.
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImages.h"

#include "platform/foundation/Clock.h"

namespace murrex {

void TalkView::checkAcceptTalkMsgMessage(const std::string& text, const std::string&, int32_t)
{
    if (ChatBodyFormats::mediaTypeByMessage(text) == MessageMediaTypeGift) {
        if (auto gift = generateGiftFromMessage(text)) {
            TalkViewHooks& hooks = talkViewHooks();
            if (hooks.giftImageCached && hooks.giftImageCached(*gift)) {
                if (hooks.acceptGift)
                    hooks.acceptGift(*gift);
            } else if (hooks.downloadGiftImage) {
                std::weak_ptr<bool> alive = m_alive;
                Gift g = *gift;
                hooks.downloadGiftImage(g, [alive, g](bool downloaded) {
                    if (downloaded && !alive.expired() && talkViewHooks().acceptGift)
                        talkViewHooks().acceptGift(g);
                });
            }
        }
    }
    showSystemWarnMessageByMessage(text);
}

void TalkView::showSystemWarnMessageByMessage(const std::string& text)
{
    if (TalkViewWarnMessage::sharedInstance().messageIsContainKeyword(text))
        showSystemTipMessageWithType(0);
}

// The app's own tip stored in the open one-to-one chat as an own read
// record (never sent), and shown at its end. Being the user's own, it can
// never be told apart from nor forged by a peer's text of the same form.
void TalkView::showSystemTipMessageWithType(int32_t type)
{
    if (_talkMode != ChatScreenModeSingle)
        return;
    TalkMsg m {};
    setFixedText(m.from, ownAccount());
    setFixedText(m.to, fixedString(_buddyInfo.username));
    m.msgId = nextMsgId();
    m.tick = platform::unixSeconds();
    m.type = TalkMsgTypeTalk;
    m.status = ChatMessageStatusRead;
    setFixedText(m.body, ChatBodyFormats::cmdStringBySystemTipType(type));
    if (m_context.store)
        m_context.store->AddTalkMsg(&m);
    insertTalkMsg(m, true);
    _msgList.push_back(m);
}

std::optional<Gift> TalkView::generateGiftFromMessage(const std::string& text)
{
    return ChatBodyFormats::catalogueGiftByMessage(text);
}

std::pair<std::vector<FriendPic>, size_t> TalkView::talkPictures(uint64_t msgId) const
{
    std::vector<FriendPic> list;
    size_t start = 0;
    bool found = false;
    for (size_t p = 0; p < _chatArray.size(); ++p) {
        const KXBubbleData& b = *_chatArray[p];
        if (ChatBodyFormats::mediaTypeByMessage(b._message) != MessageMediaTypePicture)
            continue;
        if (b._msgID == msgId && !found) {
            start = list.size();
            found = true;
        }
        // A peer's picture is only ever one of the service: a path of this
        // device in a peer's message is not handed on.
        std::string large = ChatBodyFormats::getFilePathByMessage(b._message);
        if (b._type == BubbleSidePeer && !ChatBodyFormats::isServerAddress(large))
            large.clear();
        FriendPic pic;
        pic.picId = int64_t(p);
        pic.picLarge = large;
        pic.picThumb = ChatBodyFormats::getImageHttpUrlFromTalkMsg(b._message);
        list.push_back(std::move(pic));
    }
    return { list, found ? start : 0 };
}

void TalkView::scanTalkPictures(uint64_t msgId)
{
    auto [list, start] = talkPictures(msgId);
    if (list.empty() || !m_context.router)
        return;
    m_context.router->show("ShowFriendShowBigForMessagePicViewController:::", { list, int64_t(start), std::string("TalkView") });
}

void TalkView::refreshTalkViewBubbleHaedImage()
{
    if (_talkMode != ChatScreenModeSingle)
        return;
    platform::ui::Image head = loadHeadImage(&_buddyInfo);
    for (auto& b : _chatArray)
        if (b->_type == BubbleSidePeer)
            b->_avatar = head;
    if (m_tableView && m_tableView->dataSource())
        m_tableView->reloadData();
}

// A member's head arrived: that member's bubbles in the open group take it.
void TalkView::onClusterMemberHead(const std::string& userName)
{
    if (_talkMode != ChatScreenModeCluster || !talkViewHooks().memberHeadImage)
        return;
    platform::ui::Image head = talkViewHooks().memberHeadImage(_clusterInfo.clusterId, userName);
    if (head.isNull())
        return;
    bool changed = false;
    for (auto& b : _chatArray)
        if (b->_type == BubbleSidePeer && b->_fromName == userName) {
            b->_avatar = head;
            changed = true;
        }
    if (changed && m_tableView && m_tableView->dataSource())
        m_tableView->reloadData();
}

}
