// The SMS screen's sending: the service's SMS form post and its outcome, the
// statuses of a sent message, the bubble menu (delete, forward, pictures),
// and the picture and voice messages it hosts.
#include "Classes/chat/screens/SMSDetailView.h"

#include "Classes/chat/input/ChatBubbleBuilder.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/common/FriendPic.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/storage/DB.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {
// Takes a message from the input bar to the service and brings its outcome back to the bubble.
// sendMsg shows and stores the record under one message id, then posts the form on the web queue;
// the upload callbacks find the job by file id and use its message id to update the store and the
// screen. The screen holds messages in three forms: records in _msgList, bubbles in _chatArray,
// and the same bubbles grouped by table section in _bubbleSection. The media host methods offer
// the insert, store and post steps separately, so that picture and voice messages can take them
// one at a time.
int64_t nowSeconds()
{
    return platform::unixSeconds();
}
}

// ---- sending -----------------------------------------------------------

void SMSDetailView::onSendMessage()
{
    std::string text = _entryView->textView()->text();
    // Empty text is ignored silently and a text of spaces gets a notice; in both cases the input
    // is left as typed. Only a text that is sent clears the field.
    switch (SMSSending::checkCanSendMessage(text)) {
    case SMSSending::TextCheck::Empty:
        return;
    case SMSSending::TextCheck::SpacesOnly:
        m_context.router->showMessage(SMSSending::kEmptyText);
        return;
    case SMSSending::TextCheck::Send:
        break;
    }
    sendMsg(SMSSending::removeSixPerEmSpaces(text), MessageMediaTypeText);
    _entryView->textView()->setText("");
}

void SMSDetailView::sendMsg(const std::string& body, int64_t kind)
{
    // This id joins the record, the stored row, the posted form and the later outcome, so the same
    // value has to go to all of them. Without a router the clock in seconds stands in.
    uint64_t msgId = m_context.router ? m_context.router->getMsgID() : static_cast<uint64_t>(nowSeconds());
    TalkMsg record = SMSSending::outgoingRecord(account(), _peerName, body, msgId, nowSeconds());
    // The record is listed, shown and stored with the sending status before the post starts, so an
    // outcome finds something to update however soon it arrives.
    _msgList.push_back(record);
    insertTalkMsg(record, true, BubbleSideOwn);
    if (m_context.store) {
        m_context.store->AddTalkMsg(&record);
        m_context.store->AddRecentSMS(_peerName, 0, fixedText(record.body), msgId, false);
    }
    platform::NotificationCenter::defaultCenter().post(kConversationsChanged);

    postSMS(kind, body, _peerName, msgId);
}

void SMSDetailView::postSMS(int64_t kind, const std::string& body, const std::string& number, uint64_t msgId)
{
    // Only text, pictures, voice and gifts travel as SMS.
    if (kind != 1 && kind != 2 && kind != 3 && kind != 5)
        return;
    // The fields are built here, before the hop to the web queue, so they carry the credentials
    // and signature current at the moment of sending. The queue receives only the finished map.
    auto fields = SMSSending::fieldDictionary(kind, body, number, "SMSDetailView", msgId);
    m_context.webQueue().async(messagePostOffMain(_SMSWebApiWrapper, kind, std::move(fields)));
}

void SMSDetailView::onTalkWebApiUploadFinished(TalkWebApiWrapper*, int32_t fileID, const std::string&)
{
    routeOutcome(fileID, true);
}

void SMSDetailView::onTalkWebApiUploadFailed(TalkWebApiWrapper*, int32_t fileID)
{
    routeOutcome(fileID, false);
}

void SMSDetailView::routeOutcome(int32_t fileID, bool finished)
{
    // An outcome whose job can't be found is dropped without a status change or a notification,
    // since only the job knows the message id.
    TalkWebApiJob* job = _SMSWebApiWrapper->FindJobByFileId(fileID);
    if (!job)
        return;
    // Text is this screen's own; picture, voice and gift outcomes belong to
    // their media steps and end here as a text's would.
    if (job->mediaType >= 1 && job->mediaType <= 5) {
        if (finished)
            sendSMSSuccessWithMsgID(job->msgId);
        else
            sendSMSFailedWithMsgID(job->msgId, fixedString(job->resultMsg));
    }
    platform::NotificationCenter::defaultCenter().post(kConversationsChanged);
}

