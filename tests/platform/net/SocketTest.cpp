/*
 * Exercises address parsing, host resolution and the TCP and UDP sockets against real loopback
 * sockets. Most tests set callbacks that record into local variables, start an exchange, then spin
 * the main run loop until a predicate over those variables holds. The UDP tests that call
 * receive() block instead and leave the loop alone. Servers bind without naming a port and clients
 * read the real one from localAddress(), so no fixed port is needed.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetAddress.h"
#include "platform/net/Resolver.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "platform/net/UdpSocket.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace murrex::platform;
using namespace std::chrono_literals;

namespace {

RunLoop& loop() { return RunLoop::main(); }

// The 10 s limit is longer than the 5 s connect time-outs used below, so a connect that times out
// can still be reported within the wait.
bool spinLoop(const std::function<bool()>& predicate) { return loop().runUntil(predicate, 10s); }

// Built from a range rather than a C string, so zero bytes survive.
std::string text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

NetAddress loopbackOf(AddressFamily family)
{
    return family == AddressFamily::IPv6 ? NetAddress::ipv6Loopback() : NetAddress::ipv4Loopback();
}

// An echo server on the main loop: whatever a connection sends comes back.
struct EchoServer {
    TcpListener listener;
    std::vector<std::unique_ptr<TcpSocket>> connections;

    // Call it once on an object that stays where it is, as the accept callback keeps this.
    bool start(AddressFamily family)
    {
        listener.onAccept = [this](std::unique_ptr<TcpSocket> connection) {
            // The callback lives inside the socket it points to, so a raw pointer is enough.
            // Moving the unique_ptr into the vector, or the vector growing, does not move the
            // socket itself.
            TcpSocket* raw = connection.get();
            raw->onData = [raw](std::span<const uint8_t> bytes) { raw->write(bytes); };
            connections.push_back(std::move(connection));
        };
        return listener.listen(loopbackOf(family));
    }
    // Valid only after start() has returned true, since it dereferences the listener's address
    // unchecked.
    NetAddress address() const { return *listener.localAddress(); }
};

class SocketFamilyTest : public testing::TestWithParam<AddressFamily> {
protected:
    // Runs before each parameterised test; a skip here keeps the test body from running. Binding
    // is tried as well as opening a socket because a kernel may support IPv6 while no interface
    // carries ::1.
    void SetUp() override
    {
        if (GetParam() == AddressFamily::IPv6) {
            int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
            sockaddr_storage storage;
            socklen_t length = NetAddress::ipv6Loopback().toSockaddr(storage);
            bool usable = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!usable)
                GTEST_SKIP() << "::1 is not available here";
        }
    }
};

}

TEST(NetAddress, ParsesAndFormats)
{
    struct Case {
        const char* in;
        bool valid;
        const char* formatted;
    };
    // The less obvious rows: an unbracketed "::1" is all address and no port, an IPv4-mapped
    // address comes out as plain IPv4, 65535 is the highest port and 65536 is refused, a colon
    // must be followed by digits only, and brackets are for IPv6 alone.
    const Case cases[] = {
        { "1.2.3.4", true, "1.2.3.4:0" },
        { "1.2.3.4:80", true, "1.2.3.4:80" },
        { "::1", true, "[::1]:0" },
        { "[::1]:80", true, "[::1]:80" },
        { "[2001:db8::1]:65535", true, "[2001:db8::1]:65535" },
        { "[::ffff:10.0.0.1]:5", true, "10.0.0.1:5" },
        { "64:ff9b::102:304", true, "[64:ff9b::102:304]:0" },
        { "1.2.3.4:65536", false, "" },
        { "1.2.3.4:", false, "" },
        { "1.2.3.4:8x", false, "" },
        { "[::1", false, "" },
        { "[::1]80", false, "" },
        { "[1.2.3.4]:80", false, "" },
        { "256.1.1.1", false, "" },
        { "host.example", false, "" },
        { "", false, "" },
        { "[]:1", false, "" },
    };
    for (const auto& c : cases) {
        auto parsed = NetAddress::parse(c.in);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.in;
        // The refused rows end here, as there is no value to format or convert.
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->toString(), c.formatted) << c.in;
        // Parsing the formatted text, and below it converting to a sockaddr and back, must both
        // give an equal address, port included.
        EXPECT_EQ(NetAddress::parse(parsed->toString()), parsed) << c.in;
        sockaddr_storage storage;
        socklen_t length = parsed->toSockaddr(storage);
        EXPECT_EQ(NetAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&storage), length), parsed) << c.in;
    }
    // The second argument supplies the port when the text has none.
    EXPECT_EQ(NetAddress::parse("10.0.0.1", 8080)->port(), 8080);
    EXPECT_TRUE(NetAddress::parse("127.0.0.9")->isLoopback());
    EXPECT_TRUE(NetAddress::parse("::1")->isLoopback());
    EXPECT_FALSE(NetAddress::parse("::2")->isLoopback());
    EXPECT_TRUE(NetAddress::ipv6Any().isUnspecified());
}

TEST(Resolver, NumericAndPreference)
{
    auto numeric = resolveHost("10.1.2.3", 99);
    ASSERT_EQ(numeric.size(), 1u);
    EXPECT_EQ(numeric[0].toString(), "10.1.2.3:99");
    // Asking for IPv6 only filters out an IPv4 literal and leaves an empty list; it is not mapped
    // into IPv6.
    EXPECT_TRUE(resolveHost("10.1.2.3", 99, { AddressFamily::IPv6, false }).empty());
    EXPECT_EQ(resolveFirstIPv4("10.1.2.3")->hostText(), "10.1.2.3");
    EXPECT_TRUE(resolveHost("").empty());

    auto local = resolveHost("localhost", 7, { AddressFamily::Any, true });
    if (local.empty())
        GTEST_SKIP() << "localhost does not resolve here";
    for (const auto& a : local)
        EXPECT_EQ(a.port(), 7);
    // From the first IPv4 entry onwards no IPv6 one may follow. If there is no IPv4 entry the
    // range is empty and the check holds trivially.
    auto firstV4 = std::find_if(local.begin(), local.end(), [](const NetAddress& a) { return a.isIPv4(); });
    EXPECT_TRUE(std::none_of(firstV4, local.end(), [](const NetAddress& a) { return a.isIPv6(); })) << "IPv6 first when preferred";
}

TEST_P(SocketFamilyTest, TcpEcho)
{
    EchoServer server;
    ASSERT_TRUE(server.start(GetParam()));

    TcpSocket client;
    bool connected = false;
    std::string received;
    std::vector<long> written;
    client.onConnected = [&] { connected = true; };
    client.onData = [&](std::span<const uint8_t> bytes) { received += text(bytes); };
    client.onWritten = [&](long tag) { written.push_back(tag); };
    // Big enough that the kernel takes it in pieces.
    std::string big(3 * 1024 * 1024, '\0');
    // The pattern repeats only every 256 bytes, because 7 is odd, so a piece that is lost or
    // shifted shows up unless the slip is a multiple of 256.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);

    client.write("hello ", 1); // queued before the connection is up
    ASSERT_TRUE(client.connect(server.address(), 5s));
    // connect() only starts the attempt: even on loopback the outcome is reported later, from the
    // loop. The second write is therefore queued behind the first, and both must go out in that
    // order.
    EXPECT_EQ(client.state(), TcpSocket::State::Connecting);
    client.write(big, 2);
    // The 6 is the length of "hello ".
    ASSERT_TRUE(spinLoop([&] { return received.size() == big.size() + 6; }));
    EXPECT_TRUE(connected);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 3 MB strings.
    EXPECT_TRUE(received == "hello " + big);
    EXPECT_EQ(written, (std::vector<long> { 1, 2 }));
    EXPECT_EQ(client.pendingWriteBytes(), 0u);

    // Connected and idle: the bytes leave at once, the report follows on
    // the loop, in order.
    client.write("a", 3);
    client.write("b", 4);
    // Still two: onWritten must not be called from inside write(), even when the bytes have
    // already left.
    EXPECT_EQ(written.size(), 2u);
    // Waits for both the reports and the echo, since either may finish first. The 8 is "hello "
    // plus "a" and "b".
    ASSERT_TRUE(spinLoop([&] { return written.size() == 4 && received.size() == big.size() + 8; }));
    EXPECT_EQ(written, (std::vector<long> { 1, 2, 3, 4 }));
    EXPECT_EQ(received.substr(received.size() - 2), "ab");
    EXPECT_EQ(client.peerAddress(), server.address());
    EXPECT_EQ(client.localAddress()->family(), GetParam());
}

TEST_P(SocketFamilyTest, UdpEchoOnTheRunLoop)
{
    UdpSocket server;
    ASSERT_TRUE(server.bind(loopbackOf(GetParam())));
    server.onReceive = [&](std::span<const uint8_t> bytes, const NetAddress& from) { server.sendTo(bytes, from); };
    ASSERT_TRUE(server.startReceiving());

    UdpSocket client;
    ASSERT_TRUE(client.bind(loopbackOf(GetParam())));
    std::vector<std::pair<std::string, NetAddress>> echoes;
    client.onReceive = [&](std::span<const uint8_t> bytes, const NetAddress& from) { echoes.emplace_back(text(bytes), from); };
    ASSERT_TRUE(client.startReceiving());

    // The length is given because the zero byte would otherwise end the string after one
    // character.
    std::string binary("\x86\x00\x01\xff", 4);
    ASSERT_TRUE(client.sendTo("one", *server.localAddress()));
    ASSERT_TRUE(client.sendTo(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(binary.data()), binary.size()), *server.localAddress()));
    ASSERT_TRUE(spinLoop([&] { return echoes.size() == 2; }));
    EXPECT_EQ(echoes[0].first, "one");
    EXPECT_EQ(echoes[1].first, binary);
    // The reply must carry the server's bound address as its source, not some other port.
    EXPECT_EQ(echoes[0].second, *server.localAddress());
}

TEST_P(SocketFamilyTest, UdpReceiveThreadAndConnectedPeer)
{
    UdpSocket server;
    ASSERT_TRUE(server.bind(loopbackOf(GetParam())));
    // The main loop is not run in this test, so this callback has to be served by the server's own
    // receive thread while the client blocks in receive().
    server.onReceive = [&](std::span<const uint8_t> bytes, const NetAddress& from) {
        std::string reply = "re:" + text(bytes);
        server.sendTo(reply, from);
    };
    ASSERT_TRUE(server.startReceiveThread());

    UdpSocket client;
    // connect() fixes the peer, so send() needs no address and the client no explicit bind.
    ASSERT_TRUE(client.connect(*server.localAddress()));
    std::string ping = "Type: Ping";
    ASSERT_TRUE(client.send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ping.data()), ping.size())));
    auto reply = client.receive(10s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::string(reply->bytes.begin(), reply->bytes.end()), "re:Type: Ping");
    EXPECT_EQ(reply->from, *server.localAddress());
    // Closed by hand while the callback's captures are still alive, and so that the state after
    // closing can be checked.
    server.close();
    EXPECT_FALSE(server.isOpen());
}

// The generator names the instances IPv4 and IPv6 instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Families, SocketFamilyTest, testing::Values(AddressFamily::IPv4, AddressFamily::IPv6),
    [](const auto& info) { return info.param == AddressFamily::IPv6 ? std::string("IPv6") : std::string("IPv4"); });

TEST(UdpSocket, CloseFromAnotherThreadEndsABlockedReceive)
{
    UdpSocket socket;
    ASSERT_TRUE(socket.bind(NetAddress::ipv4Loopback()));
    std::atomic<bool> returned { false };
    std::optional<Datagram> result;
    std::thread receiver([&] {
        // With a wait of an hour, only close() can explain a prompt return. Nothing makes the
        // thread reach receive() first, so the test also covers a close that comes before the
        // call; both must give an empty result.
        result = socket.receive(std::chrono::hours(1));
        returned = true;
    });
    socket.close();
    receiver.join();
    EXPECT_TRUE(returned);
    // result is a plain variable, so it is read only after the join.
    EXPECT_FALSE(result);
    EXPECT_FALSE(socket.receive(1s)) << "a closed socket returns at once";
    EXPECT_TRUE(socket.bind(NetAddress::ipv4Loopback())) << "and can be opened again";
}

TEST(UdpSocket, DualStackSocketSeesIPv4PeersAsIPv4)
{
    UdpSocket server;
    if (!server.bind(NetAddress::ipv6Any()))
        GTEST_SKIP() << "no IPv6 here";
    UdpSocket client;
    ASSERT_TRUE(client.bind(NetAddress::ipv4Loopback()));
    ASSERT_TRUE(client.sendTo("x", NetAddress::ipv4Loopback(server.localAddress()->port())));
    auto got = server.receive(10s);
    ASSERT_TRUE(got);
    // An IPv6 socket gets an IPv4 sender as ::ffff:127.0.0.1. Equality with the client's own
    // address shows that it has been turned back into IPv4.
    EXPECT_EQ(got->from, *client.localAddress());
    // The way back needs the opposite step: the IPv4 address must be mapped again before the IPv6
    // socket can send to it.
    ASSERT_TRUE(server.sendTo("y", got->from));
    auto back = client.receive(10s);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes, std::vector<uint8_t> { 'y' });
}

TEST(TcpSocket, RefusedConnectionIsReported)
{
    uint16_t port;
    {
        // Borrows a port the kernel considers free. The listener is gone at the closing brace, so
        // nothing should answer there and the connect is refused.
        TcpListener probe;
        ASSERT_TRUE(probe.listen(NetAddress::ipv4Loopback()));
        port = probe.localAddress()->port();
    }
    TcpSocket client;
    std::optional<SocketError> closed;
    bool connected = false;
    client.onConnected = [&] { connected = true; };
    client.onClosed = [&](SocketError e) { closed = e; };
    // True means only that the attempt began; the refusal arrives through onClosed.
    ASSERT_TRUE(client.connect(NetAddress::ipv4Loopback(port), 5s));
    ASSERT_TRUE(spinLoop([&] { return closed.has_value(); }));
    EXPECT_EQ(*closed, SocketError::ConnectionRefused);
    EXPECT_FALSE(connected);
    EXPECT_EQ(client.state(), TcpSocket::State::Closed);
}

TEST(TcpSocket, ConnectTimesOutOnTheProcessClock)
{
    // A listener whose accept queue is full drops further handshakes, so
    // the connection stays pending until the time-out fires.
    int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_storage storage;
    socklen_t length = NetAddress::ipv4Loopback().toSockaddr(storage);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&storage), length), 0);
    // Linux still queues one connection with a backlog of 0, so the four fillers below are more
    // than enough to fill it.
    ASSERT_EQ(::listen(blocker, 0), 0);
    // getsockname uses the length as input too, so it is set back to the full buffer size.
    length = sizeof storage;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&storage), &length);
    NetAddress target = *NetAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&storage), length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect that gets no answer would otherwise stall the test.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        target.toSockaddr(storage);
        ::connect(fd, reinterpret_cast<sockaddr*>(&storage), sizeof(sockaddr_in));
        fillers.push_back(fd);
    }

    // Installed before connect() so that the 8 s deadline is measured on this clock and no real
    // time has to pass.
    ManualClock manual;
    setClock(&manual);
    TcpSocket client;
    std::optional<SocketError> closed;
    bool connected = false;
    client.onConnected = [&] { connected = true; };
    client.onClosed = [&](SocketError e) { closed = e; };
    ASSERT_TRUE(client.connect(target, 8s));
    loop().drain();
    loop().advanceBy(7s);
    // At 7 s the attempt must still be pending; one more second reaches the deadline. The state is
    // only noted here, and judged after the clean-up and the possible skip.
    bool pendingBeforeDeadline = !closed && !connected;
    loop().advanceBy(1s);
    // The manual clock is a local, so it must be uninstalled before the function can return.
    setClock(nullptr);
    for (int fd : fillers)
        ::close(fd);
    ::close(blocker);
    if (connected)
        GTEST_SKIP() << "this kernel accepted past a full backlog";
    EXPECT_TRUE(pendingBeforeDeadline);
    ASSERT_TRUE(closed);
    EXPECT_EQ(*closed, SocketError::TimedOut);
}

TEST(TcpSocket, PeerClosingMidStreamDeliversTheRestThenCloses)
{
    TcpListener listener;
    std::unique_ptr<TcpSocket> peer;
    listener.onAccept = [&](std::unique_ptr<TcpSocket> c) {
        peer = std::move(c);
        peer->write("Type: Login\r\nSeq");
        peer->closeAfterWriting();
    };
    ASSERT_TRUE(listener.listen(NetAddress::ipv4Loopback()));

    TcpSocket client;
    std::string received;
    std::optional<SocketError> closed;
    client.onData = [&](std::span<const uint8_t> bytes) { received += text(bytes); };
    client.onClosed = [&](SocketError e) { closed = e; };
    ASSERT_TRUE(client.connect(*listener.localAddress(), 5s));
    // Waits for the close alone. The check on received then proves that the last bytes are
    // delivered before onClosed.
    ASSERT_TRUE(spinLoop([&] { return closed.has_value(); }));
    EXPECT_EQ(received, "Type: Login\r\nSeq");
    EXPECT_EQ(*closed, SocketError::ClosedByPeer);
    // A write after the close is dropped, not queued.
    client.write("ignored after close");
    EXPECT_EQ(client.pendingWriteBytes(), 0u);
}

TEST(TcpSocket, WritingToAVanishedPeerFailsOnce)
{
    TcpListener listener;
    std::unique_ptr<TcpSocket> peer;
    listener.onAccept = [&](std::unique_ptr<TcpSocket> c) { peer = std::move(c); };
    ASSERT_TRUE(listener.listen(NetAddress::ipv4Loopback()));
    TcpSocket client;
    int closes = 0;
    SocketError error = SocketError::None;
    client.onClosed = [&](SocketError e) {
        ++closes;
        error = e;
    };
    ASSERT_TRUE(client.connect(*listener.localAddress(), 5s));
    // Both sides must be up: the client can be connected before the listener has handed over its
    // end.
    ASSERT_TRUE(spinLoop([&] { return peer && client.isConnected(); }));
    // Whatever reaches a closed peer is answered with a reset.
    peer.reset();
    std::string chunk(64 * 1024, 'b');
    // A first write may still succeed, as the reset comes back only afterwards, so each pass
    // writes again until the failure shows. The size test keeps the queue below two chunks, 131072
    // bytes.
    ASSERT_TRUE(spinLoop([&] {
        if (closes == 0 && client.pendingWriteBytes() < chunk.size())
            client.write(chunk);
        return closes > 0;
    }));
    // Gives a second onClosed the chance to arrive, so that the count of one means something.
    loop().drain();
    EXPECT_EQ(closes, 1);
    // Which error comes first depends on timing: the end of the stream or the reset.
    EXPECT_TRUE(error == SocketError::ConnectionReset || error == SocketError::ClosedByPeer) << socketErrorText(error);
}

TEST(TcpSocket, CloseAfterWritingFlushesEverything)
{
    TcpListener listener;
    std::unique_ptr<TcpSocket> peer;
    std::string atPeer;
    bool peerSawEnd = false;
    listener.onAccept = [&](std::unique_ptr<TcpSocket> c) {
        peer = std::move(c);
        peer->onData = [&](std::span<const uint8_t> bytes) { atPeer += text(bytes); };
        peer->onClosed = [&](SocketError) { peerSawEnd = true; };
    };
    ASSERT_TRUE(listener.listen(NetAddress::ipv4Loopback()));
    TcpSocket client;
    std::optional<SocketError> closed;
    client.onClosed = [&](SocketError e) { closed = e; };
    ASSERT_TRUE(client.connect(*listener.localAddress(), 5s));
    std::string payload(2 * 1024 * 1024, 'm');
    client.write(payload);
    // Called with up to 2 MB still queued, so the close has to wait until the last byte is out.
    client.closeAfterWriting();
    ASSERT_TRUE(spinLoop([&] { return peerSawEnd && closed; }));
    EXPECT_EQ(atPeer.size(), payload.size());
    // An orderly close from this side reports None, whereas ClosedByPeer is for the other end
    // hanging up.
    EXPECT_EQ(*closed, SocketError::None);
}

TEST(TcpSocket, CallbackMayDestroyTheSocket)
{
    EchoServer server;
    ASSERT_TRUE(server.start(AddressFamily::IPv4));
    auto client = std::make_unique<TcpSocket>();
    bool gotData = false;
    // The socket is destroyed inside its own callback, and this lambda with it. The flag is
    // therefore set first, and nothing may use the captures after the reset.
    client->onData = [&](std::span<const uint8_t>) {
        gotData = true;
        client.reset();
    };
    ASSERT_TRUE(client->connect(server.address(), 5s));
    client->write("ping");
    ASSERT_TRUE(spinLoop([&] { return gotData; }));
    // Runs whatever the loop still holds for the destroyed socket, which must not touch it.
    loop().drain();
    EXPECT_FALSE(client);
}

TEST(TcpSocket, ConnectToHostTriesEachAddress)
{
    if (resolveHost("localhost").empty())
        GTEST_SKIP() << "localhost does not resolve here";
    EchoServer server; // IPv4 only: a "::1" answer of localhost is refused first
    ASSERT_TRUE(server.start(AddressFamily::IPv4));
    TcpSocket client;
    bool connected = false;
    std::optional<SocketError> closed;
    client.onConnected = [&] { connected = true; };
    client.onClosed = [&](SocketError e) { closed = e; };
    ASSERT_TRUE(client.connectToHost("localhost", server.address().port(), 5s, true));
    // Stops on either outcome. A refused first address must not be reported through onClosed while
    // others remain, or the wait would end with connected still false.
    ASSERT_TRUE(spinLoop([&] { return connected || closed; }));
    EXPECT_TRUE(connected) << (closed ? socketErrorText(*closed) : "");
}
