// Throughput of the socket layer on loopback and of the text helpers that
// every request goes through.
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetAddress.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "platform/net/UdpSocket.h"
#include "platform/net/UrlEscape.h"

#include <benchmark/benchmark.h>

using namespace murrex::platform;
using namespace std::chrono_literals;

static void EscapeQueryValue(benchmark::State& state)
{
    // Mixes plain characters with ones a query value must escape: #, space, +, =, & and non-ASCII
    // text. The byte rate counts the unescaped input.
    std::string value = "13800000000#V2.3.1#IPHONE#NEWUNPB#8#张三 a+b=c&d";
    for (auto _ : state)
        benchmark::DoNotOptimize(escapeQueryValue(value));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(value.size()));
}
BENCHMARK(EscapeQueryValue);

static void ParseAddress(benchmark::State& state)
{
    for (auto _ : state) {
        // One step parses both forms, a bracketed IPv6 address with a port and an IPv4 one, so the
        // time shown is for the pair.
        benchmark::DoNotOptimize(NetAddress::parse("[2001:db8::1]:8080"));
        benchmark::DoNotOptimize(NetAddress::parse("192.168.100.200:8056"));
    }
}
BENCHMARK(ParseAddress);

// Bytes through one TCP connection and back, both ends on one run loop.
static void TcpEchoOnTheRunLoop(benchmark::State& state)
{
    RunLoop& loop = RunLoop::main();
    TcpListener listener;
    std::unique_ptr<TcpSocket> server;
    listener.onAccept = [&](std::unique_ptr<TcpSocket> c) {
        // The accepted socket is moved out to the enclosing scope, where it lives until the
        // benchmark ends, and echoes whatever arrives.
        server = std::move(c);
        server->onData = [&](std::span<const uint8_t> bytes) { server->write(bytes); };
    };
    listener.listen(NetAddress::ipv4Loopback());
    TcpSocket client;
    size_t received = 0;
    client.onData = [&](std::span<const uint8_t> bytes) { received += bytes.size(); };
    client.connect(*listener.localAddress(), 5s);
    // Waits for both ends, since the client can be connected before the loop has run the accept
    // callback.
    loop.runUntil([&] { return client.isConnected() && server; }, 5s);

    std::string chunk(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        received = 0;
        client.write(chunk);
        // TCP may return the chunk in several parts, so the sum is awaited, not a single callback.
        // The count is reset before each write.
        loop.runUntil([&] { return received == chunk.size(); }, 10s);
    }
    // Each byte is counted once although it travels there and back.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(TcpEchoOnTheRunLoop)->Arg(1424)->Arg(64 * 1024)->Arg(1 << 20);

// Media-sized datagrams round trip, both ends on one run loop.
static void UdpEchoOnTheRunLoop(benchmark::State& state)
{
    RunLoop& loop = RunLoop::main();
    UdpSocket server;
    server.bind(NetAddress::ipv4Loopback());
    // Answers whichever address the datagram came from, so the server needs no knowledge of the
    // client's port.
    server.onReceive = [&](std::span<const uint8_t> bytes, const NetAddress& from) { server.sendTo(bytes, from); };
    server.startReceiving(loop);
    UdpSocket client;
    client.bind(NetAddress::ipv4Loopback());
    int received = 0;
    client.onReceive = [&](std::span<const uint8_t>, const NetAddress&) { ++received; };
    client.startReceiving(loop);
    std::vector<uint8_t> packet(172, 0x86);
    NetAddress to = *server.localAddress();
    for (auto _ : state) {
        received = 0;
        client.sendTo(packet, to);
        // Only one datagram is under way at a time, so this measures round trips, not a flood. A
        // lost one would hold its step until the 10 second limit.
        loop.runUntil([&] { return received == 1; }, 10s);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(UdpEchoOnTheRunLoop);
