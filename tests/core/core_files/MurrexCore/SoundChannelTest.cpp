// One audio channel against a plain UDP peer: what it sends, what it
// accepts, how playout conceals, and what it reports.
#include "core/G729ForIphone/G729Codec.h"
#include "core/core_files/MurrexCore/MediaFunctions.h"
#include "core/core_files/MurrexCore/MediaScrambler.h"
#include "core/core_files/MurrexCore/NatFind.h"
#include "core/core_files/MurrexCore/SilkFrames.h"
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/core/core_files/MurrexCore/CallAudio.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace murrex;
using namespace murrex::core;
using murrex::test::RawPeer;
using murrex::test::ScriptedDevice;

namespace {

// Upper bound for waits on the receive thread. A passing run returns as soon as the condition
// holds, so a generous value costs time only on failure.
constexpr auto kWait = std::chrono::milliseconds(3000);

// Shared setup for the channel tests. Observers turn the channel's notifications into report texts
// and start and stop counts, a scripted device stands in for the sound hardware, and a raw UDP
// peer plays the far end. Tests drive capture and playout by hand and wait on the channel's
// datagram count before checking its statistics.
class SoundChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Draining comes before the observers are registered, so notifications still queued from
        // an earlier test are not counted in this one.
        platform::RunLoop::main().drain();
        m_observers.observe("callingSignalUpdate", [this](const platform::Notification& n) { m_reports.push_back(n.text()); });
        m_observers.observe("nfSoundStart", [this](const platform::Notification&) { ++m_starts; });
        m_observers.observe("nfSoundStop", [this](const platform::Notification&) { ++m_stops; });
        // The microphone switch is process-wide. It is set here and again in TearDown so that a
        // test which mutes it cannot silence the next one.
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
        // Only the port is taken from the channel; the address is loopback, since the tests send
        // from the same machine.
        return *MediaAddress::parse("127.0.0.1", channel.localPort());
    }

    // Builds one plain 20 ms packet: a 7-byte header and two 10-byte G.729 frames of 80 samples
    // each, 27 bytes in all. pcm must hold 160 samples. The encoder is passed in because G.729
    // carries state from frame to frame, so consecutive packets of a stream should come from the
    // same one.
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
    // Declared last so that it is destroyed first: its callbacks write to the list and counters
    // above.
    platform::ObserverScope m_observers;
};

}

TEST_F(SoundChannelTest, RelayedCallSendsRedundantG729AndNeverTheLastCallsAudio)
{
    RawPeer relay;
    ASSERT_TRUE(relay.ok());
    const auto tone = test::speechLike(160 * 4, 8000);
    // The second round is the point of the loop. A predecessor kept from the first call would show
    // up in its first packet, where zeros are expected.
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
            // 47 bytes are the header, 20 bytes of current audio and 20 bytes of the previous
            // packet's audio.
            ASSERT_EQ(47u, got[size_t(p)].size());
            EXPECT_EQ(134, got[size_t(p)][0]);
            EXPECT_EQ(0, got[size_t(p)][1]);
            EXPECT_EQ(uint32_t(p), mediaPacketSequence(got[size_t(p)].data()));
            // The length field counts the current audio alone; the redundant copy behind it is
            // recognised by the datagram's size.
            EXPECT_EQ(20, got[size_t(p)][6]);
        }
        // The first packet of every call carries zeros as its predecessor.
        EXPECT_TRUE(std::all_of(got[0].begin() + 27, got[0].end(), [](uint8_t b) { return b == 0; }));
        // Bytes 7 to 26 of one packet must come back as bytes 27 to 46 of the next, so a receiver
        // that loses a packet can still get its audio from the following one.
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
    // Header plus two frames: with these settings no redundant copy is appended, unlike the 47
    // bytes of a relayed call.
    EXPECT_EQ(27u, d->size());
    // Releases the first channel before the next one is made, so that two channels are never alive
    // together. From here until channelTo returns, dev points at a destroyed device.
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
        // Type 135 marks a scrambled payload, so its first byte means nothing until the payload
        // has been unscrambled with the process key.
        unscrambleMediaPayload(s->data() + 7, s->size() - 7);
        EXPECT_EQ(9, (*s)[7] >> 3); // a wideband SILK packet of 20 ms
    }
}

