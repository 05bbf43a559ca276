// 200 IM clients against one murrex-service keeping its accounts and
// messages in a file, each sending chat messages as fast as the service
// acknowledges them (at most four waiting at a time). Two loads: every
// recipient online and confirming what it is handed, and half of the
// messages going to recipients that are offline (stored for their next
// login). Prints the messages acknowledged per second and the worst wait
// for a ServerAck of each load. Goal: the offline half costs the service
// at most half its rate, and no acknowledgement waits more than a second.
#include "bench/GoalLine.h"
#include "Classes/im/ImWireConstants.h"
#include "testing/service/Digest.h"
#include "testing/service/HeaderMessage.h"
#include "testing/service/Service.h"
#include "testing/service/WireConstants.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace murrex::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Twice this many accounts are registered, so that the offline load has recipients that exist but
// are not signed in.
constexpr int kClients = 200;
// The window per client: 200 clients with 4 messages each keep at most 800 unacknowledged messages
// at the service, so a measured wait includes the queueing behind the others.
constexpr int kInFlight = 4;
constexpr auto kRun = 3s;

// Eleven digits for the indexes used here: account(0) is 13910000000 and account(399) is
// 13910000399.
std::string account(int i) { return "139" + std::to_string(10000000 + i); }

// One client's connection: masked bytes out, whole unmasked messages in.
struct Client {
    int fd { -1 };
    // XORed over each byte in both directions, so it must be set before the first send or read.
    uint8_t mask { 0 };
    std::string input;
    std::string sessionKey;
    std::string name;
    std::string peer;
    int sequence { 1 };
    // An entry lives from sendOne until its ServerAck; its time stamp gives the wait.
    std::map<std::string, Clock::time_point> waiting; // MsgID -> sent at