void SMSDetailView::sendSMSSuccessWithMsgID(uint64_t msgId)
{
    // The store is updated whether or not the message is loaded on this screen; setStatus simply
    // finds nothing when it isn't.
    if (m_context.store)
        m_context.store->SetTalkMsgStatus(account(), msgId, ChatMessageStatusDelivered);
    // The status is in place before the sound and onOutcome, so an observer that looks at the
    // screen's records sees the delivered state.
    setStatus(msgId, ChatMessageStatusDelivered);
    if (smsScreensHooks().playSendMessageSound)
        smsScreensHooks().playSendMessageSound();
    if (onOutcome)
        onOutcome(msgId, ChatMessageStatusDelivered);
}

void SMSDetailView::sendSMSFailedWithMsgID(uint64_t msgId, const std::string& errorMsg)
{
    // The user sees the text as errorText maps it, while the recharge test below needs the
    // service's own words, so the raw message is kept for both.
    showErrorMsg(errorMsg);
    if (m_context.store)
        m_context.store->SetTalkMsgStatus(account(), msgId, ChatMessageStatusFailed);
    setStatus(msgId, ChatMessageStatusFailed);
    if (SMSSending::opensRecharge(errorMsg) && m_context.router)
        m_context.router->show("showNewRechargeWay", {});
    if (onOutcome)
        onOutcome(msgId, ChatMessageStatusFailed);
}

void SMSDetailView::showErrorMsg(const std::string& message)
{
    if (m_context.router)
        m_context.router->showMessage(SMSSending::errorText(message));
}

void SMSDetailView::setStatus(uint64_t msgId, int64_t status)
{
    // Records and bubbles are separate copies of the status, so both need the new value. Otherwise
    // a bubble built again from its record would show the old one.
    for (auto& record : _msgList) {
        if (record.msgId == msgId)
            record.status = status;
    }
    for (size_t s = 0; s < _bubbleSection.size(); ++s) {
        const auto& section = _bubbleSection[s];
        for (size_t i = 0; i < section.size(); ++i) {
            if (section[i]->_msgID != msgId)
                continue;
            // Set before the cell is looked up, so that a bubble with no cell at the moment still
            // has the right status when it is next drawn.
            section[i]->_status = status;
            if (_tableView) {
                // Bubble i sits at row i + 1, because row 0 of a section is not a bubble. The cast
                // gives null when there is no cell or it is of another kind.
                auto* cell = dynamic_cast<KXBubbleTableViewCell*>(_tableView->cellForRow(IndexPath::forRow(static_cast<int>(i) + 1, static_cast<int>(s))));
                if (cell) {
                    cell->setStatusLabel(status, TalkMsgTypeSMS, 0);
                    cell->setNeedsLayout();
                }
            }
            return;
        }
    }
}

// ---- bubble menu ------------------------------------------------------

void SMSDetailView::deleteCellBySection(uint64_t section, uint64_t row, uint64_t msgID)
{
    // Rows count from 1 for bubbles: a section of three accepts rows 1 to 3, and row 0 is refused
    // before row - 1 could wrap round.
    if (section >= _bubbleSection.size() || row == 0 || _bubbleSection[section].size() < row)
        return;
    // Holds its own reference to the bubble, so its names stay usable after the bubble is erased
    // from the section.
    auto data = _bubbleSection[section][row - 1];
    // The position and the id must name the same bubble; if the table has changed in between,
    // nothing is deleted.
    if (data->_msgID != msgID)
        return;
    for (auto it = _msgList.begin(); it != _msgList.end(); ++it) {
        if (it->msgId == msgID && fixedText(it->from) == data->_fromName) {
            _msgList.erase(it);
            break;
        }
    }
    if (m_context.store)
        m_context.store->DelTalkMsg(data->_fromName, data->_toName, msgID, TalkMsgTypeSMS);
    // Has to run before the erase below, because it judges by position whether this bubble is the
    // last and reads the id from it.
    checkBubbleIsLastBubble(section, row - 1);
    auto& bubbles = _bubbleSection[section];
    bubbles.erase(bubbles.begin() + static_cast<std::ptrdiff_t>(row - 1));
    // A section that loses its last bubble goes too, so the table is not left with a section that
    // has only its row 0.
    if (bubbles.empty())
        _bubbleSection.erase(_bubbleSection.begin() + static_cast<std::ptrdiff_t>(section));
    for (auto it = _chatArray.begin(); it != _chatArray.end(); ++it) {
        if ((*it)->_msgID == msgID) {
            _chatArray.erase(it);
            break;
        }
    }
    // Reloading comes after all the lists have changed, so the table does not ask for rows that no
    // longer exist.
    if (_tableView)
        _tableView->reloadData();
}

