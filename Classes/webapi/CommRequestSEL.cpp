// Delegate GET.
#include "Classes/webapi/CommRequestSEL.h"

#include "Classes/webapi/UserAgent.h"

#include "platform/net/UrlEscape.h"

namespace murrex {

CommRequestSEL::~CommRequestSEL()
{
    for (auto& request : m_running)
        request->cancel();
}

std::shared_ptr<AsyncHttpRequest> CommRequestSEL::sendRequestSEL(const std::string& url, Success success, Failure failure)
{
    platform::HttpRequest request;
    request.url = platform::escapeUrlText(url);
    request.userAgent = userAgentString();
    request.timeout = std::chrono::seconds(20);
    auto started = AsyncHttpRequest::create(std::move(request));
    m_running.push_back(started);
    m_recvData.clear();
    // The instance outlives its requests (its destructor cancels them), so
    // the blocks may reach it.
    started->start([this, started, success, failure](const platform::HttpReply& reply) {
        std::erase(m_running, started);
        m_recvData.clear();
        if (reply.transportOk()) {
            if (success)
                success(reply.body);
        } else if (failure) {
            failure(reply.errorText);
        }
    });
    return started;
}

}
