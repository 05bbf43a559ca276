/*
 * Sends chat messages, fetches the friend list and offline messages, and turns received
 * "ClientMsg" texts into records, events and receipts. Incoming text enters at onClientMsg, which
 * settles acknowledgements first, refuses malformed messages, decodes the command part and builds
 * a record. Live records go straight to dispatchTalkMsg; offline ones pass through m_offline,
 * which returns those ready to hand on, and the next fetch is then requested. A receipt is written
 * after the hand-on, and only if the store's failure count did not move meanwhile. Sent message
 * ids are remembered so that receipts and read notices can be checked against the peer they went
 * to.
 */
#include "Classes/im/ImChat.h"

#include "Classes/common/ServiceSender.h"

#include "Classes/im/ImContext.h"
#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/im/ImNotificationNames.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/shell/GlobalSettings.h"

#include <charconv>

namespace murrex {

using namespace im;

namespace {

// Between the parts of a command text: backslash, r, #, backslash, n.
constexpr std::string_view kCmdSeparator = "\\r#\\n";
// Goes into Message while the real content travels in CMD. A receiver that understands the command
// replaces this text with it; one that does not shows this text.
constexpr const char* kOldPictureText = "给您发了一张图片。由于您的版本太旧，请下载最新Murrex。";
constexpr const char* kOldVoiceText = "给您发了一段语音。由于您的版本太旧，请下载最新Murrex。";
// Own message ids remembered for receipt checks.
constexpr size_t kSentRemembered = 4096;

// Types other than SMS and Cluster go out as "Talk".
const char* msgTypeName(int64_t type)
{
    switch (type) {
    case TalkMsgTypeSMS:
        return "SMS";
    case TalkMsgTypeCluster:
        return "Cluster";
    default:
        return "Talk";
    }
}

// Reads a type name back, ignoring case. An unknown name gives TalkMsgTypeNone, which later means
// that no chat record is dispatched.
int64_t kindOf(std::string_view name)
{
    if (equalsIgnoringCase(name, "Talk"))
        return TalkMsgTypeTalk;
    if (equalsIgnoringCase(name, "SMS"))
        return TalkMsgTypeSMS;
    if (equalsIgnoringCase(name, "Cluster"))
        return TalkMsgTypeCluster;
    return TalkMsgTypeNone;
}

// Keeps empty parts and returns at least one: "a:b:" gives "a", "b" and "". Callers test the
// number of parts, so dropping empty ones would change which commands they accept. The separator
// must not be empty, or the search would never advance.
std::vector<std::string> split(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        size_t at = text.find(separator, pos);
        parts.emplace_back(text.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
        if (at == std::string_view::npos)
            return parts;
        pos = at + separator.size();
    }
}

std::string trimmed(std::string_view text)
{
    // The cast matters: isspace is undefined for negative values, which the bytes of UTF-8 text
    // can be where char is signed.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

bool hasVersionMarker(std::string_view text)
{
    // The content kinds this client can show. A command without one of these, "Media:5:" for
    // example, is not understood, and the text in Message is shown instead.
    static constexpr std::string_view kMarkers[] = { "Media:0:", "Media:1:", "Media:2:", "Media:3:", "Media:4:", "SceneId:", "Tips:" };
    for (auto marker : kMarkers) {
        if (text.find(marker) != std::string_view::npos)
            return true;
    }
    return false;
}

// A joined command counts only if all its parts carry a marker: "Media:1:x" joined with
// "SceneId:5" passes, joined with "Foo:1" it fails as a whole.
bool understood(std::string_view text)
{
    if (text.find(kCmdSeparator) == std::string_view::npos)
        return hasVersionMarker(text);
    for (const auto& part : split(text, kCmdSeparator)) {
        if (!hasVersionMarker(part))
            return false;
    }
    return true;
}

// Invalid bytes become U+FFFD, so a message always reaches the user.
std::string utf8Repaired(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // The lead byte gives the expected length. Stray continuation bytes and bytes from 0xF8 up
        // keep length 1 and fail the test below, since one byte alone is valid only under 0x80.
        size_t length = 1;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xC0 && c < 0xE0)
            length = 2;
        else if (c >= 0xE0 && c < 0xF0)
            length = 3;
        else if (c >= 0xF0 && c < 0xF8)
            length = 4;
        // Near the end of the text the piece can come out shorter than length; the size test then
        // rejects it as a cut character.
        std::string_view piece = text.substr(i, length);
        if (c < 0x80 || (piece.size() == length && length > 1 && isValidUtf8(piece))) {
            out.append(piece);
            i += piece.size();
        } else {
            out.append("\xEF\xBF\xBD");
            // Only the bad byte is skipped, so good characters after it survive. The bytes E4 41
            // 42 announce three bytes but do not form a character: the result is U+FFFD followed
            // by "AB".
            ++i;
        }
    }
    return out;
}

// Why a received message cannot be taken as it stands, or nothing when it
// can: the service never hands on a message in this account's own name,
// every message id is a 64-bit number (the store and the repeat checks key
// on it), and a time is a count of seconds since 1970.
std::optional<std::string> refusal(std::string_view message, const std::string& own)
{
    std::string from = imValue(message, "From");
    // Without a known own account the comparison is skipped, or a message with an empty From would
    // match it.
    if (!own.empty() && from == own)
        return "in this account's own name";
    std::string id = imValue(message, "MsgID");
    uint64_t parsedId = 0;
    // The whole text must be the number: "12a" stops early, "-1" has no unsigned reading and
    // 18446744073709551616 is out of range, so all three are refused.
    auto [idEnd, idError] = std::from_chars(id.data(), id.data() + id.size(), parsedId);
    if (id.empty() || idError != std::errc() || idEnd != id.data() + id.size())
        return "with message id \"" + id.substr(0, 32) + "\", no 64-bit number";
    std::string time = imValue(message, "Time");
    int64_t parsedTime = 0;
    auto [timeEnd, timeError] = std::from_chars(time.data(), time.data() + time.size(), parsedTime);
    // A missing time is accepted; a present one must parse completely and not be negative.
    if (!time.empty() && (timeError != std::errc() || timeEnd != time.data() + time.size() || parsedTime < 0))
        return "with time \"" + time.substr(0, 32) + "\", no time since 1970";
    return std::nullopt;
}

}

