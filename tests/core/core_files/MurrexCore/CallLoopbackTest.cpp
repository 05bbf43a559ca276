// Two engines in one process calling each other over 127.0.0.1: real
// sockets, real codecs, generated speech in through the file device's WAV
// input, WAV out, and a relay between them that can lose and delay
// datagrams the way a bad network does. The received speech must be the
// sent speech, found at a plausible delay.
#include "core/core_files/MurrexCore/NatFind.h"
#include "core/core_files/MurrexCore/SoundChannel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/FileAudioDevice.h"
#include "platform/media/WavFile.h"
#include "tests/core/core_files/MurrexCore/CallAudio.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <random>

using namespace murrex;
using namespace murrex::core;

namespace {

// The media server stand-in: one socket per side, learning each peer from
// its first datagram and forwarding to the other, with loss and a delay of
// whole packet times.
class LossyRelay {
public:
    // One seeded generator serves both directions, so the losses and delays repeat between runs as
    // long as the datagrams are taken in the same order.
    LossyRelay(double loss, int maxDelayTicks, uint32_t seed)
        : m_loss(loss), m_maxDelay(maxDelayTicks), m_rng(seed)
    {
    }
    test::RawPeer sideA;
    test::RawPeer sideB;

    // Takes the one datagram each side sent this tick and delivers what is due.
    void tick(int now)
    {
        // Both sides are read before anything is delivered, so a datagram with delay 0 goes out in
        // the tick that took it, and side A's first datagram already has B's address to go to.
        take(sideA, m_peerA, m_toB, now);
        take(sideB, m_peerB, m_toA, now);
        deliver(m_toB, sideB, m_peerB, m_deliveredToB, now);
        deliver(m_toA, sideA, m_peerA, m_deliveredToA, now);
    }
    uint64_t deliveredToA() const { return m_deliveredToA; }
    uint64_t deliveredToB() const { return m_deliveredToB; }
    uint64_t dropped() const { return m_dropped; }

private:
    using Queue = std::multimap<int, std::vector<uint8_t>>;
    // Waits for at most one datagram, up to the socket's time-out. A side that sent nothing
    // therefore stalls the tick but does not fail it.
    void take(test::RawPeer& side, MediaAddress& peer, Queue& queue, int now)
    {
        MediaAddress from;
        auto d = side.receive(&from);
        if (!d)
            return;
        // Learned before the loss draw, so even a dropped datagram tells the relay where to send.
        peer = from;
        // The draw lies in 0 up to but not including 1, so a loss of 0 drops nothing.
        if (std::uniform_real_distribution<double>(0, 1)(m_rng) < m_loss) {
            ++m_dropped;
            return;
        }
        // The key is the tick of delivery. With a maximum of 3, a datagram taken at tick 10 may be
        // due at 13, behind one taken at tick 12 with delay 0, which is how reordering arises.
        queue.emplace(now + std::uniform_int_distribution<int>(0, m_maxDelay)(m_rng), std::move(*d));
    }
    void deliver(Queue& queue, test::RawPeer& side, const MediaAddress& to, uint64_t& count, int now)
    {
        // The queue is sorted by due tick, so the loop can stop at the first entry still in the
        // future. While the peer's address is unknown, entries stay queued.
        for (auto it = queue.begin(); it != queue.end() && it->first <= now && to.isValid();) {
            side.sendTo(it->second, to);
            // A running total over the whole call; the test waits for each channel to reach it.
            ++count;
            it = queue.erase(it);
        }
    }

    double m_loss;
    int m_maxDelay;
    std::mt19937 m_rng;
    MediaAddress m_peerA, m_peerB;
    Queue m_toA, m_toB;
    uint64_t m_deliveredToA = 0, m_deliveredToB = 0, m_dropped = 0;
};

struct CallCase {
    const char* name;
    bool silk;
    double loss;
    int maxDelayTicks; // 3 ticks: up to 60 ms of jitter
    // Applied to both directions; the G.729 case with loss gets a lower bar, 0.5, than the others.
    double minCorrelation;
};

class CallLoopbackTest : public ::testing::TestWithParam<CallCase> { };

struct Side {
    // Not owned: the channel holds the device, so this pointer dangles once the channel is reset.
    platform::FileAudioDevice* device = nullptr;
    std::unique_ptr<SoundChannel> channel;
};

Side makeSide(const test::TempDir& dir, const std::string& name, const std::vector<int16_t>& speech, int rate,
    const MediaAddress& relaySide, const AudioCallSettings& settings)
{
    platform::WavAudio mic;
    mic.sampleRate = rate;
    mic.samples = speech;
    EXPECT_TRUE(platform::writeWavFile(dir / (name + "-mic.wav"), mic));
    auto device = std::make_unique<platform::FileAudioDevice>(platform::FileAudioDevice::Options {
        dir / (name + "-mic.wav"), dir / (name + "-speaker.wav"), platform::FileAudioDevice::Pacing::Manual, false });
    Side side;
    side.device = device.get();
    side.channel = std::make_unique<SoundChannel>(std::move(device));
    // The socket that ran the exchange with the relay is handed on to the channel, which then
    // sends to the peer address found there.
    NatFind nat;
    EXPECT_TRUE(nat.natFindStart("127.0.0.1", relaySide.port(), 99));
    EXPECT_TRUE(side.channel->createBySocket(nat.takeSocket(), nat.GetPeerAddr(), settings));
    return side;
}

}

