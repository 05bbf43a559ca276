// The call screen's rules without views: modes of the entries, the
// automatic route, the record a mode starts, the mode text, the clock and
// countdown texts, the signal display's smoothing and average.
#include "Classes/calls/control/CallScreenRules.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/shell/Artwork.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/SoundOutput.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace murrex;
using namespace murrex::calls;

TEST(CallScreenRules, EveryEntrySetsItsMode)
{
    const std::pair<CallEntry, CallMode> table[] = {
        { CallEntry::Auto, CallModeAuto },
        { CallEntry::Direct, CallModeDirect },
        { CallEntry::Callback, CallModeCallback },
        { CallEntry::P2POut, CallModeP2POut },
        { CallEntry::VideoOut, CallModeP2POut },
        { CallEntry::P2PIn, CallModeP2PIn },
    };
    for (auto [entry, mode] : table)
        EXPECT_EQ(modeOfEntry(entry), mode) << int(entry);
}

TEST(CallScreenRules, AutomaticRouteByProbeAndRoster)
{
    EXPECT_EQ(chooseAutoRoute(true, true), CallModeP2POut);
    EXPECT_EQ(chooseAutoRoute(true, false), CallModeDirect);
    EXPECT_EQ(chooseAutoRoute(false, true), CallModeCallback);
    EXPECT_EQ(chooseAutoRoute(false, false), CallModeCallback);
}

TEST(CallScreenRules, OnlyAnIphoneOutsideTheChinaNetworkProbes)
{
    EXPECT_TRUE(autoCallProbes("iPhone", 0));
    EXPECT_TRUE(autoCallProbes("iPhone", 2));
    EXPECT_FALSE(autoCallProbes("iPhone", 1)); // good without probing
    EXPECT_FALSE(autoCallProbes("iPad", 0));
    EXPECT_FALSE(autoCallProbes("", 0));
}

TEST(CallScreenRules, RecordOfEachMode)
{
    struct Case {
        CallMode mode;
        bool video;
        bool written;
        int type, dir;
    };
    const Case cases[] = {
        { CallModeDirect, false, true, CallRecTypeDirect, CallRecDirOutgoing },
        { CallModeP2PIn, false, true, CallRecTypeFree, CallRecDirMissed },
        { CallModeP2PIn, true, true, CallRecTypeVideo, CallRecDirMissed },
        { CallModeP2POut, false, true, CallRecTypeFree, CallRecDirOutgoing },
        { CallModeP2POut, true, true, CallRecTypeVideo, CallRecDirOutgoing },
        { CallModeAuto, false, false, 0, 0 },
        { CallModeCallback, false, false, 0, 0 },
        { CallModeTrueHeart, false, false, 0, 0 },
    };
    for (const Case& c : cases) {
        auto start = startCallRecord(c.mode, c.video, "13800000002", 1700000000);
        EXPECT_EQ(start.written, c.written) << c.mode;
        if (!c.written)
            continue;
        EXPECT_EQ(start.record.callType, c.type) << c.mode;
        EXPECT_EQ(start.record.dir, c.dir) << c.mode;
        EXPECT_EQ(start.record.tick, 1700000000);
        EXPECT_EQ(start.record.seconds, 0);
        EXPECT_EQ(fixedText(start.record.calledInfo), "13800000002");
    }
    // A number longer than the record keeps is cut to 31 characters.
    auto longNumber = startCallRecord(CallModeDirect, false, std::string(40, '7'), 1);
    EXPECT_EQ(fixedText(longNumber.record.calledInfo), std::string(31, '7'));
}

