// One audio channel against a plain UDP peer: what it sends, what it
// accepts, how playout conceals, and what it reports.
#include "core/G729ForIphone/G729Codec.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/MediaScrambler.h"
#include "core/core_files/MurrexCore/NatFind.h"
#include "core/core_files/MurrexCore/SilkFrames.h"
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/core/core_files/MurrexCore/CallAudio.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>

using namespace murrex;
using namespace murrex::core;
using murrex::test::RawPeer;
using murrex::test::ScriptedDevice;

namespace {

constexpr auto kWait = std::chrono::milliseconds(3000);

class SoundChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main().drain();
        m_observers.observe("callingSignalUpdate", [this](const platform::Notification& n) { m_reports.push_back(n.text()); });
        m_observers.observe("nfSoundStart", [this](const platform::Notification&) { ++m_starts; });
        m_observers.observe("nfSoundStop", [this](const platform::Notification&) { ++m_stops; });
        setMicrophoneOn(true);
    }
    void TearDown() override { setMicrophoneOn(true); }

    // A channel on a fresh socket towards the peer; the device stays
    // reachable through `device`.
    std::unique_ptr<SoundChannel> channelTo(const RawPeer& peer, const AudioCallSettings& settings, ScriptedDevice*& device)
    {
        auto owned = std::make_unique<ScriptedDevice>();
        device = owned.get();
        auto channel = std::make_unique<SoundChannel>(std::move(owned));
        auto socket = MediaSocket::openBound(false, std::chrono::milliseconds(300));
        EXPECT_TRUE(socket);
        EXPECT_TRUE(channel->createBySocket(std::move(*socket), peer.address, settings));
        return channel;
    }

    static MediaAddress addressOf(const SoundChannel& channel)
    {
        return *MediaAddress::parse("127.0.0.1", channel.localPort());
    }

    static std::vector<uint8_t> g729Datagram(uint32_t sequence, G729Encoder& encoder, const int16_t* pcm)
    {
        std::vector<uint8_t> d(27);
        MediaPacketHeader h;
        h.codec = 0;
        h.sequence = sequence;
        h.length = 20;
        h.encode(d.data());
        encoder.encode(pcm, d.data() + 7);
        encoder.encode(pcm + 80, d.data() + 17);
        return d;
    }

    std::vector<std::string> m_reports;
    int m_starts = 0;
    int m_stops = 0;
    platform::ObserverScope m_observers;
};

}

TEST_F(SoundChannelTest, RelayedCallSendsRedundantG729AndNeverTheLastCallsAudio)
{
    RawPeer relay;
    ASSERT_TRUE(relay.ok());
    const auto tone = test::speechLike(160 * 4, 8000);
    for (int call = 0; call < 2; ++call) {
        auto device = std::make_unique<ScriptedDevice>();
        auto* dev = device.get();
        SoundChannel channel(std::move(device));
        ASSERT_TRUE(channel.createByServer("127.0.0.1", relay.address.port()));
        ASSERT_TRUE(channel.start("127.0.0.1", 7001));
        for (int p = 0; p < 3; ++p)
            dev->capture(tone.data() + 160 * p, 160);
        std::vector<std::vector<uint8_t>> got;
        for (int p = 0; p < 3; ++p) {
            auto d = relay.receive();
            ASSERT_TRUE(d);
            got.push_back(*d);
        }
        for (int p = 0; p < 3; ++p) {
            ASSERT_EQ(47u, got[size_t(p)].size());
            EXPECT_EQ(134, got[size_t(p)][0]);
            EXPECT_EQ(0, got[size_t(p)][1]);
            EXPECT_EQ(uint32_t(p), mediaPacketSequence(got[size_t(p)].data()));
            EXPECT_EQ(20, got[size_t(p)][6]);
        }
        // The first packet of every call carries zeros as its predecessor.
        EXPECT_TRUE(std::all_of(got[0].begin() + 27, got[0].end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(got[0].begin() + 7, got[0].begin() + 27, got[1].begin() + 27));
        EXPECT_TRUE(std::equal(got[1].begin() + 7, got[1].begin() + 27, got[2].begin() + 27));
        channel.stop();
    }
}

TEST_F(SoundChannelTest, PeerToPeerPacketsHaveTheCodecsShapes)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto g729 = channelTo(peer, AudioCallSettings::g729(false), dev);
    g729->start();
    const auto speech = test::speechLike(320 * 20, 16000);
    dev->capture(speech.data(), 160);
    auto d = peer.receive();
    ASSERT_TRUE(d);
    EXPECT_EQ(27u, d->size());
    g729.reset();

    auto silk = channelTo(peer, AudioCallSettings::silk(), dev);
    silk->start();
    for (int p = 0; p < 5; ++p)
        dev->capture(speech.data() + 320 * p, 320);
    for (int p = 0; p < 5; ++p) {
        auto s = peer.receive();
        ASSERT_TRUE(s);
        EXPECT_EQ(135, (*s)[0]);
        EXPECT_EQ(1, (*s)[1]);
        EXPECT_EQ(uint32_t(p), mediaPacketSequence(s->data()));
        EXPECT_EQ(s->size() - 7, size_t((*s)[6])); // no redundant copy
        unscrambleMediaPayload(s->data() + 7, s->size() - 7);
        EXPECT_EQ(9, (*s)[7] >> 3); // a wideband SILK packet of 20 ms
    }
}

