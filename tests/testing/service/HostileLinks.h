// Links that try to take murrex-service down by their number, for the load
// test beside the service's benchmarks and for the benchmark itself: the
// service as its own process under a descriptor limit, IM links that never
// sign in and chatter, uploads that never finish, and new clients that ask
// whether the service still answers. Plain sockets, no test framework.
#pragma once

#include "testing/service/HeaderMessage.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing::hostile {

using Clock = std::chrono::steady_clock;

// What a service at 256 descriptors may hold for its links beside the
// budget of bodies on their way in: their buffers and small bodies, far
// less than one large body each.
inline constexpr size_t kLinksOwnBytes = 24 * 1024 * 1024;

// murrex-service started as a process of its own, allowed `descriptors`
// open files, with its ports file in `folder`; ended by SIGTERM when this
// goes.
class LimitedService {
public:
    LimitedService(const std::string& binary, int descriptors, const std::filesystem::path& folder,
        const std::vector<std::string>& arguments = {});
    ~LimitedService();
    LimitedService(const LimitedService&) = delete;
    LimitedService& operator=(const LimitedService&) = delete;

    // Whether it listens (its ports are known).
    bool ready() const { return im && http; }
    // Its resident memory (VmRSS) in bytes; 0 when it cannot be read.
    size_t residentBytes() const;
    // Sends SIGTERM and waits for the end; true when it ended by itself.
    bool stop();

    uint16_t im { 0 };
    uint16_t http { 0 };
    std::string portsText;

private:
    pid_t m_pid { -1 };
};

// IM links that never sign in, each sending a whole message of a type the
// service does not know every `chatEvery`, and uploads that declare the
// largest body the service takes and send `uploadSent` bytes of it, then
// nothing more; each opened again as soon as the service closes it.
// Non-blocking: a round never waits for the service.
class HostileLinks {
public:
    HostileLinks(uint16_t im, uint16_t http, int chatty, int uploads, Clock::duration chatEvery, size_t uploadSent);
    ~HostileLinks();
    HostileLinks(const HostileLinks&) = delete;
    HostileLinks& operator=(const HostileLinks&) = delete;

    // Opens what is closed and sends what is due.
    void round();
    // Links the service closed so far.
    int closedByService() const { return m_closed; }
    // Uploads the service refused with 503 so far.
    int refusedUploads() const { return m_refused; }

private:
    struct Link {
        int fd { -1 };
        bool upload { false };
        bool bodySent { false };
        std::string out; // bytes still to send
        Clock::time_point nextChat {};
        int sequence { 1 };
    };
    void open(Link& link);
    void drop(Link& link);

    uint16_t m_im;
    uint16_t m_http;
    Clock::duration m_chatEvery;
    size_t m_uploadSent;
    std::vector<Link> m_links;
    std::atomic<int> m_closed { 0 };
    std::atomic<int> m_refused { 0 };
};

// An IM session signed in as a phone keeps it (blocking, with time-outs
// that only keep a broken run from hanging).
class Session {
public:
    Session(uint16_t im, const std::string& account, const std::string& password, Clock::duration limit = std::chrono::seconds(10));
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool signedIn() const { return !m_sessionKey.empty(); }
    // Sends a KeepAlive: whether the service answered it with success.
    bool keepAlive();

private:
    bool send(const std::string& text);
    // The next whole message of the type; none when the link ends first.
    std::optional<HeaderMessage> next(const std::string& type);

    int m_fd { -1 };
    Clock::duration m_limit;
    std::string m_account;
    std::string m_sessionKey;
    std::string m_input;
    int m_sequence { 1 };
};

// A new client: the time until the service answered its Login (IM) or a
// web request, or nothing when it did not within `limit`.
std::optional<Clock::duration> probeLogin(uint16_t im, const std::string& account, const std::string& password, Clock::duration limit);
std::optional<Clock::duration> probeRequest(uint16_t http, Clock::duration limit);

}
