// One asynchronous GET at a time for screens that refresh small settings
// or lists without blocking: the reply's bytes (whatever the status) go to
// the success block, a transport failure to the failure block, both on the
// main run loop. A screen keeps one instance for all its requests;
// destroying it cancels what is still running.
#pragma once

#include "Classes/webapi/AsyncHttpRequest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

class CommRequestSEL {
public:
    using Success = std::function<void(const std::string& data)>;
    using Failure = std::function<void(const std::string& error)>;

    CommRequestSEL() = default;
    ~CommRequestSEL();
    CommRequestSEL(const CommRequestSEL&) = delete;
    CommRequestSEL& operator=(const CommRequestSEL&) = delete;

    // A readable URL text (blanks, Chinese) is escaped first. Either block
    // may be empty. Returns the started request.
    std::shared_ptr<AsyncHttpRequest> sendRequestSEL(const std::string& url, Success success, Failure failure);

    // The bytes received so far ("" when idle: a completed or failed request
    // leaves a fresh empty buffer). While a request runs, the status bar
    // shows the network activity spinner.
    const std::string& recvData() const { return m_recvData; }

    // On: a reply whose status is not a success (2xx) goes to the failure
    // block, for a caller that would otherwise keep an error page as data.
    void setSuccessStatusOnly(bool on) { m_successStatusOnly = on; }

private:
    bool m_successStatusOnly { false };
    std::vector<std::shared_ptr<AsyncHttpRequest>> m_running;
    std::string m_recvData;
};

}