TEST_F(SoundChannelTest, CaptureIsCutIntoWholePackets)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    std::vector<int16_t> pcm(1000, 100);
    dev->capture(pcm.data(), 100);  // waits
    dev->capture(pcm.data(), 300);  // 100 + 300: two packets, 80 left
    dev->capture(pcm.data(), 79);   // still 159
    EXPECT_EQ(2u, channel->stats().datagramsSent);
    dev->capture(pcm.data(), 1);
    EXPECT_EQ(3u, channel->stats().datagramsSent);
}

TEST_F(SoundChannelTest, MutedMicrophoneSendsSilenceWithConsecutiveSequences)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    setMicrophoneOn(false);
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    const auto speech = test::speechLike(160 * 10, 8000);
    G729Decoder decoder;
    for (int p = 0; p < 10; ++p) {
        dev->capture(speech.data() + 160 * p, 160);
        auto d = peer.receive();
        ASSERT_TRUE(d);
        EXPECT_EQ(uint32_t(p), mediaPacketSequence(d->data()));
        int16_t out[80];
        decoder.decode(d->data() + 7, out, false);
        EXPECT_LT(test::meanEnergy(out, 80), 100.0);
    }
}

TEST_F(SoundChannelTest, AcceptsDatagramsOnlyFromTheRemoteAndOnlyWhole)
{
    RawPeer peer;
    RawPeer stranger;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    const auto to = addressOf(*channel);
    G729Encoder encoder;
    const auto pcm = test::speechLike(160, 8000);
    const auto good = g729Datagram(0, encoder, pcm.data());

    stranger.sendTo(good, to);
    ASSERT_TRUE(channel->waitForDatagrams(1, kWait));
    EXPECT_EQ(1u, channel->stats().droppedForeignSource);
    EXPECT_EQ(0u, channel->stats().audioDatagrams);

    std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(good.begin(), good.begin() + 7),  // header only
        std::vector<uint8_t>(good.begin(), good.begin() + 17), // one frame short
        { 134, 129, 0, 0, 0, 1, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }, // video codec, too short
        { 134, 7, 0, 0, 0, 1, 1, 1 },                          // unknown codec
    };
    auto longLength = good;
    longLength[6] = 30; // claims more than it carries
    bad.push_back(longLength);
    for (const auto& d : bad)
        peer.sendTo(d, to);
    ASSERT_TRUE(channel->waitForDatagrams(1 + bad.size(), kWait));
    EXPECT_EQ(bad.size(), channel->stats().droppedMalformed);
    EXPECT_EQ(0u, channel->stats().audioDatagrams);

    peer.sendTo(good, to);
    ASSERT_TRUE(channel->waitForDatagrams(2 + bad.size(), kWait));
    EXPECT_EQ(1u, channel->stats().audioDatagrams);
}

