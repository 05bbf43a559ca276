// Call signalling over IM: the "NAT" messages the client writes, and the
// reader that turns received ones into call records and events. One area of
// the IM client (IMProtocol forwards to it); main thread only, so it needs
// no lock.
#pragma once

#include "Classes/common/NatRequest.h"

#include <cstdint>
#include <map>
#include <string>

namespace murrex {

class ImContext;

class ImCalls {
public:
    explicit ImCalls(ImContext& im) : m_im(im) { }
    ImCalls(const ImCalls&) = delete;
    ImCalls& operator=(const ImCalls&) = delete;

    void SendAudioRequest(const std::string& to, bool ring, const std::string& channel, int32_t video, bool trueHeart);
    void SendAudioAnswer(const NatRequest& request);
    void SendRinging(const std::string& to, const std::string& channel, int32_t sequence);
    int32_t SendAudioReply(const std::string& to, int32_t answer, const std::string& channel, int32_t sequence);
    void SendAudioAccepted(const std::string& to, const std::string& channel, int32_t sequence);
    void SendAudioStop(const std::string& to, const std::string& channel);
    void SendP2PFailure(const std::string& to, const std::string& channel);
    void SendVideoCommand(const std::string& to, const std::string& channel, int32_t command);
    bool forceVideoOrAudioCalling() const { return m_forceVideoOrAudioCalling; }
    void setForceVideoOrAudioCalling(bool force) { m_forceVideoOrAudioCalling = force; }
    bool GetPlcMode() const { return m_plc; }

    void onNAT(const std::string& message);

private:
    void writeNatStopLike(const std::string& to, const std::string& channel, const std::string& command);
    void rememberCall(const std::string& channel, const std::string& peer);

    ImContext& m_im;
    // The media address of the last request or answer; a ringing notice
    // that follows carries it.
    std::string m_natIP;
    std::string m_natPort;
    std::string m_keyValue;
    bool m_plc { false };
    bool m_forceVideoOrAudioCalling { false };
    std::map<std::string, std::string> m_callPeers; // channel -> peer account
};

}
