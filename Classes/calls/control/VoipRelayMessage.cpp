/*
 * Builds the text requests for the VoIP relay and turns its answers into typed replies. Incoming
 * bytes have to be unmasked before they reach VoipMessageFramer, which holds back an unfinished
 * message until the rest arrives; each complete message can then go to readVoipRelayReply. Only
 * the framer keeps state between calls, so every connection needs its own.
 */
#include "Classes/calls/control/VoipRelayMessage.h"

#include "Classes/calls/control/VoipWireConstants.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/TextHelpers.h"

#include <charconv>

namespace murrex::calls {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Base64 of UTF-8 text, cut to the longest whole-character prefix of at
// most 255 bytes; anything unreadable gives an empty text.
std::string decodeReason(const std::string& base64)
{
    auto bytes = base64DecodeData(base64);
    if (!bytes)
        return {};
    // The cut can split a character, so bytes are dropped until the text is valid again. One ASCII
    // letter and 85 three-byte characters make 256 bytes: the cut leaves 255, two more go, and 253
    // remain.
    std::string text = bytes->substr(0, kVoipReasonMax);
    while (!text.empty() && !isValidUtf8(text))
        text.pop_back();
    return text;
}

}

std::string voipCallRequest(int callMode, std::string_view lanIp, std::string_view userName, std::string_view passwordDigest,
    std::string_view calledNumber)
{
    std::string text = "Type: ";
    text += callMode == 6 ? "TrueHeartCall" : "MakeCall";
    text += "\r\nProtocol: UDP\r\n";
    text += "PLC: true\r\n";
    text += "Version: 100\r\n";
    text += "LanIP: " + std::string(lanIp) + "\r\n";
    text += "UserName: " + std::string(userName) + "\r\n";
    text += "Password: " + std::string(passwordDigest) + "\r\n";
    text += "CalledNumber: " + std::string(calledNumber) + "\r\n\r\n";
    // An oversized request becomes empty instead of being cut, because a cut one would lose the
    // blank line that ends a message. Exactly 2000 bytes still pass.
    if (text.size() > kVoipRequestMax)
        text.clear();
    return text;
}

std::string voipDtmfRequest(char key) { return std::string("Type: DTMF\r\nChar: ") + key + "\r\n\r\n"; }

std::string voipHungupRequest() { return "Type: Hungup\r\n\r\n"; }

std::string voipPingRequest() { return "Type: Ping\r\n\r\n"; }

std::string voipPasswordDigest(std::string_view password)
{
    return voipPasswordPrefix() + md5HexString(password) + voipPasswordSuffix();
}

void maskVoipBytes(std::string& bytes, uint8_t mask)
{
    for (char& c : bytes)
        c = static_cast<char>(static_cast<uint8_t>(c) ^ mask);
}

std::vector<std::string> VoipMessageFramer::append(std::string_view text)
{
    m_buffer.append(text);
    std::vector<std::string> messages;
    size_t start = 0;
    // The search covers text kept from earlier calls, so an ending split between two appends is
    // still found. With "A\r\n\r\nB" in the buffer, "A\r\n\r\n" is returned and "B" stays for the
    // next call.
    for (size_t end; (end = m_buffer.find("\r\n\r\n", start)) != std::string::npos; start = end + 4)
        messages.push_back(m_buffer.substr(start, end + 4 - start));
    m_buffer.erase(0, start);
    return messages;
}

// A type or status not recognised here leaves the kind at Ignored, so callers can pass in every
// message they receive.
VoipRelayReply readVoipRelayReply(std::string_view message)
{
    VoipRelayReply reply;
    if (message.empty())
        return reply;
    std::string type = headerFieldValue(message, "Type:");
    if (sameIgnoringCase(type, "MakeCall")) {
        if (sameIgnoringCase(headerFieldValue(message, "Response:"), "Accepted")) {
            reply.kind = VoipRelayReply::Kind::Accepted;
            std::string port = headerFieldValue(message, "Port:");
            int value = 0;
            auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
            // The call counts as accepted even without a usable port: "0", "70000" and "abc" all
            // give 0, and the caller has to check for that.
            reply.port = (error == std::errc() && value > 0 && value <= 65535) ? value : 0;
            (void)end;
        } else {
            reply.kind = VoipRelayReply::Kind::Refused;
            reply.text = decodeReason(headerFieldValue(message, "ErrorMsg:"));
        }
    } else if (sameIgnoringCase(type, "CallStatus")) {
        std::string status = headerFieldValue(message, "Status:");
        if (sameIgnoringCase(status, "Ringing")) {
            reply.kind = VoipRelayReply::Kind::Ringing;
        } else if (sameIgnoringCase(status, "Established")) {
            reply.kind = VoipRelayReply::Kind::Established;
        } else if (sameIgnoringCase(status, "Cleared")) {
            reply.kind = VoipRelayReply::Kind::Cleared;
            reply.text = decodeReason(headerFieldValue(message, "ClearedReason:"));
        }
    }
    return reply;
}

}
