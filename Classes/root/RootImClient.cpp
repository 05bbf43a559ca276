// The root's view of IMProtocol.
#include "Classes/root/RootImClient.h"

#include "Classes/im/IMProtocol.h"

namespace murrex {

namespace {

// Lets the root drive the application's IMProtocol through the narrow RootImClient interface.
// Nearly every method passes its arguments straight through; the exceptions fill in something the
// interface leaves out: the trailing arguments of a text message, the zero behind
// forgetLoginSuccesses, and a fallback account for the assistant. The adapter keeps no state
// besides the reference, so each answer is the client's at the moment of the call.
class ImAdapter final : public RootImClient {
public:
    explicit ImAdapter(IMProtocol& im) : m_im(im) { }
    bool IsServerInit() const override { return m_im.IsServerInit(); }
    void ConfirmDistributer(const std::string& account, const std::function<bool()>& stillWanted) override { m_im.ConfirmDistributer(account, stillWanted); }
    void ChooseResetImServer() override { m_im.ChooseResetImServer(); }
    bool ChooseNextImServer() override { return m_im.ChooseNextImServer(); }
    void ChooseReloadImServer() override { m_im.ChooseReloadImServer(); }
    bool start(int32_t commType) override { return m_im.start(commType); }
    void Stop() override { m_im.Stop(); }
    void StopAfterWriting() override { m_im.StopAfterWriting(); }
    void SendLogOut() override { m_im.SendLogOut(); }
    void Login(const std::string& account, const std::string& password, const std::string& protocol, bool background) override
    {
        m_im.Login(account, password, protocol, background);
    }
    void ReLogin() override { m_im.ReLogin(); }
    void ReLoginAfterSomeSeconds() override { m_im.ReLoginAfterSomeSeconds(); }
    void StartRelogin() override { m_im.StartRelogin(); }
    int32_t LoginSuccessCount() const override { return m_im.LoginSuccessCount(); }
    // The interface offers only the reset, so the root cannot set any other count.
    void forgetLoginSuccesses() override { m_im.setLoginSuccessCount(0); }
    bool getGetRostersFlag() const override { return m_im.getGetRostersFlag(); }
    bool IsSleep() override { return m_im.IsSleep(); }
    void Sleep() override { m_im.Sleep(); }
    void WakeUp() override { m_im.WakeUp(); }
    void sendKeepAlive() override { m_im.sendKeepAlive(); }
    void SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId) override
    {
        // Kind 2 (one-to-one), text, no scene, not traceless.
        m_im.SendTalkMsg(to, type, body, msgId, 1, 0, 0, 0);
    }
    std::string assistantAccount() const override
    {
        const std::string& name = m_im.assistant().userName;
        // RootMessages compares senders with this account to recognise the service, so an empty
        // name must not get through: it would match a message whose sender is empty.
        return name.empty() ? "8001" : name;
    }

    void SendAudioReply(const std::string& to, int32_t answer, const std::string& channel, int32_t sequence) override
    {
        m_im.SendAudioReply(to, answer, channel, sequence);
    }
    void SendAudioAnswer(const NatRequest& request) override { m_im.SendAudioAnswer(request); }
    void simulationTipsMsg(const std::string& from, const std::string& body, int64_t type) override { m_im.simulationTipsMsg(from, body, type); }
    void setRosterComplete() override { m_im.setRosterComplete(); }

private:
    // Not owned: the IMProtocol must outlive the adapter.
    IMProtocol& m_im;
};

}

// The caller owns the returned adapter, not the client beneath it.
std::unique_ptr<RootImClient> RootImClient::over(IMProtocol& im)
{
    return std::make_unique<ImAdapter>(im);
}

}
