// The sound output: files decoded and resampled, played at their volume
// and repeat count into the sink folder, overlapping sounds mixed, at most
// four at once, and a short record.
#include "platform/media/SoundOutput.h"
#include "platform/media/WavFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>

using namespace murrex::platform;

namespace {

// A 0.1 s sine at 8 kHz, loud (peak 20000).
std::filesystem::path writeTone(const std::filesystem::path& path, double seconds = 0.1)
{
    WavAudio audio;
    audio.sampleRate = 8000;
    for (int i = 0; i < int(8000 * seconds); ++i)
        audio.samples.push_back(int16_t(std::lround(20000 * std::sin(2 * std::numbers::pi * 400 * i / 8000.0))));
    EXPECT_TRUE(writeWavFile(path, audio));
    return path;
}

class SoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override { output.setSinkFolder(dir / "sink", true); }
    murrex::test::TempDir dir;
    SoundOutput output;
};

}

TEST_F(SoundOutputTest, PlaysAFileAtItsVolumeAndRepeatCount)
{
    auto tone = writeTone(dir / "tone.wav");
    uint64_t id = output.play({ tone, {}, 0.5f, 2 });
    ASSERT_NE(id, 0u);
    output.waitUntilIdle();
    auto record = output.recent();
    ASSERT_EQ(record.size(), 1u);
    const auto& played = record[0];
    EXPECT_EQ(played.id, id);
    EXPECT_FALSE(played.stopped);
    // 0.1 s at 48 kHz, three times.
    EXPECT_NEAR(double(played.framesPerPlay), 4800, 20);
    EXPECT_EQ(played.framesPlayed, played.framesPerPlay * 3);
    // Half of the file's loudness reaches the speaker.
    EXPECT_NEAR(played.peak, 10000, 600);
    // And the sink holds what was mixed.
    auto written = readWavFile(dir / "sink" / "sound-1.wav");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->sampleRate, SoundOutput::kSampleRate);
    EXPECT_GE(written->samples.size() / 2, played.framesPlayed);
}

TEST_F(SoundOutputTest, KeyTonesUnreadableFilesAndStops)
{
    EXPECT_EQ(output.play({ dir / "missing.wav", {}, 1.0f, 0 }), 0u);
    std::filesystem::create_directories(dir / "x");
    EXPECT_EQ(output.play({ dir / "x", {}, 1.0f, 0 }), 0u);
    {
        std::ofstream bad(dir / "bad.wav");
        bad << "RIFF not a wave";
    }
    EXPECT_EQ(output.play({ dir / "bad.wav", {}, 1.0f, 0 }), 0u);

    uint64_t key = output.play({ {}, dualTone(697, 1209, 150), 1.0f, 0 });
    ASSERT_NE(key, 0u);
    output.waitUntilIdle();
    ASSERT_EQ(output.recent().size(), 1u);
    EXPECT_EQ(output.recent()[0].framesPlayed, size_t(SoundOutput::kSampleRate * 150 / 1000));

    // A ring that would go on for ever stops when told.
    uint64_t ring = output.play({ writeTone(dir / "ring.wav"), {}, 1.0f, 1000000 });
    output.stop(ring);
    output.waitUntilIdle();
    auto last = output.recent().back();
    EXPECT_EQ(last.id, ring);
    EXPECT_TRUE(last.stopped);
    EXPECT_LT(last.framesPlayed, last.framesPerPlay * 1000000);
}

TEST_F(SoundOutputTest, AtMostFourVoicesAndAShortRecord)
{
    auto tone = writeTone(dir / "tone.wav");
    std::vector<uint64_t> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(output.play({ tone, {}, 1.0f, 1000000 }));
    // The two oldest gave way to the newest.
    EXPECT_FALSE(output.isPlaying(ids[0]));
    EXPECT_FALSE(output.isPlaying(ids[1]));
    output.stopAll();
    output.waitUntilIdle();
    for (int i = 0; i < 40; ++i)
        output.play({ {}, dualTone(941, 1336, 10), 1.0f, 0 });
    output.waitUntilIdle();
    EXPECT_EQ(output.recent().size(), SoundOutput::kRecordLength);
}

TEST_F(SoundOutputTest, AFileChangedBetweenPlaysPlaysItsNewSound)
{
    // Decoded files are kept between plays; a rewritten file is read again.
    auto tone = writeTone(dir / "again.wav", 0.1);
    ASSERT_NE(output.play({ tone, {}, 1.0f, 0 }), 0u);
    ASSERT_NE(output.play({ tone, {}, 1.0f, 0 }), 0u);
    output.waitUntilIdle();
    writeTone(tone, 0.2);
    ASSERT_NE(output.play({ tone, {}, 1.0f, 0 }), 0u);
    output.waitUntilIdle();
    auto record = output.recent();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0].framesPerPlay, record[1].framesPerPlay);
    EXPECT_NEAR(double(record[2].framesPerPlay), 9600, 20);
    std::filesystem::remove(tone);
    EXPECT_EQ(output.play({ tone, {}, 1.0f, 0 }), 0u) << "a file gone is not played from what was kept";
}

