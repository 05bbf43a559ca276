// The IM client as the root uses it: the few operations of sign-in,
// relogin, sleep and receipts. The application hands the root an adapter
// over IMProtocol; tests hand a recording fake, so the root's decision
// tables are checked without a network.
#pragma once

#include "Classes/common/NatRequest.h"

#include <cstdint>
#include <memory>
#include <string>

namespace murrex {

class IMProtocol;

class RootImClient {
public:
    virtual ~RootImClient() = default;

    virtual bool IsServerInit() const = 0;
    virtual void ConfirmDistributer(const std::string& account, const std::function<bool()>& stillWanted) = 0;
    virtual void ChooseResetImServer() = 0;
    virtual bool ChooseNextImServer() = 0;
    virtual void ChooseReloadImServer() = 0;
    // commType 0: the chosen server; 1: the server the client was redirected to.
    virtual bool start(int32_t commType) = 0;
    virtual void Stop() = 0;
    // Stops once what was written (a LogOut) has gone out.
    virtual void StopAfterWriting() = 0;
    virtual void SendLogOut() = 0;
    virtual void Login(const std::string& account, const std::string& password, const std::string& protocol, bool background) = 0;
    virtual void ReLogin() = 0;
    virtual void ReLoginAfterSomeSeconds() = 0;
    virtual void StartRelogin() = 0;
    virtual int32_t LoginSuccessCount() const = 0;
    // After a sign-out the run counts as one that never signed in.
    virtual void forgetLoginSuccesses() = 0;
    virtual bool getGetRostersFlag() const = 0;
    virtual bool IsSleep() = 0;
    virtual void Sleep() = 0;
    virtual void WakeUp() = 0;
    virtual void sendKeepAlive() = 0;
    virtual void SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId) = 0;
    // The service assistant's account ("8001" until the login names it).
    virtual std::string assistantAccount() const = 0;

    // Calls, friend tips and the roster (do nothing unless overridden).
    virtual void SendAudioReply(const std::string& to, int32_t answer, const std::string& channel, int32_t sequence)
    {
        (void)to, (void)answer, (void)channel, (void)sequence;
    }
    virtual void SendAudioAnswer(const NatRequest& request) { (void)request; }
    // A local tip shown as a message of `from` (arrives as "nfClientMsg23").
    virtual void simulationTipsMsg(const std::string& from, const std::string& body, int64_t type) { (void)from, (void)body, (void)type; }
    virtual void setRosterComplete() { }

    // The adapter over the application's IM client.
    static std::unique_ptr<RootImClient> over(IMProtocol& im);
};

}
