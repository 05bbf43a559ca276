// The callback page of the web API ("callback/index.php"): "start" rings
// the account's own telephone and the called number and answers with a
// session, "stop" ends a session it started. Both are signed like the
// account's other requests; the number travels enciphered under the
// account key.
//
// Tests choose the next start's answer (a code and a message) and read
// what was started and stopped.
#pragma once

#include "testing/service/HttpServer.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;

struct CallbackSession {
    std::string account;
    std::string number;
    std::string sessionId;
    bool stopped { false };
};

class CallbackEndpoints {
public:
    using Params = std::map<std::string, std::string>;
    static constexpr const char* kPath = "callback/index.php";

    explicit CallbackEndpoints(AccountStore& store);

    std::optional<HttpResponse> handle(const std::string& path, const Params& p);

    // The answer of the next start instead of a started callback (code 0
    // with a message still starts one).
    void setNextStartReply(int code, const std::string& message);
    std::vector<CallbackSession> sessions() const;

private:
    HttpResponse start(const Params& p);
    HttpResponse stop(const Params& p);

    AccountStore& m_store;
    mutable std::mutex m_lock;
    std::optional<std::pair<int, std::string>> m_nextReply;
    std::vector<CallbackSession> m_sessions;
    int m_nextSession { 7001 };
};

}
