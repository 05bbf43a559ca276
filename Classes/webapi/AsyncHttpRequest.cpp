// Asynchronous HTTP on the global queue.
#include "Classes/webapi/AsyncHttpRequest.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"

namespace murrex {

std::shared_ptr<AsyncHttpRequest> AsyncHttpRequest::create(platform::HttpRequest request)
{
    return std::shared_ptr<AsyncHttpRequest>(new AsyncHttpRequest(std::move(request)));
}

AsyncHttpRequest::AsyncHttpRequest(platform::HttpRequest request)
    : m_request(std::move(request))
    , m_token(std::make_shared<platform::HttpCancelToken>())
{
    m_request.cancel = m_token;
}

void AsyncHttpRequest::cancel()
{
    m_cancelled = true;
    m_token->cancel();
}

void AsyncHttpRequest::start(Completion completion, Progress progress, Data data)
{
    auto self = shared_from_this();
    platform::DispatchQueue::global().async([self, completion = std::move(completion), progress = std::move(progress), data = std::move(data)] {
        platform::HttpRequest request = self->m_request;
        if (data) {
            request.onBodyData = [self, data](std::string_view piece) {
                platform::runOnMain([self, data, piece = std::string(piece)] {
                    if (!self->m_cancelled)
                        data(piece);
                });
            };
        }
        if (progress) {
            auto last = std::make_shared<uint64_t>(0);
            request.progress = [self, progress, last](const platform::HttpProgress& p) {
                uint64_t moved = p.downloaded + p.uploaded;
                if (moved > *last) {
                    uint64_t fresh = moved - *last;
                    *last = moved;
                    platform::runOnMain([self, progress, p, fresh] {
                        if (!self->m_cancelled)
                            progress(p, fresh);
                    });
                }
                return !self->m_cancelled.load();
            };
        }
        static const platform::HttpClient client;
        platform::HttpReply reply = client.perform(request);
        platform::runOnMain([self, completion, reply = std::move(reply)] {
            if (!self->m_cancelled && completion)
                completion(reply);
            self->m_done = true;
        });
    });
}

}