// A G.729 packet takes 160 samples whatever block size the device delivers, and the remainder is
// carried over to the next block. The counts follow the carry: 100, then 400 giving two packets
// and 80 over, then 159, and finally 160 for the third packet.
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
    // Muted before the channel exists, so the very first packet must already be silent.
    setMicrophoneOn(false);
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    const auto speech = test::speechLike(160 * 10, 8000);
    G729Decoder decoder;
    for (int p = 0; p < 10; ++p) {
        dev->capture(speech.data() + 160 * p, 160);
        auto d = peer.receive();
        ASSERT_TRUE(d);
        // Muting replaces the sound, not the packets: each captured block still produces a
        // datagram with the next sequence number, so the far end does not see a gap as loss.
        EXPECT_EQ(uint32_t(p), mediaPacketSequence(d->data()));
        int16_t out[80];
        // Decodes the first of the two frames in the packet, which is enough to tell silence from
        // the loud speech that was captured.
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

    // The datagram itself is valid and is accepted later from the peer, so the sender's address is
    // the only reason left for dropping it.
    stranger.sendTo(good, to);
    // The wait counts received datagrams, dropped ones included. That is why the targets below
    // grow as 1, then 1 plus the bad ones, then 3 plus the bad ones.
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
    // G.729 is 20 payload bytes, or 40 with the redundant copy: nothing else.
    for (size_t extra : { size_t(1), size_t(21), size_t(300) }) {
        auto overLong = good;
        overLong.resize(good.size() + extra, 0x55);
        bad.push_back(overLong);
    }
    for (const auto& d : bad)
        peer.sendTo(d, to);
    ASSERT_TRUE(channel->waitForDatagrams(1 + bad.size(), kWait));
    EXPECT_EQ(bad.size(), channel->stats().droppedMalformed);
    EXPECT_EQ(0u, channel->stats().audioDatagrams);

    peer.sendTo(good, to);
    auto redundant = g729Datagram(1, encoder, pcm.data());
    // Appending the previous packet's 20 audio bytes gives the 47-byte redundant form, which is
    // accepted although the channel itself was set up to send the short one.
    redundant.insert(redundant.end(), good.begin() + 7, good.end());
    peer.sendTo(redundant, to);
    ASSERT_TRUE(channel->waitForDatagrams(3 + bad.size(), kWait));
    EXPECT_EQ(2u, channel->stats().audioDatagrams);
}

TEST_F(SoundChannelTest, VideoDatagramsGoToTheVideoSide)
{
    std::vector<std::vector<uint8_t>> seen;
    MediaVideoHooks hooks;
    // The hook gets a pointer and a size, so the bytes are copied for checking after the call has
    // returned.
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
        // Longer than any media datagram: dropped, not cut to size.
        std::vector<uint8_t> huge(3000, 0);
        huge[0] = 135;
        huge[1] = 129;
        peer.sendTo(huge, addressOf(*channel));
        ASSERT_TRUE(channel->waitForDatagrams(2, kWait));
        // Both datagrams carry a video type and codec; size alone separates the 40-byte one that
        // is passed on from the 3000-byte one that is dropped.
        EXPECT_EQ(1u, channel->stats().videoDatagrams);
        EXPECT_EQ(1u, channel->stats().droppedMalformed);
        channel->stop();
    }
    // The hooks are process-wide and hold references to locals of this test, so they must be
    // cleared before it returns.
    setMediaVideoHooks({});
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(40u, seen[0].size());
    // Stopping the channel and then releasing it must tell the video side just once.
    EXPECT_EQ(1, stops);
}

