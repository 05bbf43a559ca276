// The chat screen's messages: sending a text, the status reports of the IM
// client, resend and delete, received messages, and the typing notices in
// both directions.
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/messages/KXBubbleTableViewCell.h"
#include "Classes/chat/screens/TalkView.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/TalkSendOrder.h"
#include "Classes/webapi/PhoneNumber.h"

#include "platform/device/Application.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Keyboard.h"

#include <cstdio>

namespace murrex {

using namespace platform::ui;

namespace {
// Any text that std::stoll can't read, or whose value doesn't fit, comes back as 0, so a malformed
// field never throws into a notification handler. A numeric start is enough: "12ab" gives 12.
int64_t toInt(const std::string& text)
{
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (...) {
        return 0;
    }
}
// The unsigned counterpart for message ids. A missing or unreadable id turns into 0, and the
// handlers then look for a message with id 0.
uint64_t toId(const std::string& text)
{
    try {
        return text.empty() ? 0 : std::stoull(text);
    } catch (...) {
        return 0;
    }
}
// A missing key reads the same as an empty value, so callers need only one check.
// onReceiveAckOffline, for example, drops an acknowledgement without a server time either way.
std::string field(const ImDictionary& d, const char* key)
{
    auto it = d.find(key);
    return it == d.end() ? std::string() : it->second;
}
}

// Ties the notifications to the handlers below. Payloads are checked for their type first, and
// most handlers ignore a notification that carries something else. The text payloads go through
// toId and toInt, so the handlers themselves work with numbers.
void TalkView::observe()
{
    using namespace ImNotificationNames;
    m_observers.observe(kKeyboardWillShowNotification, [this](const platform::Notification& n) {
        if (auto* info = std::any_cast<KeyboardInfo>(&n.object))
            keyboardWasShown(info->endFrame.height(), info->duration);
    });
    m_observers.observe(kKeyboardWillHideNotification, [this](const platform::Notification& n) {
        auto* info = std::any_cast<KeyboardInfo>(&n.object);
        // Hiding must take effect even when the notification brings no keyboard details, so a
        // duration of 0.25 stands in. The show handler can't do the same, because it needs the
        // height.
        keyboardWasHidden(info ? info->duration : 0.25);
    });
    m_observers.observe("nfClientMsgfrommain23", [this](const platform::Notification& n) {
        if (auto* m = n.objectAs<TalkMsg>())
            onClientMsg(*m);
    });
    // A newer gift catalogue: gift rows show its gifts (an unreadable one
    // may read now).
    m_observers.observe(kGiftCatalogueRefreshedNotification, [this](const platform::Notification&) {
        // Rows are replaced one by one, but the table reloads once at the end, and only if a
        // bubble really changed. A message that isn't a gift or has no bubble is passed over, and
        // a null result from bubbleDataWithTalkMsg leaves the old bubble in place.
        bool changed = false;
        for (const TalkMsg& msg : _msgList) {
            if (ChatBodyFormats::mediaTypeByMessage(fixedText(msg.body)) != MessageMediaTypeGift || !bubbleById(msg.msgId))
                continue;
            if (KXBubbleData::Ref bubble = bubbleDataWithTalkMsg(msg)) {
                replaceBubbleWithBubble(bubble, msg.msgId);
                changed = true;
            }
        }
        if (changed && m_tableView)
            m_tableView->reloadData();
    });
    m_observers.observe(ClientMsgRead, [this](const platform::Notification& n) {
        if (_talkMode == ChatScreenModeSingle)
            setMsgRead(toId(n.text()));
    });
    m_observers.observe(ReceiveAckOffline, [this](const platform::Notification& n) {
        if (auto* d = n.objectAs<ImDictionary>())
            onReceiveAckOffline(field(*d, "msgId"), field(*d, "serverTime"));
    });
    m_observers.observe(ClientMsgTimeout, [this](const platform::Notification& n) {
        if (auto* d = n.objectAs<ImDictionary>())
            setMsgFailedStatusByMsgID(toId(field(*d, "msgId")));
    });
    m_observers.observe(PeerInput, [this](const platform::Notification& n) {
        if (auto* d = n.objectAs<ImDictionary>())
            onPeerInput(field(*d, "peer"), field(*d, "input"), field(*d, "media"));
    });
    m_observers.observe(platform::kApplicationWillEnterForeground, [this](const platform::Notification&) { talkViewEnterForeGround(); });
    m_observers.observe("nftalkviewMyInput", [this](const platform::Notification& n) { onMyInput(n.text()); });
    m_observers.observe("clsterHd6", [this](const platform::Notification& n) {
        if (auto* user = n.objectAs<std::string>())
            onClusterMemberHead(*user);
    });
    // The peer's name may come after the chat opened (a chat opened from a
    // message at start-up): the roster's download ("onUserRefreshUpdate")
    // or the peer's profile ("gsjalUserSign", the user's name), as the root
    // posts them.
    m_observers.observe("onUserRefreshUpdate", [this](const platform::Notification&) {
        // This notification names no user, so the chat asks about its own peer. The profile
        // notification does carry a name, and titleNameCame drops it when another user is meant.
        if (_talkMode == ChatScreenModeSingle)
            titleNameCame(fixedString(_buddyInfo.username));
    });
    m_observers.observe("gsjalUserSign", [this](const platform::Notification& n) {
        if (auto* user = n.objectAs<std::string>())
            titleNameCame(*user);
    });
    m_observers.observe("clstupdt", [this](const platform::Notification& n) {
        // The typed access matches the exact stored type, so an id posted as int64_t isn't found
        // as uint32_t. Both are tried before the notification is ignored.
        if (auto* id = n.objectAs<uint32_t>())
            onClusterUpdate(*id);
        else if (auto* id64 = n.objectAs<int64_t>())
            onClusterUpdate(uint32_t(*id64));
    });
}

// ---- sending

void TalkView::sendButtobAction(Control*)
{
    std::string text = m_containView->textView()->text();
    SendCheck check = checkCanSendMessage(text);
    // A refusal leaves the typed text in the field. Empty text is refused without a message, so
    // pressing send on an empty field shows nothing.
    if (!check.accepted) {
        if (!check.message.empty() && m_context.router)
            m_context.router->showMessage(check.message);
        return;
    }
    // Being offline only brings up a message and doesn't stop the send: sendMsg still records the
    // text, with the failed status, so that it can be resent later.
    if (!netUp() && m_context.router)
        m_context.router->showMessage(kNetworkDownMessage);
    sendMsg(text, false);
    m_containView->textView()->setText("");
}

std::optional<bool> TalkView::growingTextViewShouldReturn(KVGrowingTextView&)
{
    // Return takes the same path as the send button, checks included. The null argument is
    // harmless because sendButtobAction doesn't use its Control.
    sendButtobAction(nullptr);
    return false;
}

// Builds one record and hands it to the bubbles, _msgList, the store or group hook, and finally
// the IM client. With notice set in a single chat, the record is made to look received from the
// peer and stays on this device. Modes other than single and cluster do nothing.
void TalkView::sendMsg(const std::string& text, bool notice)
{
    if (_talkMode != ChatScreenModeSingle && _talkMode != ChatScreenModeCluster)
        return;
    TalkMsg m {};
    std::string own = ownAccount();
    std::string peer = fixedString(_buddyInfo.username);
    // Read once, so that the status given to the record and the later decision to transmit can't
    // disagree if the connection changes in between.
    bool online = netUp();
    int32_t sceneId = 0;
    if (_talkMode == ChatScreenModeSingle) {
        if (notice) {
            // Marked before the notice is inserted, both in this view's copy and through the hook.
            // onSendTimer tests the local flag, which keeps the notice from appearing again after
            // the next send.
            _buddyInfo.offlineTipShown = 1;
            if (talkViewHooks().markOfflineTipShown)
                talkViewHooks().markOfflineTipShown(peer);
            setFixedText(m.from, peer);
            setFixedText(m.to, own);
            m.status = ChatMessageStatusReceived;
        } else {
            setFixedText(m.from, own);
            setFixedText(m.to, peer);
            m.status = online ? ChatMessageStatusSending : ChatMessageStatusFailed;
        }
        m.type = TalkMsgTypeTalk;
        sceneId = getSceneIDByUserName(peer, m_context.store);
        m.sceneId = sceneId;
        // A total time above zero is what marks a message as traceless: setMsgRead deletes such a
        // message once the peer has read it. Ordinary messages must keep 0 here.
        m.totalTime = _buddyInfo.destroy ? kDefaultTracelessSeconds : 0;
    } else {
        setFixedText(m.from, own);
        setFixedText(m.to, std::to_string(_clusterInfo.clusterId));
        m.clusterId = _clusterInfo.clusterId;
        m.status = online ? ChatMessageStatusSending : ChatMessageStatusFailed;
        m.type = TalkMsgTypeCluster;
    }
    // The id has to be set before the record is handed on. The bubble, the record, the store and
    // the IM client all get the same one, and acknowledgements, timeouts and read reports find the
    // message by it.
    _lastMsgId = nextMsgId();
    m.msgId = _lastMsgId;
    m.tick = platform::unixSeconds();
    setFixedText(m.body, text);
    insertTalkMsg(m, true);
    _msgList.push_back(m);
    if (_talkMode == ChatScreenModeSingle) {
        if (DB* db = m_context.store) {
            db->AddTalkMsg(&m);
            // The middle argument is 1 for the user's own message and 0 for a notice, which counts
            // as coming from the peer.
            db->AddRecentTalk(m, notice ? 0 : 1, false);
        }
    } else if (talkViewHooks().addGroupMessage) {
        talkViewHooks().addGroupMessage(m);
    }
    // Notices and offline messages end here, after they have been shown and stored. An offline
    // message already carries the failed status, so no timeout is needed to mark it.
    if (notice || !online || !imSendTalkMsg)
        return;
    // Taken back from the record rather than from the text argument, so the peer gets exactly what
    // the fixed-size body field holds and what was stored.
    std::string body = fixedString(m.body);
    if (_talkMode == ChatScreenModeSingle) {
        imSendTalkMsg(peer, TalkMsgTypeTalk, body, m.msgId, 1, sceneId, _buddyInfo.destroy ? 1 : 0, m.totalTime);
        // The timer may fire after this view is gone. The callback holds only a weak reference to
        // m_alive and tests it before it touches this.
        std::weak_ptr<bool> alive = m_alive;
        m_sendTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(500), [this, alive] {
            if (!alive.expired())
                onSendTimer();
        });
    } else {
        // A group message has no scene, destroy flag or total time, so zeros go out in their
        // places.
        imSendTalkMsg(std::to_string(_clusterInfo.clusterId), TalkMsgTypeCluster, body, m.msgId, 1, 0, 0, 0);
    }
}

