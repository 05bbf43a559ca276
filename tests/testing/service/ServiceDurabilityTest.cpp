// The stand-in service under the conditions a real one meets: it stops
// while a receiver has not confirmed what it was handed, connections that
// say nothing, a process out of file descriptors.
#include "tests/testing/service/HostileLinks.h"
#include "tests/testing/service/RawClients.h"

#include "platform/foundation/File.h"
#include "testing/service/Digest.h"
#include "testing/service/HttpServer.h"
#include "testing/service/LinkRegistry.h"
#include "testing/service/MaskedStream.h"
#include "testing/service/Service.h"
#include "testing/service/WireConstants.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace murrex::testing;
using namespace murrex::testing::test;
namespace hostile = murrex::testing::hostile;
using namespace std::chrono_literals;

namespace {

constexpr const char* kAlice = "13800000001";
constexpr const char* kBob = "13800000002";

HeaderMessage talk(ImTestClient& from, const std::string& to, const std::string& msgId, const std::string& text)
{
    HeaderMessage m("ClientMsg");
    m.add("From", kAlice)
        .add("To", to)
        .add("Sequence", from.sequence++)
        .add("SessionKey", from.sessionKey)
        .add("MsgType", "Talk")
        .add("MsgID", msgId)
        .add("Mode", "0")
        .add("Message", base64Encode(text));
    return m;
}

std::chrono::steady_clock::duration since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start;
}

}