TEST_F(SoundChannelTest, VideoDatagramsGoToTheVideoSide)
{
    std::vector<std::vector<uint8_t>> seen;
    MediaVideoHooks hooks;
    hooks.pushToJitterBuffer = [&](const uint8_t* b, uint16_t n) { seen.emplace_back(b, b + n); };
    int stops = 0;
    hooks.stopVideoChannel = [&] { ++stops; };
    setMediaVideoHooks(hooks);
    {
        RawPeer peer;
        ScriptedDevice* dev = nullptr;
        auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
        channel->start();
        std::vector<uint8_t> video(40, 0);
        video[0] = 135;
        video[1] = 129;
        peer.sendTo(video, addressOf(*channel));
        ASSERT_TRUE(channel->waitForDatagrams(1, kWait));
        EXPECT_EQ(1u, channel->stats().videoDatagrams);
        channel->stop();
    }
    setMediaVideoHooks({});
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(40u, seen[0].size());
    EXPECT_EQ(1, stops);
}

TEST_F(SoundChannelTest, ReportsConcealedShareEveryHundredPacketsAndALostStream)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    const auto to = addressOf(*channel);
    G729Encoder encoder;
    const auto speech = test::speechLike(160 * 400, 8000);
    uint64_t sent = 0;
    // Nothing played yet: silence, no report.
    for (int i = 0; i < 5; ++i)
        dev->play(160);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(m_reports.empty());

    // Every tenth packet lost: one report with a tenth concealed.
    for (uint32_t seq = 0; seq < 125; ++seq) {
        if (seq % 10 != 5) {
            peer.sendTo(g729Datagram(seq, encoder, speech.data() + 160 * seq), to);
            ASSERT_TRUE(channel->waitForDatagrams(++sent, kWait));
        }
        dev->play(160);
    }
    platform::RunLoop::main().drain();
    ASSERT_EQ(1u, m_reports.size());
    EXPECT_EQ(0, m_reports[0].rfind("2||0.1", 0)) << m_reports[0];

    // Then the stream stops: the next report says it is lost, and no more
    // reports come until audio returns.
    for (int i = 0; i < 200; ++i)
        dev->play(160);
    platform::RunLoop::main().drain();
    ASSERT_EQ(2u, m_reports.size());
    EXPECT_EQ("3||0.000000", m_reports[1]);
    EXPECT_GT(channel->stats().silentBlocks, 0u);
}

TEST_F(SoundChannelTest, PlayoutRequestsOfAnySizeNeitherDropNorRepeat)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    const auto to = addressOf(*channel);
    // Packets whose decoded level steps up packet by packet would show a
    // repeated or dropped stretch; simpler: count samples across odd requests.
    G729Encoder encoder;
    const auto speech = test::speechLike(160 * 40, 8000);
    for (uint32_t seq = 0; seq < 30; ++seq) {
        peer.sendTo(g729Datagram(seq, encoder, speech.data() + 160 * seq), to);
        ASSERT_TRUE(channel->waitForDatagrams(seq + 1, kWait));
    }
    size_t total = 0;
    const size_t sizes[] = { 100, 333, 7, 160, 481, 59 };
    for (size_t n : sizes)
        total += dev->play(n).size();
    // 1140 samples: 7 packets and 20 samples; the 8th packet's rest waits.
    EXPECT_EQ(1140u, total);
    EXPECT_EQ(8u, channel->stats().decodedFrames);
}

TEST_F(SoundChannelTest, G729OnAWidebandChannelIsResampled)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::silk(), dev);
    channel->start();
    EXPECT_EQ(16000, dev->format().sampleRate);
    const auto to = addressOf(*channel);
    G729Encoder encoder;
    const auto speech = test::speechLike(160 * 40, 8000);
    for (uint32_t seq = 0; seq < 30; ++seq) {
        peer.sendTo(g729Datagram(seq, encoder, speech.data() + 160 * seq), to);
        ASSERT_TRUE(channel->waitForDatagrams(seq + 1, kWait));
    }
    double energy = 0;
    for (int i = 0; i < 15; ++i) {
        auto out = dev->play(320);
        ASSERT_EQ(320u, out.size());
        energy += test::meanEnergy(out.data(), out.size());
    }
    EXPECT_GT(energy / 15, 1e5);
    EXPECT_GE(channel->stats().decodedFrames, 14u);
}