TEST_P(CallLoopbackTest, SpeechArrivesAtTheOtherEnd)
{
    const CallCase& c = GetParam();
    const AudioCallSettings settings = c.silk ? AudioCallSettings::silk() : AudioCallSettings::g729(false);
    const int rate = settings.sampleRate;
    const int ticks = 200; // four seconds
    test::TempDir dir;
    std::vector<std::string> reports;
    // Declared after reports, so the observer is gone before the vector it captures by reference.
    platform::ObserverScope observers;
    observers.observe("callingSignalUpdate", [&](const platform::Notification& n) { reports.push_back(n.text()); });

    LossyRelay relay(c.loss, c.maxDelayTicks, 2024);
    ASSERT_TRUE(relay.sideA.ok() && relay.sideB.ok());
    const auto speechA = test::speechLike(size_t(rate) * 4, rate, 11);
    const auto speechB = test::speechLike(size_t(rate) * 4, rate, 23);
    Side a = makeSide(dir, "a", speechA, rate, relay.sideA.address, settings);
    Side b = makeSide(dir, "b", speechB, rate, relay.sideB.address, settings);
    ASSERT_TRUE(a.channel->start());
    ASSERT_TRUE(b.channel->start());

    for (int t = 0; t < ticks; ++t) {
        ASSERT_TRUE(a.device->step());
        ASSERT_TRUE(b.device->step());
        relay.tick(t);
        // Waiting until everything relayed so far has been received keeps the receive side in step
        // with the hand-driven devices; otherwise the next playout step could run ahead of
        // datagrams still in transit.
        ASSERT_TRUE(a.channel->waitForDatagrams(relay.deliveredToA(), std::chrono::seconds(3)));
        ASSERT_TRUE(b.channel->waitForDatagrams(relay.deliveredToB(), std::chrono::seconds(3)));
        platform::RunLoop::main().drain(); // quality reports arrive on the main thread
    }
    // Copied now because the channel is destroyed next.
    const auto statsB = b.channel->stats();
    // Releasing the channels also releases their file devices, before the speaker files are read
    // back.
    a.channel.reset();
    b.channel.reset();
    // Delivers reports still queued for the main thread, so that the checks below see them.
    platform::RunLoop::main().drain();

    auto heardByB = platform::readWavFile(dir / "b-speaker.wav");
    auto heardByA = platform::readWavFile(dir / "a-speaker.wav");
    ASSERT_TRUE(heardByB && heardByA);
    // One packet time is a fiftieth of a second: 200 ticks at 8000 Hz make 32000 samples, whether
    // or not packets were lost.
    EXPECT_EQ(size_t(ticks) * size_t(rate) / 50, heardByB->samples.size());

    size_t delay = 0;
    // Each recording is compared with the other end's microphone signal, over delays up to half a
    // second. Only this direction's delay is checked.
    const double ab = test::windowedCorrelation(speechA, heardByB->samples, rate, size_t(rate) / 2, &delay);
    const double ba = test::windowedCorrelation(speechB, heardByA->samples, rate, size_t(rate) / 2);
    std::printf("%s: correlation %.3f / %.3f, delay %zu ms, concealed %llu, dropped %llu\n", c.name, ab, ba,
        delay * 1000 / size_t(rate), (unsigned long long)statsB.concealedBlocks, (unsigned long long)relay.dropped());
    EXPECT_GT(ab, c.minCorrelation) << c.name;
    EXPECT_GT(ba, c.minCorrelation) << c.name;
    // About twelve packets of prefetch, a packet of device latency, the codec's own delay.
    EXPECT_GE(delay, size_t(rate) * 200 / 1000);
    // Stays below the 500 ms search limit, so a match at the very end of the search range fails.
    EXPECT_LE(delay, size_t(rate) * 450 / 1000);

    // Concealment stays near the loss itself.
    EXPECT_EQ(0u, statsB.droppedForeignSource);
    // The relay's drop count covers both directions, so this bound is looser than B's own loss;
    // the 20 leaves room for blocks concealed for other reasons, such as late packets.
    EXPECT_LE(statsB.concealedBlocks, relay.dropped() + 20);
    if (c.loss > 0) {
        EXPECT_GT(statsB.concealedBlocks, 0u);
    }
    // Without this the loop below would pass on an empty list.
    ASSERT_GE(reports.size(), 2u);
    for (const auto& r : reports) {
        ASSERT_EQ(0, r.rfind("2||", 0)) << r;
        // The number starts after the three-character prefix, so "2||0.08" gives 0.08. At 10 %
        // loss the limit is 0.25, without loss 0.05.
        const double share = std::stod(r.substr(3));
        EXPECT_LE(share, c.loss * 2 + 0.05) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, CallLoopbackTest,
    ::testing::Values(CallCase { "g729", false, 0.0, 0, 0.8 }, CallCase { "silk", true, 0.0, 0, 0.8 },
        CallCase { "g729 with loss and jitter", false, 0.10, 3, 0.5 },
        CallCase { "silk with loss and jitter", true, 0.10, 3, 0.8 }),
    [](const ::testing::TestParamInfo<CallCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "silk with loss and
        // jitter" becomes "silk_with_loss_and_jitter". The results must stay distinct between
        // cases.
        std::string name = info.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });
