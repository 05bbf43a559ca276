// The relay link: its requests byte for byte against recorded fixtures, the
// reading of the relay's replies, and the link against a scripted relay on
// 127.0.0.1 (connect, replies in any cut, refusal, hang-up, pings).
#include "Classes/calls/control/CallHooks.h"
#include "Classes/calls/control/CallManager.h"
#include "Classes/calls/control/CallTypes.h"
#include "Classes/calls/control/VoipRelayMessage.h"
#include "Classes/common/ServiceConfig.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Paths.h"
#include "platform/media/FileAudioDevice.h"
#include "tests/Classes/calls/control/CallTestSupport.h"
#include "tests/Classes/im/ImTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using namespace murrex;
using namespace murrex::calls;
using murrex::calls::test::LoopbackPort;
using namespace std::chrono_literals;
using platform::base64Encode;

namespace {

// Masking twice gives the text back: the scripted relay uses masked() both to write replies and to
// read requests, so one value serves both directions.
constexpr uint8_t kMask = 0x29;

// How long a wait for something that is on its way may take: it returns as
// soon as the thing comes, so only a machine under heavy load comes near.
constexpr auto kPatience = 60s;

// Reads one fixture per line, a name, a space and hex digits, into a map from name to raw bytes. A
// file that can't be opened gives an empty map, which the caller must catch by checking the size.
std::map<std::string, std::string> fixtureRequests()
{
    std::map<std::string, std::string> out;
    std::ifstream file(murrex::test::testDataDir() / "calls" / "relay-requests.hex");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto space = line.find(' ');
        std::string hex = line.substr(space + 1), bytes;
        // Each pair of digits makes one byte, so "0d0a" gives two bytes. The bound i + 1 < size
        // drops an odd last digit, and a pair that doesn't start with a hex digit makes std::stoi
        // throw.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        out[line.substr(0, space)] = bytes;
    }
    return out;
}

// Takes its text by value, so the caller's string stays as it was.
std::string masked(std::string text)
{
    maskVoipBytes(text, kMask);
    return text;
}

// A relay on 127.0.0.1 that takes one connection, keeps what it reads
// (unmasked) and writes what the test gives it.
class ScriptedRelay {
public:
    // The address is zeroed, so bind is asked for port 0 and the kernel picks a free one;
    // getsockname then reads it back. The socket listens before the constructor returns, so a link
    // may connect at once, even before the thread gets to accept.
    ScriptedRelay()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 4);
        socklen_t length = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // The thread must be joined before the descriptors are closed, because run() polls and reads
    // both. It looks at m_stop between polls, so the join takes about 20 ms when the sockets are
    // quiet.
    ~ScriptedRelay()
    {
        m_stop = true;
        m_thread.join();
        closeConnection();
        ::close(m_listen);
    }
    // Writes the bytes unmasked, so the caller masks them first; this is what lets a test cut one
    // masked message into pieces. The link must have been accepted already, or the assertion
    // fails: wait for a request or for connected() before calling. MSG_NOSIGNAL keeps a link that
    // has closed from killing the test with SIGPIPE.
    void sendRaw(const std::string& bytes)
    {
        int fd = m_conn;
        ASSERT_GE(fd, 0);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void send(const std::string& text) { sendRaw(masked(text)); }
    std::string received()
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }
    // Runs the main loop while it waits, so notifications posted there are still delivered. It
    // searches all that was received since the start, so to see a message a second time the test
    // must look for both copies in a row.
    bool waitFor(const std::string& part)
    {
        return platform::RunLoop::main().runUntil([&] { return received().find(part) != std::string::npos; }, kPatience);
    }
    void closeConnection()
    {
        // The exchange hands the descriptor to one caller only, so a test may close the connection
        // and the destructor won't close the same number again.
        int fd = m_conn.exchange(-1);
        if (fd >= 0)
            ::close(fd);
    }
    bool connected() const { return m_conn >= 0; }
    uint16_t port = 0;