void SMSDetailView::checkBubbleIsLastBubble(size_t section, size_t index)
{
    // Only the last bubble of the last section affects the conversation's preview; removing an
    // earlier one leaves the recent entry as it is.
    if (section + 1 != _bubbleSection.size() || index + 1 != _bubbleSection[section].size() || !m_context.store)
        return;
    uint64_t removed = _bubbleSection[section][index]->_msgID;
    auto stored = m_context.store->GetTalkMsg(_peerName, TalkMsgTypeSMS);
    // The removed id is filtered from whatever the store returns, so the preview can't fall back
    // on the message being deleted.
    std::erase_if(stored, [removed](const TalkMsg& m) { return m.msgId == removed; });
    // Taking the back element as the new preview relies on the store listing messages from oldest
    // to newest.
    if (!stored.empty())
        m_context.store->AddRecentSMS(_peerName, 0, fixedText(stored.back().body), stored.back().msgId, false);
    else
        m_context.store->AddRecentSMS(_peerName, 0, "", m_context.router ? m_context.router->getMsgID() : 0, false);
    platform::NotificationCenter::defaultCenter().post(kConversationsChanged);
}

void SMSDetailView::transferMessageBySection(uint64_t section, uint64_t row, uint64_t msgID, const std::string& message, bool shouldSendMsg)
{
    // The same one-based row rule as in deleteCellBySection.
    if (section >= _bubbleSection.size() || row == 0 || _bubbleSection[section].size() < row)
        return;
    auto data = _bubbleSection[section][row - 1];
    if (data->_msgID == msgID) {
        for (auto it = _msgList.begin(); it != _msgList.end(); ++it) {
            if (it->msgId == msgID && fixedText(it->from) == data->_fromName) {
                _msgList.erase(it);
                break;
            }
        }
        // The old row leaves the store before the resend, which for text and gifts goes through
        // sendMsg and so gets a new id and a new record.
        if (m_context.store)
            m_context.store->DelTalkMsg(data->_fromName, data->_toName, msgID, TalkMsgTypeSMS);
    }
    for (auto it = _chatArray.begin(); it != _chatArray.end(); ++it) {
        if ((*it)->_msgID == msgID) {
            _chatArray.erase(it);
            break;
        }
    }
    if (!shouldSendMsg)
        return;
    // Being offline only shows the notice; control still goes on to the resend below.
    if (m_context.router && !m_context.router->getNetStatus())
        m_context.router->showMessage(SMSSending::kNoNetwork);
    // A failed text that happens to read as a tip or a scene mark is still
    // sent again, as text: only media keep their own kind.
    switch (ChatBodyFormats::mediaTypeByMessage(message)) {
    case MessageMediaTypePicture:
        m_media->transferPictureMessage(message);
        return;
    case MessageMediaTypeVoice:
        m_media->transferAudioMessage(message);
        return;
    case MessageMediaTypeGift:
        sendMsg(message, MessageMediaTypeGift);
        return;
    default:
        sendMsg(message, MessageMediaTypeText);
        return;
    }
}

void SMSDetailView::scanTalkPictures(uint64_t msgID)
{
    std::vector<FriendPic> large;
    // Stays at the first picture when msgID belongs to no picture in the chat.
    int64_t start = 0;
    for (const auto& data : _chatArray) {
        if (ChatBodyFormats::mediaTypeByMessage(data->_message) != MessageMediaTypePicture)
            continue;
        // Taken before the push, so the current size is the index this picture is about to get. If
        // the chat's pictures are messages 2, 5 and 9 and msgID is 5, start becomes 1.
        if (data->_msgID == msgID)
            start = static_cast<int64_t>(large.size());
        FriendPic pic;
        pic.picId = static_cast<int64_t>(large.size());
        pic.picLarge = ChatBodyFormats::getFilePathByMessage(data->_message);
        // Only the service's pictures, or this device's own ones.
        if (data->_type == BubbleSidePeer && !ChatBodyFormats::isServerAddress(pic.picLarge))
            pic.picLarge.clear();
        // A picture whose path was cleared still takes its place in the list, which keeps picId
        // and start equal to list positions.
        large.push_back(std::move(pic));
    }
    if (!large.empty() && m_context.router)
        m_context.router->show("ShowFriendShowBigForMessagePicViewController:::", { large, start, std::string("SMSDetailView") });
}

TableViewCell* SMSDetailView::GetTableViewCellByMsgID(uint64_t msgID)
{
    for (size_t s = 0; s < _bubbleSection.size(); ++s) {
        for (size_t i = 0; i < _bubbleSection[s].size(); ++i) {
            // Uses the same row offset as setStatus: the first bubble of a section is at row 1.
            if (_bubbleSection[s][i]->_msgID == msgID && _tableView)
                return _tableView->cellForRow(IndexPath::forRow(static_cast<int>(i) + 1, static_cast<int>(s)));
        }
    }
    return nullptr;
}

