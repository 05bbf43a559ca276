// The relay link's text protocol: "Key: value" lines ended by CR LF, a
// message ended by an empty line, every byte of the stream combined by
// exclusive-or with one mask byte both ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::calls {

// The longest call request the link writes.
inline constexpr size_t kVoipRequestMax = 2000;
// The longest refusal or clear reason kept, in bytes.
inline constexpr size_t kVoipReasonMax = 255;

// "Type: MakeCall" (or "TrueHeartCall" for call mode 6) with its lines.
std::string voipCallRequest(int callMode, std::string_view lanIp, std::string_view userName, std::string_view passwordDigest,
    std::string_view calledNumber);
std::string voipDtmfRequest(char key);
std::string voipHungupRequest();
std::string voipPingRequest();
// prefix + md5 hex of the password + suffix.
std::string voipPasswordDigest(std::string_view password);

// Combines every byte with the mask (the same call masks and unmasks).
void maskVoipBytes(std::string& bytes, uint8_t mask);

// Cuts complete messages (up to and including CR LF CR LF) off a stream
// of unmasked text, in arrival order.
class VoipMessageFramer {
public:
    std::vector<std::string> append(std::string_view text);
    size_t pending() const { return m_buffer.size(); }

private:
    std::string m_buffer;
};

// What one message of the relay says.
struct VoipRelayReply {
    enum class Kind { Ignored, Accepted, Refused, Ringing, Established, Cleared };
    Kind kind { Kind::Ignored };
    int port { 0 };   // Accepted: the relay's media port (0 when no number)
    std::string text; // Refused / Cleared: the decoded reason
};
VoipRelayReply readVoipRelayReply(std::string_view message);

}
