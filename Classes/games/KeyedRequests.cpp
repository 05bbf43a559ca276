// The call games' keyed requests (see the header).
#include "Classes/games/KeyedRequests.h"

#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/UserAgent.h"

namespace murrex {

using namespace std::chrono_literals;

KeyedRequests::KeyedRequests(size_t maxConcurrent)
    : m_http(maxConcurrent)
{
}

KeyedRequests::~KeyedRequests() { cancelAll(); }

void KeyedRequests::start(const std::string& key, const std::string& url, Done done)
{
    cancel(key);
    if (url.empty())
        return;
    // The service's own hosts only, whatever a reply names (the Adventure
    // wheel's pictures) and wherever a redirection points.
    platform::HttpRequest request = serviceMediaRequest(url, 20s);
    // The key is free before the answer is read, so that the answer may ask
    // again under the same key; nothing of this object is touched after.
    m_ids[key] = m_http.add(std::move(request), [this, key, done = std::move(done)](const platform::HttpReply& reply) {
        m_ids.erase(key);
        done(reply.transportOk() && reply.status > 0, reply.body);
    });
}

void KeyedRequests::cancel(const std::string& key)
{
    if (auto it = m_ids.find(key); it != m_ids.end()) {
        m_http.cancel(it->second);
        m_ids.erase(it);
    }
}

void KeyedRequests::cancelAll()
{
    m_http.cancelAll();
    m_ids.clear();
}

std::vector<std::string> KeyedRequests::keys() const
{
    std::vector<std::string> out;
    for (const auto& entry : m_ids)
        out.push_back(entry.first);
    return out;
}

}