void ImChat::rememberSent(uint64_t msgId, const std::string& to, bool group)
{
    // Keeps the memory bounded. An id dropped here can still be found through the sentMessage
    // service in wasSentTo.
    if (m_sentTo.size() >= kSentRemembered)
        m_sentTo.erase(m_sentTo.begin());
    m_sentTo[msgId] = SentMessage { to, group };
}

// Tells whether peer can speak about a message this account sent. The ids of this run are looked
// up first, then the sentMessage service if installed; an id known to neither is treated as not
// sent.
bool ImChat::wasSentTo(uint64_t msgId, const std::string& peer) const
{
    std::optional<SentMessage> sent;
    if (auto it = m_sentTo.find(msgId); it != m_sentTo.end())
        sent = it->second;
    else if (m_im.services().sentMessage)
        sent = m_im.services().sentMessage(msgId);
    if (!sent)
        return false;
    // For a direct message the receiver must match exactly.
    if (!sent->group)
        return sent->receiver == peer;
    // Every member confirms a group message for itself; this account never
    // confirms its own.
    if (peer.empty() || peer == m_im.ownAccount())
        return false;
    // For a group message, receiver holds the cluster it went to, so the peer is looked up among
    // that cluster's members.
    return !m_im.services().clusterHasMember || m_im.services().clusterHasMember(sent->receiver, peer);
}

