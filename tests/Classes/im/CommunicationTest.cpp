/*
 * Checks the chat transport through its public calls: what reaches the link, what reaches the
 * delegate and what stays queued for resending. The TCP tests run Communication on a fake link and
 * a manual clock; they typically call connect(), write or deliver text, then advance the time so
 * that resends, timeouts and keep-alives fall due. The UDP and TcpImLink tests use real loopback
 * sockets and turn the main run loop until a condition holds. The static helpers and SendList are
 * called directly, without the fixture.
 */
#include "Classes/im/ByteMask.h"
#include "Classes/im/Communication.h"
#include "Classes/im/ImMessage.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/im/TcpImLink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "tests/Classes/im/FakeLink.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

using namespace murrex;
using namespace murrex::im;
using namespace murrex::im::test;

namespace {

// Receives Communication's callbacks and only records them. sendKeepAlive counts instead of
// writing, so a keep-alive that falls due during a long advance adds nothing to the link's written
// list and the write counts stay those of the queued entry. A test sets asleep to choose what
// isSleep answers.
struct RecordingDelegate : CommunicationDelegate {
    void onRecvResponse(const std::string& text) override { received.push_back(text); }
    void onTimeout(const std::string& text) override { timeouts.push_back(text); }
    bool isSleep() override { return asleep; }
    void sendKeepAlive() override { ++keepAlives; }
    void cancelLocalNotifications() override { ++cancels; }
    std::vector<std::string> received;
    std::vector<std::string> timeouts;
    bool asleep { false };
    int keepAlives { 0 };
    int cancels { 0 };
};

// Equal arguments give equal text, so a test can compare a timed-out or resent message with a
// fresh call: chat(4, "old-key") and chat(4, "new-key") differ in the SessionKey value alone.
std::string chat(int sequence, std::string_view key = "k1")
{
    return ImMessage("ClientMsg").add("From", "a").add("Sequence", int64_t(sequence)).add("SessionKey", key).add("MsgType", "Talk").text();
}

class CommunicationTest : public ::testing::Test {
protected:
    // Declaration order matters: the manual clock is in place before comm is built, and comm,
    // which uses delegate and links, is declared last so that it is destroyed before them.
    ManualClockScope time;
    RecordingDelegate delegate;
    FakeLinks links;
    Communication comm { delegate, links.factory() };

    // Gives a test an open TCP link. The fake link exists only once Start has asked the factory
    // for it, so links.last() must come after Start. The reference returned is to the link of this
    // Start.
    FakeLink& connect()
    {
        comm.Start(Communication::ModeTcp, "10.0.0.1", 8080);
        links.last().connectNow();
        // Advancing by zero runs what is already due without moving the clock, so resend times in
        // the tests count from the moment of connecting.
        time.advance(0);
        return links.last();
    }
};

}

TEST_F(CommunicationTest, StartsOverTcpAndMasksWrites)
{
    FakeLink& link = connect();
    EXPECT_EQ(link.host_, "10.0.0.1");
    EXPECT_EQ(link.port_, 8080);
    EXPECT_FALSE(comm.IsClosed());
    // WriteData sends once and queues nothing; the resend tests below go through WriteCommand
    // instead.
    ASSERT_TRUE(comm.WriteData("Type: X\r\n\r\n"));
    ASSERT_EQ(link.written.size(), 1u);
    EXPECT_EQ(link.written[0], "Type: X\r\n\r\n"); // FakeLink unmasks what it is given
}

// The IPv4 literal is put behind 64:ff9b::, the well-known NAT64 prefix. The flag has to be set
// before Start, because the host is handed to the link there; no connection is needed to read it
// back.
TEST_F(CommunicationTest, IPv6OnlyNetworkReachesIPv4ServerThroughPrefix)
{
    comm.setIPv6Only(true);
    comm.Start(Communication::ModeTcp, "10.0.0.1", 8080);
    EXPECT_EQ(links.last().host_, "64:ff9b::10.0.0.1");
}

