#include "testing/service/ImHub.h"

#include "Classes/common/ServiceSender.h"

#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/ImLink.h"
#include "testing/service/MediaRelayPool.h"

#include <openssl/rand.h>

#include <algorithm>
#include <charconv>

namespace murrex::testing {

namespace {


constexpr const char* kLoginRefused = "用户名或密码错误";
// The service assistant handed out with every login: account and
// availability flag. The service's own notices come from this account.
constexpr const char* kAssistant = "8001";
constexpr const char* kWaiter = "8001:1";

// The records kept for tests stay small however long the service runs.
constexpr size_t kKeptRecords = 1000;

void keepBounded(std::vector<HeaderMessage>& records, HeaderMessage record)
{
    if (records.size() >= kKeptRecords)
        records.erase(records.begin());
    records.push_back(std::move(record));
}

void logDropped(const ImLink& link, std::string_view why)
{
    platform::logInfo("service", "im " + link.describe() + ": dropped message: " + std::string(why));
}

// What every client keys its stores and repeat checks on: a message id is a
// 64-bit number in decimal digits.
bool isMessageId(std::string_view id)
{
    uint64_t value = 0;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    return !id.empty() && error == std::errc() && end == id.data() + id.size();
}

bool isChatType(std::string_view msgType)
{
    return msgType == "Talk" || msgType == "SMS" || msgType == "Cluster";
}

}

ImHub::ImHub(AccountStore& store, MediaRelayPool& media, Clock clock)
    : m_store(store)
    , m_media(media)
    , m_clock(std::move(clock))
{
}

void ImHub::onMessage(ImLink& link, std::string_view text)
{
    auto message = HeaderMessage::parse(text);
    if (!message || message->type().empty()) {
        logDropped(link, "unreadable");
        return;
    }
    std::string type = message->type();
    if (equalsIgnoringCase(type, "Login"))
        onLogin(link, *message);
    else if (equalsIgnoringCase(type, "LogOut"))
        onLogOut(link, *message);
    else if (equalsIgnoringCase(type, "KeepAlive"))
        onKeepAliveSleepWake(link, *message, "KeepAlive");
    else if (equalsIgnoringCase(type, "Sleep"))
        onKeepAliveSleepWake(link, *message, "Sleep");
    else if (equalsIgnoringCase(type, "WakeUp"))
        onKeepAliveSleepWake(link, *message, "WakeUp");
    else if (equalsIgnoringCase(type, "ClientMsg"))
        onClientMsg(link, *message);
    else if (equalsIgnoringCase(type, "OfflineMsg"))
        onOfflineFetch(link, *message);
    else if (equalsIgnoringCase(type, "NAT"))
        onNat(link, *message);
    else if (equalsIgnoringCase(type, "ClientTransfer"))
        onTransfer(link, *message);
    else if (equalsIgnoringCase(type, "Roster"))
        onRoster(link, *message);
    else if (equalsIgnoringCase(type, "Bulletin") || equalsIgnoringCase(type, "ServerMsg")
        || equalsIgnoringCase(type, "PrintLogAck") || equalsIgnoringCase(type, "GetLogAck")) {
        if (sessionOf(link))
            keepBounded(m_answers, *message);
    } else
        logDropped(link, "unknown type " + type);
}

void ImHub::onClosed(ImLink& link) { endSession(link, true); }

void ImHub::reset()
{
    m_sessions.clear();
    m_linkOfAccount.clear();
    m_forwardedNat.clear();
}

ImHub::Session* ImHub::sessionOf(ImLink& link)
{
    auto it = m_sessions.find(&link);
    return it == m_sessions.end() ? nullptr : &it->second;
}

ImHub::Session* ImHub::sessionOf(const std::string& account)
{
    auto it = m_linkOfAccount.find(account);
    return it == m_linkOfAccount.end() ? nullptr : sessionOf(*it->second);
}

ImHub::Session* ImHub::authorised(ImLink& link, const HeaderMessage& m)
{
    Session* s = sessionOf(link);
    if (!s) {
        logDropped(link, m.type() + " before a login");
        return nullptr;
    }
    if (m.value("SessionKey") != s->sessionKey) {
        logDropped(link, m.type() + " with a stale session key");
        return nullptr;
    }
    return s;
}

std::string ImHub::newSessionKey()
{
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    return md5Hex(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
}

std::string ImHub::nextServerSequence() { return std::to_string(m_serverSequence++); }

std::string ImHub::callKey(const std::string& a, const std::string& b, const std::string& channel)
{
    return std::min(a, b) + "|" + std::max(a, b) + "|" + channel;
}

std::string ImHub::listOffline(Session& s)
{
    std::string ids;
    s.offlineListed.clear();
    s.offlineAnswered.clear();
    std::set<int64_t> handedOn;
    for (const auto& [sequence, pending] : s.awaitingReceipt)
        handedOn.insert(pending.storedId);
    for (auto& m : m_store.offlineFor(s.account)) {
        // Handed on in this session already; its receipt is on the way.
        if (handedOn.contains(m.id))
            continue;
        if (!ids.empty())
            ids += ",";
        ids += std::to_string(m.id);
        s.offlineListed.insert(m.id);
    }
    return ids;
}

void ImHub::onLogin(ImLink& link, const HeaderMessage& m)
{
    std::string account = m.value("UserName");
    std::string sequence = m.value("Sequence");
    auto found = m_store.find(account);
    if (!found || !m_store.checkImPassword(account, m.value("Password"))) {
        platform::logInfo("service", "im " + link.describe() + ": login refused for " + account);
        link.send(HeaderMessage("Login")
                      .add("Sequence", sequence)
                      .add("RetValue", "Failed")
                      .add("ErrorMsg", base64Encode(kLoginRefused))
                      .text());
        return;
    }
    // A login on this link replaces its session; one on another link
    // pushes the older session out.
    if (Session* here = sessionOf(link); here && here->account != account)
        endSession(link, true);
    if (Session* older = sessionOf(account); older && older->link != &link) {
        ImLink* olderLink = older->link;
        olderLink->send(HeaderMessage("KickOff").add("SessionKey", older->sessionKey).text());
        endSession(*olderLink, false);
        olderLink->close();
    }
    bool wasOnline = sessionOf(link) != nullptr;
    Session& s = m_sessions[&link];
    s.link = &link;
    s.account = account;
    s.userId = found->userId;
    s.sessionKey = newSessionKey();
    s.asleep = equalsIgnoringCase(m.value("Background"), "true");
    m_linkOfAccount[account] = &link;
    platform::logInfo("service", "im " + link.describe() + ": " + account + " logged in");
    link.send(HeaderMessage("Login")
                  .add("Sequence", sequence)
                  .add("RetValue", "Success")
                  .add("UserID", found->userId)
                  .add("SessionKey", s.sessionKey)
                  .add("OfflineMsg", listOffline(s))
                  .add("Waiter", kWaiter)
                  .add("Status", "Normal")
                  .text());
    if (!wasOnline)
        announce(account, 1);
}

void ImHub::onLogOut(ImLink& link, const HeaderMessage& m)
{
    Session* s = authorised(link, m);
    if (!s)
        return;
    const std::string account = s->account;
    endSession(link, true);
    if (m_signOutListener)
        m_signOutListener(account);
}

void ImHub::endSession(ImLink& link, bool announceOffline)
{
    auto it = m_sessions.find(&link);
    if (it == m_sessions.end())
        return;
    Session s = std::move(it->second);
    m_sessions.erase(it);
    if (auto a = m_linkOfAccount.find(s.account); a != m_linkOfAccount.end() && a->second == &link)
        m_linkOfAccount.erase(a);
    // Nothing the peer has not confirmed is lost: it was stored when it was
    // handed on and waits there for the next login.
    for (auto& [sequence, pending] : s.awaitingReceipt) {
        if (!pending.storedId)
            storeOffline(pending.delivered, s.account);
    }
    platform::logInfo("service", "im " + link.describe() + ": session of " + s.account + " ended");
    if (announceOffline)
        announce(s.account, 0);
}

void ImHub::announce(const std::string& account, int status)
{
    if (!m_announceOnline)
        return;
    for (auto& [link, s] : m_sessions) {
        if (s.account == account)
            continue;
        link->send(HeaderMessage("ServerMsg")
                       .add("SeqServer", m_seqServer++)
                       .add("SubType", "OnlineStatus")
                       .add("BuddyName", account)
                       .add("Status", status)
                       .text());
    }
}

void ImHub::onKeepAliveSleepWake(ImLink& link, const HeaderMessage& m, const std::string& type)
{
    HeaderMessage reply(type);
    reply.add("Sequence", m.value("Sequence"));
    Session* s = authorised(link, m);
    if (!s) {
        link.send(reply.add("RetValue", "Failed").text());
        return;
    }
    if (type == "Sleep")
        s->asleep = true;
    if (type == "WakeUp") {
        s->asleep = false;
        std::string ids = listOffline(*s);
        if (!ids.empty()) {
            link.send(reply.add("RetValue", "Failed").add("ErrType", "HaveOfflineMsg").add("OfflineMsg", ids).text());
            return;
        }
    }
    link.send(reply.add("RetValue", "Success").text());
}

void ImHub::onRoster(ImLink& link, const HeaderMessage& m)
{
    if (!authorised(link, m))
        return;
    link.send(HeaderMessage("Roster").add("Sequence", m.value("Sequence")).add("RetValue", "Success").text());
}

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
    std::string time = std::to_string(m_clock());
    std::optional<std::vector<std::string>> group;
    if (msgType == "Cluster" && m_groupMembers)
        group = m_groupMembers(m.value("ClusterID"));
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
    if (msgType == "SMS") {
        keepBounded(m_smsOutbox,
            HeaderMessage("SMS").add("From", s->account).add("To", recipient).add("Message", m.value("Message")));
        return;
    }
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
            HeaderMessage copy = delivery;
            copy.set("To", member);
            deliverChat(copy, s->account, member);
        }
        return;
    }
    deliverChat(delivery, s->account, recipient);
}