// The receiver is handed every message but never confirms one; the
// service stops (its process ends) and a new one starts on the same data:
// every message it acknowledged to the sender is listed at the next login
// and can be fetched.
TEST(ServiceDurability, AcknowledgedMessagesOutliveARestartBeforeTheReceipt)
{
    murrex::test::TempDir dir;
    ServiceOptions options;
    options.seedDemo = true;
    options.announceOnlineStatus = false;
    options.dataDir = dir.path();
    constexpr int kMessages = 20;
    {
        Service service;
        std::string error;
        ASSERT_TRUE(service.start(options, &error)) << error;
        uint16_t port = service.ports().imTcp;
        ImTestClient alice(port);
        ImTestClient bob(port);
        ASSERT_NE(alice.login(kAlice, "123456"), "");
        ASSERT_NE(bob.login(kBob, "123456"), "");
        for (int i = 0; i < kMessages; ++i) {
            alice.send(talk(alice, kBob, std::to_string(500 + i), "第" + std::to_string(i) + "条"));
            auto ack = alice.expect("ClientMsg");
            ASSERT_TRUE(ack);
            ASSERT_EQ(ack->value("MsgType"), "ServerAck");
            ASSERT_TRUE(bob.expect("ClientMsg")); // handed on; bob is frozen and never confirms
        }
        service.stop();
    }
    options.seedDemo = false;
    Service again;
    std::string error;
    ASSERT_TRUE(again.start(options, &error)) << error;
    ImTestClient bob(again.ports().imTcp);
    bob.send(HeaderMessage("Login").add("UserName", kBob).add("Password", imPassword("123456")).add("Sequence", 1));
    auto login = bob.expect("Login");
    ASSERT_TRUE(login);
    std::string listed = login->value("OfflineMsg");
    std::vector<std::string> ids;
    for (size_t start = 0; !listed.empty() && start <= listed.size();) {
        size_t comma = listed.find(',', start);
        ids.push_back(listed.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    ASSERT_EQ(ids.size(), size_t(kMessages)) << listed;
    bob.sessionKey = login->value("SessionKey");
    for (int i = 0; i < kMessages; ++i) {
        bob.send(HeaderMessage("OfflineMsg").add("UserName", kBob).add("SessionKey", bob.sessionKey).add("Sequence", 10 + i).add("MsgID", ids[i]));
        auto fetched = bob.expect("ClientMsg");
        ASSERT_TRUE(fetched);
        EXPECT_EQ(fetched->value("MsgID"), std::to_string(500 + i));
        EXPECT_EQ(fetched->value("From"), kAlice);
    }
    // A file store keeps a write-ahead log: a write is an append.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / (std::string(Service::kAccountsFileName) + "-wal")));
}

// Connections that send nothing are closed after the idle time-out: a web
// request cut off in its header, an IM link with or without a login, a
// relay link without a call. A sleeping IM session is left open.
TEST(ServiceDurability, SilentConnectionsAreClosedAfterTheIdleTimeOut)
{
    Service service;
    ServiceOptions options;
    options.seedDemo = true;
    options.announceOnlineStatus = false;
    options.idleTimeout = 300ms;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    auto ports = service.ports();

    RawSocket halfHeader = RawSocket::tcp(ports.http);
    ASSERT_TRUE(halfHeader.sendAll("GET /user/getcount_api.php HTTP/1.1\r\nHost: 127.0"));
    ImTestClient silent(ports.imTcp);
    ImTestClient loggedIn(ports.imTcp);
    ASSERT_NE(loggedIn.login(kAlice, "123456"), "");
    ImTestClient asleep(ports.imTcp);
    ASSERT_NE(asleep.login(kBob, "123456"), "");
    asleep.send(HeaderMessage("Sleep").add("UserName", kBob).add("SessionKey", asleep.sessionKey).add("Sequence", 5));
    ASSERT_TRUE(asleep.expect("Sleep"));
    HeaderLinkClient relay(ports.voipTcp, voipMask());

    // Closed by this idle time-out: the default one is longer than the
    // patience of a test.
    static_assert(murrex::test::kPatience < kIdleConnectionTimeout);
    EXPECT_TRUE(halfHeader.closedWithin(murrex::test::kPatience));
    EXPECT_TRUE(silent.closedWithin(murrex::test::kPatience));
    EXPECT_TRUE(loggedIn.closedWithin(murrex::test::kPatience));
    EXPECT_TRUE(relay.closedWithin(murrex::test::kPatience));
    EXPECT_FALSE(service.isOnline(kAlice));
    // The sleeping session outlives several time-outs and still answers.
    std::this_thread::sleep_for(900ms);
    EXPECT_TRUE(service.isOnline(kBob));
    asleep.send(HeaderMessage("WakeUp").add("UserName", kBob).add("SessionKey", asleep.sessionKey).add("Sequence", 6));
    auto woke = asleep.expect("WakeUp");
    ASSERT_TRUE(woke);
    EXPECT_EQ(woke->value("RetValue"), "Success");
}

// With every file descriptor of the process taken, the service cannot
// accept: it pauses accepting instead of spinning on the failure, goes on
// serving the connections it has, and takes the waiting ones once
// descriptors are free again.
TEST(ServiceDurability, OutOfDescriptorsTheServicePausesAcceptingAndServesItsConnections)
{
    Service service;
    ServiceOptions options;
    options.seedDemo = true;
    options.announceOnlineStatus = false;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    uint16_t port = service.ports().imTcp;
    ImTestClient connected(port);
    ASSERT_NE(connected.login(kAlice, "123456"), "");
    // Sockets made while descriptors are free, connected once they are not.
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i)
        waiting.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));

    rlimit saved {};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(highest + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers; // every gap below the limit taken
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    auto restore = [&] {
        for (int fd : fillers)
            ::close(fd);
        fillers.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved);
    };

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int fd : waiting)
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);

    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(600ms);
    rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    auto cpu = [](const rusage& r) {
        return std::chrono::seconds(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + std::chrono::microseconds(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
    };
    auto spent = cpu(after) - cpu(before);
    connected.send(HeaderMessage("KeepAlive").add("UserName", kAlice).add("SessionKey", connected.sessionKey).add("Sequence", 9));
    auto answered = connected.expect("KeepAlive");
    restore();
    EXPECT_LT(spent, 200ms);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->value("RetValue"), "Success");

    // Descriptors are free: a waiting connection is taken and served.
    std::string login = HeaderMessage("Login").add("UserName", kBob).add("Password", imPassword("123456")).add("Sequence", 1).text();
    std::string masked = xorBytes(login, murrex::testing::imTcpMask());
    ASSERT_EQ(::send(waiting[0], masked.data(), masked.size(), MSG_NOSIGNAL), ssize_t(masked.size()));
    timeval tv { 10, 0 };
    ::setsockopt(waiting[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[2048];
    ssize_t n = ::recv(waiting[0], buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    std::string reply = xorBytes(std::string(buffer, size_t(n)), murrex::testing::imTcpMask());
    EXPECT_NE(reply.find("RetValue: Success"), std::string::npos) << reply;
    for (int fd : waiting)
        ::close(fd);
}

// A link that does not sign in (IM) or place a call (the VoIP relay) is
// closed soon however much it sends (a message of a type the service does
// not know, a refused login, a relay ping, a refused call): only a
// session's traffic keeps a link alive. The session signed in and the call
// placed beside them stay, the call however quiet.
TEST(ServiceDurability, LinksThatNeverSignInAreClosedWhateverTheySend)
{
    Service service;
    ServiceOptions options;
    options.seedDemo = true;
    options.announceOnlineStatus = false;
    options.signInTimeout = 300ms;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    const uint16_t im = service.ports().imTcp, relay = service.ports().voipTcp;
    ImTestClient session(im);
    ASSERT_NE(session.login(kAlice, "123456"), "");
    auto makeCall = [](const std::string& password) {
        return HeaderMessage("MakeCall").add("UserName", kAlice).add("Password", voipPasswordDigest(password)).add("CalledNumber", "02112345678");
    };
    HeaderLinkClient call(relay, voipMask());
    ASSERT_TRUE(call.send(makeCall("123456")));
    auto accepted = call.next();
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->value("Response"), "Accepted");
    struct Case {
        const char* name;
        uint16_t port;
        uint8_t mask;
        std::function<HeaderMessage(int)> message;
    };
    const Case cases[] = {
        { "unknown type", im, imTcpMask(), [](int i) { return HeaderMessage("Chatter").add("Sequence", i); } },
        { "refused login", im, imTcpMask(), [](int i) { return HeaderMessage("Login").add("UserName", kBob).add("Password", imPassword("wrong1")).add("Sequence", i); } },
        { "relay ping", relay, voipMask(), [](int) { return HeaderMessage("Ping"); } },
        { "refused call", relay, voipMask(), [&](int) { return makeCall("wrong1"); } },
    };
    for (const Case& c : cases) {
        HeaderLinkClient chatty(c.port, c.mask);
        // A message every 50 ms, far more often than the time-out; bounded,
        // so a link never closed fails the test instead of hanging it.
        bool closed = false;
        for (int i = 1; i <= 200 && !closed; ++i)
            closed = !chatty.send(c.message(i)) || chatty.closedWithin(50ms);
        EXPECT_TRUE(closed) << c.name;
    }
    session.send(HeaderMessage("KeepAlive").add("UserName", kAlice).add("SessionKey", session.sessionKey).add("Sequence", 9));
    auto answered = session.expect("KeepAlive");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->value("RetValue"), "Success");
    ASSERT_TRUE(call.send(HeaderMessage("Ping")));
    std::optional<HeaderMessage> pong;
    while ((pong = call.next()) && pong->type() != "Ping") { }
    ASSERT_TRUE(pong) << "the call's link was closed";
    EXPECT_EQ(pong->value("RetValue"), "Success");
    EXPECT_EQ(service.relayCalls(), 1u);
}

// Near the descriptor limit a link is shed in this order: one that never
// completed anything, oldest first, then the one idle longest once idle
// five seconds; a kept link (a signed-in IM session) never.
TEST(ServiceDurability, TheLinkShedIsNeverASignedInSession)
{
    asio::io_context io;
    LinkRegistry& links = LinkRegistry::of(io);
    auto now = std::chrono::steady_clock::time_point() + 1h;
    links.setClockForTesting([&now] { return now; });
    std::vector<std::string> shed;
    auto add = [&](const std::string& name) { return links.add([&shed, name] { shed.push_back(name); }); };
    uint64_t session = add("session");
    links.touch(session);
    links.keep(session, true);
    links.touch(add("web"));
    now += 60s;
    add("chatty");
    now += 10ms;
    add("fresh");
    for (const char* expected : { "chatty", "fresh", "web" }) {
        EXPECT_TRUE(links.shedOldest());
        EXPECT_EQ(shed.back(), expected) << "a link that completed nothing goes first, however idle the others";
    }
    uint64_t late = add("late");
    links.touch(late);
    now += 2s;
    EXPECT_FALSE(links.shedOldest()) << "busy in the last five seconds";
    now += 10min;
    EXPECT_TRUE(links.shedOldest());
    EXPECT_EQ(shed.back(), "late");
    EXPECT_FALSE(links.shedOldest()) << "only the session is left, idle ten minutes";
    links.keep(session, false);
    EXPECT_TRUE(links.shedOldest());
    EXPECT_EQ(shed.back(), "session");
    EXPECT_EQ(links.size(), 0u);
}

// Uploads that declare large bodies and never finish them hold no more
// than the service's budget together: past it a large upload is answered
// "503" and closed; a small request is still served, and once the
// unfinished ones go, a large upload is taken again.
TEST(ServiceDurability, UnfinishedUploadsStayWithinTheBodyBudget)
{
    Service service;
    ServiceOptions options;
    options.seedDemo = true;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    const uint16_t http = service.ports().http;
    const std::string header = "POST /nothing/here.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
        + std::to_string(HttpServer::kMaxBodyBytes) + "\r\n\r\n";
    const int fit = int(HttpServer::kMaxBodyBytesInFlight / HttpServer::kMaxBodyBytes);
    std::vector<RawSocket> unfinished;
    for (int i = 0; i < fit; ++i) {
        unfinished.push_back(RawSocket::tcp(http));
        ASSERT_TRUE(unfinished.back().sendAll(header + std::string(256 * 1024, 'x')));
    }
    // The refusal comes after the header, before any of the body is read.
    for (int i = 0; i < 3; ++i) {
        RawSocket over = RawSocket::tcp(http);
        ASSERT_TRUE(over.sendAll(header));
        EXPECT_TRUE(over.receiveSome().starts_with("HTTP/1.1 503")) << i;
        EXPECT_TRUE(over.closedWithin(10s)) << i;
        EXPECT_LE(service.heldBodyBytes(), HttpServer::kMaxBodyBytesInFlight) << i;
    }
    EXPECT_EQ(httpRequest(http, "POST", "/nothing/here.php", std::string(1000, 'y')).status, 404);
    unfinished.clear();
    auto start = std::chrono::steady_clock::now();
    while (service.heldBodyBytes() > 0 && since(start) < 20s)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(service.heldBodyBytes(), 0u);
    EXPECT_EQ(httpRequest(http, "POST", "/nothing/here.php", std::string(1024 * 1024, 'y')).status, 404);
}

// A peer that trickles a byte now and then but never ends a message is as
// silent as one that sends nothing: it is closed after the idle time-out,
// over IM and over the web API alike.
TEST(ServiceDurability, ConnectionsThatNeverFinishAMessageAreClosedWhateverTrickles)
{
    Service service;
    ServiceOptions options;
    options.seedDemo = true;
    options.idleTimeout = 300ms;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    auto ports = service.ports();
    struct Case {
        const char* name;
        uint16_t port;
        std::string bytes; // sent one at a time
    };
    const Case cases[] = {
        { "im", ports.imTcp, xorBytes("Login\r\nUserName: 13800000001\r\nSequence: 1\r\nPassword: abcdefabcdefabcdefabcdefabcdefab\r\n", imTcpMask()) },
        { "http", ports.http, "GET /user/getcount_api.php?user=13800000001&padding=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa HTTP/1.1\r\nHost: 127.0.0.1\r\n" },
    };
    for (const Case& c : cases) {
        RawSocket drip = RawSocket::tcp(c.port);
        // A byte every 50 ms; bounded, so a connection never closed fails
        // the test instead of hanging it. Once closed, a send fails.
        bool closed = false;
        for (size_t i = 0; i < 400 && !closed; ++i) {
            closed = !drip.sendAll(std::string(1, c.bytes[i % c.bytes.size()]));
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(closed) << c.name;
    }
}

// A peer that asks and never reads: its answers pile up only to a cap, or
// a write deadline, and then it is closed. The service serves others all
// the while.
TEST(ServiceDurability, PeersThatNeverReadAreClosedBeforeTheirAnswersPileUp)
{
    Service service;
    ServiceOptions options;
    options.seedDemo = true;
    options.announceOnlineStatus = false;
    options.idleTimeout = 2s;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    auto ports = service.ports();

    ImTestClient greedy(ports.imTcp);
    ASSERT_NE(greedy.login(kAlice, "123456"), "");
    HeaderMessage keepAlive = HeaderMessage("KeepAlive").add("UserName", kAlice).add("SessionKey", greedy.sessionKey).add("Sequence", 7);
    bool imClosed = false;
    // Each answer is about a hundred bytes: 400,000 of them are far past the
    // socket buffers and the cap together.
    for (int i = 0; i < 400000 && !imClosed; ++i)
        imClosed = !greedy.send(keepAlive);
    EXPECT_TRUE(imClosed);

    RawSocket http = RawSocket::tcp(ports.http);
    std::string request = "GET /nothing/here.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    bool httpClosed = false;
    for (int i = 0; i < 400000 && !httpClosed; ++i)
        httpClosed = !http.sendAll(request);
    EXPECT_TRUE(httpClosed);

    ImTestClient other(ports.imTcp);
    EXPECT_NE(other.login(kBob, "123456"), "");
}

// Thirty links ask for a big picture and never read it: the replies the
// service holds for them stay within its budget (the rest are answered
// "503" and closed), and a new client is still answered.
TEST(ServiceDurability, WebRepliesNotTakenStayWithinTheServiceBudget)
{
    Service service;
    ServiceOptions options;
    options.seedDemo = true;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    const size_t pictureSize = 8 * 1024 * 1024;
    service.setHeadPicture(kAlice, "\x89PNG" + std::string(pictureSize - 4, 'x'));
    const uint16_t http = service.ports().http;
    std::vector<RawSocket> greedy;
    int refused = 0;
    for (int i = 0; i < 30; ++i) {
        greedy.push_back(RawSocket::tcp(http));
        ASSERT_TRUE(greedy.back().sendAll("GET /user/head.php?user=" + std::string(kAlice) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        // The start of the answer only: the reply has been made.
        std::string start = greedy.back().receiveSome();
        ASSERT_FALSE(start.empty()) << i;
        if (start.starts_with("HTTP/1.1 503"))
            ++refused;
        else
            EXPECT_TRUE(start.starts_with("HTTP/1.1 200")) << start.substr(0, 40);
        EXPECT_LE(service.queuedReplyBytes(), HttpServer::kMaxQueuedReplyBytes) << i;
    }
    // The socket buffers take a few megabytes of each reply, never a whole
    // picture: most of the thirty do not fit.
    EXPECT_GT(refused, 15);
    EXPECT_EQ(httpRequest(http, "GET", "/nothing/here.php").status, 404);
    // Once the links go, so do their replies.
    greedy.clear();
    auto start = std::chrono::steady_clock::now();
    while (service.queuedReplyBytes() > 0 && since(start) < 20s)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(service.queuedReplyBytes(), 0u);
}

// The cap is for output that piles up behind a peer: one message larger
// than it, sent with nothing waiting, and the next one behind it go out
// whole to a peer that reads.
TEST(ServiceDurability, OneMessageLargerThanTheQueueCapReachesAPeerThatReads)
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    RawSocket peer = RawSocket::tcp(acceptor.local_endpoint().port());
    asio::ip::tcp::socket accepted = acceptor.accept();
    const uint8_t mask = 0x5a;
    auto stream = MaskedStream::adopt(io, accepted.release(), false, mask);
    stream->start({});
    const std::string big = "Notice\r\nBody: " + std::string(5 * 1024 * 1024, 'a') + "\r\n\r\n";
    const std::string small = "KeepAlive\r\n\r\n";
    stream->send(big);
    stream->send(small); // behind the big one, under way
    const std::string message = big + small;
    auto guard = asio::make_work_guard(io);
    std::thread loop([&] { io.run(); });
    // Ends when the peer closes (or a receive times out): bounded either way.
    std::string received;
    while (received.size() < message.size()) {
        std::string bytes = peer.receiveSome();
        if (bytes.empty())
            break;
        received += bytes;
    }
    io.stop();
    loop.join();
    EXPECT_EQ(received.size(), message.size());
    EXPECT_TRUE(xorBytes(received, mask) == message);
}

// Partial messages over UDP from many addresses are forgotten once those
// addresses have gone quiet.
TEST(ServiceDurability, HalfSentUdpMessagesExpire)
{
    Service service;
    ServiceOptions options;
    options.seedDemo = true;
    options.idleTimeout = 300ms;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    auto masks = imUdpMasks();
    std::string partial = xorAlternating("Login\r\nUserName: 13800000001\r\n", masks[0], masks[1]);
    std::vector<RawSocket> peers;
    for (int i = 0; i < 50; ++i) {
        peers.push_back(RawSocket::udp());
        ASSERT_TRUE(peers.back().sendTo(partial, service.ports().imUdp));
    }
    auto start = std::chrono::steady_clock::now();
    while (service.imUdpPeers() < 50 && since(start) < 20s)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(service.imUdpPeers(), 50u);
    while (service.imUdpPeers() > 0 && since(start) < 20s)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(service.imUdpPeers(), 0u);
}

// The service as its own process, allowed 256 descriptors: 250 links that
// keep trickling a message they never finish and 30 that ask and never
// read take more than it has, and still a new client is answered, over IM
// and over the web API: at the limit the links idle longest make room.
TEST(ServiceDurability, AtTheDescriptorLimitANewClientIsStillAnswered)
{
    murrex::test::TempDir dir;
    hostile::LimitedService service(MURREX_SERVICE_BINARY, 256, dir.path());
    const uint16_t im = service.im, http = service.http;
    bool answered = false, served = false;
    int droppedWhenServed = 0;
    if (service.ready()) {
        std::vector<RawSocket> drips, greedy;
        for (int i = 0; i < 250; ++i)
            drips.push_back(RawSocket::tcp(im));
        std::string asks;
        for (int i = 0; i < 1000; ++i)
            asks += "GET /nothing/here.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (int i = 0; i < 30; ++i) {
            greedy.push_back(RawSocket::tcp(http));
            greedy.back().sendAll(asks);
        }
        // Each dripping link sends the next byte of a login whose header
        // line never ends, round after round, until the new clients are
        // done.
        std::atomic<bool> done { false };
        std::atomic<int> dropped { 0 };
        std::thread dripping([&] {
            const std::string message = xorBytes("Login\r\nUserName: 138" + std::string(4000, '0'), imTcpMask());
            for (size_t at = 0; !done && at < message.size(); ++at) {
                for (RawSocket& link : drips)
                    if (link.valid() && !link.sendAll(message.substr(at, 1))) {
                        link.close();
                        ++dropped;
                    }
                for (int i = 0; i < 10 && !done; ++i)
                    std::this_thread::sleep_for(20ms);
            }
        });
        // Until a new client is answered; bounded, so a service that never
        // answers fails the test instead of hanging it.
        const auto opened = std::chrono::steady_clock::now();
        while (!answered && since(opened) < 120s) {
            ImTestClient fresh(im);
            answered = !fresh.login(kAlice, "123456").empty();
        }
        while (!served && since(opened) < 120s)
            served = httpRequest(http, "GET", "/nothing/here.php").status == 404;
        // Room was made by shedding a few links, not by the idle time-out
        // closing them all (90 s after they opened).
        droppedWhenServed = dropped;
        done = true;
        dripping.join();
    }
    service.stop();
    ASSERT_TRUE(service.ready()) << service.portsText;
    EXPECT_TRUE(answered);
    EXPECT_TRUE(served);
    EXPECT_LT(droppedWhenServed, 125);
}

// The service as its own process, allowed 256 descriptors, with two phones
// signed in: 260 IM links that never sign in and chatter, and 200 uploads
// that declare the largest body and never finish it, each opened again
// whenever the service closes it. New clients are still answered, the two
// phones keep their sessions, and the bodies on their way in stay within
// the service's budget.
TEST(ServiceDurability, ChattyLinksAndUnfinishedUploadsNeitherShutTheServiceNorFillItsMemory)
{
    murrex::test::TempDir dir;
    hostile::LimitedService service(MURREX_SERVICE_BINARY, 256, dir.path());
    ASSERT_TRUE(service.ready()) << service.portsText;
    hostile::Session bob(service.im, kBob, "123456");
    hostile::Session carol(service.im, "13800000003", "123456");
    ASSERT_TRUE(bob.signedIn() && carol.signedIn());
    const size_t before = service.residentBytes();
    hostile::HostileLinks links(service.im, service.http, 260, 200, 1s, 1024 * 1024);
    std::atomic<bool> done { false };
    std::thread flood([&] {
        while (!done) {
            links.round();
            std::this_thread::sleep_for(20ms);
        }
    });
    // At the limit: the service closes links to make room, and the
    // unfinished bodies have reached the budget (an upload refused).
    const auto start = std::chrono::steady_clock::now();
    while ((links.closedByService() < 50 || links.refusedUploads() == 0) && since(start) < 60s)
        std::this_thread::sleep_for(20ms);
    int answered = 0, served = 0;
    size_t peak = 0;
    for (int probe = 0; probe < 3; ++probe) {
        answered += hostile::probeLogin(service.im, kAlice, "123456", 30s).has_value();
        served += hostile::probeRequest(service.http, 30s).has_value();
        peak = std::max(peak, service.residentBytes());
    }
    done = true;
    flood.join();
    const bool bobKept = bob.keepAlive(), carolKept = carol.keepAlive();
    EXPECT_GE(links.closedByService(), 50);
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(served, 3);
    EXPECT_TRUE(bobKept);
    EXPECT_TRUE(carolKept);
    EXPECT_GT(links.refusedUploads(), 0);
    EXPECT_LE(peak, before + HttpServer::kMaxBodyBytesInFlight + hostile::kLinksOwnBytes) << "before " << before << ", peak " << peak;
    EXPECT_TRUE(service.stop());
}