// Runs half a second after a single-chat send and shows the offline notice if the peer is a
// service account whose status isn't 1. It can't start a loop: sendMsg with notice set returns
// before it schedules another timer.
void TalkView::onSendTimer()
{
    if (_talkMode == ChatScreenModeSingle && _buddyInfo.status != 1 && !_buddyInfo.offlineTipShown && _bIsMiShu)
        sendMsg(kServiceOfflineNotice, true);
}

void TalkView::sendMessageFromOtherController(const std::string& text)
{
    // Works on the shared view, if there is one. Unlike the send button, it drops refused text
    // without a message and leaves the input field alone.
    TalkView* talk = shared();
    if (!talk || !checkCanSendMessage(text).accepted)
        return;
    if (!talk->netUp() && talk->m_context.router)
        talk->m_context.router->showMessage(kNetworkDownMessage);
    talk->sendMsg(text, false);
}

void TalkView::redrawStatus(uint64_t msgId, int64_t status, int64_t tick)
{
    // A row without a cell gives null, and a cell of another kind fails the cast. Both are
    // skipped, since the status is also kept in the bubble.
    if (auto* cell = dynamic_cast<KXBubbleTableViewCell*>(GetTableViewCellByMsgID(msgId)))
        cell->setStatusLabel(status, 1, tick);
}