// The try count covers resends, not the first write. With 5 tries the text goes out at 0 s, then
// at 3, 6, 9, 12 and 15 s, which makes six writes; the tick at 18 s finds no tries left, reports
// the timeout and drops the entry. Hence the look at 17.9 s and again at 18.1 s.
TEST_F(CommunicationTest, FiveTriesMeanSixWritesThenOneTimeOut)
{
    FakeLink& link = connect();
    comm.WriteCommand(chat(1), 1, true, 5);
    time.advance(17.9);
    EXPECT_EQ(link.written.size(), 6u);
    EXPECT_TRUE(delegate.timeouts.empty());
    time.advance(0.2);
    ASSERT_EQ(delegate.timeouts.size(), 1u);
    EXPECT_EQ(delegate.timeouts[0], chat(1));
    EXPECT_EQ(comm.sendList().size(), 0u);
}

TEST_F(CommunicationTest, NineTriesMeanTenWrites)
{
    FakeLink& link = connect();
    comm.WriteCommand(ImMessage("NAT").add("Sequence", int64_t(3)).text(), 3, true, 9);
    // Nine resends end at 27 s and the timeout comes at 30 s. The other 30 s show that an entry
    // that has timed out is neither written nor reported again.
    time.advance(60);
    EXPECT_EQ(link.written.size(), 10u);
    EXPECT_EQ(delegate.timeouts.size(), 1u);
}

// Matching goes by the Sequence value alone, so a type unrelated to the queued ClientMsg still
// confirms it. The 30 s advance passes the 18 s at which five tries would have run out.
TEST_F(CommunicationTest, AnyMessageWithTheSequenceEndsResending)
{
    FakeLink& link = connect();
    comm.WriteCommand(chat(5), 5, true, 5);
    link.deliver("Type: Whatever\r\nSequence: 5\r\n\r\n");
    time.advance(30);
    EXPECT_EQ(link.written.size(), 1u);
    EXPECT_TRUE(delegate.timeouts.empty());
    ASSERT_EQ(delegate.received.size(), 1u);
}

// A ServerAck with a non-zero ClusterID neither removes the entry nor reaches the delegate. The
// same answer with ClusterID 0 does both, so the entry for sequence 9 survives the first delivery
// and goes with the second.
TEST_F(CommunicationTest, GroupServerAckIsIgnoredButPlainOneCounts)
{
    FakeLink& link = connect();
    comm.WriteCommand(chat(9), 9, true, 5);
    link.deliver("Type: ClientMsg\r\nSequence: 9\r\nMsgType: ServerAck\r\nClusterID: 12\r\n\r\n");
    time.advance(0);
    EXPECT_TRUE(comm.sendList().contains(9));
    EXPECT_TRUE(delegate.received.empty());
    link.deliver("Type: ClientMsg\r\nSequence: 9\r\nMsgType: ServerAck\r\nClusterID: 0\r\n\r\n");
    time.advance(0);
    EXPECT_FALSE(comm.sendList().contains(9));
    EXPECT_EQ(delegate.received.size(), 1u);
}

TEST_F(CommunicationTest, MessageWithoutSequenceRemovesNothingAndIsHandedOn)
{
    FakeLink& link = connect();
    comm.WriteCommand(chat(2), 2, true, 5);
    // One delivery carries two messages, which must be split at the blank line. The first has the
    // queued number under ID, the second has an empty Sequence; neither may count as an answer to
    // entry 2.
    link.deliver("Type: Bulletin\r\nID: 2\r\n\r\nType: KickOff\r\nSequence: \r\n\r\n");
    time.advance(0);
    EXPECT_TRUE(comm.sendList().contains(2));
    ASSERT_EQ(delegate.received.size(), 2u);
    EXPECT_EQ(imValue(delegate.received[0], "Type"), "Bulletin");
    EXPECT_EQ(imValue(delegate.received[1], "Type"), "KickOff");
}

