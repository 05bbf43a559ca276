// What the IM hub sends when the control interface asks: bulletins, status
// notices, log commands, friend notices, free SMS, chat messages, tips and
// commands in the name of an account or of the service's own, stored
// offline for a receiver not online.
#include "testing/service/ImHub.h"

#include "Classes/common/ServiceSender.h"

#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/ImLink.h"

namespace murrex::testing {

namespace {

// The service assistant: the service's own notices come from this account.
constexpr const char* kAssistant = "8001";

}

// Makes a separate message for each matching session and sends it at once; an empty account
// matches every session. Nothing is stored, so a receiver without a session is simply not reached.
// The result counts the links written to.
int ImHub::pushTo(const std::string& account, const std::function<HeaderMessage(const Session&)>& make)
{
    int reached = 0;
    for (auto& [link, s] : m_sessions) {
        if (!account.empty() && s.account != account)
            continue;
        // make runs once per receiver, so a sequence number drawn inside it differs from link to
        // link. It must not add or remove sessions, since the loop is still walking m_sessions.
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

// account is who is told, buddy is whose status it is. The counter moves on per copy: with
// m_seqServer at 7 and two sessions reached, they get 7 and 8.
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

// Both accounts must be known, or nothing is sent. The notice goes through deliverChat instead of
// pushTo, so a receiver not online can still get it later; true means it was handed over, not that
// it was read.
bool ImHub::pushNewFriendNotice(const std::string& account, int kind, const std::string& from)
{
    auto other = m_store.find(from);
    if (!other || !m_store.find(account))
        return false;
    // With kind 2, phone 555, user 15 and nickname Ann this reads NewFriend:2:555:15:Ann. It
    // describes from even when the assistant is the sender, which is how the receiver learns who
    // joined.
    std::string command = "NewFriend:" + std::to_string(kind) + ":" + other->phone + ":" + std::to_string(other->userId)
        + ":" + other->nickname;
    // That a contact joined is the service's own word, so it comes from the
    // assistant; a request or an acceptance comes from the person it names.
    const bool joined = kind == 2;
    const std::string sender = joined ? std::string(kAssistant) : from;
    HeaderMessage notice("ClientMsg");
    // MsgID joins the clock's digits and the counter's as text, the counter being raised first:
    // clock 1700000000 and counter 41 give 170000000042.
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

// Only the receiver must be an account. An SMS from an unknown sender is still delivered, under
// the given name with FromID 0.
bool ImHub::deliverSms(const std::string& from, const std::string& to, const std::string& text)
{
    if (!m_store.find(to))
        return false;
    auto sender = m_store.find(from);
    // This MsgID is a sum, not joined text: clock 1700000000 and counter 1234 give 1700000000234,
    // with the counter taken modulo 1000 before it is raised.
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

// Reaches only sessions open now: pushTo stores nothing, so after a result of 0 the command is
// gone.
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

// Like pushServiceCommand, but in the name of an account, whose user id goes into FromID. A result
// of 0 can mean that from is unknown or that no session matched.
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

// An empty result covers the case of no session, so callers must test for it before using the key.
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
    // A positive tracelessSeconds sets Mode and carries the time in ModeTag: 30 gives Mode 1 and
    // ModeTag 30, while 0 gives 0 in both.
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
    // In CMD the words are encoded twice: Hi becomes SGk=, then Tips:SGk= is encoded as a whole.
    // Base64 has no colon in its alphabet, so the one after Tips stays the only one whatever the
    // words hold.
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

// Unlike pushPeerCommand this goes through deliverChat, so the command is stored for a receiver
// not online, and the caller picks the MsgType. from needs a record in the store; being one of the
// service's own accounts is not enough.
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

}