// Every sound reports its end once, however it ended: played out, stopped,
// or given way to a fifth; a volume changes while the sound plays.
TEST_F(SoundOutputTest, EachSoundReportsItsEndOnceWithHowItEnded)
{
    auto tone = writeTone(dir / "tone.wav");
    std::mutex lock;
    std::map<uint64_t, std::vector<bool>> ends; // id -> stopped, per report
    auto sound = [&](int loops) {
        SoundOutput::Sound s { tone, {}, 1.0f, loops };
        s.ended = [&](const SoundOutput::Played& played) {
            std::lock_guard guard(lock);
            ends[played.id].push_back(played.stopped);
        };
        return s;
    };
    uint64_t once = output.play(sound(0));
    output.waitUntilIdle();
    std::vector<uint64_t> endless;
    for (int i = 0; i < 5; ++i)
        endless.push_back(output.play(sound(1000000)));
    output.setVolume(endless[4], 0.25f);
    output.stop(endless[4]);
    output.stopAll();
    output.waitUntilIdle();
    std::lock_guard guard(lock);
    EXPECT_EQ(ends[once], std::vector<bool> { false }) << "played out";
    EXPECT_EQ(ends[endless[0]], std::vector<bool> { true }) << "gave way to the fifth";
    for (size_t i = 1; i < endless.size(); ++i)
        EXPECT_EQ(ends[endless[i]], std::vector<bool> { true }) << i;
    EXPECT_EQ(ends.size(), 6u);
    auto record = output.recent();
    auto quieter = std::find_if(record.begin(), record.end(), [&](const auto& p) { return p.id == endless[4]; });
    ASSERT_NE(quieter, record.end());
    EXPECT_EQ(quieter->volume, 0.25f) << "played on at its new volume";
}

TEST_F(SoundOutputTest, TellsWhatPlaysNowAndHowFarUntilItEnds)
{
    auto tone = writeTone(dir / "tone.wav");
    EXPECT_TRUE(output.playing().empty());
    uint64_t id = output.play({ tone, {}, 0.4f, 1000000 });
    ASSERT_NE(id, 0u);
    // Some of it mixed, then held where it stands.
    while (output.playing().empty() || output.playing()[0].framesPlayed == 0)
        std::this_thread::yield();
    output.hold(true);
    auto now = output.playing();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].id, id);
    EXPECT_EQ(now[0].file, tone.string());
    EXPECT_EQ(now[0].volume, 0.4f);
    EXPECT_FALSE(now[0].stopped);
    EXPECT_EQ(output.playing()[0].framesPlayed, now[0].framesPlayed) << "held";
    EXPECT_TRUE(output.recent().empty()) << "not ended yet";
    output.stop(id);
    output.hold(false);
    output.waitUntilIdle();
    EXPECT_TRUE(output.playing().empty());
    ASSERT_EQ(output.recent().size(), 1u);
    EXPECT_GE(output.recent()[0].framesPlayed, now[0].framesPlayed);
    EXPECT_TRUE(output.recent()[0].stopped);
}

// The run's end stops what plays (each end handler runs, stopped) and joins
// the mixing thread, also while the mix is held; the next sound starts it
// again and plays out.
TEST_F(SoundOutputTest, TheRunsEndStopsEverySoundAndJoinsTheMixerForGood)
{
    auto tone = writeTone(dir / "tone.wav");
    std::mutex lock;
    std::vector<std::pair<uint64_t, bool>> ends;
    auto sound = [&](int loops) {
        SoundOutput::Sound s { tone, {}, 1.0f, loops };
        s.ended = [&](const SoundOutput::Played& played) {
            std::lock_guard guard(lock);
            ends.emplace_back(played.id, played.stopped);
        };
        return s;
    };
    for (bool held : { false, true }) {
        SCOPED_TRACE(held ? "held" : "mixing");
        {
            std::lock_guard guard(lock);
            ends.clear();
        }
        uint64_t endless = output.play(sound(1000000));
        ASSERT_NE(endless, 0u);
        while (output.playing().empty() || output.playing()[0].framesPlayed == 0)
            std::this_thread::yield();
        output.hold(held);
        EXPECT_TRUE(output.mixing());
        output.endRun();
        EXPECT_FALSE(output.mixing()) << "the mixer outlived the run";
        EXPECT_TRUE(output.playing().empty());
        {
            std::lock_guard guard(lock);
            EXPECT_EQ(ends, (std::vector<std::pair<uint64_t, bool>> { { endless, true } })) << "its end reported once, as stopped";
        }
        output.hold(false);
        uint64_t next = output.play(sound(0));
        ASSERT_NE(next, 0u);
        output.waitUntilIdle();
        std::lock_guard guard(lock);
        EXPECT_EQ(ends.back(), std::make_pair(next, false)) << "the next run's sound plays out";
        EXPECT_TRUE(output.mixing());
    }
}