// Puts the content into one of two places. Form 1 sends the body in Message; other forms send it
// in CMD, with a notice for older clients in Message for forms 2 and 3 and an empty Message
// otherwise. Both parts are Base64, so no character of the body can disturb the message format.
void ImChat::SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form, int32_t sceneId,
    int32_t traceless, int32_t tracelessSeconds)
{
    std::string messageText;
    std::string commandText;
    if (form == 1) {
        messageText = base64EncodeString(body);
        // Plain text needs a command only to carry a scene, so without one CMD is left out.
        if (sceneId > 0)
            commandText = base64EncodeString("SceneId:" + std::to_string(sceneId));
    } else {
        if (form == 2)
            messageText = base64EncodeString(kOldPictureText);
        else if (form == 3)
            messageText = base64EncodeString(kOldVoiceText);
        // The body "Media:1:x" with sceneId 5 becomes two parts, "Media:1:x" and "SceneId:5",
        // which is the two-part form onClientMsg takes apart.
        std::string command = body;
        if (sceneId >= 1)
            command += std::string(kCmdSeparator) + "SceneId:" + std::to_string(sceneId);
        commandText = base64EncodeString(command);
    }
    int32_t sequence = m_im.sequence();
    ImMessage message("ClientMsg");
    message.add("From", m_im.ownAccount());
    // A group message names its receiver in ClusterID and has no To.
    message.add(type == TalkMsgTypeCluster ? "ClusterID" : "To", to);
    message.add("Sequence", sequence).add("SessionKey", m_im.sessionKey()).add("MsgType", msgTypeName(type)).add("MsgID", msgId);
    message.addTight("Mode", int64_t(traceless)).addTight("ModeTag", int64_t(tracelessSeconds)).add("Message", messageText);
    if (!commandText.empty())
        message.add("CMD", commandText);
    std::string text = message.text();
    // Without a session there is nothing to send under, so the complete text takes the timeout
    // path at once. The id is not remembered and the Sequence not used up.
    if (m_im.sessionKey().empty()) {
        m_im.ProcessTimeOut(text);
        return;
    }
    // Stored before the write, so that a receipt finds the entry however soon it arrives.
    rememberSent(msgId, to, type == TalkMsgTypeCluster);
    m_im.writeQueued(text, sequence, kQueuedWriteTries);
    m_im.advanceSequence();
}

// Requests page 0 of the roster through the queue, under a Sequence of its own.
void ImChat::StartGetFriendList()
{
    int32_t sequence = m_im.sequence();
    std::string text = ImMessage("Roster")
                           .add("UserName", m_im.ownAccount())
                           .add("SessionKey", m_im.sessionKey())
                           .add("Sequence", sequence)
                           .add("PageIndex", "0")
                           .text();
    m_im.writeQueued(text, sequence, kQueuedWriteTries);
    m_im.advanceSequence();
}

// Confirms a received message to its sender. Sequence and MsgID are echoed and AckType repeats the
// original MsgType, "Offline" for a fetched message. It is written directly, without the queue,
// and the shared counter is not advanced.
void ImChat::writeReceipt(const std::string& message)
{
    std::string text = ImMessage("ClientMsg")
                           .add("Sequence", imValue(message, "Sequence"))
                           .add("From", m_im.ownAccount())
                           .add("To", imValue(message, "From"))
                           .add("MsgID", imValue(message, "MsgID"))
                           .add("ClientAck", "true")
                           .add("MsgType", "ReceiveAck")
                           .add("AckType", imValue(message, "MsgType"))
                           .add("SessionKey", m_im.sessionKey())
                           .text();
    m_im.comm().WriteData(text);
}

// Sorts a ReceiveAck into three cases: one confirmed by the receiving client (ClientAck), one for
// a group message, and the rest. Only the first is dropped when the sender does not match; the
// others always post an event.
void ImChat::handleReceipt(const std::string& message)
{
    std::string msgId = imValue(message, "MsgID");
    ImDictionary accepted { { "msgId", msgId }, { "serverTime", imValue(message, "Time") }, { "clusterId", imValue(message, "ClusterID") } };
    std::string from = imValue(message, "From");
    // Only the peer a message went to can say it arrived there.
    bool fromItsPeer = wasSentTo(leadingUnsigned(msgId), from);
    if (imValue(message, "ClientAck") == "true") {
        if (!fromItsPeer) {
            imLog("### receipt for " + msgId + " from a sender it was not sent to, ignored");
            return;
        }
        // A confirmation from the peer itself raises both events, the plain id and the dictionary
        // with the server time.
        m_im.post(ImNotificationNames::ReceiveAck, msgId);
        m_im.post(ImNotificationNames::ReceiveAckOffline, accepted);
    } else if (imValue(message, "AckType") == "Cluster") {
        if (imValue(message, "RetValue") == "ClusterNotExist")
            m_im.post(ImNotificationNames::ClusterDismissed, imValue(message, "ClusterID"));
        else
            m_im.post(ImNotificationNames::ReceiveAckOffline, accepted);
    } else {
        // Without ClientAck the message counts as received only if it came from the right peer and
        // that friend's status is 1. ReceiveAckOffline follows in either case.
        if (fromItsPeer && m_im.services().friendStatus) {
            auto status = m_im.services().friendStatus(from);
            if (status && *status == 1)
                m_im.post(ImNotificationNames::ReceiveAck, msgId);
        }
        m_im.post(ImNotificationNames::ReceiveAckOffline, accepted);
    }
}

