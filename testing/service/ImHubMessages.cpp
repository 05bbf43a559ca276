// The IM hub's messages between clients: chat relayed with the server's and
// the peer's acknowledgements, kept in the store until the receiver's
// receipt, the offline fetch, group messages fanned out, call signalling
// between two logged-in peers with their media relay, and transfers.
#include "testing/service/ImHub.h"

#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/ImHubParts.h"
#include "testing/service/ImLink.h"
#include "testing/service/MediaRelayPool.h"

#include <algorithm>
#include <charconv>

namespace murrex::testing {

namespace {

// What every client keys its stores and repeat checks on: a message id is a
// 64-bit number in decimal digits.
bool isMessageId(std::string_view id)
{
    uint64_t value = 0;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    return !id.empty() && error == std::errc() && end == id.data() + id.size();
}

// Compared exactly, unlike the message type in onMessage: "talk" is no chat type.
bool isChatType(std::string_view msgType)
{
    return msgType == "Talk" || msgType == "SMS" || msgType == "Cluster";
}

}

// Takes a chat message through its checks, acknowledges it to the sender, then records it (SMS) or
// hands it to deliverChat, once for a single recipient and once per other member for a group.
// Receipts branch off first to onReceipt, as they confirm a message and are not acknowledged
// themselves.
void ImHub::onClientMsg(ImLink& link, const HeaderMessage& m)
{
    std::string msgType = m.value("MsgType");
    Session* s = sessionOf(link);
    if (msgType == "ReceiveAck") {
        if (s && m.value("SessionKey") == s->sessionKey)
            onReceipt(*s, m);
        else
            logDropped(link, "receipt without a session");
        return;
    }
    if (!isChatType(msgType)) {
        logDropped(link, "ClientMsg of kind " + msgType);
        return;
    }
    // A stale session key is answered with a failure: the client logs in
    // again and resends the message with its new key.
    if (!s || m.value("SessionKey") != s->sessionKey) {
        link.send(HeaderMessage("ClientMsg").add("Sequence", m.value("Sequence")).add("RetValue", "Failed").text());
        return;
    }
    // The delivery below names the session's account as the sender, so a message claiming another
    // one is dropped, without an answer.
    if (m.value("From") != s->account) {
        logDropped(link, "ClientMsg in another account's name");
        return;
    }
    // Taken, such a message could never be taken by its receiver and would
    // come back at each of its logins: the sender hears why instead.
    if (!isMessageId(m.value("MsgID"))) {
        logDropped(link, "ClientMsg whose id is no 64-bit number");
        link.send(HeaderMessage("ClientMsg")
                      .add("Sequence", m.value("Sequence"))
                      .add("To", s->account)
                      .add("MsgID", m.value("MsgID").substr(0, 32))
                      .add("RetValue", "InvalidMsgID")
                      .add("ErrorMsg", "the message id is no 64-bit number")
                      .text());
        return;
    }
    // Read once, so the acknowledgement and every delivered copy of the message carry the same
    // time.
    std::string time = std::to_string(m_clock());
    std::optional<std::vector<std::string>> group;
    if (msgType == "Cluster" && m_groupMembers)
        group = m_groupMembers(m.value("ClusterID"));
    // An unknown group, a sender who is no member and a hub without a member lookup all get the
    // same answer. Past this point a group message has its member list, which the loop below
    // dereferences unchecked.
    if (msgType == "Cluster" && (!group || std::find(group->begin(), group->end(), s->account) == group->end())) {
        link.send(HeaderMessage("ClientMsg")
                      .add("Sequence", m.value("Sequence"))
                      .add("To", s->account)
                      .add("MsgID", m.value("MsgID"))
                      .add("MsgType", "ReceiveAck")
                      .add("AckType", "Cluster")
                      .add("ClusterID", m.value("ClusterID"))
                      .add("RetValue", "ClusterNotExist")
                      .text());
        return;
    }
    // Goes out before the delivery and says that the server has taken the message, not that the
    // recipient has it; that news comes later, from onReceipt. Outside groups ClusterID is "0".
    link.send(HeaderMessage("ClientMsg")
                  .add("Sequence", m.value("Sequence"))
                  .add("To", s->account)
                  .add("MsgType", "ServerAck")
                  .add("MsgID", m.value("MsgID"))
                  .add("Time", time)
                  .add("ClusterID", msgType == "Cluster" ? m.value("ClusterID") : std::string("0"))
                  .text());
    // A group message's resending ends with the receipt of its Sequence
    // (the sender's transport passes over the ServerAck of a group message).
    if (msgType == "Cluster")
        link.send(HeaderMessage("ClientMsg")
                      .add("Sequence", m.value("Sequence"))
                      .add("To", s->account)
                      .add("MsgID", m.value("MsgID"))
                      .add("MsgType", "ReceiveAck")
                      .add("AckType", "Cluster")
                      .add("ClusterID", m.value("ClusterID"))
                      .add("Time", time)
                      .text());
    std::string recipient = m.value("To");
    // An SMS ends here: it is acknowledged and recorded for smsOutbox(), but not delivered to an
    // account.
    if (msgType == "SMS") {
        keepBounded(m_smsOutbox,
            HeaderMessage("SMS").add("From", s->account).add("To", recipient).add("Message", m.value("Message")));
        return;
    }
    // Sequence stays empty at this point because each recipient needs its own; deliverChat fills
    // it in when it sends. The sender's Sequence serves the acknowledgements above and is not
    // passed on.
    HeaderMessage delivery("ClientMsg");
    delivery.add("From", s->account)
        .add("To", recipient)
        .add("Sequence", "")
        .add("MsgType", msgType)
        .add("MsgID", m.value("MsgID"))
        .add("FromID", s->userId)
        .add("Time", time)
        .add("Mode", m.value("Mode"))
        .add("ModeTag", m.value("ModeTag"))
        .add("Message", m.value("Message"));
    if (!m.value("CMD").empty())
        delivery.add("CMD", m.value("CMD"));
    if (msgType == "Cluster") {
        delivery.add("ClusterID", m.value("ClusterID"));
        for (const auto& member : *group) {
            if (member == s->account)
                continue;
            // Each member gets a separate copy, so each has its own stored entry, Sequence and
            // receipt, and one member's receipt leaves the others' copies alone.
            HeaderMessage copy = delivery;
            copy.set("To", member);
            deliverChat(copy, s->account, member);
        }
        return;
    }
    deliverChat(delivery, s->account, recipient);
}

// Stores the message in either case. A recipient who is awake also gets it at once, with an entry
// in awaitingReceipt; for one who is absent or asleep it waits to be listed at the next login or
// wake-up.
void ImHub::deliverChat(const HeaderMessage& message, const std::string& sender, const std::string& recipient)
{
    if (!m_store.find(recipient)) {
        platform::logInfo("service", "im: message of " + sender + " to unknown account " + recipient + " dropped");
        return;
    }
    Session* peer = sessionOf(recipient);
    if (!peer || peer->asleep) {
        // The listener is told only when the copy was stored, and the count it gets is taken after
        // that write.
        if (storeOffline(message, recipient) && m_absentListener)
            m_absentListener(recipient, sender, message, int(m_store.offlineFor(recipient).size()));
        return;
    }
    HeaderMessage delivered = message;
    std::string sequence = nextServerSequence();
    // The number goes into the sent copy alone. The stored one is made from message, as a later
    // fetch is answered under the fetch's own Sequence.
    delivered.set("Sequence", sequence);
    // Kept in the store until the receipt: the service may stop first.
    int64_t storedId = storeOffline(message, recipient);
    // Entered before the send, so that the receipt finds its entry however soon it comes. An id of
    // 0 is entered too; endSession then tries the write again.
    peer->awaitingReceipt[sequence] = Pending { sender, message.value("MsgID"), message.value("MsgType"), delivered, storedId };
    peer->link->send(delivered.text());
}

// Copies the fields that onOfflineFetch needs to rebuild the message. The Sequence is left out,
// since it belongs to one delivery. Callers take 0 as "not stored".
int64_t ImHub::storeOffline(const HeaderMessage& m, const std::string& recipient)
{
    OfflineMessage o;
    o.recipient = recipient;
    o.sender = m.value("From");
    o.senderId = m.value("FromID");
    o.msgId = m.value("MsgID");
    o.msgType = m.value("MsgType");
    o.time = std::atoll(m.value("Time").c_str());
    o.mode = m.value("Mode");
    o.modeTag = m.value("ModeTag");
    o.message = m.value("Message");
    o.cmd = m.value("CMD");
    o.clusterId = m.value("ClusterID");
    int64_t id = m_store.storeOffline(o);
    if (id == 0)
        platform::logError("service", "im: could not store an offline message for " + recipient);
    return id;
}

// Finds the message a receipt confirms, removes its stored copy and passes the receipt on to the
// sender. A directly delivered message is found by the Sequence the server gave it, a fetched one
// by the Sequence of its fetch.
void ImHub::onReceipt(Session& s, const HeaderMessage& m)
{
    // A receipt is addressed to whoever wrote the message, so its "To" names the original sender.
    std::string sender = m.value("To");
    std::string msgId = m.value("MsgID");
    std::string ackType = m.value("AckType");
    std::string original;
    auto pending = s.awaitingReceipt.find(m.value("Sequence"));
    // The Sequence alone does not settle it: sender and message id must match too, or a receipt
    // could confirm some other message.
    if (pending != s.awaitingReceipt.end() && pending->second.sender == sender && pending->second.msgId == msgId) {
        original = pending->second.msgType;
        if (pending->second.storedId)
            m_store.removeOffline(pending->second.storedId, s.account);
        s.awaitingReceipt.erase(pending);
    } else if (ackType == "Offline") {
        // The copy this session's fetch was answered with; without such a
        // fetch, the oldest stored copy of the message.
        std::optional<OfflineMessage> copy;
        // With copies 11 and 12 of one message and a fetch under Sequence 5 answered with 12, the
        // receipt carrying 5 removes 12 and leaves 11 for its own fetch. If the copy found belongs
        // to another message, the entry is kept for the receipt that fits it, and the search below
        // takes over.
        if (auto answered = s.offlineAnswered.find(m.value("Sequence")); answered != s.offlineAnswered.end()) {
            copy = m_store.offline(answered->second, s.account);
            if (copy && (copy->sender != sender || copy->msgId != msgId))
                copy.reset();
            else
                s.offlineAnswered.erase(answered);
        }
        if (!copy) {
            auto stored = m_store.offlineFor(s.account);
            auto it = std::find_if(stored.begin(), stored.end(), [&](auto& o) { return o.sender == sender && o.msgId == msgId; });
            if (it != stored.end())
                copy = *it;
        }
        if (!copy) {
            platform::logInfo("service", "im: receipt of " + s.account + " for no stored message");
            return;
        }
        original = copy->msgType;
        m_store.removeOffline(copy->id, s.account);
        s.offlineListed.erase(copy->id);
    } else {
        platform::logInfo("service", "im: receipt of " + s.account + " for no known message");
        return;
    }
    // A copy of a delivered message stored meanwhile (the receiver slept,
    // the sender resent) would arrive twice; one the client was told of
    // stays, so that its fetch is answered.
    if (ackType != "Offline") {
        for (const auto& o : m_store.offlineFor(s.account)) {
            if (o.sender == sender && o.msgId == msgId && !s.offlineListed.contains(o.id))
                m_store.removeOffline(o.id, s.account);
        }
    }
    // Group messages stop here as well: their sender already got its receipt from onClientMsg, so
    // the members' receipts are not passed on.
    if (original != "Talk" && original != "SMS")
        return; // notices of the service itself
    // Passed on only while the sender has a session; the receipt is not stored for later. AckType
    // tells the kind of the message, such as "Talk", even when the receiver had fetched it
    // offline.
    if (Session* origin = sessionOf(sender)) {
        origin->link->send(HeaderMessage("ClientMsg")
                               .add("From", s.account)
                               .add("To", sender)
                               .add("MsgID", msgId)
                               .add("ClientAck", "true")
                               .add("MsgType", "ReceiveAck")
                               .add("AckType", original)
                               .add("Time", m_clock())
                               .text());
    }
}

// Answers with the stored copy but leaves it in the store; onReceipt removes it. A client lost
// between the two finds it listed again at its next login.
void ImHub::onOfflineFetch(ImLink& link, const HeaderMessage& m)
{
    Session* s = authorised(link, m);
    if (!s)
        return;
    // In a fetch, MsgID holds the store's id from the offline list, not the id the sender gave the
    // message. The answer carries both: the sender's as MsgID, the store's as DBKey. Text that is
    // no number becomes 0, which storeOffline uses for a failed write.
    int64_t id = std::atoll(m.value("MsgID").c_str());
    auto o = m_store.offline(id, s->account);
    if (!o) {
        // No answer: the client's fetch times out and it moves on.
        logDropped(link, "fetch of unknown offline message " + m.value("MsgID"));
        return;
    }
    HeaderMessage reply("ClientMsg");
    reply.add("Sequence", m.value("Sequence"))
        .add("From", o->sender)
        .add("To", s->account)
        .add("MsgType", "Offline")
        .add("ContentType", o->msgType)
        .add("MsgID", o->msgId)
        .add("DBKey", o->id)
        .add("FromID", o->senderId)
        .add("Time", o->time)
        .add("Mode", o->mode)
        .add("ModeTag", o->modeTag)
        .add("Message", o->message);
    if (!o->cmd.empty())
        reply.add("CMD", o->cmd);
    if (!o->clusterId.empty())
        reply.add("ClusterID", o->clusterId);
    // Noted so that the receipt, which repeats this Sequence, removes this very copy. A later
    // fetch under the same Sequence replaces the note.
    s->offlineAnswered[m.value("Sequence")] = o->id;
    link.send(reply.text());
}

// Passes a call command on to the peer, with the server's relay data in requests and answers. When
// the peer is offline, or a request or answer is repeated, the server deals with the command
// itself and forwards nothing.
void ImHub::onNat(ImLink& link, const HeaderMessage& m)
{
    Session* s = authorised(link, m);
    if (!s)
        return;
    if (m.value("From") != s->account) {
        logDropped(link, "NAT in another account's name");
        return;
    }
    std::string command = m.value("Command");
    std::string peerAccount = m.value("To");
    std::string channel = m.value("Channel");
    std::string sequence = m.value("Sequence");
    Session* peer = sessionOf(peerAccount);
    bool isRequest = equalsIgnoringCase(command, "Request");
    bool isAnswer = equalsIgnoringCase(command, "Answer");
    std::string callKeyText = callKey(s->account, peerAccount, channel);

    // Written in the peer's name, with From and To swapped against the incoming message, because
    // the sender expects the confirmation from the other side.
    HeaderMessage ack("NAT");
    ack.add("From", peerAccount).add("To", s->account).add("Sequence", sequence).add("Command", "Ack").add("Channel", channel);
    if (!peer) {
        // The caller of an offline peer is told so, with the wait time set in the hub (60 seconds
        // unless changed). An "Ack" gets no reply, as it is itself a confirmation.
        if (isRequest) {
            link.send(HeaderMessage("NAT")
                          .add("From", peerAccount)
                          .add("To", s->account)
                          .add("Sequence", sequence)
                          .add("Command", "Reply")
                          .add("Result", "UserOffline")
                          .add("WaitTime", std::to_string(m_offlineWaitSeconds))
                          .add("Channel", channel)
                          .text());
        } else if (!equalsIgnoringCase(command, "Ack")) {
            // Nobody will confirm it; the server does, so the sender stops.
            link.send(ack.text());
        }
        return;
    }
    // Resends of a request or an answer are not a second call.
    std::string forwardKey = s->account + "|" + sequence + "|" + command;
    // Checked before the insert, so the set holds 10001 keys at most.
    if (m_forwardedNat.size() > 10000)
        m_forwardedNat.clear();
    // The insert runs for requests and answers alone; other commands are forwarded each time they
    // come. A repeated answer is confirmed again, in case the first confirmation was lost, while a
    // repeated request is dropped silently.
    if ((isRequest || isAnswer) && !m_forwardedNat.insert(forwardKey).second) {
        if (isAnswer)
            link.send(ack.text());
        return;
    }
    // The sender's session key stays with the server; the peer learns the
    // sender's user id and, for a call, the media relay the server chose.
    HeaderMessage forward = m;
    // Strips the sender's own values for these fields before the server's are put in, so a user id
    // or relay address the client wrote does not reach the peer.
    forward.remove("SessionKey").remove("FromID").remove("NatIP").remove("NatPort").remove("KeyValue");
    forward.insertAfter("From", "FromID", std::to_string(s->userId));
    if (isRequest || isAnswer) {
        // The request and the answer come from opposite sides, but callKey gives both the same
        // key, so they ask the pool for the same call. Without a path the command is forwarded
        // with no relay fields.
        auto path = m_media.open(callKeyText);
        if (path) {
            forward.insertAfter("Command", "NatIP", path->host);
            // Each insert is placed by the one before it, giving the order Command, NatIP,
            // NatPort, KeyValue.
            forward.insertAfter("NatIP", "NatPort", std::to_string(path->port));
            forward.insertAfter("NatPort", "KeyValue", std::to_string(path->key));
        }
    }
    peer->link->send(forward.text());
    if (isAnswer)
        link.send(ack.text());
    // A "Reply" keeps the relay when its Result is "Accepted"; with any other result the call is
    // over. This comes after the forwarding, so the peer has been sent the final command when the
    // relay is closed.
    bool ends = equalsIgnoringCase(command, "Stop") || equalsIgnoringCase(command, "P2PFailure")
        || (equalsIgnoringCase(command, "Reply") && !equalsIgnoringCase(m.value("Result"), "Accepted"));
    if (ends)
        m_media.close(callKeyText);
}

// Forwards with no confirmation, repeat check or added fields. A wrong sender name or an offline
// peer ends it silently.
void ImHub::onTransfer(ImLink& link, const HeaderMessage& m)
{
    Session* s = authorised(link, m);
    if (!s || m.value("From") != s->account)
        return;
    Session* peer = sessionOf(m.value("To"));
    if (!peer)
        return;
    HeaderMessage forward = m;
    // The key proves the sender to the server and must not reach the peer, who could use it to
    // speak in the sender's name.
    forward.remove("SessionKey");
    peer->link->send(forward.text());
}

}
