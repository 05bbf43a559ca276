// The chat screen's pictures and voice messages: the picker and the
// send-picture confirmation, the recording overlay, and what the media side
// asks of the screen (its bubbles and cells, the IM send, the stores).
#include "Classes/chat/screens/TalkView.h"

#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {
// A null cell gives null again, and so does a cell of another class, so callers need one test for
// both "no cell" and "not a bubble".
KXBubbleTableViewCell* bubbleCell(TableViewCell* cell)
{
    return dynamic_cast<KXBubbleTableViewCell*>(cell);
}
}

// ---- the picker

void TalkView::pickPictureAction()
{
    // The panel starts sliding out before the picker opens. False keeps the end of the slide from
    // scrolling the chat to its last message; with no panel showing the call returns at once.
    removeMultiMediaViewFromSelfView(false);
    m_picker->pickFromLibrary();
}

void TalkView::takePictureAction()
{
    removeMultiMediaViewFromSelfView(false);
    m_picker->takeWithCamera();
}

// ---- the recording overlay

void TalkView::addAudioRecoreAnimateView()
{
    // The media side is told first, so it hears of the overlay even when the view is not loaded
    // and the method stops below.
    m_media->addAudioRecoreAnimateView();
    if (!m_containView || !isViewLoaded())
        return;
    auto* overlay = m_containView->audioRecoreAnimationView();
    // On a repeated call the overlay already has a superview and is only raised to the front
    // again.
    if (overlay->superview())
        view()->bringSubviewToFront(overlay);
    else
        view()->addSubview(overlay->ref());
}

// Only takes the overlay off the screen; unlike the adding counterpart it does not call m_media.
void TalkView::removeAudioRecoreAnimateView()
{
    if (m_containView)
        m_containView->audioRecoreAnimationView()->removeFromSuperview();
}

void TalkView::setRecordTimeLength(int32_t seconds)
{
    if (m_containView)
        m_containView->audioRecoreAnimationView()->setRecordTimeLength(seconds);
}

void TalkView::updateRecordTimer()
{
    if (m_containView)
        m_containView->audioRecoreAnimationView()->updateTimer();
}

// ---- downloads that failed

void TalkView::reloadDownloadFailedResource()
{
    if (!m_tableView)
        return;
    // The ids are gathered before anything is reloaded, so the walk over the visible cells is
    // finished when m_media starts to work on the bubbles. A failed bubble that is scrolled out of
    // view keeps its "1" and is not retried here.
    std::vector<uint64_t> failed;
    for (TableViewCell* cell : m_tableView->visibleCells())
        if (auto* bubble = bubbleCell(cell); bubble && bubble->_data && bubble->_data->_resourceDownloadFailed == "1")
            failed.push_back(bubble->_data->_msgID);
    for (uint64_t msgId : failed) {
        // The mark is cleared before the reload: a failure reported through
        // markResourceDownloadFailed during it then stays "1" instead of being overwritten.
        if (KXBubbleData* b = bubbleById(msgId))
            b->_resourceDownloadFailed = "0";
        m_media->reloadBubbleDataWithMsgID(msgId);
    }
}

// ---- ChatMediaHost: bubbles

int32_t TalkView::getSceneIDByUserName(const std::string& userName)
{
    // The explicit optional and the store select the two-argument overload; passing the name alone
    // would call this method again.
    return getSceneIDByUserName(std::optional<std::string>(userName), m_context.store);
}

// Adds the record to _msgList as well as its bubble to the chat. showSystemTipMessageWithType
// calls the two-argument overload and appends the record itself, so using this one there would
// list the tip twice.
void TalkView::insertTalkMsg(const TalkMsg& msg)
{
    _lastMsgId = msg.msgId;
    _msgList.push_back(msg);
    insertTalkMsg(msg, true);
}

void TalkView::replaceBubbleWithMsgID(uint64_t msgId, const TalkMsg& record)
{
    for (auto& m : _msgList)
        if (m.msgId == msgId)
            m = record;
    // The records are already updated here. If the record yields no bubble, or none is shown under
    // msgId, the method ends without touching the table.
    KXBubbleData::Ref bubble = bubbleDataWithTalkMsg(record);
    if (!bubble || !bubbleById(msgId))
        return;
    replaceBubbleWithBubble(bubble, msgId);
    if (m_tableView)
        m_tableView->reloadData();
}

