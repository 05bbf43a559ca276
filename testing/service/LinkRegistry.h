// Every open link of one io_context (IM, relay, web API), by the time it
// last completed a message or a reply. When the process nears its
// descriptor limit, the listener sheds one link so that a new client is
// always accepted. Service thread only.
//
// Which link goes, in this order:
//   1. a link that never completed anything (a client that has not signed
//      in or been answered yet), oldest first: a new client signs in or
//      sends its request as soon as it has connected, so the oldest of
//      these is the one least likely ever to, and the newest (the client
//      just accepted) goes last;
//   2. a link that has, idle longest, once idle for kIdleBeforeShed;
//   never a kept link (an IM session signed in: it sends a KeepAlive only
//   every 25 s, and shedding it would sign its phone out).
#pragma once

#include <asio/execution_context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace asio {
class io_context;
}

namespace murrex::testing {

class LinkRegistry : public asio::execution_context::service {
public:
    using key_type = LinkRegistry;
    static asio::execution_context::id id;
    using Clock = std::chrono::steady_clock;

    // Descriptors kept free of links for the service's own files (stores,
    // certificates, the SMS inbox) and for accepting.
    static constexpr int kReserve = 24;
    // A link that completed something is idle once it has completed
    // nothing for this long; links busier than that are never shed.
    static constexpr std::chrono::seconds kIdleBeforeShed { 5 };

    explicit LinkRegistry(asio::execution_context& context);
    static LinkRegistry& of(asio::io_context& io);

    // A new link; shed closes it at once. The id is never 0.
    uint64_t add(std::function<void()> shed);
    // The link completed a message or a reply: it is active now.
    void touch(uint64_t link);
    // A kept link is never shed.
    void keep(uint64_t link, bool kept);
    void remove(uint64_t link);
    size_t size() const { return m_links.size(); }

    // Closes one link by the order above; false when none may go.
    bool shedOldest();
    // Whether a descriptor this high leaves too little of the limit free.
    static bool nearLimit(int descriptor);

    // Tests: the time the registry goes by (the steady clock otherwise).
    void setClockForTesting(std::function<Clock::time_point()> now) { m_now = std::move(now); }

private:
    void shutdown() override { }
    Clock::time_point now() const { return m_now ? m_now() : Clock::now(); }

    struct Link {
        Clock::time_point active;
        bool proven { false }; // completed something since it opened
        bool kept { false };
        std::function<void()> shed;
    };
    // The links that may be shed, in the order they would be: never
    // proven before proven, then by when they were last active.
    using Place = std::tuple<bool, Clock::time_point, uint64_t>;
    static Place placeOf(uint64_t id, const Link& link) { return { link.proven, link.active, id }; }
    void shed(uint64_t link);

    std::map<uint64_t, Link> m_links;
    std::set<Place> m_order;
    uint64_t m_next { 1 };
    std::function<Clock::time_point()> m_now;
};

}