// The side is compared as well as the id, because a message from the peer may carry the same id
// and must not get the user's status label.
void TalkView::redrawOwnStatus(uint64_t msgId, int64_t status, int64_t tick)
{
    for (size_t section = 0; section < _bubbleSection.size(); ++section)
        for (size_t j = 0; j < _bubbleSection[section].size(); ++j)
            if (_bubbleSection[section][j]->_msgID == msgId && _bubbleSection[section][j]->_type == BubbleSideOwn) {
                if (!m_tableView)
                    return;
                // Row 0 of a section is not a bubble, so bubble j sits at row j + 1: the first
                // bubble of a section is found at row 1.
                if (auto* cell = dynamic_cast<KXBubbleTableViewCell*>(m_tableView->cellForRow(IndexPath::forRow(int(j + 1), int(section)))))
                    cell->setStatusLabel(status, 1, tick);
                return;
            }
}

// Moves the user's message to accepted and gives it the server's time in place of the local one.
// Without a server time there is nothing to apply, so the report is dropped whole.
void TalkView::onReceiveAckOffline(const std::string& msgIdText, const std::string& serverTime)
{
    if (serverTime.empty())
        return;
    uint64_t id = toId(msgIdText);
    // Done before the bubbles are searched, so a group message is marked as accepted even when no
    // bubble on this screen shows it.
    if (_talkMode == ChatScreenModeCluster && talkViewHooks().setGroupMessageStatus)
        talkViewHooks().setGroupMessageStatus(_clusterInfo.clusterId, ownAccount(), id, ChatMessageStatusAccepted);
    bool found = false;
    for (auto& section : _bubbleSection) {
        for (auto& b : section) {
            if (b->_msgID != id || b->_type != BubbleSideOwn)
                continue;
            // Stop leaves the whole handler, so a repeated acknowledgement plays no second sound
            // and writes no second log entry. Skip passes over this bubble only, and the stored
            // time is still updated below.
            AckEffect effect = ackEffect(b->_status);
            if (effect == AckEffect::Stop)
                return;
            if (effect == AckEffect::Skip)
                continue;
            if (talkViewHooks().playSendMessageSound)
                talkViewHooks().playSendMessageSound();
            b->_status = ChatMessageStatusAccepted;
            b->_tick = serverTime;
            found = true;
            redrawOwnStatus(id, ChatMessageStatusAccepted, toInt(serverTime));
            printServerTime(*b, toInt(serverTime));
        }
    }
    if (KXBubbleData* b = ownBubbleById(id); b && found)
        b->_tick = serverTime;
    // The found flag ties the records to the bubbles: if each matching bubble was skipped, for
    // instance because it was already read, its record keeps its status too.
    for (auto& m : _msgList)
        if (isOwnRecord(m, id) && found)
            m.status = ChatMessageStatusAccepted;
    // Doesn't depend on found, so a message whose bubble isn't loaded still gets the server's time
    // in the store.
    if (_talkMode == ChatScreenModeSingle && m_context.store)
        m_context.store->updateTick(peerName(), toInt(serverTime), id);
}