void TalkView::setAnimationAndPercent(uint64_t msgId, int32_t percent)
{
    if (auto* cell = bubbleCell(GetTableViewCellByMsgID(msgId)))
        cell->setAnimationAndPercent(percent);
}

void TalkView::stopAnimation(uint64_t msgId)
{
    if (auto* cell = bubbleCell(GetTableViewCellByMsgID(msgId)))
        cell->stopAnimation();
}

bool TalkView::hasVisibleCell(uint64_t msgId) const
{
    // A bubble off screen still takes its new data; the table draws it when
    // it scrolls in.
    return bubbleById(msgId) != nullptr;
}

// Sets the "1" that reloadDownloadFailedResource looks for; nothing is redrawn until the table is
// reloaded.
void TalkView::markResourceDownloadFailed(uint64_t msgId)
{
    if (KXBubbleData* b = bubbleById(msgId))
        b->_resourceDownloadFailed = "1";
}

void TalkView::reloadTableAfterDownload()
{
    if (m_tableView)
        m_tableView->reloadData();
}

// The status goes to the bubble, to the record in _msgList and then to the redraw, so that later
// redraws from either copy agree. The stored message is not changed here.
void TalkView::setBubbleStatus(uint64_t msgId, int64_t status)
{
    if (KXBubbleData* b = bubbleById(msgId))
        b->_status = status;
    for (auto& m : _msgList)
        if (m.msgId == msgId)
            m.status = status;
    redrawStatus(msgId, status, 0);
}

void TalkView::startAudioPlayAnimation(uint64_t msgId, bool peer)
{
    if (auto* cell = bubbleCell(GetTableViewCellByMsgID(msgId))) {
        cell->startAudioPlayAnimation();
        if (peer)
            cell->SetAudioUnreadIconHide();
    }
}

void TalkView::stopAudioPlayAnimation(uint64_t msgId)
{
    if (auto* cell = bubbleCell(GetTableViewCellByMsgID(msgId)))
        cell->stopAudioPlayAnimation();
}

void TalkView::showMessage(const std::string& text)
{
    if (m_context.router)
        m_context.router->showMessage(text);
}

// ---- ChatMediaHost: sends and stores

void TalkView::SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form,
    int32_t sceneId, int32_t traceless, int32_t tracelessSeconds)
{
    if (imSendTalkMsg)
        imSendTalkMsg(to, type, body, msgId, form, sceneId, traceless, tracelessSeconds);
}

void TalkView::StoreTalkMsgMessage(const TalkMsg& msg)
{
    // The store given to the screen goes before the shared one; with neither, the message is not
    // stored.
    DB* db = m_context.store ? m_context.store : DB::shared();
    if (!db)
        return;
    db->AddTalkMsg(&msg);
    db->AddRecentTalk(msg, 1, false);
}

void TalkView::storeClusterTalkMsg(const TalkMsg& msg)
{
    if (talkViewHooks().addGroupMessage)
        talkViewHooks().addGroupMessage(msg);
}

void TalkView::updateClusterTalkMsgMessage(const std::string& body, uint32_t clusterId, uint64_t msgId)
{
    if (talkViewHooks().updateGroupMessageBody)
        talkViewHooks().updateGroupMessageBody(body, clusterId, msgId);
}

void TalkView::setClusterTalkMsgStatus(uint32_t clusterId, const std::string& sender, uint64_t msgId, int32_t status)
{
    if (talkViewHooks().setGroupMessageStatus)
        talkViewHooks().setGroupMessageStatus(clusterId, sender, msgId, status);
}

// Reads the group's messages through the hook and searches them in order. The first match is
// returned as a copy, so changing it does not change the stored message; without the hook the list
// is empty and the result is nullopt.
std::optional<TalkMsg> TalkView::getClusterTalkMsgByMsgid(uint64_t msgId)
{
    for (const TalkMsg& m : getClusterTalkMsg(_clusterInfo.clusterId))
        if (m.msgId == msgId)
            return m;
    return std::nullopt;
}

std::vector<TalkMsg> TalkView::getClusterTalkMsg(uint32_t clusterId)
{
    return talkViewHooks().groupMessages ? talkViewHooks().groupMessages(clusterId) : std::vector<TalkMsg> {};
}

}