// Builds a chat record from the message fields and the texts onClientMsg has chosen. Text
// containing "Media:" is already decoded and used as it is; Base64 has no colon, so encoded text
// cannot be mistaken for it.
void ImChat::fillRecord(TalkMsg& record, const std::string& message, int64_t kind, const std::string& messageText, const std::string& sceneText)
{
    record = TalkMsg {};
    std::string body;
    // A body longer than the record holds is cut at a character boundary.
    if (containsIgnoringCase(messageText, "Media:"))
        body = messageText;
    else
        base64Decode(messageText, SIZE_MAX, body);
    // Repair comes before the copy, so the cut to the record's size works on valid UTF-8.
    setFixedText(record.body, utf8Repaired(body));
    setFixedText(record.fromId, imValue(message, "FromID"));
    setFixedText(record.from, imValue(message, "From"));
    setFixedText(record.to, imValue(message, "To"));
    record.tick = imIntValue(message, "Time");
    record.type = kind;
    record.msgId = imUnsignedValue(message, "MsgID");
    record.clusterId = static_cast<uint32_t>(imIntValue(message, "ClusterID"));
    record.status = ChatMessageStatusReceived;
    record.sceneId = static_cast<int32_t>(leadingInteger(sceneText));
    // Mode 1 marks a message with limited display time. A ModeTag below 1 gives the default, a
    // large one is capped: 3000000000 becomes 2147483647 instead of overflowing the 32-bit field.
    if (imIntValue(message, "Mode") == 1) {
        auto tag = imIntValue(message, "ModeTag");
        record.totalTime = tag < 1 ? kDefaultTracelessSeconds : static_cast<int32_t>(std::min<int64_t>(tag, INT32_MAX));
    }
    record.remainingTime = 0;
}

