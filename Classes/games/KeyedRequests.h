// The call games' requests to the service, one per key (to its own hosts
// only, redirections included: any other address fails): a new request for
// a key cancels the one before it, each carries the application's user
// agent and a 20-second time-out, and its answer comes back on the main
// loop with the key already free again. Going away cancels them all, so no
// answer reaches a stage that has gone.
#pragma once

#include "platform/net/HttpQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace murrex {

class KeyedRequests {
public:
    // ok: the service answered (any status); body: what it answered.
    using Done = std::function<void(bool ok, const std::string& body)>;

    explicit KeyedRequests(size_t maxConcurrent);
    ~KeyedRequests();
    KeyedRequests(const KeyedRequests&) = delete;
    KeyedRequests& operator=(const KeyedRequests&) = delete;

    // An empty address asks nothing (and still cancels the key's request).
    void start(const std::string& key, const std::string& url, Done done);
    void cancel(const std::string& key);
    void cancelAll();
    bool pending(const std::string& key) const { return m_ids.count(key) > 0; }
    // The keys on their way, in key order.
    std::vector<std::string> keys() const;

private:
    platform::HttpQueue m_http;
    std::map<std::string, uint64_t> m_ids;
};

}