private:
    void run()
    {
        while (!m_stop) {
            // The 20 ms limit is there so that m_stop is noticed. The second entry is passed to
            // poll only while a connection exists.
            pollfd p[2] = { { m_listen, POLLIN, 0 }, { m_conn, POLLIN, 0 } };
            if (::poll(p, m_conn >= 0 ? 2 : 1, 20) <= 0)
                continue;
            if (p[0].revents & POLLIN)
                m_conn = ::accept(m_listen, nullptr, nullptr);
            // For a connection accepted just above, p[1].revents is still 0 from its
            // initialisation, so its first read waits for the next round of the loop.
            if (m_conn >= 0 && (p[1].revents & POLLIN)) {
                char buffer[512];
                ssize_t n = ::recv(m_conn, buffer, sizeof buffer, 0);
                if (n > 0) {
                    std::lock_guard lock(m_lock);
                    // Each chunk is unmasked by itself, which relies on the mask of a byte not
                    // depending on its place in the stream.
                    m_received += masked(std::string(buffer, size_t(n)));
                }
            }
        }
    }
    int m_listen = -1;
    // Set by the relay's thread and read or closed by the test's thread, hence atomic; -1 means no
    // connection.
    std::atomic<int> m_conn { -1 };
    std::atomic<bool> m_stop { false };
    // Guards m_received, which the relay's thread appends to and received() copies.
    std::mutex m_lock;
    std::string m_received;
    std::thread m_thread;
};

class VoipRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(dataDir.path());
        resetServiceConfig();
        setServiceConfigValue("host.relayName", "127.0.0.1");
        CallHooks hooks;
        // Counts every channel made, so a test can show that a repeated or late acceptance made
        // none. The device is file backed with empty paths, so no sound hardware is needed.
        hooks.makeSoundChannel = [this] {
            ++channelsMade;
            return std::make_unique<core::SoundChannel>(std::make_unique<platform::FileAudioDevice>(
                platform::FileAudioDevice::Options { {}, {}, platform::FileAudioDevice::Pacing::Manual, false }));
        };
        setCallHooks(std::move(hooks));
        for (const char* name : { CallNotificationNames::VoipRing, CallNotificationNames::VoipRefused, CallNotificationNames::VoipEstablished,
                 CallNotificationNames::VoipCleared, CallNotificationNames::VoipClosed })
            scope.observe(name, [this](const platform::Notification& n) {
                // An event is kept as its name, followed by a colon and the text if the
                // notification carries an object: "nfVoipRing", but "nfVoipCleared:被叫挂断". Tests
                // must give the whole string.
                events.push_back(n.name + (n.object.has_value() ? ":" + n.text() : ""));
            });
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it has to go before the fixture does.
        setCallHooks({});
        resetServiceConfig();
    }
    // Returns at once if the event came earlier. To wait for a repeat, use count() or clear the
    // events first.
    bool waitForEvent(const std::string& event)
    {
        return platform::RunLoop::main().runUntil([&] { return std::find(events.begin(), events.end(), event) != events.end(); }, kPatience);
    }
    size_t count(const std::string& event) const { return size_t(std::count(events.begin(), events.end(), event)); }

    murrex::test::TempDir dataDir;
    im::test::ManualClockScope time;
    platform::ObserverScope scope;
    std::vector<std::string> events;
    int channelsMade = 0;
};

}

TEST(VoipRelayMessage, RequestsMatchTheRecordedBytes)
{
    resetServiceConfig();
    auto fixtures = fixtureRequests();
    // The map's operator[] makes an empty entry for an unknown name, so this check reports a
    // missing or unread fixture file before the comparisons do.
    ASSERT_EQ(fixtures.size(), 5u);
    std::string digest = voipPasswordDigest("123456");
    EXPECT_EQ(digest.size(), 37u);
    // The fixtures hold masked bytes, so each request is masked before it is compared. This call
    // and the next differ only in the first argument, 2 or 6.
    EXPECT_EQ(masked(voipCallRequest(2, "192.168.1.20", "13800000001", digest, "02112345678")), fixtures["makecall"]);
    EXPECT_EQ(masked(voipCallRequest(6, "192.168.1.20", "13800000001", digest, "02112345678")), fixtures["trueheartcall"]);
    EXPECT_EQ(masked(voipDtmfRequest('#')), fixtures["dtmf"]);
    EXPECT_EQ(masked(voipHungupRequest()), fixtures["hungup"]);
    EXPECT_EQ(masked(voipPingRequest()), fixtures["ping"]);
    // A request that would pass 2000 bytes is not written at all.
    EXPECT_EQ(voipCallRequest(2, "1.2.3.4", std::string(1990, '1'), digest, "1"), "");
}