// The order of the steps matters: receiver check, acknowledgements, refusal, repeat check, command
// decoding, hand-on, receipt. A message stopped early posts no chat record and gets no receipt.
void ImChat::onClientMsg(const std::string& message)
{
    std::string own = m_im.ownAccount();
    if (imValue(message, "To") != own) {
        imLog("###### onClientMsg:server send to error receiver ######");
        return;
    }
    std::string msgType = imValue(message, "MsgType");
    // Does not return here. A ServerAck skips the refusal check below, has no chat kind and so no
    // record, and gets no receipt.
    if (msgType == "ServerAck") {
        m_im.post(ImNotificationNames::ReceiveAckOffline,
            ImDictionary { { "msgId", imValue(message, "MsgID") }, { "serverTime", imValue(message, "Time") }, { "clusterId", imValue(message, "ClusterID") } });
    }
    if (msgType == "ReceiveAck") {
        handleReceipt(message);
        return;
    }
    uint64_t offlineKey = imUnsignedValue(message, "DBKey");
    if (msgType != "ServerAck") {
        if (auto why = refusal(message, own)) {
            imLog("### message from " + imValue(message, "From").substr(0, 32) + " " + *why + ", refused");
            // A refused answer to an offline fetch no longer holds back the
            // messages after it.
            if (equalsIgnoringCase(msgType, "Offline") && !m_offline.isRepeat(offlineKey)) {
                // Refusing can release messages that were waiting behind this one, so they are
                // handed on before the next fetch is requested.
                handleOfflineReady(m_offline.refuse(offlineKey));
                // Null means no message to announce: no sound, just the next fetch.
                checkOfflineMsgs(nullptr);
            }
            return;
        }
    }
    // What the store could not take by the end of the hand-on is not
    // acknowledged.
    const uint64_t failuresBefore = storeWriteFailures();
    // A resent fetch can be answered twice: the second answer raises nothing.
    if (equalsIgnoringCase(msgType, "Offline") && m_offline.isRepeat(offlineKey)) {
        // Dropped without a receipt too; the first answer has its own.
        imLog("#### offline msg dbkey=" + imValue(message, "DBKey") + " answered twice, dropped");
        return;
    }
    // A fetched message has "Offline" as its MsgType, so the real kind is in ContentType.
    int64_t kind = equalsIgnoringCase(msgType, "Offline") ? kindOf(imValue(message, "ContentType")) : kindOf(msgType);

    std::string messageText = imValue(message, "Message");
    std::string sceneText;
    std::string cmdValue = imValue(message, "CMD");
    std::string command;
    if (!cmdValue.empty()) {
        if (!base64Decode(cmdValue, 254, command))
            imLog("### command text longer than 254 bytes, ignored");
        // If the command is not understood, messageText keeps the Message field, which holds the
        // notice for older clients.
        if (understood(command)) {
            if (command.find(kCmdSeparator) != std::string::npos) {
                auto parts = split(command, kCmdSeparator);
                // Matches what SendTalkMsg writes, content plus scene. With another number of
                // parts the Message field stays the body.
                if (parts.size() == 2) {
                    for (const auto& part : parts) {
                        if (containsIgnoringCase(part, "Media:")) {
                            // The part is plain text by now; its "Media:" tells fillRecord not to
                            // decode it again.
                            messageText = part;
                            break;
                        }
                    }
                    for (const auto& part : parts) {
                        auto at = part.find("SceneId:");
                        if (containsIgnoringCase(part, "SceneId:") && at != std::string::npos) {
                            // 8 is the length of "SceneId:", so "SceneId: 5" leaves "5" after
                            // trimming.
                            sceneText = trimmed(std::string_view(part).substr(at + 8));
                            break;
                        }
                    }
                }
            } else if (auto at = command.find("SceneId:"); at != std::string::npos) {
                // A command holding just a scene belongs to plain text, so the body still comes
                // from Message.
                sceneText = trimmed(std::string_view(command).substr(at + 8));
            } else {
                // The body is the command itself (fillRecord decodes it).
                messageText = cmdValue;
            }
        }
        // This and the searches below sit outside the understood test, because words such as
        // "NewFriend" carry none of its markers. They add events; the chat record further down is
        // still built if the message has a chat kind.
        if (command.find("NewFriend") != std::string::npos) {
            TalkMsg notice {};
            setFixedText(notice.fromId, imValue(message, "FromID"));
            setFixedText(notice.from, imValue(message, "From"));
            setFixedText(notice.to, imValue(message, "To"));
            notice.tick = imIntValue(message, "Time");
            notice.type = kind;
            notice.msgId = imUnsignedValue(message, "MsgID");
            setFixedText(notice.body, utf8Repaired(command));
            m_im.post(ImNotificationNames::NewFriendInfo, notice);
        }
        // A match comes from the service alone: from anybody else it would
        // make the call screen ring a number of the sender's choosing.
        if (command.find("Sencere") != std::string::npos && isServiceSystemSender(imValue(message, "From"))) {
            // A match has three or four fields between colons; other counts raise nothing.
            auto parts = split(command, ":");
            if (parts.size() == 3 || parts.size() == 4)
                m_im.post(ImNotificationNames::TrueHeartMaster, parts);
        }
        // So does the end of a call the service rang on the telephones.
        if (command.find("TrueHeartCallInfo") != std::string::npos && isServiceSystemSender(imValue(message, "From")))
            m_im.post(ImNotificationNames::VoipAndCallBackHungUp, command);
        if (command.find("Andenture") != std::string::npos) {
            std::string from = imValue(message, "From");
            std::string msgId = imValue(message, "MsgID");
            // With the repeat check installed, a command already seen from this sender under the
            // same id is logged instead of raised again.
            if (!m_im.services().isMsgRepeatFromName || !m_im.services().isMsgRepeatFromName(from, msgId))
                m_im.post(ImNotificationNames::TrueHeartAdventure, AdventureCommandEvent { command, from });
            else
                imLog("###### onClientMsg:server send reapeat ###### from=" + from + ",  MsgId:" + msgId);
        }
        // The gift text must split into exactly four parts: "Media:4:a:b" does, "Media:4:a" does
        // not. An empty result from generateGift posts nothing.
        if (command.find("Media:4:") != std::string::npos && split(command, ":").size() == 4 && m_im.services().generateGift) {
            std::any gift = m_im.services().generateGift(command);
            if (gift.has_value())
                m_im.post(ImNotificationNames::ReceiveGift, gift);
        }
    }

    // The original text goes along with the record, because the receipt is built from it when the
    // message is released, possibly later than this call.
    if (equalsIgnoringCase(msgType, "Offline")) {
        TalkMsg record;
        fillRecord(record, message, kind, messageText, sceneText);
        record.offline = true;
        imLog("#### recv offline msg, dbkey=" + imValue(message, "DBKey"));
        // The receipt waits until the message has been handed on.
        handleOfflineReady(m_offline.arrive(record, offlineKey, message));
        checkOfflineMsgs(&record);
        return;
    }
    // Commands and notices without a chat kind skip the record but still get their receipt below.
    if (kind != TalkMsgTypeNone) {
        TalkMsg record;
        fillRecord(record, message, kind, messageText, sceneText);
        dispatchTalkMsg(record);
    }
    if (msgType != "ServerAck")
        writeReceiptIfKept(message, failuresBefore);
}