// Marks the user's message as read in the bubble and in its record, then either redraws the label
// or, for a traceless message, removes it everywhere. Reports for an unknown id, or for a status
// that readApplies refuses, change nothing.
void TalkView::setMsgRead(uint64_t msgId)
{
    KXBubbleData* b = ownBubbleById(msgId);
    if (!b || !readApplies(b->_status))
        return;
    b->_status = ChatMessageStatusRead;
    for (auto& m : _msgList)
        if (isOwnRecord(m, msgId))
            m.status = ChatMessageStatusRead;
    auto record = std::find_if(_msgList.begin(), _msgList.end(), [&](const TalkMsg& m) { return isOwnRecord(m, msgId); });
    if (record != _msgList.end() && record->totalTime > 0) {
        // A traceless message the peer has read is gone from both ends (its
        // place is its own bubble's, not that of a peer's of the same id).
        auto path = indexPathOfBubble(b);
        if (m_context.store)
            m_context.store->DelTalkMsg(ownAccount(), peerName(), msgId, TalkMsgTypeTalk);
        _msgList.erase(record);
        // b is a plain pointer. This reference keeps the bubble alive after it leaves _chatArray,
        // because checkBubbleIsLastBubbleBySection still reads it.
        KXBubbleData::Ref keep = b->shared_from_this();
        std::erase_if(_chatArray, [&](const KXBubbleData::Ref& x) { return x == keep; });
        // Comes after the store deletion, since the check asks the store for the newest remaining
        // message, and before the reload, since the path was taken from the sections as they stand
        // now.
        if (path)
            checkBubbleIsLastBubbleBySection(path->section, path->row, *keep);
        reloadData();
        return;
    }
    redrawOwnStatus(msgId, ChatMessageStatusRead, 0);
}