TEST(VoipRelayMessage, RepliesAreReadByTheirTypeAndStatus)
{
    using Kind = VoipRelayReply::Kind;
    std::string longReason(300, 'x');
    // The character takes three bytes, making 257 in all. A plain cut at 255 would keep its first
    // byte alone, so the reader must go back to 254.
    std::string cutInsideCharacter = std::string(254, 'a') + "话";
    struct Case {
        std::string message;
        Kind kind;
        int port;
        std::string text;
    };
    // The rows fix these rules: type and status values match in any case, an unreadable port gives
    // 0 but the reply still counts as accepted, reasons are Base64 and cut to 255 bytes, and an
    // unknown status, a ping answer or an empty message is ignored.
    const Case cases[] = {
        { "Type: MakeCall\r\nResponse: Accepted\r\nPort: 20012\r\n\r\n", Kind::Accepted, 20012, "" },
        { "Type: makecall\r\nResponse: ACCEPTED\r\nPort: 20012\r\n\r\n", Kind::Accepted, 20012, "" },
        { "Type: MakeCall\r\nResponse: Accepted\r\nport: 20012\r\n\r\n", Kind::Accepted, 0, "" }, // keys keep their case
        { "Type: MakeCall\r\nResponse: Accepted\r\nPort: x9\r\n\r\n", Kind::Accepted, 0, "" },
        { "Type: MakeCall\r\nResponse: Refused\r\nErrorMsg: " + base64Encode("您的Zorbit已不多") + "\r\n\r\n", Kind::Refused, 0, "您的Zorbit已不多" },
        { "Type: MakeCall\r\nResponse: Refused\r\nErrorMsg: \r\n\r\n", Kind::Refused, 0, "" },
        { "Type: MakeCall\r\nResponse: Refused\r\nErrorMsg: " + base64Encode(longReason) + "\r\n\r\n", Kind::Refused, 0, std::string(255, 'x') },
        { "Type: MakeCall\r\nResponse: Refused\r\nErrorMsg: " + base64Encode(cutInsideCharacter) + "\r\n\r\n", Kind::Refused, 0, std::string(254, 'a') },
        { "Type: CallStatus\r\nStatus: Ringing\r\n\r\n", Kind::Ringing, 0, "" },
        { "Type: CallStatus\r\nStatus: established\r\n\r\n", Kind::Established, 0, "" },
        { "Type: CallStatus\r\nStatus: Cleared\r\nClearedReason: " + base64Encode("被叫挂断") + "\r\n\r\n", Kind::Cleared, 0, "被叫挂断" },
        { "Type: CallStatus\r\nStatus: Busy\r\n\r\n", Kind::Ignored, 0, "" },
        { "Type: Ping\r\nRetValue: Success\r\n\r\n", Kind::Ignored, 0, "" },
        { "", Kind::Ignored, 0, "" },
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, as all rows share the same three checks.
        SCOPED_TRACE(c.message.substr(0, 60));
        auto reply = readVoipRelayReply(c.message);
        EXPECT_EQ(reply.kind, c.kind);
        EXPECT_EQ(reply.port, c.port);
        EXPECT_EQ(reply.text, c.text);
    }
}

