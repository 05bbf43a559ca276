#include "Classes/calls/control/CallbackControl.h"

#include "Classes/calls/control/CallHooks.h"
#include "Classes/common/FixedText.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/HttpInterface.h"
#include "Classes/webapi/RequestSignature.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include <chrono>

namespace murrex::calls {

namespace {

bool lowBalance(const std::string& message)
{
    // The marker's only letters are ASCII; the rest compares byte for byte.
    std::string lower = message;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower.find("zorbit已不多") != std::string::npos;
}

}

std::shared_ptr<CallbackControl> CallbackControl::create() { return std::shared_ptr<CallbackControl>(new CallbackControl()); }

CallbackControl::~CallbackControl() = default;

std::string CallbackControl::callbackAddress() { return hostBaseAddress(HostKind::Callback) + "/callback/index.php"; }

void CallbackControl::MakeCall(const std::string& number)
{
    if (m_startRunning)
        return;
    m_callBackRec = CallRec {};
    m_callBackRec.callType = CallRecTypeCallback;
    m_callBackRec.dir = CallRecDirOutgoing;
    m_callBackRec.seconds = 0;
    m_callBackRec.tick = std::chrono::duration_cast<std::chrono::seconds>(platform::wallNow().time_since_epoch()).count();
    setFixedText(m_callBackRec.calledInfo, number);
    m_callAck = callback_ret {};
    m_callAck.ret = -1;
    m_startRunning = true;
    // The record is written here, on the main thread, where the store is
    // opened and closed: the request's thread only talks to the service.
    if (DB* db = DB::shared())
        db->AddCallRecord(m_callBackRec);
    m_credentials = currentCredentials();
    m_account = platform::UserHandle::current();
    platform::detachThread("callback", [self = shared_from_this(), number] { self->ThreadCallBack(number); });
}

void CallbackControl::ThreadCallBack(std::string number)
{
    const AccountCredentials& credentials = m_credentials;
    callback_ret reply;
    reply.ret = -1;
    HttpInterface::HttpsOfCallBackStart(callbackAddress(), credentials.account, signDoubleDigest(SignFamily::Callback, credentials),
        encryptWithAccountKey(number, credentials), "start", &reply);
    platform::runOnMainAndWait([this, reply] {
        m_callAck = reply;
        OnCallBackAck();
    });
}

void CallbackControl::OnCallBackAck()
{
    auto self = shared_from_this();
    m_startRunning = false;
    CallbackAckResult result;
    const std::string message = m_callAck.msg;
    // The status is the screen's that placed the call: once it has gone
    // (released, its delegate cleared) the next call's screen, which
    // listens to the same notice, must not show this one's answer.
    const bool shown = m_delegate != nullptr;
    auto postStatus = [shown](const std::string& text) {
        if (shown)
            postCallStatus(text);
    };
    if (m_callAck.ret == 0) {
        if (!m_callAck.sessionId.empty() && !m_callAck.serverId.empty())
            m_callBackRec.sessionId = static_cast<int32_t>(std::strtol(m_callAck.sessionId.c_str(), nullptr, 10));
        // The service placed the callback in both cases, so it can be
        // stopped in both: a low balance is only a warning.
        m_callbackSended = true;
        if (lowBalance(message)) {
            postStatus(message);
            result = CallbackLowBalance;
        } else {
            if (callHooks().setCallBackOK)
                callHooks().setCallBackOK(message);
            postStatus(message);
            result = CallbackUnderWay;
        }
    } else if (m_callAck.ret == 412) {
        m_callBackRec.sessionId = 0;
        result = CallbackRefused412;
    } else {
        postStatus(message);
        m_callBackRec.sessionId = 0;
        result = lowBalance(message) ? CallbackLowBalance : CallbackFailed;
    }
    if (m_delegate)
        m_delegate->onCallbackAck(*this, result);
    // The record is the caller's: an answer that comes after another
    // account signed in updates nobody's store.
    m_account.write("a callback's call record", [this] {
        if (DB* db = DB::shared())
            db->UpdateCallBackRecord(m_callBackRec);
        return true;
    });
    if (m_releaseFlag)
        Hungup();
    platform::NotificationCenter::defaultCenter().post(CallNotificationNames::RefreshCallRec);
    if (m_releaseFlag && !m_stopRunning)
        m_keepAlive.reset();
}

void CallbackControl::Hungup()
{
    if (m_stopRunning || !m_callbackSended)
        return;
    m_stopRunning = true;
    callback_ret ack = m_callAck;
    platform::detachThread("callback-ack", [self = shared_from_this(), ack, credentials = m_credentials] {
        if (ack.ret == 0 && !ack.sessionId.empty() && !ack.serverId.empty()) {
            HttpInterface::HttpsOfCallBackStop(callbackAddress(), credentials.account, signDoubleDigest(SignFamily::Callback, credentials),
                "stop", ack.serverId, ack.sessionId);
        }
        platform::runOnMain([self] { self->onCallbackHungup(); });
    });
}

void CallbackControl::onCallbackHungup()
{
    // The stop thread has ended; a second Hungup still sends nothing.
    m_callbackSended = false;
    m_stopRunning = false;
    if (m_releaseFlag)
        m_keepAlive.reset();
}

void CallbackControl::SafeRelease()
{
    m_delegate = nullptr;
    if (m_startRunning || m_stopRunning) {
        m_releaseFlag = true;
        m_keepAlive = shared_from_this();
    }
}

}
