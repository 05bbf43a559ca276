// What a peer-to-peer call session sends through the IM connection, and
// what it asks of it. ImCallSignalling speaks through the IM client; tests
// record the messages instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace murrex {
class IMProtocol;
}

namespace murrex::calls {

class CallSignalling {
public:
    virtual ~CallSignalling() = default;
    virtual void SendAudioRequest(const std::string& to, bool ring, const std::string& channel, int32_t video, bool trueHeart) = 0;
    virtual void SendRinging(const std::string& to, const std::string& channel, int32_t sequence) = 0;
    // The IM sequence the reply used.
    virtual int32_t SendAudioReply(const std::string& to, int32_t answer, const std::string& channel, int32_t sequence) = 0;
    virtual void SendAudioAccepted(const std::string& to, const std::string& channel, int32_t sequence) = 0;
    virtual void SendAudioStop(const std::string& to, const std::string& channel) = 0;
    // 0 "VideoRequest", 1 "VideoStop", 2 "VideoAccept".
    virtual void SendVideoCommand(const std::string& to, const std::string& channel, int32_t command) = 0;
    virtual void RemoveAllNatMsg() = 0;
    virtual bool IsSleep() = 0;
    virtual bool GetPlcMode() = 0;
};

// Signalling through an IM client that outlives the session.
std::unique_ptr<CallSignalling> imCallSignalling(IMProtocol& im);

}