// While the device plays an audio-only call its callbacks take the waiting
// datagrams and the receive thread stands by; when the device stops, or
// video arrives, the receive thread takes them again.
TEST_F(SoundChannelTest, PlayoutTakesTheDatagramsWhileItPlaysAndTheReceiveThreadOtherwise)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    const auto to = addressOf(*channel);
    G729Encoder encoder;
    const auto pcm = test::speechLike(160, 8000);
    uint32_t seq = 0;
    auto& loop = platform::RunLoop::main();
    auto received = [&] { return channel->stats().datagramsReceived; };

    // The predicate does the work: each pass sends one packet and plays one, until a playout
    // callback has taken a datagram. Several passes may be needed, as the receive thread can still
    // win the first ones, so seq rather than a fixed number says how many were sent.
    ASSERT_TRUE(loop.runUntil([&] {
        peer.sendTo(g729Datagram(seq++, encoder, pcm.data()), to);
        dev->play(160);
        return channel->stats().takenByPlayout > 0;
    }, kWait));
    // Either side may take a given datagram, but together they must account for each one sent.
    ASSERT_TRUE(loop.runUntil([&] { return received() == seq; }, kWait));
    EXPECT_EQ(seq, channel->stats().audioDatagrams);

    // An interruption stops the device: nobody plays, the thread receives.
    channel->interruptionBegan();
    // Taken after the device has stopped, so a later rise could only come from a playout callback
    // that should not be running.
    const uint64_t byPlayout = channel->stats().takenByPlayout;
    for (int i = 0; i < 3; ++i)
        peer.sendTo(g729Datagram(seq++, encoder, pcm.data()), to);
    EXPECT_TRUE(loop.runUntil([&] { return received() == seq; }, kWait));
    EXPECT_EQ(byPlayout, channel->stats().takenByPlayout);
    channel->interruptionEnded();

    // Video: its datagrams stay off the device's thread, and so do the
    // audio datagrams beside them.
    std::vector<uint8_t> video(40, 0);
    video[0] = 135;
    video[1] = 129;
    peer.sendTo(video, to);
    ++seq;
    // The video datagram has to be processed before the next snapshot, since its arrival is what
    // moves receiving back to the thread.
    ASSERT_TRUE(channel->waitForDatagrams(seq, kWait));
    const uint64_t beforeVideo = channel->stats().takenByPlayout;
    for (int i = 0; i < 3; ++i) {
        peer.sendTo(g729Datagram(seq++, encoder, pcm.data()), to);
        // Unlike during the interruption, the device really plays here. The count must stay
        // unchanged because of the video, not for lack of callbacks.
        dev->play(160);
    }
    EXPECT_TRUE(loop.runUntil([&] { return received() == seq; }, kWait));
    EXPECT_EQ(beforeVideo, channel->stats().takenByPlayout);
    channel->stop();
}