// A ClientMsg answer with RetValue Failed is not a confirmation, although its sequence matches:
// the event is posted once, the entry stays queued for resending and the delegate gets no text.
TEST_F(CommunicationTest, FailedChatAnswerKeepsEntryAndAsksForRelogin)
{
    // The log names the events it counts and is created before the delivery that posts them.
    EventLog events({ "keepalivetimeout" });
    FakeLink& link = connect();
    comm.WriteCommand(chat(4), 4, true, 5);
    link.deliver("Type: ClientMsg\r\nSequence: 4\r\nRetValue: Failed\r\n\r\n");
    time.advance(0);
    EXPECT_EQ(events.count("keepalivetimeout"), 1u);
    EXPECT_TRUE(comm.sendList().contains(4));
    EXPECT_TRUE(delegate.received.empty());
}

TEST_F(CommunicationTest, SavedMessagesResendWithNewSessionKeyAndTwoTries)
{
    FakeLink& link = connect();
    comm.WriteCommand(chat(4, "old-key"), 4, true, 5);
    comm.WriteCommand(ImMessage("KeepAlive").add("Sequence", int64_t(5)).text(), 5, true, 5);
    // Saving must come before clearing: ClearSendData empties the active list but leaves the saved
    // one, which is what ResendClientAndNatMsg reads. The KeepAlive is not saved, so just one
    // message is written afterwards.
    comm.SaveClientAndNatMsg();
    comm.ClearSendData();
    link.written.clear();
    comm.ResendClientAndNatMsg("new-key");
    ASSERT_EQ(link.written.size(), 1u);
    EXPECT_EQ(link.written[0], chat(4, "new-key"));
    // Saved messages get two tries whatever they had before: written at 0 s, resent at 3 and 6 s,
    // timed out at 9 s.
    time.advance(9.1);
    EXPECT_EQ(link.written.size(), 3u); // the write and two resends
    EXPECT_EQ(delegate.timeouts.size(), 1u);
}

// Another account signs in: the previous one's queued and saved chat is
// handed back once (to be marked failed) and never written again, neither
// by the resend timer nor by the next login's resend of saved messages.
TEST_F(CommunicationTest, ForgettingTheQueueForAnotherAccountSendsNothingOfIt)
{
    FakeLink& link = connect();
    comm.WriteCommand(chat(4, "old-key"), 4, true, 5);
    comm.WriteCommand(chat(5, "old-key"), 5, true, 5);
    comm.WriteCommand(ImMessage("KeepAlive").add("Sequence", int64_t(6)).text(), 6, true, 5);
    comm.SaveClientAndNatMsg(); // saved for the next login: 4 and 5
    comm.RemoveSendData(5);     // 5 only among the saved ones now
    auto unconfirmed = comm.ForgetQueuedData();
    // Sorted because the order of the returned messages is not part of the contract. Message 4 is
    // both queued and saved yet must appear once; message 5 is only saved and must still appear;
    // the KeepAlive is left out.
    std::sort(unconfirmed.begin(), unconfirmed.end());
    EXPECT_EQ(unconfirmed, (std::vector<std::string> { chat(4, "old-key"), chat(5, "old-key") }));
    EXPECT_EQ(comm.sendList().size(), 0u);
    EXPECT_EQ(comm.sendList().savedSize(), 0u);
    link.written.clear();
    comm.ResendClientAndNatMsg("new-key");
    time.advance(9.1);
    EXPECT_TRUE(link.written.empty());
    EXPECT_TRUE(delegate.timeouts.empty());
    // The messages are handed back by the first call alone, so a second call cannot have them
    // marked failed twice.
    EXPECT_TRUE(comm.ForgetQueuedData().empty());
}