TEST(VoipRelayMessage, FramerCutsWholeMessagesInArrivalOrder)
{
    VoipMessageFramer framer;
    // A message ends with its blank line. The two whole ones are returned, and the tail "Type:
    // Call" stays in the framer for the next append.
    auto two = framer.append("Type: CallStatus\r\nStatus: Ringing\r\n\r\nType: CallStatus\r\nStatus: Established\r\n\r\nType: Call");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[0].find("Ringing"), std::string::npos);
    EXPECT_NE(two[1].find("Established"), std::string::npos);
    // One line end is not enough. The blank line is completed by the next two appends, one byte
    // each, so the end mark itself is cut across three calls.
    EXPECT_TRUE(framer.append("Status: Cleared\r\n").empty());
    EXPECT_TRUE(framer.append("\r").empty());
    auto last = framer.append("\n");
    ASSERT_EQ(last.size(), 1u);
    // The kept "Type: Call" and the later "Status: Cleared" are joined with nothing between them,
    // which gives this odd first line.
    EXPECT_EQ(last[0], "Type: CallStatus: Cleared\r\n\r\n");
    EXPECT_EQ(framer.pending(), 0u);
}

// A host lookup nothing can end (a resolver that does not answer) holds the
// connecting worker only until the cancel: the wait returns at once, and
// the lookup ends by itself later, writing only into what it holds.
TEST(ConnectCancelTest, ACancelEndsTheWaitForALookupThatDoesNotAnswer)
{
    ConnectCancel cancel;
    auto answer = std::make_shared<std::string>();
    // Without a cancel the call returns true only after the lookup has finished, so the answer can
    // be read right away.
    EXPECT_TRUE(cancel.runUnlessCancelled([answer] { *answer = "127.0.0.1"; }));
    EXPECT_EQ(*answer, "127.0.0.1");

    std::promise<void> release;
    // The lookup may still run after the wait has ended, so it holds all it touches by value: a
    // shared future and shared pointers, which also keep the lambda copyable.
    std::shared_future<void> released = release.get_future().share();
    auto late = std::make_shared<std::string>();
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> inside = entered->get_future();
    // The wait blocks its caller, so it runs on another thread and leaves this one free to cancel.
    auto waiting = std::async(std::launch::async, [&] {
        return cancel.runUnlessCancelled([released, late, entered] {
            entered->set_value();
            released.wait();
            *late = "answered";
        });
    });
    // Makes sure the cancel falls in the middle of the lookup. Cancelled earlier, the call could
    // return false without having started it, as the last check shows.
    inside.wait();
    cancel.cancel();
    ASSERT_EQ(waiting.wait_for(kPatience), std::future_status::ready) << "the cancel did not end the wait";
    EXPECT_FALSE(waiting.get());
    // Let go only after the wait has returned, which proves that the wait did not depend on the
    // lookup ending.
    release.set_value();
    EXPECT_FALSE(cancel.runUnlessCancelled([] { })) << "a cancelled link looks nothing up";
}