TEST(CallScreenRules, ModeTextByModeAndPeer)
{
    struct Case {
        CallMode mode;
        std::string number;
        bool video;
        PeerFlags peer;
        std::string text;
        bool icon;
    };
    const Case cases[] = {
        { CallModeDirect, "80000", false, {}, "免费电话", false },
        { CallModeCallback, "80000", false, {}, "免费电话", false },
        { CallModeCallback, "021123", false, {}, "Murrex回拨(需Zorbit     )", true },
        { CallModeDirect, "021123", false, {}, "Murrex直拨(需Zorbit     )", true },
        { CallModeP2PIn, "138", true, {}, "视频电话", false },
        { CallModeP2POut, "138", false, { false, true }, "有缘电话(需Zorbit)", false },
        { CallModeP2POut, "138", false, { true, false }, "语音电话(需Zorbit)", false },
        { CallModeP2PIn, "138", false, { true, false }, "免费电话", false },
        { CallModeP2POut, "138", false, {}, "免费电话", false },
        { CallModeTrueHeart, "138", false, {}, "Murrex真心话", false },
        { CallModeAuto, "138", false, {}, "", false },
        { CallModeTrueHeartVoip, "138", false, { true, false }, "语音电话", false },
        { CallModeTrueHeartCallback, "138", false, {}, "免费电话", false },
    };
    for (const Case& c : cases) {
        auto text = callModeText(c.mode, c.number, c.video, c.peer);
        EXPECT_EQ(text.text, c.text) << c.mode << " " << c.number;
        EXPECT_EQ(text.currencyIcon, c.icon) << c.mode << " " << c.number;
    }
}

TEST(CallScreenRules, ClockAndCountdownTexts)
{
    const std::pair<int64_t, const char*> clock[] = {
        { 0, "00:00:00" }, { 65, "00:01:05" }, { 3600, "01:00:00" }, { 3599, "00:59:59" }, { 360000, "100:00:00" },
    };
    for (auto [seconds, text] : clock)
        EXPECT_EQ(callClockText(seconds), text) << seconds;
    EXPECT_EQ(callbackCountdownText("回拨成功", 10), "回拨成功(10秒)");
    EXPECT_EQ(callbackCountdownText("回拨成功", 0), "回拨成功(0秒)");
}

TEST(CallScreenRules, ReportTypesAndFriendRequestSource)
{
    const std::pair<const char*, const char*> types[] = {
        { "骚扰信息", "1" }, { "色情信息", "2" }, { "性别不符", "3" }, { "取消", "" }, { "", "" },
    };
    for (auto [title, type] : types)
        EXPECT_EQ(reportTypeOfTitle(title), type) << title;
    // Only a TrueHeart call names its source; its relay and callback
    // variants do not.
    for (CallMode mode : { CallModeAuto, CallModeCallback, CallModeDirect, CallModeP2PIn, CallModeP2POut,
             CallModeTrueHeartVoip, CallModeTrueHeartCallback })
        EXPECT_EQ(friendRequestSource(mode), "") << mode;
    EXPECT_EQ(friendRequestSource(CallModeTrueHeart), "truth");
}

TEST(CallSignalMeter, ReportsCountOnlyWhileEstablished)
{
    CallSignalMeter meter;
    meter.report("1||1", false);
    meter.report("2||0.5", false);
    EXPECT_EQ(meter.pingLevel(), 5);
    EXPECT_EQ(meter.averagedRate(), 0);
    meter.report("nonsense", true);
    meter.report("9||3", true);
    EXPECT_EQ(meter.pingLevel(), 5);
}

TEST(CallSignalMeter, FallsAtMostTwoASecondAndRisesAtOnce)
{
    CallSignalMeter meter;
    meter.report("1||1", true);
    EXPECT_EQ(meter.modify(), 3);
    EXPECT_EQ(meter.modify(), 2);
    EXPECT_EQ(meter.modify(), 1);
    meter.report("1||5", true);
    EXPECT_EQ(meter.modify(), 5);
    meter.report("1||0", true);
    EXPECT_EQ(meter.modify(), 3);
    EXPECT_EQ(meter.modify(), 2);
    EXPECT_EQ(meter.modify(), 1) << "level 0 shows as 1";
}

