// The engine's parts that calls do not start by themselves: the ping
// facility against the stand-in service's echo, the engine's own log file,
// the playback record, the discovery probe, the UDP client delegate, and
// the model names.
#include "core/G729ForIphone/G729Codec.h"
#include "core/core_files/MurrexCore/CallingPing.h"
#include "core/core_files/MurrexCore/FileLogMurrexCore.h"
#include "core/core_files/MurrexCore/FileWrite.h"
#include "core/core_files/MurrexCore/NatFind.h"
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "core/core_files/MurrexCore/UIDeviceHardware.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "testing/service/MediaPingEcho.h"
#include "tests/core/core_files/MurrexCore/CallAudio.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace murrex;
using namespace murrex::core;
using murrex::test::RawPeer;
using murrex::test::ScriptedDevice;

namespace {

// Exercises the engine's side facilities against real sockets on the loopback address and real
// files, then checks what arrived or was written. The network cases send datagrams to a peer owned
// by the test and compare the bytes, the ports and the counters. The file cases first point the
// data root at a temporary folder, because the documents folder follows it, and then read the
// results back with readFile, which gives an empty string for a file that cannot be opened. ASSERT
// is used where later lines depend on the step, since it ends the case at once.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}

TEST(CallingPing, LevelsAndAnswersFollowTheRoundTrip)
{
    struct Case {
        double sumSeconds;
        int count;
        int level;
    };
    // The level comes from the mean, sum divided by count: 0.3 s over two answers is 0.15 s each
    // and rates 5, while 0.45 s over one rates 3. The pairs 0.699 and 0.7 pin the border between 3
    // and 2. A zero count, or a zero sum with answers counted, gives 0.
    for (const Case& c : { Case { 0.150, 1, 5 }, Case { 0.450, 1, 3 }, Case { 0, 0, 0 }, Case { 0.3, 2, 5 }, Case { 0.2, 1, 4 }, Case { 0.699, 1, 3 },
             Case { 0.7, 1, 2 }, Case { 1.0, 1, 1 }, Case { 0, 3, 0 } }) {
        SCOPED_TRACE(c.sumSeconds);
        EXPECT_EQ(pingSignalLevel(c.sumSeconds, c.count), c.level);
    }
    uint8_t answer[10] {};
    // The slot number is the last byte of a ten-byte answer. Slot 7 is accepted, 10 is out of
    // range, and nine bytes are too short to hold a slot at all.
    answer[9] = 7;
    EXPECT_EQ(pingAnswerSlot(answer), 7u);
    answer[9] = 10;
    EXPECT_FALSE(pingAnswerSlot(answer));
    EXPECT_FALSE(pingAnswerSlot(std::span<const uint8_t>(answer, 9)));
}

// Probes go to the ping port + 1, where the stand-in service's echo (on a
// thread of its own, as in the service) sends them back; the first report
// rates the first probe's round trip (5 on an idle machine; a loaded one
// may take longer, so the level is checked against the time measured, not
// against the machine's speed).
TEST(CallingPing, ThreadsRateTheEchoOfTheMediaServer)
{
    asio::io_context io;
    murrex::testing::MediaPingEcho echo(io);
    std::string error;
    ASSERT_TRUE(echo.listen("127.0.0.1", 0, &error)) << error;
    // Stops and joins on every way out of the test, including a failed ASSERT; destroying a thread
    // that is still joinable would terminate the process. Declared after io and echo, it is
    // destroyed before them, so the loop has ended by the time they go.
    struct EchoThread {
        // Must stay ahead of the thread member: members are initialised in order, and the thread
        // uses this reference as soon as it runs.
        asio::io_context& io;
        std::thread thread { [this] { io.run(); } };
        ~EchoThread()
        {
            io.stop();
            thread.join();
        }
    } echoThread { io };
    const uint16_t pingPort = echo.pingPort();
    ASSERT_NE(pingPort, 0);

    // Declared before the observer scope, so it outlives the callback that holds a reference to
    // it.
    std::vector<std::string> reports;
    platform::ObserverScope observers;
    observers.observe("callingSignalUpdate", [&](const platform::Notification& n) { reports.push_back(n.text()); });

    ChannelPing ping;
    EXPECT_FALSE(ping.startThreads()) << "no socket yet";
    ASSERT_TRUE(ping.CallingPing("127.0.0.1", pingPort));
    EXPECT_EQ(ping.target().port(), pingPort + 1);
    EXPECT_FALSE(ping.CallingPing("127.0.0.1", pingPort)) << "pinging already";
    ASSERT_TRUE(ping.startThreads());
    // Waiting runs the main run loop rather than blocking the thread, and gives up after
    // kPatience.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !reports.empty(); }, murrex::test::kPatience));
    auto slots = ping.slots();
    EXPECT_TRUE(slots[0].answered);
    EXPECT_LT(slots[0].roundTrip, 1.0);
    // The report is "1||" followed by the level. One probe has been rated, hence the count of 1: a
    // round trip of 0.45 s would read "1||3".
    EXPECT_EQ(reports.front(), "1||" + std::to_string(pingSignalLevel(slots[0].roundTrip, 1)));
    EXPECT_GT(pingSignalLevel(slots[0].roundTrip, 1), 0);
    ping.stop();
    EXPECT_FALSE(ping.isPinging());
    // A second stop must be harmless.
    ping.stop();
    EXPECT_GE(echo.echoes(), 1u);

    // A target that never answers rates 0.
    reports.clear();
    RawPeer silent;
    ChannelPing unanswered;
    // Probes go to the given port plus one, so the peer's port less one is passed: for a peer on
    // 40000, 39999 is given and the probe lands on 40000.
    ASSERT_TRUE(unanswered.CallingPing("127.0.0.1", uint16_t(silent.address.port() - 1)));
    ASSERT_TRUE(unanswered.startThreads());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !reports.empty(); }, murrex::test::kPatience));
    EXPECT_EQ(reports.front(), "1||0");
    auto probe = silent.receive();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->size(), 10u);
    // The first probe carries slot 0 in its last byte, the same byte pingAnswerSlot reads from an
    // answer.
    EXPECT_EQ((*probe)[9], 0);
}

