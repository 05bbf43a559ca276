// Every open link of one io_context (IM, relay, web API), by the time it
// last completed a message or a reply. When the process nears its
// descriptor limit, the listener sheds the link that has been idle longest
// so that a new client is always accepted. Service thread only.
#pragma once

#include <asio/execution_context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace asio {
class io_context;
}

namespace murrex::testing {

class LinkRegistry : public asio::execution_context::service {
public:
    using key_type = LinkRegistry;
    static asio::execution_context::id id;

    // Descriptors kept free of links for the service's own files (stores,
    // certificates, the SMS inbox) and for accepting.
    static constexpr int kReserve = 24;
    // A link is idle once it has completed nothing for this long; links
    // busier than that are never shed.
    static constexpr std::chrono::seconds kIdleBeforeShed { 5 };

    explicit LinkRegistry(asio::execution_context& context);
    static LinkRegistry& of(asio::io_context& io);

    // A new link; shed closes it at once. The id is never 0.
    uint64_t add(std::function<void()> shed);
    // The link completed a message or a reply: it is active now.
    void touch(uint64_t link);
    void remove(uint64_t link);
    size_t size() const { return m_links.size(); }

    // Closes the link idle longest; false when no link is idle.
    bool shedOldest();
    // Whether a descriptor this high leaves too little of the limit free.
    static bool nearLimit(int descriptor);

private:
    void shutdown() override { }

    using Clock = std::chrono::steady_clock;
    struct Link {
        Clock::time_point active;
        std::function<void()> shed;
    };
    std::map<uint64_t, Link> m_links;
    std::set<std::pair<Clock::time_point, uint64_t>> m_byActivity;
    uint64_t m_next { 1 };
};

}
