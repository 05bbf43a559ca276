// Delegate GET.
#include "Classes/webapi/CommRequestSEL.h"

#include "Classes/webapi/NetworkActivity.h"
#include "Classes/webapi/UserAgent.h"

#include "platform/net/UrlEscape.h"

namespace murrex {

CommRequestSEL::~CommRequestSEL()
{
    for (auto& request : m_running) {
        request->cancel();
        networkActivityEnded();
    }
}

std::shared_ptr<AsyncHttpRequest> CommRequestSEL::sendRequestSEL(const std::string& url, Success success, Failure failure)
{
    platform::HttpRequest request;
    request.url = platform::escapeUrlText(url);
    request.userAgent = userAgentString();
    request.timeout = std::chrono::seconds(20);
    auto started = AsyncHttpRequest::create(std::move(request));
    m_running.push_back(started);
    networkActivityStarted();
    // The instance outlives its requests (its destructor cancels them), so
    // the blocks may reach it. The body's pieces gather in recvData as they
    // come; every status counts as a reply.
    started->start(
        [this, started, success, failure](const platform::HttpReply& reply) {
            std::erase(m_running, started);
            std::string received = std::exchange(m_recvData, std::string());
            networkActivityEnded();
            if (reply.transportOk() && (!m_successStatusOnly || reply.ok())) {
                if (success)
                    success(received);
            } else if (failure) {
                failure(reply.transportOk() ? "HTTP status " + std::to_string(reply.status) : reply.errorText);
            }
        },
        {}, [this](const std::string& piece) { m_recvData += piece; });
    return started;
}

}
