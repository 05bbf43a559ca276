/*
 * Answers signed callback requests from scripted state: nothing is dialled, a start just records a
 * session and a stop marks it ended. handle checks the path, then the signature, then picks the
 * command, so start and stop can rely on a checked account. The session list, the session counter
 * and the one-shot reply chosen by a test share m_lock, which start, stop and both test accessors
 * take.
 */
#include "testing/service/CallbackEndpoints.h"

#include "Classes/webapi/SigningConstants.h"
#include "platform/foundation/Log.h"
#include "testing/service/ServiceReplies.h"

namespace murrex::testing {

using namespace web;

namespace {
constexpr const char* kServerId = "cb1";
constexpr const char* kStarted = "回拨成功，请注意接听来电";
}

CallbackEndpoints::CallbackEndpoints(AccountStore& store)
    : m_store(store)
{
}

std::optional<HttpResponse> CallbackEndpoints::handle(const std::string& path, const Params& p)
{
    if (path != kPath)
        return std::nullopt;
    if (!signedAccount(m_store, p, signingConstant(SignFamily::Callback)))
        return refused(100, kBadSignature);
    std::string cmd = param(p, "cmd");
    if (cmd == "start")
        return start(p);
    if (cmd == "stop")
        return stop(p);
    return refused(101, "未知命令");
}

HttpResponse CallbackEndpoints::start(const Params& p)
{
    std::string account = param(p, "username");
    auto key = m_store.accountKey(account);
    // An account without a key and a number that does not open end in the same refusal. It comes
    // before the chosen reply is read, so a bad number does not use that reply up.
    auto number = key ? teaOpenHex(param(p, "phone2"), *key) : std::nullopt;
    if (!number || !isPhoneNumber(*number))
        return refused(2, "被叫号码错误");
    std::lock_guard lock(m_lock);
    int code = 0;
    std::string message = kStarted;
    if (m_nextReply) {
        std::tie(code, message) = *m_nextReply;
        m_nextReply.reset();
    }
    if (code != 0)
        return refused(code, message);
    CallbackSession session { account, *number, std::to_string(m_nextSession++), false };
    m_sessions.push_back(session);
    platform::logInfo("service", "callback: " + account + " to " + *number + ", session " + session.sessionId);
    return tagged({ { "retVal", "0" }, { "cmd", "0" }, { "msg", message }, { "sessionId", session.sessionId }, { "serverId", kServerId } });
}

HttpResponse CallbackEndpoints::stop(const Params& p)
{
    std::lock_guard lock(m_lock);
    // Sessions stay in the list after they stop, so a second stop of 7001 finds no running match
    // and is refused with 3.
    for (auto& session : m_sessions) {
        if (session.account == param(p, "username") && session.sessionId == param(p, "sessionid") && param(p, "serverid") == kServerId
            && !session.stopped) {
            session.stopped = true;
            return done("回拨已挂断");
        }
    }
    return refused(3, "会话不存在");
}

void CallbackEndpoints::setNextStartReply(int code, const std::string& message)
{
    std::lock_guard lock(m_lock);
    m_nextReply = { code, message };
}

std::vector<CallbackSession> CallbackEndpoints::sessions() const
{
    std::lock_guard lock(m_lock);
    return m_sessions;
}

}