TEST_F(SoundChannelTest, LostSilkPacketIsRebuiltFromTheNextOnesRedundancy)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::silk(), dev);
    channel->start();
    const auto to = addressOf(*channel);
    SilkFrameEncoder encoder;
    ASSERT_TRUE(encoder.init(16000, 35000, 20, 25, false));
    const auto speech = test::speechLike(320 * 80, 16000);
    uint64_t sent = 0;
    auto send = [&](uint32_t seq) {
        uint8_t payload[255];
        const int n = encoder.encode(speech.data() + 320 * seq, payload, sizeof payload);
        ASSERT_GT(n, 0);
        if (seq == 30 || (seq >= 50 && seq < 58))
            return; // lost on the way
        std::vector<uint8_t> d(7 + size_t(n));
        MediaPacketHeader h;
        h.type = kMediaPacketScrambled;
        h.codec = 1;
        h.sequence = seq;
        h.length = uint8_t(n);
        h.encode(d.data());
        std::memcpy(d.data() + 7, payload, size_t(n));
        scrambleMediaPayload(d.data() + 7, size_t(n));
        peer.sendTo(d, to);
        ASSERT_TRUE(channel->waitForDatagrams(++sent, kWait));
    };
    for (uint32_t seq = 0; seq < 14; ++seq)
        send(seq);
    for (uint32_t seq = 14; seq < 75; ++seq) {
        send(seq);
        dev->play(320);
    }
    const auto s = channel->stats();
    EXPECT_GE(s.fecRecovered, 1u);
    // Of eight lost in a row, the first five are concealed, the rest silent.
    EXPECT_GE(s.silentBlocks, 3u);
    EXPECT_EQ(9u, s.jitter.lost);
}

TEST_F(SoundChannelTest, StartsOnceAndStopsOnce)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    EXPECT_FALSE(SoundChannel::getSoundChannelStartFlag());
    EXPECT_TRUE(channel->start());
    EXPECT_FALSE(channel->start());
    EXPECT_TRUE(SoundChannel::getSoundChannelStartFlag());
    EXPECT_TRUE(dev->isRunning());
    channel->stop();
    channel->stop();
    EXPECT_FALSE(SoundChannel::getSoundChannelStartFlag());
    EXPECT_FALSE(dev->isRunning());
    EXPECT_EQ(1, m_starts);
    EXPECT_EQ(1, m_stops);
    // Releasing a running channel stops it too.
    auto second = channelTo(peer, AudioCallSettings::g729(false), dev);
    second->start();
    second.reset();
    EXPECT_EQ(2, m_stops);
    EXPECT_EQ(0, sendMediaDatagram(reinterpret_cast<const uint8_t*>("x"), 1));
    // A channel that was never created does not start.
    SoundChannel bare(std::make_unique<ScriptedDevice>());
    EXPECT_FALSE(bare.start());
    EXPECT_FALSE(bare.createByServer("not an address", 7000));
    EXPECT_FALSE(bare.start());
}

TEST_F(SoundChannelTest, VideoSenderUsesTheRunningChannelsSocket)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    const std::vector<uint8_t> video(30, 0x86);
    EXPECT_EQ(1, sendMediaDatagram(video.data(), video.size()));
    auto d = peer.receive();
    ASSERT_TRUE(d);
    EXPECT_EQ(video, *d);
}

TEST_F(SoundChannelTest, InterruptionStopsAndRestartsTheStream)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    auto& session = platform::AudioSession::shared();
    session.interrupt(platform::AudioInterruption::Began);
    EXPECT_FALSE(dev->isRunning());
    EXPECT_FALSE(channel->streamRunning());
    session.interrupt(platform::AudioInterruption::Ended);
    EXPECT_TRUE(dev->isRunning());
    EXPECT_EQ(platform::AudioCategory::PlayAndRecord, session.category());
}