// Only a message still at status 1 can time out. One that was acknowledged or read in the meantime
// keeps its status when a late timeout arrives.
void TalkView::setMsgFailedStatusByMsgID(uint64_t msgId)
{
    KXBubbleData* b = ownBubbleById(msgId);
    if (!b || !timeoutFails(b->_status))
        return;
    b->_status = ChatMessageStatusFailed;
    for (auto& m : _msgList)
        if (isOwnRecord(m, msgId))
            m.status = ChatMessageStatusFailed;
    redrawOwnStatus(msgId, ChatMessageStatusFailed, 0);
}

void TalkView::transferMessageBySection(uint64_t s, uint64_t r, uint64_t id, const std::string& text, bool resend)
{
    // r is a table row and counts bubbles from 1: with three bubbles in the section, 1 to 3 are
    // valid. Row 0 would make r - 1 wrap around, so it is refused.
    if (s >= _bubbleSection.size() || r > _bubbleSection[s].size() || r == 0)
        return;
    KXBubbleData::Ref bubble = _bubbleSection[s][r - 1];
    auto it = _chatArray.end();
    if (bubble->_msgID == id) {
        // That bubble and its record; a peer message may carry the same id.
        std::erase_if(_msgList, [&](const TalkMsg& m) { return isRecordOf(m, *bubble); });
        if (_talkMode == ChatScreenModeSingle) {
            if (m_context.store)
                m_context.store->DelTalkMsg(bubble->_fromName, bubble->_toName, id, TalkMsgTypeTalk);
        } else if (talkViewHooks().deleteGroupMessage) {
            talkViewHooks().deleteGroupMessage(_clusterInfo.clusterId, bubble->_fromName, id);
        }
        it = std::find(_chatArray.begin(), _chatArray.end(), bubble);
    } else {
        // The position no longer holds the message asked for, so the bubble is looked up by its id
        // instead.
        it = std::find_if(_chatArray.begin(), _chatArray.end(), [&](const KXBubbleData::Ref& b) { return b->_msgID == id; });
    }
    if (it != _chatArray.end())
        _chatArray.erase(it);
    // The old bubble is gone by now. sendMsg creates a fresh message with a new id and the current
    // time, so a resent text counts as newly sent.
    if (resend) {
        if (!netUp() && m_context.router)
            m_context.router->showMessage(kNetworkDownMessage);
        sendMsg(text, false);
    }
}