TEST_F(VoipRelayTest, LinkWritesTheCallAndFollowsTheRelay)
{
    // Declared before the link, so the link is destroyed first and the relay outlives it.
    ScriptedRelay relay;
    CallManager link;
    EXPECT_EQ(CallManager::running(), &link);
    ASSERT_TRUE(link.ConnectToVoipServer("127.0.0.1", relay.port));
    EXPECT_FALSE(link.ConnectToVoipServer("127.0.0.1", relay.port)) << "already up";
    link.MakeCall("13800000001", "123456", "02112345678", 2);
    // Waits for the request's last header and its blank line, so the copy taken next is the whole
    // request.
    ASSERT_TRUE(relay.waitFor("CalledNumber: 02112345678\r\n\r\n"));
    std::string request = relay.received();
    // rfind with position 0 tests for a prefix. The LanIP value depends on the machine and is left
    // out.
    EXPECT_EQ(request.rfind("Type: MakeCall\r\nProtocol: UDP\r\nPLC: true\r\nVersion: 100\r\nLanIP: ", 0), 0u);
    EXPECT_NE(request.find("Password: " + voipPasswordDigest("123456") + "\r\n"), std::string::npos);

    // Two replies in one write, a third cut in three.
    relay.send("Type: MakeCall\r\nResponse: Accepted\r\nPort: 9\r\n\r\nType: CallStatus\r\nStatus: Ringing\r\n\r\n");
    // The message is 41 bytes, masked as a whole and then sent as 10, 25 and 6 bytes; the last
    // piece holds "ed" and the blank line.
    std::string established = masked("Type: CallStatus\r\nStatus: Established\r\n\r\n");
    relay.sendRaw(established.substr(0, 10));
    ASSERT_TRUE(waitForEvent("nfVoipRing"));
    EXPECT_EQ(count("nfVoipEsta"), 0u);
    relay.sendRaw(established.substr(10, 25));
    relay.sendRaw(established.substr(35));
    ASSERT_TRUE(waitForEvent("nfVoipEsta"));
    ASSERT_NE(link.soundChannel(), nullptr);
    EXPECT_EQ(link.soundChannel()->remoteAddress().port(), 9);
    // A second "Accepted" makes no second channel.
    relay.send("Type: MakeCall\r\nResponse: accepted\r\nPort: 11\r\n\r\nType: CallStatus\r\nStatus: Ringing\r\n\r\n");
    // Replies are handled in order, so the second ring shows that the acceptance before it was
    // dealt with. It has to be counted, since waitForEvent would find the first ring.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return count("nfVoipRing") == 2; }, kPatience)) << "the reply after it is read";
    EXPECT_EQ(channelsMade, 1);
    link.SendDTMFSignal('5');
    ASSERT_TRUE(relay.waitFor("Type: DTMF\r\nChar: 5\r\n\r\n"));

    // Hang-up twice: "Hungup" written each time, one timer, one clear.
    link.Hungup();
    link.Hungup();
    ASSERT_TRUE(relay.waitFor("Type: Hungup\r\n\r\nType: Hungup\r\n\r\n"));
    // The clock has not moved yet, so the timer started by the hang-up can't have fired.
    EXPECT_EQ(count("nfVoipCleared:主叫挂断"), 0u);
    // A late acceptance after the hang-up opens nothing new.
    relay.send("Type: MakeCall\r\nResponse: Accepted\r\nPort: 13\r\n\r\nType: CallStatus\r\nStatus: Ringing\r\n\r\n");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return count("nfVoipRing") == 3; }, kPatience));
    EXPECT_EQ(channelsMade, 1);
    // Fires the hang-up's one-second timer, which posts the clear and drops the sound channel; the
    // link then closes. The further five seconds below would show a second timer, had the second
    // hang-up started one.
    time.advance(1);
    EXPECT_EQ(count("nfVoipCleared:主叫挂断"), 1u);
    EXPECT_EQ(link.soundChannel(), nullptr);
    ASSERT_TRUE(waitForEvent("nfVoipClosed"));
    time.advance(5);
    EXPECT_EQ(count("nfVoipCleared:主叫挂断"), 1u);
    EXPECT_FALSE(link.connected());
}

TEST_F(VoipRelayTest, RefusalClosesTheLinkAndClearsASecondLater)
{
    ScriptedRelay relay;
    CallManager link;
    ASSERT_TRUE(link.ConnectToVoipServer("127.0.0.1", relay.port));
    link.MakeCall("13800000001", "123456", "02112345678", 2);
    ASSERT_TRUE(relay.waitFor("\r\n\r\n"));
    relay.send("Type: MakeCall\r\nResponse: Refused\r\nErrorMsg: " + base64Encode("您的Zorbit已不多，请充值") + "\r\n\r\n");
    ASSERT_TRUE(waitForEvent("nfVoipClosed"));
    // Comparing the whole list checks the order and also that no clear was posted yet: that one
    // waits for the clock to move a second.
    EXPECT_EQ(events, (std::vector<std::string> { "nfVoiRefused:您的Zorbit已不多，请充值", "nfVoipClosed" }));
    link.SendDTMFSignal('1'); // the link is down: nothing goes out
    time.advance(1);
    EXPECT_EQ(events.back(), "nfVoipCleared:主叫挂断");
    EXPECT_EQ(relay.received().find("DTMF"), std::string::npos);
    EXPECT_EQ(channelsMade, 0);
}