// The video side plugs in when the first video call starts, while the
// channel's receive thread may already be reading the hooks.
TEST_F(SoundChannelTest, VideoHooksCanBePluggedInWhileTheCallReceives)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    channel->start();
    std::vector<uint8_t> video(40, 0);
    video[0] = 135;
    video[1] = 129;
    constexpr int kDatagrams = 300;
    // Atomic because the hooks run while this thread is still sending and swapping them.
    std::atomic<int> even { 0 }, odd { 0 };
    // In batches that a socket buffer always holds, new hooks between sends.
    constexpr int kBatch = 20;
    for (int i = 0; i < kDatagrams; ++i) {
        MediaVideoHooks hooks;
        auto& counter = i % 2 ? odd : even;
        // Capturing the reference binds to the atomic it names, which outlives the loop pass, so a
        // hook that is still in use after the next swap stays valid.
        hooks.pushToJitterBuffer = [&counter](const uint8_t*, uint16_t) { ++counter; };
        setMediaVideoHooks(std::move(hooks));
        peer.sendTo(video, addressOf(*channel));
        // Waiting after each 20 sends bounds what can queue up in the socket. Without it a full
        // buffer could drop datagrams and the final total would fall short for reasons unrelated
        // to the hooks.
        if ((i + 1) % kBatch == 0) {
            ASSERT_TRUE(channel->waitForDatagrams(uint64_t(i + 1), kWait));
        }
    }
    // The counters are declared after the channel and would be destroyed before it, so receiving
    // is stopped and the hooks cleared explicitly first.
    channel->stop();
    setMediaVideoHooks({});
    // A datagram may meet hooks newer than those set just before it was sent, so the split between
    // the two counters is not fixed. The sum is.
    EXPECT_EQ(even + odd, kDatagrams) << "every datagram reached the hooks of its moment";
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
        // Drops sequences 5, 15 and so on up to 115: 12 of the 125. Playout goes on for those too,
        // which makes the channel conceal them.
        if (seq % 10 != 5) {
            peer.sendTo(g729Datagram(seq, encoder, speech.data() + 160 * seq), to);
            // Counts datagrams really sent, because waiting for the sequence number would hang on
            // the first lost packet.
            ASSERT_TRUE(channel->waitForDatagrams(++sent, kWait));
        }
        dev->play(160);
    }
    platform::RunLoop::main().drain();
    ASSERT_EQ(1u, m_reports.size());
    // rfind with position 0 is a prefix test. The digits after 0.1 are left open, since the share
    // depends on which packets fall into the first hundred.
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
    // The same datagrams through two channels: one played in odd request
    // sizes, the other a packet at a time, must sound the same.
    G729Encoder encoder;
    const auto speech = test::speechLike(160 * 40, 8000);
    std::vector<std::vector<uint8_t>> datagrams;
    for (uint32_t seq = 0; seq < 30; ++seq)
        datagrams.push_back(g729Datagram(seq, encoder, speech.data() + 160 * seq));
    // Runs the stored datagrams through a fresh channel and returns the samples heard with the
    // decode count. Playout starts only when all 30 have arrived, each confirmed before the next
    // is sent, so both runs begin from the same buffer state and differ in nothing but the request
    // sizes.
    auto playThrough = [&](const std::vector<size_t>& sizes) {
        RawPeer peer;
        ScriptedDevice* dev = nullptr;
        auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
        channel->start();
        const auto to = addressOf(*channel);
        for (size_t i = 0; i < datagrams.size(); ++i) {
            peer.sendTo(datagrams[i], to);
            EXPECT_TRUE(channel->waitForDatagrams(i + 1, kWait));
        }
        std::vector<int16_t> heard;
        for (size_t n : sizes) {
            const auto block = dev->play(n);
            heard.insert(heard.end(), block.begin(), block.end());
        }
        return std::make_pair(heard, channel->stats().decodedFrames);
    };
    // 1140 samples: 7 packets and 20 samples; the 8th packet's rest waits.
    const auto [odd, oddDecoded] = playThrough({ 100, 333, 7, 160, 481, 59 });
    const auto [even, evenDecoded] = playThrough({ 160, 160, 160, 160, 160, 160, 160, 160 });
    ASSERT_EQ(odd.size(), 1140u);
    ASSERT_EQ(even.size(), 1280u);
    // The longer run is compared over the first 1140 samples. A remainder lost or replayed between
    // two requests would shift the rest and break the match.
    EXPECT_TRUE(std::equal(odd.begin(), odd.end(), even.begin())) << "a stretch was dropped or repeated";
    EXPECT_GT(test::meanEnergy(odd.data(), odd.size()), 1e4) << "speech, not silence";
    // The counter goes up once per 160-sample packet, not per 10 ms frame. 1140 samples need a
    // part of the eighth packet, so both runs decode eight.
    EXPECT_EQ(8u, oddDecoded);
    EXPECT_EQ(8u, evenDecoded);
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
        // 20 ms are 320 samples at the device's 16 kHz but 160 in the G.729 packet, so each
        // request needs one packet brought up to double the rate.
        auto out = dev->play(320);
        ASSERT_EQ(320u, out.size());
        energy += test::meanEnergy(out.data(), out.size());
    }
    EXPECT_GT(energy / 15, 1e5);
    // Fifteen packets are played; the bound leaves room for one that was not decoded from a
    // datagram.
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
        // Encoding happens before the loss check on purpose. The encoder must see the frames that
        // get lost, or the packet after a gap would have no redundant copy of the missing one to
        // carry.
        const int n = encoder.encode(speech.data() + 320 * seq, payload, sizeof payload);
        // The length field is a single byte, hence the 255-byte buffer. An ASSERT in this lambda
        // leaves only the lambda, not the test.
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
    // Fourteen packets go ahead of playout, and after that one is sent for each one played. The
    // lead lets packet 31 arrive before the missing 30 is due, which is what makes a rebuild
    // possible.
    for (uint32_t seq = 0; seq < 14; ++seq)
        send(seq);
    for (uint32_t seq = 14; seq < 75; ++seq) {
        send(seq);
        dev->play(320);
    }
    const auto s = channel->stats();
    // Packet 30 is a single loss with its successor present. Inside the run from 50 to 57 the next
    // packet is missing as well, so most of those cannot be rebuilt.
    EXPECT_GE(s.fecRecovered, 1u);
    // Of eight lost in a row, the first five are concealed, the rest silent.
    EXPECT_GE(s.silentBlocks, 3u);
    // One single loss plus eight in a row.
    EXPECT_EQ(9u, s.jitter.lost);
}