void TalkView::deleteCellBySection(uint64_t s, uint64_t r, uint64_t id)
{
    // Position and id must agree, otherwise nothing is deleted. That way a row that moved since
    // the user chose it can't cost another message.
    if (s >= _bubbleSection.size() || r > _bubbleSection[s].size() || r == 0 || _bubbleSection[s][r - 1]->_msgID != id)
        return;
    KXBubbleData::Ref bubble = _bubbleSection[s][r - 1];
    std::erase_if(_msgList, [&](const TalkMsg& m) { return isRecordOf(m, *bubble); });
    if (_talkMode == ChatScreenModeSingle) {
        if (m_context.store)
            m_context.store->DelTalkMsg(bubble->_fromName, bubble->_toName, id, TalkMsgTypeTalk);
        // Must follow DelTalkMsg, or the store would return the deleted message as the newest, and
        // must precede the reload, while s and r still match the sections.
        checkBubbleIsLastBubbleBySection(int32_t(s), int32_t(r), *bubble);
    } else if (talkViewHooks().deleteGroupMessage) {
        talkViewHooks().deleteGroupMessage(_clusterInfo.clusterId, bubble->_fromName, id);
    }
    // Compares the object and not the id, so a peer's bubble with the same id stays.
    std::erase_if(_chatArray, [&](const KXBubbleData::Ref& b) { return b.get() == bubble.get(); });
    reloadData();
}

// After the newest shown bubble went, the conversation row shows the next
// newest message (or an empty text when none is left).
void TalkView::checkBubbleIsLastBubbleBySection(int32_t section, int32_t row, const KXBubbleData& bubble)
{
    if (_talkMode != ChatScreenModeSingle || !m_context.store)
        return;
    // The row counts from 1, so the last bubble's row equals the section's size: in a last section
    // of three bubbles only row 3 passes. Removing an older message leaves the conversation row as
    // it is.
    if (section != int32_t(_bubbleSection.size()) - 1 || row != int32_t(_bubbleSection[size_t(section)].size()))
        return;
    std::string peer = fixedString(_buddyInfo.username);
    std::string own = ownAccount();
    bool ownBubble = bubble._type == BubbleSideOwn;
    std::vector<DB::StoredTalkMsg> last = m_context.store->GetTalkMsgBefore(peer, TalkMsgTypeTalk, 0, 1);
    if (!last.empty()) {
        TalkMsg newest = last.front().msg;
        setFixedText(newest.from, ownBubble ? own : peer);
        setFixedText(newest.to, peer);
        m_context.store->AddRecentTalk(newest, ownBubble ? 1 : 0, false);
    } else {
        // No message is left, so an empty one with a fresh id and the current time keeps the
        // conversation in the list.
        TalkMsg empty {};
        setFixedText(empty.from, own);
        setFixedText(empty.to, peer);
        empty.msgId = nextMsgId();
        empty.type = TalkMsgTypeTalk;
        empty.tick = platform::unixSeconds();
        m_context.store->AddRecentTalk(empty, 1, false);
    }
    platform::NotificationCenter::defaultCenter().post("fjkek5746nnmmm");
}

// ---- received messages

void TalkView::onClientMsg(const TalkMsg& msg)
{
    // Set only by the group branch. A message for the open single chat returns early, so whatever
    // reaches the end unshown belongs to another conversation and updates the quick switch panel.
    bool shown = false;
    if (_talkMode == ChatScreenModeSingle) {
        std::string peer = fixedString(_buddyInfo.username);
        // Done before the peer is compared, so the scene is remembered for each single-chat
        // sender, including one whose chat isn't open.
        if (msg.type != TalkMsgTypeCluster)
            setSceneID_forUserName(msg.sceneId, fixedString(msg.from));
        if (msg.type != TalkMsgTypeCluster && fixedText(msg.from) == peer) {
            m_entryAnimation->FriendStopEntering();
            // In its sender's sending order, as the store keeps it.
            if (size_t at = sendOrderPosition(_msgList, msg); at < _msgList.size()) {
                // A position before the end means that newer messages are already in the list: the
                // late one goes between them. Otherwise it is the newest and is appended below.
                insertEarlierTalkMsg(msg, at);
            } else {
                insertTalkMsg(msg, true);
                _msgList.push_back(msg);
            }
            if (KXBubbleData* b = bubbleById(msg.msgId))
                printServerTime(*b, msg.tick);
            checkAcceptTalkMsgMessage(fixedString(msg.body), peer, msg.sceneId);
            // Set before the background is chosen, because a service account gets no scene
            // picture. onSendTimer reads the same flag later.
            _bIsMiShu = isServiceShortNumber(peer);
            // The background follows the scene the message carries, unless
            // the user chose a picture of their own.
            std::string custom = talkViewHooks().customBackgroundPath ? talkViewHooks().customBackgroundPath(peer) : std::string();
            // An empty path and a picture that can't be read both end as a null image, and the
            // scene's picture is tried next. If that is missing too, the current background stays.
            platform::ui::Image image = custom.empty() ? platform::ui::Image() : platform::ui::Image::fromFile(custom);
            if (image.isNull() && msg.sceneId != 0 && !_bIsMiShu)
                image = getSceneImageSceneID(msg.sceneId, _bIsMiShu);
            if (!image.isNull())
                m_background->setImage(image);
            return;
        }
    } else if (_talkMode == ChatScreenModeCluster) {
        if (msg.clusterId == _clusterInfo.clusterId && msg.type == TalkMsgTypeCluster) {
            m_entryAnimation->FriendStopEntering();
            insertTalkMsg(msg, true);
            shown = true;
        }
    }
    if (shown)
        _msgList.push_back(msg);
    else if (_talkMode != ChatScreenModeNone)
        updateTalkQuickSwitchPanel();
}