void SMSDetailView::setTableScrollEnabled(bool enabled)
{
    if (_tableView)
        _tableView->setScrollEnabled(enabled);
}

void SMSDetailView::endEditing()
{
    _entryView->textView()->resignFirstResponder();
}

// ---- ChatMediaHost ------------------------------------------------------

bool SMSDetailView::getNetStatus() const
{
    // Without a router the network counts as present, so media steps are not held back by a
    // missing one.
    return !m_context.router || m_context.router->getNetStatus();
}

uint64_t SMSDetailView::getMsgID()
{
    return m_context.router ? m_context.router->getMsgID() : static_cast<uint64_t>(nowSeconds());
}

void SMSDetailView::insertTalkMsg(const TalkMsg& msg)
{
    _msgList.push_back(msg);
    insertTalkMsg(msg, true, BubbleSideOwn);
}

void SMSDetailView::StoreTalkMsgMessage(const TalkMsg& msg)
{
    // The same pair of writes as in sendMsg: the message itself, then the conversation's recent
    // entry with its text and id.
    if (m_context.store) {
        m_context.store->AddTalkMsg(&msg);
        m_context.store->AddRecentSMS(_peerName, 0, fixedText(msg.body), msg.msgId, false);
    }
    platform::NotificationCenter::defaultCenter().post(kConversationsChanged);
}

void SMSDetailView::sendSMSWithMediaType(int32_t mediaType, const std::string& location, const std::string& number, uint64_t msgId)
{
    postSMS(mediaType, location, number, msgId);
}

KXBubbleTableViewCell* SMSDetailView::bubbleCell(uint64_t msgId) const
{
    // The cast away from const is there only to reach the non-const lookup, which itself changes
    // no member.
    return dynamic_cast<KXBubbleTableViewCell*>(const_cast<SMSDetailView*>(this)->GetTableViewCellByMsgID(msgId));
}

void SMSDetailView::replaceBubbleWithMsgID(uint64_t msgId, const TalkMsg& record)
{
    // The record is replaced even if no bubble can be built from it; in that case the old bubble
    // stays in both lists.
    for (auto& m : _msgList)
        if (m.msgId == msgId)
            m = record;
    KXBubbleData::Ref bubble = bubbleDataWithTalkMsg(record, BubbleSideOwn);
    if (!bubble)
        return;
    for (auto& b : _chatArray)
        if (b->_msgID == msgId)
            b = bubble;
    // Both lists refer to the bubble, so both must be pointed at the new one, or a later lookup in
    // one of them would still give the old body.
    for (auto& section : _bubbleSection)
        for (auto& b : section)
            if (b->_msgID == msgId)
                b = bubble;
    // A cell on screen takes the new bubble in place, without reloading the table.
    if (auto* cell = bubbleCell(msgId))
        cell->setDataInternal(bubble);
}

void SMSDetailView::setAnimationAndPercent(uint64_t msgId, int32_t percent)
{
    if (auto* cell = bubbleCell(msgId))
        cell->setAnimationAndPercent(percent);
}

void SMSDetailView::stopAnimation(uint64_t msgId)
{
    if (auto* cell = bubbleCell(msgId))
        cell->stopAnimation();
}

bool SMSDetailView::hasVisibleCell(uint64_t msgId) const
{
    // A bubble off screen still takes the new body: its local file has moved
    // into the media cache by the time it scrolls in.
    return std::any_of(_chatArray.begin(), _chatArray.end(), [msgId](const KXBubbleData::Ref& b) { return b->_msgID == msgId; });
}

void SMSDetailView::startAudioPlayAnimation(uint64_t msgId, bool)
{
    if (auto* cell = bubbleCell(msgId))
        cell->startAudioPlayAnimation();
}

void SMSDetailView::stopAudioPlayAnimation(uint64_t msgId)
{
    if (auto* cell = bubbleCell(msgId))
        cell->stopAudioPlayAnimation();
}

void SMSDetailView::setRecordTimeLength(int32_t seconds)
{
    _entryView->audioRecoreAnimationView()->setRecordTimeLength(seconds);
}

void SMSDetailView::updateRecordTimer()
{
    _entryView->audioRecoreAnimationView()->updateTimer();
}

void SMSDetailView::showMessage(const std::string& text)
{
    if (m_context.router)
        m_context.router->showMessage(text);
}

}