// Without a store counter both readings are 0, so receipts are always written.
uint64_t ImChat::storeWriteFailures() const
{
    return m_im.services().storeWriteFailures ? m_im.services().storeWriteFailures() : 0;
}

// Any change of the count since failuresBefore withholds the receipt. The caller must take that
// reading before the hand-on and call this after it, or a failure would go unseen.
void ImChat::writeReceiptIfKept(const std::string& message, uint64_t failuresBefore)
{
    if (storeWriteFailures() != failuresBefore) {
        imLog("### message " + imValue(message, "MsgID") + " from " + imValue(message, "From")
            + " could not be stored; no receipt, the service hands it on again");
        return;
    }
    writeReceipt(message);
}

// Posts a chat record, unless its body is a read notice. "CMD[[Read:77]]" gives inner "Read:77"
// and id "77", posted as ClientMsgRead. A body with another command, or without the closing
// brackets, goes out as an ordinary ClientMsg.
void ImChat::dispatchTalkMsg(const TalkMsg& record)
{
    std::string_view body = fixedText(record.body);
    size_t open = body.find("CMD[[");
    if (open != std::string_view::npos) {
        size_t close = body.find("]]", open + 5);
        if (close != std::string_view::npos) {
            // Both 5s are the length of "CMD[[".
            std::string_view inner = body.substr(open + 5, close - open - 5);
            size_t colon = inner.find(':');
            if (colon != std::string_view::npos && equalsIgnoringCase(inner.substr(0, colon), "Read")) {
                std::string id(inner.substr(colon + 1));
                // A read notice counts only from the peer the message went to.
                if (wasSentTo(leadingUnsigned(id), fixedString(record.from)))
                    m_im.post(ImNotificationNames::ClientMsgRead, id);
                else
                    imLog("### read notice for " + id + " from a sender it was not sent to, ignored");
                // Returns for ignored notices as well, so a read notice never appears as chat
                // text.
                return;
            }
        }
    }
    m_im.post(ImNotificationNames::ClientMsg, record);
}

