// A callback call: the service is asked to ring both the user's telephone
// and the called number and to connect them. The start request and, when
// the call ends, the stop request run on worker threads; the control writes
// the callback's call record, posts the service's message as the call
// screen's status and tells its delegate how the start ended.
//
// Made with create(); the owner lets go with SafeRelease (and drops its
// reference): a request under way keeps the control alive until it ends,
// and a callback the service started is stopped first.
#pragma once

#include "Classes/calls/control/CallTypes.h"
#include "Classes/common/CallRec.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/ReplyRecords.h"
#include "platform/foundation/UserHandle.h"

#include <memory>
#include <string>

namespace murrex::calls {

class CallbackControl;

class CallbackDelegate {
public:
    virtual ~CallbackDelegate() = default;
    virtual void onCallbackAck(CallbackControl&, CallbackAckResult /*result*/) { }
};

class CallbackControl : public std::enable_shared_from_this<CallbackControl> {
public:
    static std::shared_ptr<CallbackControl> create();
    ~CallbackControl();
    CallbackControl(const CallbackControl&) = delete;
    CallbackControl& operator=(const CallbackControl&) = delete;

    void setDelegate(CallbackDelegate* delegate) { m_delegate = delegate; }
    CallbackDelegate* delegate() const { return m_delegate; }

    void MakeCall(const std::string& number);
    // Stops a callback the service started (once).
    void Hungup();
    void SafeRelease();

    callback_ret callAck() const { return m_callAck; }
    const CallRec& callRecord() const { return m_callBackRec; }
    bool callbackSended() const { return m_callbackSended; }
    bool requestRunning() const { return m_startRunning || m_stopRunning; }

    // The service's callback address: the callback host's base address
    // (service configuration "host.callback") and "/callback/index.php".
    static std::string callbackAddress();

private:
    CallbackControl() = default;
    void ThreadCallBack(std::string number);
    // The caller's, read as the callback was asked for: its start and its
    // stop go out as that account, whenever their workers run.
    AccountCredentials m_credentials;
    // The caller's handle, taken with them: the call record's update goes
    // through it.
    platform::UserHandle m_account { platform::UserHandle::current() };
    void OnCallBackAck();
    void ThreadHangUpCallBack();
    void onCallbackHungup();

    callback_ret m_callAck;
    CallRec m_callBackRec {};
    bool m_releaseFlag { false };
    bool m_callbackSended { false };
    bool m_startRunning { false };
    bool m_stopRunning { false };
    CallbackDelegate* m_delegate { nullptr };
    // Keeps a released control alive while its last request runs.
    std::shared_ptr<CallbackControl> m_keepAlive;
};

}