TEST_F(VoipRelayTest, RelayClearAndPingsAndALostLink)
{
    ScriptedRelay relay;
    CallManager link;
    ASSERT_TRUE(link.ConnectToVoipServer("127.0.0.1", relay.port));
    // A ping every 16 s of the process clock while nothing comes from the relay.
    time.advance(15);
    // The condition is never true, so this just runs the loop for 150 ms and gives a ping sent too
    // early the time to arrive.
    platform::RunLoop::main().runUntil([] { return false; }, 150ms);
    EXPECT_EQ(relay.received().find("Ping"), std::string::npos);
    time.advance(1);
    ASSERT_TRUE(relay.waitFor("Type: Ping\r\n\r\n"));
    // The next ping is due 16 s after the last. The two are looked for back to back, since a
    // single one would already be found.
    time.advance(16);
    ASSERT_TRUE(relay.waitFor("Type: Ping\r\n\r\nType: Ping\r\n\r\n"));

    relay.send("Type: MakeCall\r\nResponse: Accepted\r\nPort: 9\r\n\r\n");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return link.soundChannel() != nullptr; }, kPatience));
    relay.send("Type: CallStatus\r\nStatus: Cleared\r\nClearedReason: " + base64Encode("被叫挂断") + "\r\n\r\n");
    ASSERT_TRUE(waitForEvent("nfVoipClosed"));
    // A clear from the relay closes the link without the clock moving, unlike a hang-up or a
    // refusal.
    EXPECT_EQ(events, (std::vector<std::string> { "nfVoipCleared:被叫挂断", "nfVoipClosed" }));
    EXPECT_EQ(link.soundChannel(), nullptr);

    // A link whose relay goes away ends its listener, and closes once the
    // audio is gone.
    events.clear();
    ScriptedRelay second;
    CallManager other;
    ASSERT_TRUE(other.ConnectToVoipServer("127.0.0.1", second.port));
    // The kernel completes a connect before the relay's thread accepts it, and no request has been
    // written here to wait for. Without this wait, send() could find no connection.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return second.connected(); }, kPatience));
    second.send("Type: MakeCall\r\nResponse: Accepted\r\nPort: 9\r\n\r\n");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return other.soundChannel() != nullptr; }, kPatience));
    second.closeConnection();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !other.connected(); }, kPatience));
    // Gives a close posted too early the time to show up before the count is checked.
    platform::RunLoop::main().runUntil([] { return false; }, 100ms);
    EXPECT_EQ(count("nfVoipClosed"), 0u) << "the audio still runs";
    // The link is already down, but the hang-up still starts its timer. When that ends the audio,
    // the held back close is posted.
    other.Hungup();
    time.advance(1);
    ASSERT_TRUE(waitForEvent("nfVoipClosed"));
}

// The lookups of a connect that can be cancelled run on a thread of their
// own that may outlive the cancel, and with it the IM client: the client's
// server list is read by the connecting thread before they start.
TEST_F(VoipRelayTest, TheServerListIsReadByTheConnectingThreadOnly)
{
    ScriptedRelay relay;
    std::mutex lock;
    std::vector<std::thread::id> readBy;
    // Stands in for the client's server list: it notes the calling thread and has an address for
    // index 1 only. The lock is needed because a lookup thread might call it too.
    CallManager link([&](int which) -> std::optional<VoipServerAddress> {
        std::lock_guard held(lock);
        readBy.push_back(std::this_thread::get_id());
        if (which != 1)
            return std::nullopt;
        return VoipServerAddress { "127.0.0.1", 7001 };
    });
    ConnectCancel cancel;
    ASSERT_TRUE(link.ConnectToVoipServer("127.0.0.1", relay.port, &cancel));
    std::lock_guard held(lock);
    // Comparing the whole vector demands exactly one read, made on this thread; a further read
    // from any thread would fail the test.
    EXPECT_EQ(readBy, std::vector<std::thread::id> { std::this_thread::get_id() });
}

TEST_F(VoipRelayTest, ConnectFailsFastOnARefusedPortOrABadAddress)
{
    uint16_t closedPort = LoopbackPort(SOCK_STREAM).port; // bound once, nobody listens now
    CallManager link;
    // Both attempts use the same link, so the first failure must leave it able to try again.
    EXPECT_FALSE(link.ConnectToVoipServer("127.0.0.1", closedPort));
    EXPECT_FALSE(link.ConnectToVoipServer("not an address", closedPort));
    EXPECT_FALSE(link.connected());

}
