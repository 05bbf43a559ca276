/*
 * Writes the outgoing "NAT" call messages and turns incoming ones into records and posted events.
 * The senders take account, session key and Sequence from the shared context, then write either
 * through writeQueued with a number of tries or once through WriteData. Incoming text enters at
 * onNAT, which acknowledges it, drops what is not for this account and then branches on Command. A
 * map from channel to peer, filled by outgoing and incoming requests alike, decides whose Answer,
 * Reply, Stop or P2PFailure is accepted. The media address of the latest Request or Answer stays
 * in members for a Ringing that brings none itself.
 */
#include "Classes/im/ImCalls.h"

#include "Classes/common/NatReplyRecord.h"
#include "Classes/common/NatVideoRecord.h"
#include "Classes/im/ImContext.h"
#include "Classes/im/ImSession.h"
#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/im/ImNotificationNames.h"

namespace murrex {

using namespace im;

namespace {

// A call request gets its own number of tries; the other queued writes here pass
// kQueuedWriteTries.
constexpr int32_t kRequestTries = 9;
// Incoming requests add channels too, so the map needs a bound to keep it from growing for the
// whole run.
constexpr size_t kCallsRemembered = 64;
// The well-known NAT64 prefix: a dotted IPv4 address written straight after it forms a valid IPv6
// address that a translating network can route.
constexpr const char* kNat64Prefix = "64:ff9b::";

}

// Records who is at the other end of a channel; fromCallPeer in onNAT checks later commands
// against it.
void ImCalls::rememberCall(const std::string& channel, const std::string& peer)
{
    // A channel already in the map is overwritten without pushing another out. With 64 channels
    // stored, a 65th first removes the entry that sorts lowest by channel name, so the size stays
    // at 64.
    if (m_callPeers.size() >= kCallsRemembered && !m_callPeers.contains(channel))
        m_callPeers.erase(m_callPeers.begin());
    m_callPeers[channel] = peer;
}

void ImCalls::SendAudioRequest(const std::string& to, bool ring, const std::string& channel, int32_t video, bool trueHeart)
{
    // The number is read once, for both the text and the queue entry, and advanced after the
    // write. Advancing earlier would not change this message, but reading the counter twice around
    // it would make the two disagree.
    int32_t sequence = m_im.sequence();
    ImMessage message("NAT");
    message.add("From", m_im.ownAccount()).add("SessionKey", m_im.sessionKey()).add("Protocol", m_im.session().protocol()).add("Sequence", sequence).add("To", to);
    // The forced mode is tested first, so it wins over trueHeart. It is cleared at once and
    // therefore marks a single request; the next one is an ordinary call unless the flag is set
    // again.
    if (m_forceVideoOrAudioCalling) {
        message.add("Media", video == 1 ? "Video" : "Audio").add("SpecialType", "PayAccepted");
        m_forceVideoOrAudioCalling = false;
    } else if (trueHeart) {
        // This kind of call goes out as audio whatever video says.
        message.add("Media", "Audio").add("SpecialType", "TrueHeart");
    } else {
        message.add("Media", video == 1 ? "Video" : "Audio");
    }
    // Where a codec or video level service is not installed, fixed defaults are announced, so the
    // fields are present either way.
    message.add("Command", "Request")
        .add("Capbility", "Audio,Video")
        .add("AudioCodec", m_im.services().audioCodecCapability ? m_im.services().audioCodecCapability() : "ACODEC1,ACODEC0")
        .add("VideoCodec", m_im.services().videoCodecCapability ? m_im.services().videoCodecCapability() : "VCODEC1,VCODEC0")
        .add("VideoEncrypt", "1")
        .add("VideoQuality", int64_t(m_im.services().deviceVideoLevel ? m_im.services().deviceVideoLevel() : 1))
        .add("Channel", channel)
        .add("PLC", "true")
        .add("Ring", ring ? "true" : "false")
        .add("RtpHead", "134");
    // Without this entry onNAT would ignore the peer's Answer, Reply and Stop for the new call.
    rememberCall(channel, to);
    m_im.writeQueued(message.text(), sequence, kRequestTries);
    m_im.advanceSequence();
}

// Answers a received request under that request's own Sequence. The client's counter is neither
// used nor advanced, and the channel, media address and key come from the record.
void ImCalls::SendAudioAnswer(const NatRequest& request)
{
    std::string to = fixedString(request.buddyName);
    std::string text = ImMessage("NAT")
                           .add("From", m_im.ownAccount())
                           .add("To", to)
                           .add("SessionKey", m_im.sessionKey())
                           .add("Protocol", m_im.session().protocol())
                           .add("Sequence", request.sequence)
                           .add("NatIP", fixedText(request.serverip))
                           .add("NatPort", request.port)
                           .add("KeyValue", int64_t(request.keyvalue))
                           .add("Command", "Answer")
                           .add("Capbility", "Audio,Video")
                           .add("AudioCodec", m_im.services().audioCodecCapability ? m_im.services().audioCodecCapability() : "ACODEC1,ACODEC0")
                           .add("VideoCodec", m_im.services().videoCodecCapability ? m_im.services().videoCodecCapability() : "VCODEC1,VCODEC0")
                           .add("VideoEncrypt", "1")
                           .add("VideoQuality", int64_t(m_im.services().deviceVideoLevel ? m_im.services().deviceVideoLevel() : 1))
                           .add("Channel", fixedText(request.channel))
                           .add("PLC", "true")
                           .add("RtpHead", "134")
                           .text();
    m_im.writeQueued(text, request.sequence, kQueuedWriteTries);
}

// The caller passes the Sequence to use, so the shared counter stays as it is. Unlike the direct
// replies below, this notice goes through the queue.
void ImCalls::SendRinging(const std::string& to, const std::string& channel, int32_t sequence)
{
    std::string text = ImMessage("NAT")
                           .add("SessionKey", m_im.sessionKey())
                           .add("Sequence", sequence)
                           .add("From", m_im.ownAccount())
                           .add("To", to)
                           .add("Command", "Ringing")
                           .add("Media", "Audio")
                           .add("Channel", channel)
                           .text();
    m_im.writeQueued(text, sequence, kQueuedWriteTries);
}

// Replies to a call and returns the Sequence it used. A positive sequence is taken as it is and
// the text is written once, directly. Zero or a negative value takes the client's counter and the
// queued path: with the counter at 17, a call with 0 sends and returns 17 and leaves 18 for the
// next message.
int32_t ImCalls::SendAudioReply(const std::string& to, int32_t answer, const std::string& channel, int32_t sequence)
{
    // The codes agree with the reasons onNAT sets for received replies: 1 busy, 2 accepted, 3
    // refused. Another code sends an empty Result.
    const char* result = answer == 1 ? "UserBusy" : answer == 2 ? "Accepted" : answer == 3 ? "RefusedByUser" : "";
    bool given = sequence > 0;
    int32_t used = given ? sequence : m_im.sequence();
    std::string text = ImMessage("NAT")
                           .add("From", m_im.ownAccount())
                           .add("SessionKey", m_im.sessionKey())
                           .add("Sequence", used)
                           .add("To", to)
                           .add("Command", "Reply")
                           .add("Result", result)
                           .add("Channel", channel)
                           .text();
    if (given) {
        m_im.comm().WriteData(text);
    } else {
        m_im.writeQueued(text, used, kQueuedWriteTries);
        m_im.advanceSequence();
    }
    return used;
}

// Sends the same fields as SendAudioReply with answer 2, but uses the given sequence even when it
// is zero, and so never touches the counter or the queue.
void ImCalls::SendAudioAccepted(const std::string& to, const std::string& channel, int32_t sequence)
{
    std::string text = ImMessage("NAT")
                           .add("From", m_im.ownAccount())
                           .add("SessionKey", m_im.sessionKey())
                           .add("Sequence", sequence)
                           .add("To", to)
                           .add("Command", "Reply")
                           .add("Result", "Accepted")
                           .add("Channel", channel)
                           .text();
    m_im.comm().WriteData(text);
}

// Common body of Stop, P2PFailure and the video commands, which differ in Command alone; Media
// says "Audio" for the video ones too. Each message takes a fresh Sequence.
void ImCalls::writeNatStopLike(const std::string& to, const std::string& channel, const std::string& command)
{
    int32_t sequence = m_im.sequence();
    std::string text = ImMessage("NAT")
                           .add("SessionKey", m_im.sessionKey())
                           .add("Sequence", sequence)
                           .add("From", m_im.ownAccount())
                           .add("To", to)
                           .add("Command", command)
                           .add("Media", "Audio")
                           .add("Channel", channel)
                           .text();
    m_im.writeQueued(text, sequence, kQueuedWriteTries);
    m_im.advanceSequence();
}

// Leaves the channel in m_callPeers, so a Stop from the peer that crosses this one on the way is
// still accepted.
void ImCalls::SendAudioStop(const std::string& to, const std::string& channel)
{
    // Must come before the Stop is written: the Stop is a "NAT" message itself and would be
    // removed with the rest. Clearing first keeps a still queued request from going out after the
    // call has ended.
    m_im.comm().RemoveSendDataByType("NAT");
    writeNatStopLike(to, channel, "Stop");
}

void ImCalls::SendP2PFailure(const std::string& to, const std::string& channel) { writeNatStopLike(to, channel, "P2PFailure"); }

void ImCalls::SendVideoCommand(const std::string& to, const std::string& channel, int32_t command)
{
    // The numbers follow the order of kVideoCommands in onNAT; a number outside 0 to 2 gives an
    // empty command.
    const char* name = command == 0 ? "VideoRequest" : command == 1 ? "VideoStop" : command == 2 ? "VideoAccept" : "";
    writeNatStopLike(to, channel, name);
}

// Handles one received call message in a fixed order: acknowledge, filter by account, then act on
// the command. Commands compare without regard to case, accounts and channels exactly.
void ImCalls::onNAT(const std::string& message)
{
    std::string command = imValue(message, "Command");
    std::string from = imValue(message, "From");
    std::string to = imValue(message, "To");
    std::string sequence = imValue(message, "Sequence");
    std::string protocol = imValue(message, "Protocol");
    std::string fromId = imValue(message, "FromID");
    std::string channel = imValue(message, "Channel");
    std::string own = m_im.ownAccount();

    // An Ack is never answered with another Ack, or two clients would go on acknowledging each
    // other.
    bool isAck = equalsIgnoringCase(command, "Ack");
    // The Ack goes out only for messages to this account, so it never
    // speaks under another account's name.
    if (!isAck && !equalsIgnoringCase(command, "Request") && !equalsIgnoringCase(command, "Answer") && to == own) {
        // Request and Answer get no Ack here. The received Sequence is echoed as text, with From
        // and To exchanged, so the sender can match it to what it wrote.
        std::string ack = ImMessage("NAT")
                              .add("From", to)
                              .add("To", from)
                              .add("SessionKey", m_im.sessionKey())
                              .add("Sequence", sequence)
                              .add("Command", "Ack")
                              .add("Channel", channel)
                              .text();
        m_im.comm().WriteData(ack);
    }
    // An Ack ends here without an event.
    if (to != own || isAck)
        return;

    // True when the channel is known and the sender is the account stored for it. If channel "c1"
    // is stored with account 1001, a Stop for "c1" from 1002 is logged and dropped, as is one for
    // an unknown channel.
    auto fromCallPeer = [&] {
        auto it = m_callPeers.find(channel);
        if (it != m_callPeers.end() && it->second == from)
            return true;
        imLog("### call command " + command + " from " + from + " for a call it is not part of, ignored");
        return false;
    };
    // Fills a record from the message and, as a side effect, replaces the stored media address,
    // key and PLC mode, which Ringing and GetPlcMode read later. With full false (an Answer),
    // ring, type and special keep their initial values.
    auto fillRequest = [&](NatRequest& record, bool full) {
        record = NatRequest {};
        m_natIP.clear();
        m_natPort.clear();
        m_keyValue.clear();
        m_plc = imValue(message, "PLC") == "true";
        // An IPv6-only network cannot reach a plain IPv4 address, so the record and the stored
        // copy both get the NAT64 form.
        m_natIP = m_im.isIPv6Only() ? kNat64Prefix + imValue(message, "NatIP") : imValue(message, "NatIP");
        m_natPort = imValue(message, "NatPort");
        m_keyValue = imValue(message, "KeyValue");
        setFixedText(record.buddyName, from);
        setFixedText(record.uid, fromId);
        if (full)
            setFixedText(record.ring, imValue(message, "Ring"));
        setFixedText(record.serverip, m_natIP);
        setFixedText(record.channel, channel);
        setFixedText(record.audioCodec, imValue(message, "AudioCodec"));
        setFixedText(record.videoCodec, imValue(message, "VideoCodec"));
        setFixedText(record.capbilities, imValue(message, "Capbility"));
        record.videoEncrypt = static_cast<int32_t>(imIntValue(message, "VideoEncrypt"));
        record.videoQulity = static_cast<int32_t>(imIntValue(message, "VideoQuality"));
        if (full) {
            record.type = equalsIgnoringCase(imValue(message, "Media"), "Video") ? 1 : 0;
            record.special = imValue(message, "SpecialType") == "TrueHeart" ? 1 : 0;
        }
        record.port = static_cast<int32_t>(leadingInteger(m_natPort));
        // Read as unsigned, so a key above 2147483647 is not lost to a signed conversion.
        record.keyvalue = static_cast<uint32_t>(leadingUnsigned(m_keyValue));
        // A message without Protocol keeps the record's initial value.
        if (!protocol.empty())
            record.protocol = static_cast<int32_t>(leadingInteger(protocol));
        record.sequence = static_cast<int32_t>(leadingInteger(sequence));
        record.ipv6 = m_im.isIPv6Only();
    };

    // The two tables are read with the same index, so an entry added to one needs its partner in
    // the other and a higher loop bound.
    static const char* kVideoCommands[] = { "VideoRequest", "VideoStop", "VideoAccept" };
    static const char* kVideoEvents[] = { ImNotificationNames::VideoRequest, ImNotificationNames::VideoStop, ImNotificationNames::VideoAccept };
    for (int i = 0; i < 3; ++i) {
        if (equalsIgnoringCase(command, kVideoCommands[i])) {
            NatVideoRecord record {};
            setFixedText(record.from, from);
            setFixedText(record.channel, channel);
            m_im.post(kVideoEvents[i], record);
            return;
        }
    }
    if (equalsIgnoringCase(command, "Request")) {
        NatRequest record;
        fillRequest(record, true);
        // From here on the caller is the accepted peer for this channel's Stop, Answer and Reply.
        rememberCall(channel, from);
        m_im.post(ImNotificationNames::NatRequest, record);
    } else if (equalsIgnoringCase(command, "Stop") || equalsIgnoringCase(command, "P2PFailure")) {
        if (!fromCallPeer())
            return;
        // Forgetting the channel makes a resent Stop fail the peer check, so NatStop is raised
        // once for the call even though the repeat was acknowledged above.
        m_callPeers.erase(channel);
        m_im.post(ImNotificationNames::NatStop, channel);
    } else if (equalsIgnoringCase(command, "Answer")) {
        if (!fromCallPeer())
            return;
        NatRequest record;
        fillRequest(record, false);
        m_im.post(ImNotificationNames::NatAnswer, record);
    } else if (equalsIgnoringCase(command, "Ringing")) {
        // Address, port and key come from the members, not from this message, and the record's
        // sequence is left at its initial value.
        NatRequest record {};
        setFixedText(record.buddyName, from);
        setFixedText(record.uid, fromId);
        setFixedText(record.channel, channel);
        setFixedText(record.serverip, m_natIP);
        record.port = static_cast<int32_t>(leadingInteger(m_natPort));
        record.keyvalue = static_cast<uint32_t>(leadingUnsigned(m_keyValue));
        record.ipv6 = m_im.isIPv6Only();
        if (!protocol.empty())
            record.protocol = static_cast<int32_t>(leadingInteger(protocol));
        m_im.post(ImNotificationNames::NatRinging, record);
    } else if (equalsIgnoringCase(command, "Reply")) {
        if (!fromCallPeer())
            return;
        NatReplyRecord record {};
        setFixedText(record.from, from);
        setFixedText(record.channel, channel);
        std::string result = imValue(message, "Result");
        if (equalsIgnoringCase(result, "UserBusy")) {
            record.reason = 1;
        } else if (equalsIgnoringCase(result, "RefusedByUser")) {
            record.reason = 3;
        } else if (equalsIgnoringCase(result, "UserOffline")) {
            record.reason = 4;
            std::string wait = imValue(message, "WaitTime");
            int64_t seconds = leadingInteger(wait);
            // No WaitTime gives 60 seconds, a value from 0 to 60 is kept, anything else becomes
            // 40: "45" gives 45, while "90" and "-5" give 40.
            record.waitTime = wait.empty() ? 60 : (seconds < 0 || seconds > 60) ? 40 : static_cast<int32_t>(seconds);
        } else if (equalsIgnoringCase(result, "Accepted")) {
            record.reason = 2;
        } else if (equalsIgnoringCase(result, "VideoRejected")) {
            // Has an event of its own and returns, so no NatReply follows.
            m_im.post(ImNotificationNames::VideoCallRejectedBySystem);
            return;
        } else if (equalsIgnoringCase(result, "OutofCredit") || equalsIgnoringCase(result, "OutofCreditt")) {
            // Both spellings of the result are accepted. This case raises two events: the credit
            // notice first, then the NatReply with reason 10.
            record.reason = 10;
            m_im.post(ImNotificationNames::DirectCallShortZorbit);
        } else {
            // An unknown result counts as a refusal, so listeners still receive a reason.
            record.reason = 3;
        }
        m_im.post(ImNotificationNames::NatReply, record);
    }
}

}