TEST(CallSignalMeter, ConcealmentRateLowersTheLevel)
{
    // The first average after three rates a, b, c is (0 + a + b) / 3: the
    // ring fills keys 1, 2, 3 and key 0 is still missing.
    CallSignalMeter meter;
    meter.report("2||0.33", true);
    meter.report("2||0.33", true);
    EXPECT_EQ(meter.averagedRate(), 0) << "fewer than three rates";
    meter.report("2||0.33", true);
    EXPECT_NEAR(meter.averagedRate(), 0.22, 1e-9);
    EXPECT_EQ(meter.modify(), 3) << "5 lowered by 3 for a rate of 0.22, but falling two at most";
    const std::pair<double, int> table[] = { { 0.05, 5 }, { 0.1, 4 }, { 0.149, 4 }, { 0.15, 4 }, { 0.19, 4 }, { 0.21, 3 }, { 0.9, 3 } };
    for (auto [rate, expected] : table) {
        CallSignalMeter m;
        // Four equal rates fill the ring: the average is the rate.
        for (int i = 0; i < 4; ++i)
            m.report("2||" + std::to_string(rate), true);
        EXPECT_EQ(m.modify(), expected) << rate << ": lowered by the rate, at most two below the last level";
    }
    meter.report("3||0", true);
    EXPECT_EQ(meter.averagedRate(), 0) << "a run of concealed frames resets the rate";
    EXPECT_EQ(meter.modify(), 5);
}

TEST(CallSignalMeter, AverageOfTheShownLevels)
{
    CallSignalMeter meter;
    EXPECT_EQ(meter.average(), 5.0);
    meter.modify();
    EXPECT_EQ(meter.average(), 0.0) << "key 1 holds 5, key 0 is still missing";
    for (int i = 0; i < 5; ++i)
        meter.modify();
    EXPECT_EQ(meter.average(), 5.0) << "six levels of 5";
    EXPECT_EQ(averageSignal(), 5.0);
}

TEST(SoundPlay, EndOfCallSoundOfEachReason)
{
    const std::pair<int, const char*> table[] = {
        { 0, "net_bad" }, { 1, "call_busy" }, { 2, "" }, { 3, "no_connect" }, { 4, "" }, { 5, "call_ended" },
        { 6, "call_ended" }, { 7, "call_ended" }, { 8, "no_answer" }, { 9, "no_connect" }, { 10, "" },
    };
    for (auto [reason, name] : table)
        EXPECT_EQ(SoundPlay::soundOfReply(reason), name) << reason;
}

TEST(SoundPlay, CallTonesHaveTheirVolumesAndRepeats)
{
    auto& sounds = SoundPlay::sharedInstance();
    sounds.p2p_playWavSound(2);
    EXPECT_EQ(sounds.callTone().file, "ringback.mp3");
    EXPECT_EQ(sounds.callTone().volume, 0.5f);
    EXPECT_EQ(sounds.callTone().loops, 10);
    sounds.setLoop_playerVolume(0.9f);
    EXPECT_EQ(sounds.callTone().volume, 0.5f) << "only the TrueHeart tune changes volume";
    sounds.setTrueHeartMode(true);
    sounds.p2p_playWavSound(3);
    EXPECT_EQ(sounds.callTone().file, "tureheartbk.mp3");
    EXPECT_EQ(sounds.callTone().loops, 2);
    sounds.setLoop_playerVolume(0.4f);
    EXPECT_EQ(sounds.callTone().volume, 0.4f);
    sounds.setTrueHeartMode(false);
    // The ring waits for the ringer check; muted, the phone vibrates.
    sounds.p2p_playWavSound(1);
    EXPECT_FALSE(sounds.callTone().playing);
    sounds.isMuted(true);
    EXPECT_TRUE(sounds.vibrating());
    EXPECT_FALSE(sounds.callTone().playing);
    sounds.isMuted(false);
    EXPECT_FALSE(sounds.vibrating());
    EXPECT_TRUE(sounds.callTone().playing);
    EXPECT_EQ(sounds.callTone().loops, 3);
    sounds.p2p_stopWavSound();
    EXPECT_FALSE(sounds.isPlaying());
}