void ImHub::deliverChat(const HeaderMessage& message, const std::string& sender, const std::string& recipient)
{
    if (!m_store.find(recipient)) {
        platform::logInfo("service", "im: message of " + sender + " to unknown account " + recipient + " dropped");
        return;
    }
    Session* peer = sessionOf(recipient);
    if (!peer || peer->asleep) {
        if (storeOffline(message, recipient) && m_absentListener)
            m_absentListener(recipient, sender, message, int(m_store.offlineFor(recipient).size()));
        return;
    }
    HeaderMessage delivered = message;
    std::string sequence = nextServerSequence();
    delivered.set("Sequence", sequence);
    // Kept in the store until the receipt: the service may stop first.
    int64_t storedId = storeOffline(message, recipient);
    peer->awaitingReceipt[sequence] = Pending { sender, message.value("MsgID"), message.value("MsgType"), delivered, storedId };
    peer->link->send(delivered.text());
}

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

void ImHub::onReceipt(Session& s, const HeaderMessage& m)
{
    std::string sender = m.value("To");
    std::string msgId = m.value("MsgID");
    std::string ackType = m.value("AckType");
    std::string original;
    auto pending = s.awaitingReceipt.find(m.value("Sequence"));
    if (pending != s.awaitingReceipt.end() && pending->second.sender == sender && pending->second.msgId == msgId) {
        original = pending->second.msgType;
        if (pending->second.storedId)
            m_store.removeOffline(pending->second.storedId, s.account);
        s.awaitingReceipt.erase(pending);
    } else if (ackType == "Offline") {
        // The copy this session's fetch was answered with; without such a
        // fetch, the oldest stored copy of the message.
        std::optional<OfflineMessage> copy;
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
    if (original != "Talk" && original != "SMS")
        return; // notices of the service itself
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

void ImHub::onOfflineFetch(ImLink& link, const HeaderMessage& m)
{
    Session* s = authorised(link, m);
    if (!s)
        return;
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
    s->offlineAnswered[m.value("Sequence")] = o->id;
    link.send(reply.text());
}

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

    HeaderMessage ack("NAT");
    ack.add("From", peerAccount).add("To", s->account).add("Sequence", sequence).add("Command", "Ack").add("Channel", channel);
    if (!peer) {
        if (isRequest) {
            link.send(HeaderMessage("NAT")
                          .add("From", peerAccount)
                          .add("To", s->account)
                          .add("Sequence", sequence)
                          .add("Command", "Reply")
                          .add("Result", "UserOffline")
                          .add("WaitTime", "60")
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
    if (m_forwardedNat.size() > 10000)
        m_forwardedNat.clear();
    if ((isRequest || isAnswer) && !m_forwardedNat.insert(forwardKey).second) {
        if (isAnswer)
            link.send(ack.text());
        return;
    }
    // The sender's session key stays with the server; the peer learns the
    // sender's user id and, for a call, the media relay the server chose.
    HeaderMessage forward = m;
    forward.remove("SessionKey").remove("FromID").remove("NatIP").remove("NatPort").remove("KeyValue");
    forward.insertAfter("From", "FromID", std::to_string(s->userId));
    if (isRequest || isAnswer) {
        auto path = m_media.open(callKeyText);
        if (path) {
            forward.insertAfter("Command", "NatIP", path->host);
            forward.insertAfter("NatIP", "NatPort", std::to_string(path->port));
            forward.insertAfter("NatPort", "KeyValue", std::to_string(path->key));
        }
    }
    peer->link->send(forward.text());
    if (isAnswer)
        link.send(ack.text());
    bool ends = equalsIgnoringCase(command, "Stop") || equalsIgnoringCase(command, "P2PFailure")
        || (equalsIgnoringCase(command, "Reply") && !equalsIgnoringCase(m.value("Result"), "Accepted"));
    if (ends)
        m_media.close(callKeyText);
}

void ImHub::onTransfer(ImLink& link, const HeaderMessage& m)
{
    Session* s = authorised(link, m);
    if (!s || m.value("From") != s->account)
        return;
    Session* peer = sessionOf(m.value("To"));
    if (!peer)
        return;
    HeaderMessage forward = m;
    forward.remove("SessionKey");
    peer->link->send(forward.text());
}

int ImHub::pushTo(const std::string& account, const std::function<HeaderMessage(const Session&)>& make)
{
    int reached = 0;
    for (auto& [link, s] : m_sessions) {
        if (!account.empty() && s.account != account)
            continue;
        link->send(make(s).text());
        ++reached;
    }
    return reached;
}

int ImHub::pushBulletin(const std::string& account, int id, const std::string& content, const std::string& advType)
{
    return pushTo(account, [&](const Session& s) {
        return HeaderMessage("Bulletin")
            .add("UserName", s.account)
            .add("ID", id)
            .add("AdvType", advType)
            .add("Content", base64Encode(content));
    });
}

int ImHub::pushServerMessage(const std::string& account, const std::string& buddy, int status)
{
    return pushTo(account, [&](const Session&) {
        return HeaderMessage("ServerMsg")
            .add("SeqServer", m_seqServer++)
            .add("SubType", "OnlineStatus")
            .add("BuddyName", buddy)
            .add("Status", status);
    });
}

int ImHub::pushPrintLog(const std::string& account, int logType, int logLevel)
{
    return pushTo(account, [&](const Session& s) {
        return HeaderMessage("PrintLog")
            .add("UserName", s.account)
            .add("LogType", logType)
            .add("LogLevel", logLevel)
            .add("Sequence", nextServerSequence());
    });
}

int ImHub::pushGetLog(const std::string& account)
{
    return pushTo(account, [&](const Session& s) {
        return HeaderMessage("GetLog").add("UserName", s.account).add("Sequence", nextServerSequence());
    });
}

bool ImHub::pushNewFriendNotice(const std::string& account, int kind, const std::string& from)
{
    auto other = m_store.find(from);
    if (!other || !m_store.find(account))
        return false;
    std::string command = "NewFriend:" + std::to_string(kind) + ":" + other->phone + ":" + std::to_string(other->userId)
        + ":" + other->nickname;
    // That a contact joined is the service's own word, so it comes from the
    // assistant; a request or an acceptance comes from the person it names.
    const bool joined = kind == 2;
    const std::string sender = joined ? std::string(kAssistant) : from;
    HeaderMessage notice("ClientMsg");
    notice.add("From", sender)
        .add("To", account)
        .add("Sequence", "")
        .add("MsgType", "Notice")
        .add("MsgID", std::to_string(m_clock()) + std::to_string(++m_serverSequence))
        .add("FromID", joined ? 0 : other->userId)
        .add("Time", m_clock())
        .add("Mode", "0")
        .add("ModeTag", "0")
        .add("Message", "")
        .add("CMD", base64Encode(command));
    deliverChat(notice, sender, account);
    return true;
}

bool ImHub::deliverSms(const std::string& from, const std::string& to, const std::string& text)
{
    if (!m_store.find(to))
        return false;
    auto sender = m_store.find(from);
    HeaderMessage sms("ClientMsg");
    sms.add("From", from)
        .add("To", to)
        .add("Sequence", "")
        .add("MsgType", "SMS")
        .add("MsgID", std::to_string(m_clock() * 1000 + (m_serverSequence++ % 1000)))
        .add("FromID", sender ? sender->userId : 0)
        .add("Time", m_clock())
        .add("Mode", "0")
        .add("ModeTag", "0")
        .add("Message", base64Encode(text));
    deliverChat(sms, from, to);
    return true;
}

int ImHub::pushServiceCommand(const std::string& account, const std::string& command)
{
    return pushTo(account, [&](const Session& s) {
        return HeaderMessage("ClientMsg")
            .add("From", serviceSystemSender())
            .add("To", s.account)
            .add("Sequence", "")
            .add("MsgType", "Command")
            .add("MsgID", std::to_string(m_clock()) + std::to_string(++m_serverSequence))
            .add("FromID", 0)
            .add("Time", m_clock())
            .add("CMD", base64Encode(command));
    });
}

int ImHub::pushPeerCommand(const std::string& account, const std::string& from, const std::string& command)
{
    auto sender = m_store.find(from);
    if (!sender)
        return 0;
    return pushTo(account, [&](const Session& s) {
        return HeaderMessage("ClientMsg")
            .add("From", from)
            .add("To", s.account)
            .add("Sequence", "")
            .add("MsgType", "Command")
            .add("MsgID", std::to_string(m_clock()) + std::to_string(++m_serverSequence))
            .add("FromID", sender->userId)
            .add("Time", m_clock())
            .add("CMD", base64Encode(command));
    });
}

bool ImHub::isServiceOwnAccount(const std::string& account)
{
    return account == kAssistant || isServiceSystemSender(account);
}

std::string ImHub::sessionKeyOf(const std::string& account)
{
    Session* s = sessionOf(account);
    return s ? s->sessionKey : std::string();
}

// The service speaks as its own accounts (no user record, user id 0); any
// other sender must be an account.
bool ImHub::pushTalkMessage(const std::string& account, const std::string& from, const std::string& text, int tracelessSeconds)
{
    auto sender = m_store.find(from);
    if ((!sender && !isServiceOwnAccount(from)) || !m_store.find(account))
        return false;
    HeaderMessage message("ClientMsg");
    message.add("From", from)
        .add("To", account)
        .add("Sequence", "")
        .add("MsgType", "Talk")
        .add("MsgID", std::to_string(m_clock()) + std::to_string(++m_serverSequence))
        .add("FromID", sender ? sender->userId : 0)
        .add("Time", m_clock())
        .add("Mode", tracelessSeconds > 0 ? "1" : "0")
        .add("ModeTag", std::to_string(tracelessSeconds))
        .add("Message", base64Encode(text));
    deliverChat(message, from, account);
    return true;
}

// Older clients read the words in "Message"; newer ones take the command,
// "Tips:" and the words in Base64, as the message's body.
bool ImHub::pushTip(const std::string& account, const std::string& from, const std::string& text)
{
    if (!isServiceOwnAccount(from) || text.empty() || !m_store.find(account))
        return false;
    HeaderMessage message("ClientMsg");
    message.add("From", from)
        .add("To", account)
        .add("Sequence", "")
        .add("MsgType", "Talk")
        .add("MsgID", std::to_string(m_clock()) + std::to_string(++m_serverSequence))
        .add("FromID", 0)
        .add("Time", m_clock())
        .add("Mode", "0")
        .add("ModeTag", "0")
        .add("Message", base64Encode(text))
        .add("CMD", base64Encode("Tips:" + base64Encode(text)));
    deliverChat(message, from, account);
    return true;
}

bool ImHub::pushCommand(const std::string& account, const std::string& from, const std::string& command, const char* msgType)
{
    auto sender = m_store.find(from);
    if (!sender || !m_store.find(account))
        return false;
    HeaderMessage notice("ClientMsg");
    notice.add("From", from)
        .add("To", account)
        .add("Sequence", "")
        .add("MsgType", msgType)
        .add("MsgID", std::to_string(m_clock()) + std::to_string(++m_serverSequence))
        .add("FromID", sender->userId)
        .add("Time", m_clock())
        .add("Mode", "0")
        .add("ModeTag", "0")
        .add("Message", "")
        .add("CMD", base64Encode(command));
    deliverChat(notice, from, account);
    return true;
}

bool ImHub::dropClient(const std::string& account)
{
    Session* s = sessionOf(account);
    if (!s)
        return false;
    ImLink* link = s->link;
    endSession(*link, true);
    link->close();
    return true;
}

bool ImHub::isOnline(const std::string& account) const { return m_linkOfAccount.contains(account); }

bool ImHub::isAsleep(ImLink& link)
{
    Session* s = sessionOf(link);
    return s && s->asleep;
}

std::vector<std::string> ImHub::onlineAccounts() const
{
    std::vector<std::string> out;
    for (auto& [account, link] : m_linkOfAccount)
        out.push_back(account);
    return out;
}

}