void TalkView::onClusterUpdate(uint32_t clusterId)
{
    if (_talkMode != ChatScreenModeCluster || clusterId != _clusterInfo.clusterId)
        return;
    // When the hook finds no such group, the known data is kept and the title is built from it
    // again.
    if (talkViewHooks().findGroup)
        if (auto g = talkViewHooks().findGroup(clusterId))
            _clusterInfo = *g;
    // The 2 goes with a finished title. The single-chat calls pass 1 together with a user name.
    m_entryAnimation->setLabelName(groupChatTitle(_clusterInfo.name, _clusterInfo.members), 2);
}

// The title reads the user's name again (a new remark); only a chat with
// that user whose view is up has one to change.
void TalkView::refreshTalkTitleName(const std::string& userName)
{
    if (m_entryAnimation && isShowing(userName))
        m_entryAnimation->setLabelName(userName, 1);
}

// Only a name that differs from the title's is set: the title does not
// jump back while the peer's typing moves it aside.
void TalkView::titleNameCame(const std::string& userName)
{
    if (!m_entryAnimation || !isShowing(userName) || !m_entryAnimation->findName)
        return;
    std::optional<std::string> name = m_entryAnimation->findName(userName);
    // Without a found name the title stays, so a notification that comes too early does no damage
    // and a later one can still set the name.
    if (name && *name != m_entryAnimation->_labelName()->text())
        m_entryAnimation->setLabelName(userName, 1);
}

// ---- typing

void TalkView::sendMyInputStatus(int64_t kind, bool start)
{
    // Typing notices exist in single chats only. The kind and the start flag are turned into the
    // transmitted text by peerInputText.
    if (_talkMode != ChatScreenModeSingle || !imSendClientTransfer)
        return;
    imSendClientTransfer(fixedString(_buddyInfo.username), peerInputText(kind, start));
}

void TalkView::growingTextViewDidBeginEditing(KVGrowingTextView&)
{
    m_typing.beginEditing();
}

void TalkView::growingTextViewDidChange(KVGrowingTextView& textView)
{
    bool hasText = !textView.text().empty();
    // The buttons follow the text in every mode, so this comes before the single-chat check that
    // guards the typing notices.
    m_containView->doneButtonEnable(hasText);
    m_containView->quickReplyButtonHidden(hasText);
    if (_talkMode != ChatScreenModeSingle)
        return;
    // One change yields at most one notice, and often none, because the announcer limits how often
    // Start is repeated.
    for (auto notice : m_typing.textChanged(hasText, platform::unixSeconds()))
        sendMyInputStatus(1, notice == TypingAnnouncer::Notice::Start);
}

void TalkView::growingTextViewDidEndEditing(KVGrowingTextView&)
{
    // Sent without asking whether a Start went out before, so the peer may get a Stop that changes
    // nothing.
    if (_talkMode == ChatScreenModeSingle)
        sendMyInputStatus(1, false);
}