TEST_F(SoundChannelTest, StartsOnceAndStopsOnce)
{
    RawPeer peer;
    ScriptedDevice* dev = nullptr;
    auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
    EXPECT_FALSE(SoundChannel::getSoundChannelStartFlag());
    EXPECT_TRUE(channel->start());
    // A second start is refused and must not announce itself again; m_starts is checked to be 1
    // below.
    EXPECT_FALSE(channel->start());
    EXPECT_TRUE(SoundChannel::getSoundChannelStartFlag());
    EXPECT_TRUE(dev->isRunning());
    channel->stop();
    // Stopping twice is allowed, and the repeat sends no second stop notification.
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
    // With no channel running there is no socket to send on, so the call reports 0; with one
    // running it returns 1.
    EXPECT_EQ(0, sendMediaDatagram(reinterpret_cast<const uint8_t*>("x"), 1));
    // A channel that was never created does not start.
    SoundChannel bare(std::make_unique<ScriptedDevice>());
    EXPECT_FALSE(bare.start());
    // The address must be numeric. A failed create leaves the channel as unable to start as if it
    // had never been called.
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
    // No channel is passed in: the function finds the running one itself. The bytes must reach the
    // peer unchanged, with no header added and no scrambling.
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
    // The interruption goes through the shared session and not the channel's own methods, so this
    // also covers the channel being subscribed to it.
    session.interrupt(platform::AudioInterruption::Began);
    EXPECT_FALSE(dev->isRunning());
    EXPECT_FALSE(channel->streamRunning());
    session.interrupt(platform::AudioInterruption::Ended);
    EXPECT_TRUE(dev->isRunning());
    // Coming back must leave the session able to record as well as play, or the call would
    // continue without a microphone.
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
    // Read after the session was invalidated, so the increase checked below belongs to the speaker
    // switch.
    const int startsBefore = dev->starts();
    EXPECT_EQ(0, setSpeakerOn(true));
    EXPECT_TRUE(isSpeakerOn());
    EXPECT_TRUE(session.routedToSpeaker());
    EXPECT_TRUE(dev->speakerRoute());
    // Raised from the 0.3 set above; the switch changes the volume as well as the route.
    EXPECT_FLOAT_EQ(0.6f, session.musicPlayerVolume());
    EXPECT_GT(dev->starts(), startsBefore);
    setSpeakerOn(false);
    EXPECT_FALSE(dev->speakerRoute());
    // The session is shared by the process, so the output volume set for this test would otherwise
    // stay for the next.
    session.setOutputVolume(0.5f);
}

TEST_F(SoundChannelTest, LoudspeakerOffRestartsTheStreamOnOldDevicesOnly)
{
    struct Case {
        const char* model;
        const char* machine;
        bool old;
    } cases[] = {
        { "iPhone", "iPhone2,1", true }, { "iPhone", "iPhone3,1", true }, { "iPhone", "iPhone3,2", false },
        { "iPhone", "iPhone5,1", false }, { "iPod", "iPod4,1", true }, { "iPod", "iPod5,1", false },
        { "iPad", "iPad1,1", true }, { "iPad", "iPad2,1", false }, { "iPhone", "unknown", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOldAudioDevice(c.model, c.machine), c.old) << c.model << " " << c.machine;

    auto& device = platform::DeviceInfo::current();
    const std::string machine = device.machine();
    // The loop below changes the machine name but not the model, so it can use only the iPhone
    // rows, and only if the model really is iPhone.
    ASSERT_EQ(device.model(), "iPhone");
    for (const auto& c : cases) {
        if (std::string(c.model) != "iPhone")
            continue;
        SCOPED_TRACE(c.machine);
        // Set before the channel is created, so the channel meets the machine under test from its
        // first step.
        device.setMachine(c.machine);
        RawPeer peer;
        ScriptedDevice* dev = nullptr;
        auto channel = channelTo(peer, AudioCallSettings::g729(false), dev);
        channel->start();
        EXPECT_EQ(oldAudioDeviceFlag(), c.old);
        setSpeakerOn(true);
        // Read with the speaker already on, so restarts caused by switching it on are not counted.
        // Switching off must then add one start on an old device and none on a new one.
        const int starts = dev->starts();
        setSpeakerOn(false);
        EXPECT_EQ(dev->starts(), starts + (c.old ? 1 : 0));
        EXPECT_TRUE(channel->streamRunning());
        setSpeakerOn(false);
        EXPECT_EQ(dev->starts(), starts + (c.old ? 1 : 0)) << "no change of the switch, no restart";
    }
    // The device information is process-wide and has to be put back.
    device.setMachine(machine);
}

TEST_F(SoundChannelTest, RelayedCallToAnIPv6HostSendsOverIPv6)
{
    RawPeer relay(true);
    // Some machines have no IPv6 loopback. That says nothing about the channel, so the test is
    // skipped there and not failed.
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
    // The relayed shape is the same as over IPv4: header, current audio and the redundant copy.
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
    // Six packets are played, 0 to 5. Number 3 is concealed and the other five are decoded.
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
        // The category changes when the channel is created, before start.
        EXPECT_EQ(platform::AudioCategory::PlayAndRecord, session.category());
        channel->start();
    }
    EXPECT_EQ(platform::AudioCategory::Ambient, session.category());
}