// Start is not called here, so there is no link to write to. A ClientMsg is reported as timed out
// inside WriteCommand, without any clock advance, so its sender learns of it; a KeepAlive leaves
// the count at 1. Neither is queued.
TEST_F(CommunicationTest, WithoutConnectionChatTimesOutAtOnceOthersAreDropped)
{
    comm.WriteCommand(chat(1), 1, true, 5);
    EXPECT_EQ(delegate.timeouts.size(), 1u);
    comm.WriteCommand(ImMessage("KeepAlive").add("Sequence", int64_t(2)).text(), 2, true, 5);
    EXPECT_EQ(delegate.timeouts.size(), 1u);
    EXPECT_EQ(comm.sendList().size(), 0u);
}

// The sequence is the key of the list: a second append with the same number is ignored and does
// not replace the text or add an entry.
TEST_F(CommunicationTest, SameSequenceQueuedTwiceKeepsTheFirst)
{
    connect();
    comm.AppendSendData(3, 5, "first");
    comm.AppendSendData(3, 5, "second");
    ASSERT_EQ(comm.sendList().size(), 1u);
    EXPECT_EQ(comm.sendList().entries()[0].text, "first");
}

// Resend timing counts whole seconds, so a tick that runs a little later
// or earlier than the one before still finds the entry due.
TEST(SendListTiming, DueAfterThreeWholeSeconds)
{
    using std::chrono::milliseconds;
    // Both times are cut to whole seconds before they are subtracted. 10.990 s and 13.985 s become
    // 10 and 13, so the entry is due after only 2.995 s; 10.000 s and 12.999 s become 10 and 12,
    // so it is not, although 2.999 s have passed.
    struct Case {
        const char* name;
        int writtenMs;
        int tickMs;
        bool resent;
    };
    const Case cases[] = {
        { "tick 5 ms short of 3 s", 10'990, 13'985, true },
        { "exactly 3 s", 10'500, 13'500, true },
        { "tick 9 ms late after a late write", 3'510, 6'501, true },
        { "only 2 whole seconds", 10'000, 12'999, false },
        { "2.5 s within one second pair", 10'100, 12'600, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendList list;
        // The write time is stored already cut to whole seconds, as wholeSeconds gives it, while
        // tick receives the full time.
        list.append(SendEntry { wholeSeconds(platform::SteadyTime(milliseconds(c.writtenMs))), 5, 3, 1, "text" });
        std::vector<std::string> resend;
        std::vector<std::string> timedOut;
        list.tick(platform::SteadyTime(milliseconds(c.tickMs)), resend, timedOut);
        EXPECT_EQ(resend.size(), c.resent ? 1u : 0u);
        EXPECT_TRUE(timedOut.empty());
    }
}

// The timer's ticks wander by a few milliseconds; each resend still comes
// one tick (3 s) after the one before.
TEST_F(CommunicationTest, ResendsComeEveryThreeSecondsDespiteLateTicks)
{
    FakeLink& link = connect();
    // Starts the write half a second into a whole second, so lateness of up to 10 ms cannot carry
    // a tick over a second boundary.
    time.clock().advance(std::chrono::milliseconds(500));
    comm.WriteCommand(chat(1), 1, true, 5);
    const int lateMs[] = { 10, 1, 7, 0, 9 }; // how late each tick 3 s, 6 s ... after the write runs
    auto start = platform::steadyNow();
    for (int i = 0; i < 5; ++i) {
        // The due time is measured from the first write, so lateness does not add up. Ticks at
        // 3010 ms and 6001 ms are only 2991 ms apart, a gap that a comparison in milliseconds
        // would reject as too short.
        auto due = std::chrono::milliseconds(3000 * (i + 1) + lateMs[i]);
        time.clock().advance(due - (platform::steadyNow() - start));
        // Called directly, so the test decides the exact millisecond at which the tick runs.
        comm.OnTimerSend();
        // The first write plus one resend for each tick so far: 2 after the first tick, 6 after
        // the fifth, which uses the last of the five tries.
        EXPECT_EQ(link.written.size(), static_cast<size_t>(i + 2)) << "tick " << i + 1;
    }
}

// Keep-alives are checked on the 3 s ticks, so 25 s is a minimum. Counting starts at the 3 s tick:
// at 27 s only 24 s have passed, at 30 s it is 27 s and one is sent. The message delivered at 27 s
// does not restart the count.
TEST_F(CommunicationTest, KeepAliveEveryTwentyFiveSecondsNotWhileAsleepNotResetByTraffic)
{
    FakeLink& link = connect();
    time.advance(27); // first tick (3 s) starts the count
    EXPECT_EQ(delegate.keepAlives, 0);
    link.deliver("Type: Bulletin\r\n\r\n");
    time.advance(3); // 30 s: 27 s since the first tick
    EXPECT_EQ(delegate.keepAlives, 1);
    delegate.asleep = true;
    // Twenty ticks pass while asleep and none sends. After waking, the next tick sends a single
    // keep-alive, not one for each interval missed.
    time.advance(60);
    EXPECT_EQ(delegate.keepAlives, 1);
    delegate.asleep = false;
    time.advance(3);
    EXPECT_EQ(delegate.keepAlives, 2);
}

// A failing link is reported as an event whose text names the mode, "tcp", and leaves the
// transport closed. The queue is kept, so the message is still there for a later login to save and
// resend.
TEST_F(CommunicationTest, LinkFailurePostsTcpAndCloses)
{
    EventLog events({ "dkkx7" });
    FakeLink& link = connect();
    comm.WriteCommand(chat(1), 1, true, 5);
    link.fail();
    time.advance(0);
    ASSERT_EQ(events.count("dkkx7"), 1u);
    EXPECT_EQ(events.last("dkkx7")->text(), "tcp");
    EXPECT_TRUE(comm.IsClosed());
    EXPECT_GE(delegate.cancels, 1);
    // Closed: nothing is resent and the entry keeps its tries.
    time.advance(30);
    EXPECT_EQ(comm.sendList().size(), 1u);
    EXPECT_TRUE(delegate.timeouts.empty());
}

TEST_F(CommunicationTest, BinaryAndMalformedInputNeverStopsTheStream)
{
    FakeLink& link = connect();
    // Bytes 1 to 255 contain CR and LF once each but not next to each other, so the junk holds no
    // line end of its own until the blank line is added.
    std::string junk;
    for (int i = 1; i < 256; ++i)
        junk.push_back(static_cast<char>(i));
    link.deliver(junk + "\r\n\r\n");
    // 200 KiB without a line end, so the next delivery continues this same line.
    link.deliver(std::string(200 * 1024, 'A'));
    link.deliver("Sequence: \xff\xfe\r\nType:\r\n\r\n");
    link.deliver("Type: KickOff\r\nSessionKey: x\r\n\r\n");
    time.advance(0);
    // How many messages the junk yields is left open. What must hold is that the well-formed
    // message after it arrives last and intact, and that the link stays open.
    ASSERT_FALSE(delegate.received.empty());
    EXPECT_EQ(imValue(delegate.received.back(), "Type"), "KickOff");
    EXPECT_FALSE(comm.IsClosed());
}

// A text of more than 2100 bytes is refused even though the link is connected. WriteCommand treats
// that like a failed write, so the timeout is reported at once, with no resends and no clock
// advance.
TEST_F(CommunicationTest, OversizedSendIsRefusedAsFailedWrite)
{
    connect();
    std::string text = ImMessage("ClientMsg").add("Message", std::string(2100, 'x')).text();
    comm.WriteCommand(text, 1, true, 5);
    EXPECT_EQ(delegate.timeouts.size(), 1u);
}

TEST(CommunicationStatic, DatagramAcceptance)
{
    // acceptDatagram takes the bytes as they come off the network, still masked, so the samples
    // are masked first. The copy is by value because masking works in place.
    auto masked = [](std::string s) {
        maskUdpBytes(s.data(), s.size(), imUdpMask0(), imUdpMask1());
        return s;
    };
    EXPECT_FALSE(Communication::acceptDatagram(masked("Type: X\r\n\r")));           // 10 bytes
    EXPECT_TRUE(Communication::acceptDatagram(masked("Type: XYZ\r\n")));            // 11 bytes, CR LF
    // The explicit length 13 keeps the two trailing zeros; built from the literal alone, the
    // string would end at the first zero and repeat the case above.
    EXPECT_TRUE(Communication::acceptDatagram(masked(std::string("Type: XYZ\r\n\0\0", 13)))); // then zeros
    EXPECT_FALSE(Communication::acceptDatagram(masked("Type: XYZW\r\nA")));         // no CR LF at the end
    EXPECT_FALSE(Communication::acceptDatagram(""));
}

// The result points into the list passed in, so addresses are compared, not contents, and the list
// must outlive the pointer. With entries v4, v6, v4, v6 the pick is index 3; with IPv4 only it is
// the last entry; an empty list gives null.
TEST(CommunicationStatic, IpSelectListPrefersTheLastIPv6)
{
    auto v4 = [](uint8_t last) {
        SocketAddress a;
        auto* in = reinterpret_cast<sockaddr_in*>(&a.storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(0x0A000000u | last);
        return a;
    };
    auto v6 = [](uint8_t last) {
        SocketAddress a;
        auto* in = reinterpret_cast<sockaddr_in6*>(&a.storage);
        in->sin6_family = AF_INET6;
        in->sin6_addr.s6_addr[15] = last;
        return a;
    };
    std::vector<SocketAddress> mixed { v4(1), v6(2), v4(3), v6(4) };
    const SocketAddress* pick = Communication::ipSelectList(mixed);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick, &mixed[3]);
    std::vector<SocketAddress> four { v4(1), v4(3) };
    EXPECT_EQ(Communication::ipSelectList(four), &four[1]);
    EXPECT_EQ(Communication::ipSelectList({}), nullptr);
}

TEST(CommunicationStatic, LookupOfLocalhostGivesBothFamilies)
{
    auto list = Communication::lookupHost("localhost", 8080);
    ASSERT_TRUE(list);
    // Stops the test before the indexing below if a family is missing. The order is fixed too:
    // IPv4 first, then IPv6.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_TRUE(Communication::isIPv4Address((*list)[0]));
    EXPECT_TRUE(Communication::isIPv6Address((*list)[1]));
    auto numeric = Communication::lookupHost("127.0.0.1", 80);
    ASSERT_TRUE(numeric);
    EXPECT_FALSE(numeric->empty());
}

TEST_F(CommunicationTest, UdpModeMasksBothWaysAndCutsDatagrams)
{
    int server = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    // The port stays 0, so the system picks a free one; getsockname then reads it back for Start.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);

    comm.Start(Communication::ModeUdp, "127.0.0.1", ntohs(address.sin_port));
    // A numeric address needs no lookup, so the UDP link is open as soon as Start returns, unlike
    // with a host name.
    ASSERT_FALSE(comm.IsClosed());
    ASSERT_TRUE(comm.WriteData("Type: KeepAlive\r\nSequence: 1\r\n\r\n"));
    char buffer[1500];
    sockaddr_in from {};
    socklen_t fromLength = sizeof from;
    // Also records the transport's own address in from, which is where the replies below are sent.
    ssize_t n = ::recvfrom(server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    ASSERT_GT(n, 0);
    std::string datagram(buffer, static_cast<size_t>(n));
    // The same call masks and unmasks, so it serves for reading here and for the replies below.
    maskUdpBytes(datagram.data(), datagram.size(), imUdpMask0(), imUdpMask1());
    EXPECT_EQ(datagram, "Type: KeepAlive\r\nSequence: 1\r\n\r\n");

    // Two datagrams, the message split between them at a line end; then one
    // too short to be taken.
    for (std::string part : { std::string("Type: KeepAlive\r\n"), std::string("RetValue: Success\r\n\r\n"), std::string("\r\n") }) {
        maskUdpBytes(part.data(), part.size(), imUdpMask0(), imUdpMask1());
        ::sendto(server, part.data(), part.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
    // The first two parts, 17 and 21 bytes long and both ending in CR LF, pass the datagram check
    // and are joined into one message. The loop has to turn for that message to reach the
    // delegate.
    platform::RunLoop::main().runUntil([&] { return !delegate.received.empty(); }, murrex::test::kPatience);
    ASSERT_EQ(delegate.received.size(), 1u);
    EXPECT_EQ(imValue(delegate.received[0], "RetValue"), "Success");
    comm.Close();
    EXPECT_TRUE(comm.IsClosed());
    ::close(server);
}

namespace {

// A UDP "server" on 127.0.0.1 for the transport's UDP mode.
struct UdpPeer {
    // Binds to port 0 and stores the port the system chose, so several tests can run without
    // agreeing on a number.
    UdpPeer()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~UdpPeer() { ::close(fd); }
    uint16_t port() const { return ntohs(address.sin_port); }
    // Waits (at most 5 s) for one datagram; returns it unmasked.
    std::string receive()
    {
        // Bounds the wait, so a datagram that does not come gives an empty string and a failed
        // comparison instead of a hanging test.
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 5000) <= 0)
            return {};
        char buffer[1500];
        // recvfrom overwrites the length with the sender's actual size, so it is set to the full
        // size before each call.
        fromLength = sizeof from;
        ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A failed read returns -1, which as a size_t would be an enormous length; it is raised to
        // 0 and gives an empty string.
        std::string datagram(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
        maskUdpBytes(datagram.data(), datagram.size(), imUdpMask0(), imUdpMask1());
        return datagram;
    }
    // Answers the sender of the last datagram received, so receive() must have succeeded first;
    // until then from holds no address. The text is taken by value because it is masked in place.
    void reply(std::string text)
    {
        maskUdpBytes(text.data(), text.size(), imUdpMask0(), imUdpMask1());
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
    int fd { -1 };
    sockaddr_in address {};
    sockaddr_in from {};
    socklen_t fromLength { sizeof from };
};

}

// The receive thread belongs to the transport: a close or restart has
// stopped and joined it by the time it returns.
TEST_F(CommunicationTest, CloseAndRestartJoinTheUdpReceiveThread)
{
    UdpPeer peer;
    // Rounds two and three restart over an open link. If the old thread were left running, the
    // count would reach 2 instead of staying at 1.
    for (int round = 0; round < 3; ++round) {
        comm.Start(Communication::ModeUdp, "127.0.0.1", peer.port());
        ASSERT_FALSE(comm.IsClosed());
        platform::RunLoop::main().runUntil([&] { return comm.m_threads() == 1; }, murrex::test::kPatience);
        EXPECT_EQ(comm.m_threads(), 1);
    }
    comm.Close();
    // Checked right after Close without turning the loop, so the join must have happened inside
    // the call.
    EXPECT_EQ(comm.m_threads(), 0);
}

// A host name is never looked up on the main thread: the start returns
// with the name still being looked up on a worker, and the link opens on a
// later turn of the loop.
TEST_F(CommunicationTest, UdpStartWithAHostNameOpensOnlyAfterTheLookupOffTheMainThread)
{
    UdpPeer peer;
    comm.Start(Communication::ModeUdp, "localhost", peer.port());
    // Holds even if the lookup is very quick, because the link opens on a later turn of the loop
    // and the loop has not run since Start.
    EXPECT_TRUE(comm.IsClosed()) << "the name was looked up inside the start";
    platform::RunLoop::main().runUntil([&] { return !comm.IsClosed(); }, murrex::test::kPatience);
    ASSERT_FALSE(comm.IsClosed());
    ASSERT_TRUE(comm.WriteData("Type: KeepAlive\r\nSequence: 1\r\n\r\n"));
    EXPECT_EQ(peer.receive(), "Type: KeepAlive\r\nSequence: 1\r\n\r\n");
    comm.Close();
}

// A failed chat answer ends the reading, but the socket stays the
// transport's: writes still go out on it until the next close.
TEST_F(CommunicationTest, FailedChatAnswerOverUdpKeepsTheSocketForWriting)
{
    EventLog events({ "keepalivetimeout", "dkkx7" });
    UdpPeer peer;
    comm.Start(Communication::ModeUdp, "127.0.0.1", peer.port());
    // The peer learns where to reply from this datagram, so the write and the receive have to come
    // before reply().
    ASSERT_TRUE(comm.WriteData("Type: KeepAlive\r\nSequence: 1\r\n\r\n"));
    ASSERT_EQ(peer.receive(), "Type: KeepAlive\r\nSequence: 1\r\n\r\n");
    peer.reply("Type: ClientMsg\r\nSequence: 2\r\nRetValue: Failed\r\n\r\n");
    // Waits for both conditions, since the event and the end of the receive thread need not show
    // up in the same turn of the loop.
    platform::RunLoop::main().runUntil([&] { return events.count("keepalivetimeout") == 1 && comm.m_threads() == 0; }, murrex::test::kPatience);
    ASSERT_EQ(comm.m_threads(), 0);
    EXPECT_TRUE(comm.WriteData("Type: KeepAlive\r\nSequence: 3\r\n\r\n"));
    EXPECT_EQ(peer.receive(), "Type: KeepAlive\r\nSequence: 3\r\n\r\n");
    // Reading ended because of the answer, not because the link failed, so the link failure event
    // must not be posted.
    EXPECT_EQ(events.count("dkkx7"), 0u);
    comm.Close();
}

// A link closed after writing still hands a backed-up queue to the peer, its
// last message (a LogOut) included, after the link itself is gone; a plain
// disconnect drops the queue.
TEST(TcpImLinkClose, AfterWritingTheLastMessageStillArrives)
{
    using namespace std::chrono_literals;
    struct Case {
        bool afterWriting;
        bool lastArrives;
    };
    for (Case c : { Case { true, true }, Case { false, false } }) {
        SCOPED_TRACE(c.afterWriting ? "after writing" : "at once");
        platform::TcpListener listener;
        std::unique_ptr<platform::TcpSocket> peer;
        std::string atPeer;
        bool peerSawEnd = false;
        listener.onAccept = [&](std::unique_ptr<platform::TcpSocket> s) {
            peer = std::move(s);
            peer->onData = [&](std::span<const uint8_t> bytes) { atPeer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size()); };
            peer->onClosed = [&](platform::SocketError) { peerSawEnd = true; };
        };
        ASSERT_TRUE(listener.listen(platform::NetAddress::ipv4Loopback()));
        bool connected = false;
        ImLink::Events events;
        events.connected = [&](int) { connected = true; };
        auto link = std::make_unique<TcpImLink>(events);
        ASSERT_TRUE(link->connect("127.0.0.1", listener.localAddress()->port(), 5s));
        auto& loop = platform::RunLoop::main();
        // Connecting and accepting complete separately; the test needs both, so that peer has its
        // handlers set before data flows.
        ASSERT_TRUE(loop.runUntil([&] { return connected && peer; }, murrex::test::kPatience));
        // More than the socket buffers take at once: the queue backs up.
        std::string bulk(8 * 1024 * 1024, 'x');
        // write returns true for data that is only queued, so success here does not mean the 8 MiB
        // have left.
        ASSERT_TRUE(link->write(bulk));
        ASSERT_TRUE(link->write("LogOut"));
        if (c.afterWriting)
            link->disconnectAfterWriting();
        else
            link->disconnect();
        // Destroys the link before the loop turns again, so whatever is still queued has to be
        // sent without it.
        link.reset();
        // The end of the connection comes after the last byte, so atPeer is complete once it is
        // seen, in both cases.
        ASSERT_TRUE(loop.runUntil([&] { return peerSawEnd; }, 10s));
        EXPECT_EQ(atPeer.ends_with("LogOut"), c.lastArrives) << atPeer.size() << " bytes arrived";
        // Runs what is still pending while the locals captured by reference exist; they go out of
        // scope at the end of this pass.
        loop.drain();
    }
}