void TalkView::onMyInput(const std::string& what)
{
    // Going to the background doesn't have to end editing, so the peer is told here. It is needed
    // only if the field has the focus and holds text.
    if (what == "EnterBG" && m_containView && m_containView->textView()->isTextFirstResponder() && m_containView->textView()->hasText())
        sendMyInputStatus(1, false);
}

void TalkView::onPeerInput(const std::string& peer, const std::string& input, const std::string& media)
{
    if (_talkMode != ChatScreenModeSingle || peer != fixedString(_buddyInfo.username))
        return;
    if (input == "Start") {
        if (media == "Audio")
            m_entryAnimation->FriendStartEntering(3);
        else if (media == "Text")
            m_entryAnimation->FriendStartEntering(1);
        // Covers a Stop that never arrives: the timer takes the typing display back by itself.
        startMonitorTimer();
    } else if (input == "Stop") {
        m_entryAnimation->FriendStopEntering();
    }
}

void TalkView::startMonitorTimer()
{
    // A running timer is kept and not restarted. If Start comes at 0 and again at 8 seconds, the
    // display is cleared at 10, counted from the first. The timer repeats until stopMonitorTimer
    // ends it.
    if (_monitorTimer.isValid())
        return;
    std::weak_ptr<bool> alive = m_alive;
    _monitorTimer = platform::RunLoop::main().scheduleTimer(std::chrono::seconds(10), true, [this, alive] {
        if (!alive.expired())
            onMonitorTimer();
    });
}

void TalkView::onMonitorTimer()
{
    m_entryAnimation->FriendStopEntering();
}

void TalkView::stopMonitorTimer()
{
    _monitorTimer.invalidate();
    // The title view may not exist when the timer is stopped, hence the test.
    if (m_entryAnimation)
        m_entryAnimation->FriendStopEntering();
}

// ---- the message time log

// The log keeps who and when, not what: the message's id stands where its
// text would be, so nothing private (traceless messages included) lands in
// a file that is never cleared.
std::string TalkView::printServerTimeEntry(const KXBubbleData& bubble, int64_t tick, int64_t now)
{
    auto at = platform::dateComponents(platform::WallTime(std::chrono::seconds(tick)));
    auto local = platform::dateComponents(platform::WallTime(std::chrono::seconds(now)));
    char hm[16], when[64];
    std::snprintf(hm, sizeof hm, "%02d:%02d", at.hour, at.minute);
    // The local time is written on a 12-hour clock: hour 0 becomes 12, 12 stays and 15 becomes 3.
    // The server time above keeps 24 hours, so the two can differ by 12 for the same moment.
    int hour12 = local.hour % 12 == 0 ? 12 : local.hour % 12;
    std::snprintf(when, sizeof when, "%04d年%02d月%02d日 %02d:%02d", local.year, local.month, local.day, hour12, local.minute);
    std::string entry(58, '=');
    entry += "\nfrom:" + bubble._fromName + "  to:" + bubble._toName + "\n";
    entry += "服务器返回时间: " + std::string(hm) + "   message = " + std::to_string(bubble._msgID) + "\n";
    entry += "服务器整型时间: " + std::to_string(tick) + "\n";
    entry += "本机时间:" + std::string(when) + "\n\n\n";
    return entry;
}

void TalkView::printServerTime(const KXBubbleData& bubble, int64_t tick)
{
    // The append mode creates the file if needed and adds each entry at its end. A failure to open
    // it is only reported on stderr, so message handling goes on without the log.
    std::filesystem::path file = platform::documentsDir() / "messageTime.txt";
    FILE* f = std::fopen(file.c_str(), "ab+");
    if (!f) {
        std::fprintf(stderr, "messageTime.txt cannot be opened\n");
        return;
    }
    std::string entry = printServerTimeEntry(bubble, tick, platform::unixSeconds());
    std::fwrite(entry.data(), 1, entry.size(), f);
    std::fclose(f);
}

}