TEST_F(SoundChannelTest, GivesTheAudioCategoryBackWhenTheVoiceDeviceFails)
{
    // A device that refuses every format.
    struct RefusingDevice final : platform::AudioDevice {
        bool initialise(const platform::AudioStreamFormat&, CaptureCallback, PlayoutCallback) override { return false; }
        bool start() override { return false; }
        bool stop() override { return true; }
        bool isRunning() const override { return false; }
        void uninitialise() override { }
    };
    auto& session = platform::AudioSession::shared();
    session.setCategory(platform::AudioCategory::Ambient);
    RawPeer peer;
    SoundChannel channel(std::make_unique<RefusingDevice>());
    auto socket = MediaSocket::openBound(false, std::chrono::milliseconds(300));
    ASSERT_TRUE(socket);
    channel.createBySocket(std::move(*socket), peer.address, AudioCallSettings::g729(false));
    // The failed device costs the category at once, not at stop, so other sound in the app is not
    // held back during a call without audio.
    EXPECT_EQ(platform::AudioCategory::Ambient, session.category()) << "while the call goes on without audio";
    EXPECT_TRUE(channel.start()) << "the call itself goes on";
    EXPECT_FALSE(channel.streamRunning());
    channel.stop();
    EXPECT_EQ(platform::AudioCategory::Ambient, session.category());
}

TEST_F(SoundChannelTest, WithTheLoudspeakerTheFarEndHearsAtLeast20DbLessOfItself)
{
    // The session's voice device is a phone on the loudspeaker: half of what
    // it plays reaches its microphone 25 ms later. The far end sends a loud
    // steady tone and listens to what comes back.
    struct LoudspeakerDevice final : platform::AudioDevice {
        explicit LoudspeakerDevice(bool hears) : hears(hears) { }
        bool initialise(const platform::AudioStreamFormat&, CaptureCallback c, PlayoutCallback p) override
        {
            capture = std::move(c), playout = std::move(p);
            return true;
        }
        bool start() override { return true; }
        bool stop() override { return true; }
        bool isRunning() const override { return true; }
        void uninitialise() override { }
        bool hearsItsOwnSpeaker() const override { return hears; }
        bool hears;
        CaptureCallback capture;
        PlayoutCallback playout;
    };
    G729Encoder encoder;
    // 200 packets of 160 samples, four seconds at 8 kHz. That leaves time to adapt before the last
    // second is measured.
    std::vector<int16_t> farTone(160 * 200);
    for (size_t i = 0; i < farTone.size(); ++i)
        farTone[i] = int16_t(std::lround(14000 * std::sin(2 * M_PI * 440 * double(i) / 8000)));

    // Runs one call and returns the level, in dB, of what the far end hears in its last second.
    auto farEndHears = [&](bool deviceHearsItsSpeaker) {
        LoudspeakerDevice* dev = nullptr;
        // The channel is built without a device here, so it gets one from the session's factory.
        // The factory holds references to locals and is therefore removed again as soon as the
        // channel has been created.
        platform::AudioSession::shared().setDeviceFactory([&] {
            auto d = std::make_unique<LoudspeakerDevice>(deviceHearsItsSpeaker);
            dev = d.get();
            return d;
        });
        RawPeer peer;
        SoundChannel channel;
        auto socket = MediaSocket::openBound(false, std::chrono::milliseconds(300));
        EXPECT_TRUE(socket);
        EXPECT_TRUE(channel.createBySocket(std::move(*socket), peer.address, AudioCallSettings::g729(false)));
        platform::AudioSession::shared().setDeviceFactory(nullptr);
        channel.start();
        EXPECT_TRUE(dev);
        const auto to = addressOf(channel);
        G729Decoder decoder;
        std::vector<int16_t> played, heard;
        const size_t delay = 200; // 25 ms
        for (uint32_t p = 0; p < 200 && dev; ++p) {
            peer.sendTo(g729Datagram(p, encoder, farTone.data() + 160 * p), to);
            EXPECT_TRUE(channel.waitForDatagrams(p + 1, kWait));
            std::vector<int16_t> out(160), mic(160);
            dev->playout(out.data(), out.size());
            played.insert(played.end(), out.begin(), out.end());
            for (size_t i = 0; i < 160; ++i) {
                // Position of this microphone sample in everything played so far. In the first
                // packet it stays below 200 and the microphone hears silence; in the second,
                // sample 40 is at 200 and picks up half of played[0].
                const size_t at = played.size() - 160 + i;
                mic[i] = int16_t(at >= delay ? played[at - delay] / 2 : 0);
            }
            dev->capture(mic.data(), mic.size());
            // One packet of capture: one datagram back.
            const auto d = peer.receive();
            // Without a full packet the decoder would read past the end, so the run stops here and
            // is judged on what was heard up to then.
            if (!d || d->size() < 27)
                break;
            for (size_t f = 0; f < 2; ++f) {
                int16_t pcm[kG729FrameSamples];
                // The frames start at bytes 7 and 17. Both are decoded in order, since the decoder
                // carries state between them.
                decoder.decode(d->data() + 7 + 10 * f, pcm, false);
                heard.insert(heard.end(), pcm, pcm + kG729FrameSamples);
            }
        }
        channel.stop();
        // The last second, once the canceller has found the echo.
        const size_t tail = std::min<size_t>(8000, heard.size());
        // Guards against a false pass: if nothing were played there would be no echo to hear. The
        // tone's mean energy is about 14000 squared over 2, near 1e8, well above the limit.
        EXPECT_GT(test::meanEnergy(played.data() + played.size() - tail, tail), 1e6) << "the tone plays";
        // Adding 1 keeps the logarithm finite when the canceller leaves pure silence.
        return 10 * std::log10(test::meanEnergy(heard.data() + heard.size() - tail, tail) + 1);
    };
    const double withoutCanceller = farEndHears(false), withCanceller = farEndHears(true);
    // 20 dB is a factor of 100 in energy, or 10 in amplitude.
    EXPECT_GE(withoutCanceller - withCanceller, 20.0) << withoutCanceller << " dB without, " << withCanceller << " dB with";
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
    // Ownership moves with the socket: the descriptor stays the same and open, and the finder is
    // left with -1, so it cannot close what it gave away.
    MediaSocket socket = nat.takeSocket();
    EXPECT_EQ(fd, socket.fd());
    EXPECT_EQ(-1, nat.Socketfd());

    EXPECT_FALSE(nat.natFindStart("media.example", 7001, 1)); // not numeric
    // The address is the one accepted above; only the family wanted has changed, so the mismatch
    // alone must make it fail.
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
    // fcntl with F_GETFD fails on a closed descriptor. It is asked right after the scope ends,
    // before anything else can open a file and be given the same number.
    EXPECT_EQ(-1, fcntl(fd, F_GETFD));
}

TEST(MediaFunctions, CapabilityAndClock)
{
    EXPECT_EQ("ACODEC1,ACODEC0", getAudioCodecCapability());
    // The bound lies some fifty years after 1970 in milliseconds. A clock in seconds, or one
    // counting from system start, would fall far below it.
    EXPECT_GT(getCurrentMilliseconds(), 1'600'000'000'000);
}