// Starts fetching a list of offline message ids. Those returned by start are requested now; the
// rest follow from checkOfflineMsgs as answers, refusals or timeouts come in.
void ImChat::GetOfflineMsgProcess(const std::string& list)
{
    auto first = m_offline.start(list);
    if (first.empty())
        return;
    // Reset once for the list, so a batch plays one sound however many messages it brings. An
    // empty start leaves the flag alone.
    offlineMsgBeepPlayed = false;
    for (const auto& id : first)
        GetOfflineMsg(id);
}

void ImChat::GetOfflineMsg(const std::string& id)
{
    imLog("#### GetOffline Msg=" + id);
    // Registered before the write, so that an answer or timeout finds the request. The id goes out
    // as MsgID, which offlineFetchTimedOut reads back; an answer is matched by its DBKey.
    m_offline.request(leadingUnsigned(id));
    int32_t sequence = m_im.sequence();
    std::string text = ImMessage("OfflineMsg")
                           .add("UserName", m_im.ownAccount())
                           .add("SessionKey", m_im.sessionKey())
                           .add("Sequence", sequence)
                           .add("MsgID", id)
                           .text();
    m_im.writeQueued(text, sequence, kQueuedWriteTries);
    m_im.advanceSequence();
}

void ImChat::handleOfflineReady(std::vector<OfflineFetch::Ready> ready)
{
    for (auto& item : ready) {
        // Read anew for each message, so a failed store holds back that message's receipt and not
        // those of the ones after it.
        uint64_t failuresBefore = storeWriteFailures();
        // An offline notice that is no chat, SMS or group message (a friend
        // request, a command) was handled when it arrived; it makes no
        // conversation row of its own.
        if (item.message.type != TalkMsgTypeNone)
            dispatchTalkMsg(item.message);
        writeReceiptIfKept(item.receipt, failuresBefore);
    }
}

// Receives the client's own request text, hence the MsgID as key. Giving up on one fetch can
// release messages queued behind it, and the next id is requested as after an answer.
void ImChat::offlineFetchTimedOut(const std::string& message)
{
    imLogMessage("## IMProtocol , Process TimeOut , OfflineMsg\r\n", message);
    handleOfflineReady(m_offline.timeOut(imUnsignedValue(message, "MsgID")));
    checkOfflineMsgs(nullptr);
}

// Runs after each offline step: announces a newly arrived message once per batch, then continues
// the fetch. Callers without a message pass null.
void ImChat::checkOfflineMsgs(const TalkMsg* record)
{
    // Bodies with a "CMD[[" command, such as read notices, neither sound nor use up the one
    // announcement.
    if (record && fixedText(record->body).find("CMD[[") == std::string_view::npos && !offlineMsgBeepPlayed) {
        if (m_im.services().playReceiveSound)
            m_im.services().playReceiveSound();
        offlineMsgBeepPlayed = true;
        m_im.post(ImNotificationNames::OfflineMsgNotice);
    }
    // When no id is left and the fetch ended with timeouts, KeepAliveTimeout is posted, after the
    // remaining messages have been handled.
    if (auto next = m_offline.next())
        GetOfflineMsg(*next);
    else if (m_offline.takeEndedWithTimeouts())
        m_im.post(ImNotificationNames::KeepAliveTimeout);
}

// Shows a local notice as if from had sent it. It is posted straight as ClientMsg, so nothing goes
// to the service, no receipt is written and the body is not searched for commands.
void ImChat::simulationTipsMsg(const std::string& from, const std::string& body, int64_t type)
{
    TalkMsg tip {};
    setFixedText(tip.body, body);
    setFixedText(tip.from, from);
    // Without the service, or for an unknown friend, fromId stays empty.
    if (m_im.services().friendUid) {
        if (auto uid = m_im.services().friendUid(from))
            setFixedText(tip.fromId, std::to_string(*uid));
    }
    setFixedText(tip.to, m_im.ownAccount());
    tip.tick = platform::unixSeconds();
    tip.type = type;
    // The clock in milliseconds supplies the id when no id service is installed.
    tip.msgId = m_im.services().nextMsgId ? m_im.services().nextMsgId() : static_cast<uint64_t>(platform::unixMillis());
    tip.status = ChatMessageStatusReceived;
    m_im.post(ImNotificationNames::ClientMsg, tip);
}

}