namespace {

// The call sounds played into a sink folder of their own, written as fast
// as they are mixed: a sound's end reaches the player as soon as the mix
// has written it.
class SoundPlayEnds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ArtworkTable::shared().install();
        registerCallSounds();
        output.setSinkFolder(dir.path() / "sink", true);
        output.waitUntilIdle();
        platform::RunLoop::main().drain();
        platform::SystemSounds::shared().clearRecord();
    }
    void TearDown() override
    {
        output.hold(false);
        SoundPlay::sharedInstance().p2p_stopWavSound();
        SoundPlay::sharedInstance().stopBackgroundSound();
        output.waitUntilIdle();
        platform::RunLoop::main().drain();
        output.setSinkFolder({});
    }
    // Lets every playing sound end and its end reach the player.
    void playOut()
    {
        output.waitUntilIdle();
        platform::RunLoop::main().drain();
    }
    // How often a theme sound was asked for.
    static int plays(const std::string& theme)
    {
        int count = 0;
        for (const auto& p : platform::SystemSounds::shared().played())
            count += std::filesystem::path(p.file).stem() == theme;
        return count;
    }
    murrex::test::TempDir dir;
    platform::SoundOutput& output = platform::SoundOutput::shared();
};

}

// The ring of an incoming call plays its four rings; once they end the
// player lets it go, and the next ringer check rings again, for as long as
// the call rings. The check itself is heard by nobody.
TEST_F(SoundPlayEnds, TheRingStartsAgainAtTheCheckAfterItEndsAndTheCheckIsSilent)
{
    auto& sounds = SoundPlay::sharedInstance();
    sounds.p2p_playWavSound(1);
    EXPECT_FALSE(sounds.isPlaying()) << "nothing plays before the first check";
    for (int ring = 1; ring <= 3; ++ring) {
        SCOPED_TRACE(ring);
        // The sink takes the mix as fast as it comes: held, the ring cannot
        // end before it is looked at, however the threads are scheduled.
        output.hold(true);
        sounds.detectMuteSwitch();
        platform::RunLoop::main().drain();
        EXPECT_TRUE(sounds.isPlaying());
        EXPECT_TRUE(sounds.callTone().playing);
        EXPECT_EQ(plays("phone-incoming-call"), ring);
        // A check while the ring plays leaves it alone.
        sounds.detectMuteSwitch();
        platform::RunLoop::main().drain();
        EXPECT_EQ(plays("phone-incoming-call"), ring);
        output.hold(false);
        playOut();
        EXPECT_FALSE(sounds.isPlaying()) << "the ring has ended";
        EXPECT_FALSE(sounds.callTone().playing);
    }
    EXPECT_EQ(platform::SystemSounds::shared().played().size(), 3u) << "only the rings: the check plays nothing";

    // Answered: the tone stops and later checks have nothing to ring for.
    sounds.p2p_stopWavSound();
    sounds.p2p_playWavSound(2);
    playOut();
    EXPECT_FALSE(sounds.isPlaying()) << "the ringback's end is reported too";
}

// A volume key silences the ring between a ringer check and its answer:
// the answer, coming after, does not ring again.
TEST_F(SoundPlayEnds, ACheckAnsweredAfterTheRingWasSilencedRingsNothing)
{
    auto& sounds = SoundPlay::sharedInstance();
    sounds.p2p_playWavSound(1);
    sounds.detectMuteSwitch();
    sounds.p2p_stopWavSound();
    platform::RunLoop::main().drain();
    EXPECT_FALSE(sounds.isPlaying());
    EXPECT_EQ(plays("phone-incoming-call"), 0);
}

// A named sound is forgotten when it ends, and plays at the volume asked;
// its volume can change while it plays.
TEST_F(SoundPlayEnds, NamedSoundsEndAndKeepTheirVolume)
{
    auto& sounds = SoundPlay::sharedInstance();
    sounds.playSound_WithId("trueheart_voice_01", 0.8f);
    EXPECT_TRUE(sounds.background().playing);
    EXPECT_EQ(sounds.background().volume, 0.8f);
    ASSERT_FALSE(platform::SystemSounds::shared().played().empty());
    EXPECT_EQ(platform::SystemSounds::shared().played().back().volume, 0.8f);
    sounds.setBackgroundVolume("call_ended", 0.1f);
    EXPECT_EQ(sounds.background().volume, 0.8f) << "another name changes nothing";
    sounds.setBackgroundVolume("trueheart_voice_01", 0.0f);
    EXPECT_EQ(sounds.background().volume, 0.0f);
    playOut();
    EXPECT_FALSE(sounds.background().playing);
    EXPECT_FALSE(sounds.isPlaying());
}