    bool connectTo(uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Nagle's algorithm would hold small messages back and add its delay to the measured
        // waits.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    void send(const HeaderMessage& message)
    {
        std::string bytes = message.text();
        for (char& c : bytes)
            c = char(uint8_t(c) ^ mask);
        size_t done = 0;
        // The kernel may take only part of the bytes, so the loop goes on from where the last call
        // stopped. MSG_NOSIGNAL turns a closed connection into an error return instead of a
        // SIGPIPE that would end the benchmark.
        while (done < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }
    // Reads what is there; the whole messages it completes.
    std::vector<HeaderMessage> readSome()
    {
        char buffer[16384];
        // The socket itself is blocking; MSG_DONTWAIT makes this one call return at once, so one
        // client cannot hold up the loop that serves them all. An error or a closed connection
        // gives n <= 0 and adds no bytes.
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        for (ssize_t i = 0; i < n; ++i)
            input.push_back(char(uint8_t(buffer[i]) ^ mask));
        std::vector<HeaderMessage> out;
        // A message ends at the blank line, and end + 4 keeps that terminator in the parsed text.
        // One read may complete several messages or none; an unfinished tail stays in input for
        // the next read. Text that does not parse is erased as well, otherwise the loop would find
        // it again forever.
        for (size_t end; (end = input.find("\r\n\r\n")) != std::string::npos;) {
            if (auto m = HeaderMessage::parse(input.substr(0, end + 4)))
                out.push_back(std::move(*m));
            input.erase(0, end + 4);
        }
        return out;
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        // Resetting fd makes a second close harmless, where the number might by then belong to
        // another descriptor.
        fd = -1;
    }
};

struct Result {
    double perSecond { 0 };
    double worstMs { 0 };
};

Result runLoad(bool halfOffline)
{
    // The process id keeps benchmarks running side by side apart. Both loads of one process share
    // the path, so it is cleared first and the second load starts without the messages stored by
    // the first.
    auto dir = std::filesystem::temp_directory_path() / ("murrex-imload-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    Service service;
    ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.announceOnlineStatus = false;
    options.dataDir = dir;
    std::string error;
    if (!service.start(options, &error)) {
        std::fprintf(stderr, "service: %s\n", error.c_str());
        return {};
    }
    // Accounts 0 to 199 sign in, 200 to 399 never do. In the half-offline load client 0 writes to
    // account 200 and client 1 to account 2; client 199 wraps round to account 0.
    for (int i = 0; i < kClients * 2; ++i)
        service.addAccount(account(i), "123456", "load");

    std::vector<Client> clients(kClients);
    for (int i = 0; i < kClients; ++i) {
        Client& c = clients[size_t(i)];
        c.mask = imTcpMask();
        c.name = account(i);
        // Online: the next client (who confirms). Offline: every second
        // client writes to an account nobody signs in as.
        c.peer = halfOffline && i % 2 == 0 ? account(kClients + i) : account((i + 1) % kClients);
        if (!c.connectTo(service.ports().imTcp))
            return {};
        // Logins go out without waiting for their answers, which the poll loop below collects. The
        // password inside the digest must be the one given to addAccount.
        c.send(HeaderMessage("Login")
                   .add("UserName", c.name)
                   .add("Password", md5Hex(std::string(murrex::im::kDefaultPasswordPrefix) + "123456" + murrex::im::kDefaultPasswordSuffix))
                   .add("Sequence", c.sequence++)
                   .add("Background", "false"));
    }
    // polls[i] and clients[i] belong together; the loop uses one index for both.
    std::vector<pollfd> polls(kClients);
    for (int i = 0; i < kClients; ++i)
        polls[size_t(i)] = { clients[size_t(i)].fd, POLLIN, 0 };
    int signedIn = 0;
    // Shared by the whole run, so no two messages of any clients have the same MsgID.
    uint64_t nextId = 1;
    uint64_t acknowledged = 0;
    Clock::duration worst {};
    auto sendOne = [&](Client& c) {
        std::string id = std::to_string(nextId++);
        // Stamped before the send, so time spent blocked in send counts towards the wait.
        c.waiting[id] = Clock::now();
        c.send(HeaderMessage("ClientMsg")
                   .add("From", c.name)
                   .add("To", c.peer)
                   .add("Sequence", c.sequence++)
                   .add("SessionKey", c.sessionKey)
                   .add("MsgType", "Talk")
                   .add("MsgID", id)
                   .add("Mode", "0")
                   .add("Message", base64Encode("负载测试 " + id)));
    };
    Clock::time_point started {};
    // At first this is the deadline for signing in. The last successful login replaces it with the
    // end of the measured run.
    Clock::time_point end = Clock::now() + 30s;
    bool measuring = false;
    while (Clock::now() < end) {
        // The 100 ms timeout brings the loop back to its deadline check even when no socket has
        // data.
        if (::poll(polls.data(), polls.size(), 100) <= 0)
            continue;
        for (int i = 0; i < kClients; ++i) {
            if (!(polls[size_t(i)].revents & POLLIN))
                continue;
            Client& c = clients[size_t(i)];
            for (auto& m : c.readSome()) {
                std::string type = m.type();
                if (type == "Login" && m.value("RetValue") == "Success") {
                    c.sessionKey = m.value("SessionKey");
                    // Sending starts when the last client is in. Earlier, a message could go to a
                    // peer that has not signed in yet, which would mix offline storage into the
                    // online load.
                    if (++signedIn == kClients) {
                        measuring = true;
                        started = Clock::now();
                        end = started + kRun;
                        for (auto& each : clients)
                            for (int k = 0; k < kInFlight; ++k)
                                sendOne(each);
                    }
                } else if (type == "ClientMsg" && m.value("MsgType") == "ServerAck") {
                    auto it = c.waiting.find(m.value("MsgID"));
                    if (it == c.waiting.end())
                        continue;
                    // Each acknowledgement frees one place, which sendOne fills again below, so a
                    // client stays at four waiting messages and the service sets the pace.
                    worst = std::max(worst, Clock::now() - it->second);
                    c.waiting.erase(it);
                    ++acknowledged;
                    if (measuring)
                        sendOne(c);
                } else if (type == "ClientMsg" && (m.value("MsgType") == "Talk")) {
                    // A received message is confirmed as the client does.
                    c.send(HeaderMessage("ClientMsg")
                               .add("Sequence", m.value("Sequence"))
                               .add("From", c.name)
                               .add("To", m.value("From"))
                               .add("MsgID", m.value("MsgID"))
                               .add("ClientAck", "true")
                               .add("MsgType", "ReceiveAck")
                               .add("AckType", "Talk")
                               .add("SessionKey", c.sessionKey));
                }
            }
        }
    }
    // Uses the time that really passed, since the last round of the loop can run beyond kRun.
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    for (auto& c : clients)
        c.close();
    // The service must have stopped before its data directory is deleted.
    service.stop();
    std::filesystem::remove_all(dir);
    // Not every client signed in within the 30 seconds, so there is no rate to report and the
    // result stays zero.
    if (!measuring)
        return {};
    return { double(acknowledged) / seconds, std::chrono::duration<double, std::milli>(worst).count() };
}

// Keyed by halfOffline. It carries the results out of the benchmark function to main, which
// compares the two loads.
std::map<bool, Result> g_results;

void BM_ImLoad(benchmark::State& state)
{
    bool halfOffline = state.range(0) != 0;
    for (auto _ : state) {
        Result r = runLoad(halfOffline);
        g_results[halfOffline] = r;
        state.counters["acks_per_s"] = r.perSecond;
        state.counters["worst_ack_ms"] = r.worstMs;
    }
}
// One iteration, because a load already runs for a fixed time; otherwise the library would choose
// the number of repeats itself.
BENCHMARK(BM_ImLoad)->Arg(0)->Arg(1)->ArgName("half_offline")->Iterations(1)->Unit(benchmark::kSecond);

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter may have run just one load, and then there is nothing to compare.
    if (g_results.size() == 2) {
        const Result& online = g_results[false];
        const Result& offline = g_results[true];
        std::printf("everyone online:     %8.0f acknowledged/s, worst wait %6.1f ms\n", online.perSecond, online.worstMs);
        std::printf("half offline:        %8.0f acknowledged/s, worst wait %6.1f ms\n", offline.perSecond, offline.worstMs);
        // Judged as printed: the ratio to two decimals, the wait to one.
        const double share = online.perSecond > 0 ? murrex::bench::asPrinted(offline.perSecond / online.perSecond, 2) : 0;
        // The slower of the two loads decides: waits of 12.3 and 40.6 ms give 40.6. An online rate
        // of zero makes the share 0, so a failed run cannot meet the goal.
        const double worst = murrex::bench::asPrinted(std::max(online.worstMs, offline.worstMs), 1);
        std::printf("half offline against everyone online (the floor): %.0f and %.0f acknowledged/s, ratio %.2f (goal >= 0.5), worst wait "
                    "%.1f ms (goal <= 1000 ms): %s\n",
            offline.perSecond, online.perSecond, share, worst, share >= 0.5 && worst <= 1000 ? "met" : "NOT met");
    }
    // The exit code does not carry the verdict; it appears in the printed line alone.
    return 0;
}
