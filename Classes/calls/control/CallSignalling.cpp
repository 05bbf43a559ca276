/*
 * Carries call signalling over the IM client by forwarding each CallSignalling method to the
 * IMProtocol method of the same name. Arguments pass through unchanged and the adapter keeps no
 * call state, so channel names and sequence numbers remain the caller's to match. The class is
 * local to this file; imCallSignalling is the way to get one.
 */
#include "Classes/calls/control/CallSignalling.h"

#include "Classes/im/IMProtocol.h"

namespace murrex::calls {

namespace {

class ImCallSignalling final : public CallSignalling {
public:
    explicit ImCallSignalling(IMProtocol& im) : m_im(im) { }
    void SendAudioRequest(const std::string& to, bool ring, const std::string& channel, int32_t video, bool trueHeart) override
    {
        m_im.SendAudioRequest(to, ring, channel, video, trueHeart);
    }
    void SendRinging(const std::string& to, const std::string& channel, int32_t sequence) override { m_im.SendRinging(to, channel, sequence); }
    int32_t SendAudioReply(const std::string& to, int32_t answer, const std::string& channel, int32_t sequence) override
    {
        return m_im.SendAudioReply(to, answer, channel, sequence);
    }
    void SendAudioAccepted(const std::string& to, const std::string& channel, int32_t sequence) override
    {
        m_im.SendAudioAccepted(to, channel, sequence);
    }
    void SendAudioStop(const std::string& to, const std::string& channel) override { m_im.SendAudioStop(to, channel); }
    void SendVideoCommand(const std::string& to, const std::string& channel, int32_t command) override
    {
        m_im.SendVideoCommand(to, channel, command);
    }
    void RemoveAllNatMsg() override { m_im.RemoveAllNatMsg(); }
    bool IsSleep() override { return m_im.IsSleep(); }
    bool GetPlcMode() override { return m_im.GetPlcMode(); }

private:
    // Borrowed, not owned: the client must outlive the adapter, since each method uses it
    // directly.
    IMProtocol& m_im;
};

}

// The caller owns the returned adapter, and destroying it leaves the client untouched.
std::unique_ptr<CallSignalling> imCallSignalling(IMProtocol& im) { return std::make_unique<ImCallSignalling>(im); }

}