TEST_F(SoundChannelTest, SpeakerSwitchRoutesAndRaisesTheVolume)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    auto& session = platform::AudioSession::shared();
    session.setOutputVolume(0.3f);
    session.setMusicPlayerVolume(0.3f);
    // A lost session is set up again and the stream restarted.
    session.invalidate();
    const int startsBefore = dev->starts();
    EXPECT_EQ(0, setSpeakerOn(true));
    EXPECT_TRUE(isSpeakerOn());
    EXPECT_TRUE(session.routedToSpeaker());
    EXPECT_TRUE(dev->speakerRoute());
    EXPECT_FLOAT_EQ(0.6f, session.musicPlayerVolume());
    EXPECT_GT(dev->starts(), startsBefore);
    setSpeakerOn(false);
    EXPECT_FALSE(dev->speakerRoute());
    session.setOutputVolume(0.5f);
}

TEST_F(SoundChannelTest, RelayedCallToAnIPv6HostSendsOverIPv6)
{
    RawPeer relay(true);
    if (!relay.ok())
        GTEST_SKIP() << "no IPv6 loopback here";
    auto device = std::make_unique<ScriptedDevice>();
    auto* dev = device.get();
    SoundChannel channel(std::move(device));
    ASSERT_TRUE(channel.createByServer("::1", relay.address.port()));
    EXPECT_TRUE(channel.remoteAddress().isIPv6());
    channel.start();
    const auto speech = test::speechLike(160, 8000);
    dev->capture(speech.data(), 160);
    MediaAddress from;
    auto d = relay.receive(&from);
    ASSERT_TRUE(d);
    EXPECT_EQ(47u, d->size());
    EXPECT_TRUE(from.isIPv6());
}

TEST_F(SoundChannelTest, AZeroPayloadLengthCountsAsMissing)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    const auto to = addressOf(*channel);
    G729Encoder encoder;
    const auto speech = test::speechLike(160 * 30, 8000);
    for (uint32_t seq = 0; seq < 20; ++seq) {
        auto d = g729Datagram(seq, encoder, speech.data() + 160 * seq);
        if (seq == 3)
            d[6] = 0;
        peer.sendTo(d, to);
        ASSERT_TRUE(channel->waitForDatagrams(seq + 1, kWait));
    }
    for (int i = 0; i < 6; ++i)
        dev->play(160);
    EXPECT_EQ(5u, channel->stats().decodedFrames);
    EXPECT_EQ(1u, channel->stats().concealedBlocks);
}

TEST_F(SoundChannelTest, GivesTheAudioCategoryBackWhenReleased)
{
    auto& session = platform::AudioSession::shared();
    session.setCategory(platform::AudioCategory::Ambient);
    {
        RawPeer peer;
        ScriptedDevice* dev = nullptr;
        auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
        EXPECT_EQ(platform::AudioCategory::PlayAndRecord, session.category());
        channel->start();
    }
    EXPECT_EQ(platform::AudioCategory::Ambient, session.category());
}

TEST(NatFind, PreparesTheMediaSocketAndHandsItOver)
{
    NatFind nat;
    EXPECT_TRUE(nat.natFindStart("127.0.0.1", 7001, 42));
    EXPECT_GE(nat.Socketfd(), 0);
    EXPECT_NE(0, nat.localPort());
    EXPECT_EQ(*MediaAddress::parse("127.0.0.1", 7001), nat.GetPeerAddr());
    EXPECT_EQ(42u, nat.keyValue());
    const int fd = nat.Socketfd();
    MediaSocket socket = nat.takeSocket();
    EXPECT_EQ(fd, socket.fd());
    EXPECT_EQ(-1, nat.Socketfd());

    EXPECT_FALSE(nat.natFindStart("media.example", 7001, 1)); // not numeric
    nat.setM_ipv6(true);
    EXPECT_FALSE(nat.natFindStart("127.0.0.1", 7001, 1)); // family mismatch
}

TEST(NatFind, ClosesASocketThatWasNeverHandedOver)
{
    int fd = -1;
    {
        NatFind nat;
        ASSERT_TRUE(nat.natFindStart("127.0.0.1", 7001, 1));
        fd = nat.Socketfd();
    }
    EXPECT_EQ(-1, fcntl(fd, F_GETFD));
}

TEST(MediaFunctions, CapabilityAndClock)
{
    EXPECT_EQ("ACODEC1,ACODEC0", getAudioCodecCapability());
    EXPECT_GT(getCurrentMilliseconds(), 1'600'000'000'000);
}