TEST(CallingPing, ChannelPreparesTheSocketAtStartAndClosesItAtStop)
{
    RawPeer relay;
    SoundChannel channel(std::make_unique<ScriptedDevice>());
    ASSERT_TRUE(channel.createByServer("127.0.0.1", relay.address.port()));
    EXPECT_FALSE(channel.ping().isPinging());
    // Starting the channel is enough to open the ping socket; the test does not start the ping
    // threads. The given port 7001 becomes target 7002.
    ASSERT_TRUE(channel.start("127.0.0.1", 7001));
    EXPECT_TRUE(channel.ping().isPinging());
    EXPECT_EQ(channel.ping().target().port(), 7002);
    EXPECT_NE(channel.ping().localPort(), 0);
    channel.stop();
    EXPECT_FALSE(channel.ping().isPinging());
}

TEST(EngineLog, EntriesCarryARuleAHeadingAndTheMessage)
{
    murrex::test::TempDir dir;
    ASSERT_TRUE(platform::setDataRoot(dir.path()));
    auto& log = FileLogMurrexCore::shared();
    EXPECT_EQ(&log, &FileLogMurrexCore::shared());
    // The log is one object for the whole process and may already be open under another data root;
    // reopening moves it to this test's folder.
    log.reopen();
    ASSERT_TRUE(log.isOpen());
    EXPECT_EQ(log.path(), platform::documentsDir() / "MurrexCoreLog_iOS.txt");
    log.setHeadingSources([] { return std::string("Murrex/6.3 (Linux)"); }, [] { return true; });
    ASSERT_TRUE(log.printLogMsg("呼叫开始"));
    // An empty first source leaves nothing before the space, so the heading becomes "[ 2G/3G]";
    // the second source picks between that and WIFI.
    log.setHeadingSources({}, [] { return false; });
    ASSERT_TRUE(log.printLogMsg("second"));
    const std::string text = readFile(log.path());
    const std::string rule = "\n" + std::string(126, '=') + "\n";
    // regex_match has to cover the whole file, so stray text before, between or after the two
    // entries fails. A message gets no newline of its own; the next rule starts with one. The 19
    // characters are a date of 10, a space and a time of 8.
    std::regex entry(rule + R"(\[Murrex/6\.3 \(Linux\) WIFI\] \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\n呼叫开始)" + rule + R"(\[ 2G/3G\] [-0-9: ]{19}\nsecond)");
    EXPECT_TRUE(std::regex_match(text, entry)) << text;
    struct stat info {};
    ASSERT_EQ(::stat(log.path().c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_FALSE(log.getLogInfoFromDocument());
    platform::PlistValue::Dictionary facts { { "calls", int64_t(3) }, { "last", std::string("13800000002") } };
    ASSERT_TRUE(log.writeLogInfoToDocument(facts));
    auto back = log.getLogInfoFromDocument();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->at("calls").integer(), 3);
    EXPECT_EQ(*back->at("last").string(), "13800000002");
    // A damaged info file reads as none.
    std::ofstream(platform::documentsDir() / "MurrexLog_Info") << "<plist><dict><key>";
    EXPECT_FALSE(log.getLogInfoFromDocument());
}

TEST(PlaybackRecord, WritesAFreshFileInsideTheDocumentsFolder)
{
    murrex::test::TempDir dir;
    ASSERT_TRUE(platform::setDataRoot(dir.path()));
    FileWrite record;
    const uint8_t pcm[] = { 1, 2, 3, 4 };
    // Writing before open is refused.
    EXPECT_FALSE(record.write(pcm, 4));
    ASSERT_TRUE(record.open("play.pcm"));
    EXPECT_TRUE(record.write(pcm, 4));
    EXPECT_TRUE(record.write(pcm, 2));
    record.stop();
    // Writes append while the record is open: 4 bytes, then 2, make 6.
    EXPECT_EQ(readFile(platform::documentsDir() / "play.pcm"), std::string("\1\2\3\4\1\2", 6));
    // Opening again starts over.
    ASSERT_TRUE(record.open("play.pcm"));
    record.stop();
    EXPECT_EQ(std::filesystem::file_size(platform::documentsDir() / "play.pcm"), 0u);
    // A name that would leave the folder stays inside it.
    ASSERT_TRUE(record.open("../../escape.pcm"));
    // The directory part of the name must not decide where the file goes.
    EXPECT_EQ(record.path().parent_path(), platform::documentsDir());
    record.stop();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.pcm"));
}

TEST(NatFindProbe, KeyValueProbeGoesToTheMediaServer)
{
    // The key fills the first four bytes, highest byte first, followed by 0x30 and six zeros. Key
    // 0x01020304 below therefore starts with 1, 2, 3, 4.
    EXPECT_EQ(NatFind::discoveryProbe(1), (std::array<uint8_t, 11> { 0, 0, 0, 1, 0x30, 0, 0, 0, 0, 0, 0 }));
    NatFind none;
    EXPECT_FALSE(none.sendPing());

    RawPeer server;
    NatFind nat;
    nat.setM_ipv6(false);
    ASSERT_TRUE(nat.natFindStart("127.0.0.1", server.address.port(), 0x01020304));
    ASSERT_TRUE(nat.sendPing());
    MediaAddress from;
    auto probe = server.receive(&from);
    ASSERT_TRUE(probe);
    EXPECT_EQ(*probe, (std::vector<uint8_t> { 1, 2, 3, 4, 0x30, 0, 0, 0, 0, 0, 0 }));
    // The probe has to leave from the very socket whose port localPort() reports.
    EXPECT_EQ(from.port(), nat.localPort());
    EXPECT_EQ(nat.GetPeerAddr(), server.address);

    RawPeer server6(true);
    // A machine without IPv6 skips this part instead of failing.
    if (server6.ok()) {
        NatFind nat6;
        nat6.setM_ipv6(true);
        ASSERT_TRUE(nat6.natFindStart("::1", server6.address.port(), 1));
        ASSERT_TRUE(nat6.sendPing());
        auto probe6 = server6.receive();
        ASSERT_TRUE(probe6);
        EXPECT_EQ(probe6->size(), 11u);
    }
}

// A socket that hands its datagrams over itself: the channel takes each as
// its receive thread would.
TEST(UdpClientDelegate, DatagramsAreTakenAsTheReceiveThreadTakesThem)
{
    RawPeer peer;
    auto device = std::make_unique<ScriptedDevice>();
    SoundChannel channel(std::move(device));
    auto socket = MediaSocket::openBound(false, std::chrono::milliseconds(300));
    ASSERT_TRUE(socket);
    ASSERT_TRUE(channel.createBySocket(std::move(*socket), peer.address, AudioCallSettings::g729(false)));
    ASSERT_TRUE(channel.start());
    EXPECT_TRUE(channel.udpSocketDidConnectToAddress(peer.address));
    // Same host, but a port that is not the peer's, so the connection is refused.
    EXPECT_FALSE(channel.udpSocketDidConnectToAddress(*MediaAddress::parse("127.0.0.1", 9)));

    G729Encoder encoder;
    int16_t pcm[160] {};
    // 27 bytes are the 7-byte header plus two G.729 frames of 10 bytes, each encoded from 80
    // samples; header.length counts the 20 payload bytes only.
    std::vector<uint8_t> audio(27);
    MediaPacketHeader header;
    header.length = 20;
    header.encode(audio.data());
    encoder.encode(pcm, audio.data() + 7);
    encoder.encode(pcm + 80, audio.data() + 17);
    // Differs from the peer in port alone, which shows that the host by itself does not make a
    // source acceptable.
    const auto stranger = *MediaAddress::parse("127.0.0.1", uint16_t(peer.address.port() + 1));

    channel.udpSocketDidReceiveData(audio.data(), audio.size(), peer.address);
    channel.udpSocketDidReceiveData(audio.data(), audio.size(), stranger);
    // The header promises 20 payload bytes, but only 5 follow its 7.
    channel.udpSocketDidReceiveData(audio.data(), 12, peer.address); // cut short
    channel.udpSocketDidSendDataWithTag(1);
    channel.onSendRtp();
    SoundChannelStats stats = channel.stats();
    // Refused datagrams count as received too: 3 is one taken, one foreign and one malformed. Only
    // the one taken reaches the jitter buffer.
    EXPECT_EQ(stats.datagramsReceived, 3u);
    EXPECT_EQ(stats.audioDatagrams, 1u);
    EXPECT_EQ(stats.droppedForeignSource, 1u);
    EXPECT_EQ(stats.droppedMalformed, 1u);
    EXPECT_EQ(stats.jitter.size, 1);
    EXPECT_EQ(channel.GetLastRecvRtpTick(), 0);
    channel.stop();
    channel.udpSocketDidReceiveData(audio.data(), audio.size(), peer.address);
    // Asks for the counters again, since stats above is a copy from before the stop.
    EXPECT_EQ(channel.stats().datagramsReceived, 3u) << "a stopped channel takes nothing";
}

TEST(DeviceModel, DisplayNamesOfKnownIdentifiers)
{
    struct Case {
        const char* id;
        const char* name;
    };
    // An identifier without an entry, such as "iPhone5,1", comes back unchanged, and so does an
    // empty one.
    for (const Case& c : { Case { "iPhone1,1", "iPhone 1G" }, Case { "iPhone3,1", "iPhone 4" }, Case { "iPhone4,1", "iPhone 4S" },
             Case { "iPod4,1", "iPod Touch 4G" }, Case { "iPad1,1", "iPad" }, Case { "x86_64", "iPhone Simulator" }, Case { "i386", "iPhone Simulator" },
             Case { "iPhone5,1", "iPhone5,1" }, Case { "", "" } }) {
        EXPECT_EQ(UIDeviceHardware::platformString(c.id), c.name);
    }
}
