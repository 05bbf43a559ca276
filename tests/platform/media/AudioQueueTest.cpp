// Audio queues over file devices stepped by hand: buffers played in turn
// and handed back for refilling, buffers filled from the microphone and
// handed over with their levels, and the calls a queue refuses.
#include "platform/media/AudioQueue.h"
#include "platform/media/FileAudioDevice.h"
#include "platform/media/WavFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace murrex::platform;

namespace {

// A device that moves on only when the test calls step(), so each test decides how many periods
// pass. An empty path leaves that side without a file.
std::unique_ptr<FileAudioDevice> manualDevice(std::filesystem::path input, std::filesystem::path output)
{
    return std::make_unique<FileAudioDevice>(
        FileAudioDevice::Options { std::move(input), std::move(output), FileAudioDevice::Pacing::Manual, true });
}

// The reference cast throws std::bad_cast if the queue runs on another kind of device. The result
// is of use only as long as the queue lives.
FileAudioDevice& fileDevice(AudioQueue& queue) { return dynamic_cast<FileAudioDevice&>(queue.device()); }

}

TEST(AudioQueue, OutputPlaysBuffersInTurnAndHandsThemBackForRefilling)
{
    int16_t next = 1;
    int refills = 0;
    bool refill = true;
    // Buffers of 100 samples against a device period of 160: buffer edges
    // fall inside periods and nothing may be lost or repeated there.
    auto fill = [&](AudioQueue& queue, AudioQueueBuffer& buffer) {
        // Returning without enqueueing keeps the buffer out of the queue; this is how the test
        // lets it run dry.
        if (!refill)
            return;
        ++refills;
        // Numbers the samples 1, 2, 3 and on across buffers, so one that is lost or repeated
        // shifts every later value in the comparison.
        for (auto& s : buffer.samples)
            s = next++;
        buffer.byteSize = buffer.byteCapacity();
        EXPECT_EQ(AudioQueueStatus::Ok, queue.enqueueBuffer(&buffer));
    };
    // Starts as a failure, so the Ok below must have been written by newOutput.
    AudioQueueStatus status = AudioQueueStatus::DeviceFailed;
    auto queue = AudioQueue::newOutput({ 8000, 1, 20 }, fill, &status, manualDevice({}, {}));
    ASSERT_TRUE(queue);
    EXPECT_EQ(AudioQueueStatus::Ok, status);
    for (int i = 0; i < 3; ++i) {
        AudioQueueBuffer* buffer = nullptr;
        ASSERT_EQ(AudioQueueStatus::Ok, queue->allocateBuffer(200, &buffer));
        // The callback runs for buffers that have been played, so the first three are filled by
        // hand. The count is reset afterwards to cover the refills made while playing.
        fill(*queue, *buffer);
    }
    refills = 0;
    ASSERT_EQ(AudioQueueStatus::Ok, queue->start());
    auto& device = fileDevice(*queue);
    // Five periods of 160 samples are 800, exactly eight buffers of 100. Hence eight refills and
    // eight buffers done.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(device.step());
    const auto played = device.playedSamples();
    ASSERT_EQ(800u, played.size());
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(int16_t(i + 1), played[i]) << i;
    EXPECT_EQ(8, refills);
    EXPECT_EQ(8u, queue->buffersDone());

    // Half volume; then the owner stops refilling and the queue runs dry
    // into silence.
    ASSERT_EQ(AudioQueueStatus::Ok, queue->setVolume(0.5f));
    refill = false;
    // Two more periods ask for 320 samples while 300 are queued. The last 20 are silence and
    // counted as starved.
    ASSERT_TRUE(device.step());
    ASSERT_TRUE(device.step());
    const auto later = device.playedSamples();
    EXPECT_EQ(401, later[800]); // 801 * 0.5, rounded
    EXPECT_EQ(0, later[800 + 300]);          // three buffers were left
    EXPECT_EQ(20u, queue->starvedFrames());
}

TEST(AudioQueue, InputHandsOverFullBuffersWithTheirLevels)
{
    murrex::test::TempDir dir;
    WavAudio mic;
    mic.sampleRate = 8000;
    for (int i = 0; i < 8000; ++i)
        mic.samples.push_back(int16_t(i % 2 ? 3000 : -1000));
    ASSERT_TRUE(writeWavFile(dir / "mic.wav", mic));

    std::vector<std::vector<int16_t>> handed;
    auto take = [&](AudioQueue& queue, AudioQueueBuffer& buffer) {
        handed.emplace_back(buffer.samples.begin(), buffer.samples.begin() + ptrdiff_t(buffer.byteSize / 2));
        // The first buffer goes back into the queue, the second does not, which leaves the
        // microphone with nowhere to write.
        if (handed.size() < 2) {
            EXPECT_EQ(AudioQueueStatus::Ok, queue.enqueueBuffer(&buffer));
        }
    };
    auto queue = AudioQueue::newInput({ 8000, 1, 20 }, take, nullptr, manualDevice(dir / "mic.wav", dir / "speaker.wav"));
    ASSERT_TRUE(queue);
    AudioQueueBuffer* buffer = nullptr;
    // 1920 bytes are 960 samples of 16 bits, six periods of 160. The buffer is therefore handed
    // over at the sixth step and not before.
    ASSERT_EQ(AudioQueueStatus::Ok, queue->allocateBuffer(1920, &buffer));
    ASSERT_EQ(AudioQueueStatus::Ok, queue->enqueueBuffer(buffer));
    queue->setLevelMetering(true);
    ASSERT_EQ(AudioQueueStatus::Ok, queue->start());
    auto& device = fileDevice(*queue);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(device.step());
    EXPECT_TRUE(handed.empty()); // 800 of 960 samples
    ASSERT_TRUE(device.step());
    ASSERT_EQ(1u, handed.size());
    ASSERT_EQ(960u, handed[0].size());
    EXPECT_EQ(-1000, handed[0][0]);
    EXPECT_EQ(3000, handed[0][959]);
    const auto level = queue->currentLevel();
    // Average power is the root mean square as a fraction of 32768: sqrt(5e6) is about 2236, so
    // 0.068. Peak is the largest magnitude, 3000 / 32768, about 0.092.
    EXPECT_NEAR(std::sqrt((9e6 + 1e6) / 2) / 32768.0, level.averagePower, 1e-4);
    EXPECT_NEAR(3000.0 / 32768.0, level.peakPower, 1e-4);

    // The second buffer is not enqueued again: the microphone's samples
    // are dropped and counted.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(device.step());
    EXPECT_EQ(2u, handed.size());
    // Eight steps bring 1280 samples: 960 fill the second buffer and the other 320 have no buffer
    // to go to.
    EXPECT_EQ(320u, queue->starvedFrames());
    // Destroys the queue first, so the check also covers a file written at teardown. The device
    // reference must not be used after this.
    queue.reset();
    // An input queue writes no speaker file.
    EXPECT_FALSE(std::filesystem::exists(dir / "speaker.wav"));
}

TEST(AudioQueue, RefusesWhatMakesNoSense)
{
    auto noop = [](AudioQueue&, AudioQueueBuffer&) { };
    auto queue = AudioQueue::newOutput({ 8000, 1, 20 }, noop, nullptr, manualDevice({}, {}));
    ASSERT_TRUE(queue);
    AudioQueueBuffer* buffer = nullptr;
    EXPECT_EQ(AudioQueueStatus::InvalidParameter, queue->allocateBuffer(0, &buffer));
    // An odd byte count cannot hold whole 16-bit samples.
    EXPECT_EQ(AudioQueueStatus::InvalidParameter, queue->allocateBuffer(321, &buffer));
    ASSERT_EQ(AudioQueueStatus::Ok, queue->allocateBuffer(320, &buffer));
    EXPECT_EQ(AudioQueueStatus::InvalidParameter, queue->enqueueBuffer(buffer)); // nothing in it
    // Two bytes more than the buffer's capacity of 320.
    buffer->byteSize = 322;
    EXPECT_EQ(AudioQueueStatus::InvalidParameter, queue->enqueueBuffer(buffer));
    buffer->byteSize = 320;
    EXPECT_EQ(AudioQueueStatus::Ok, queue->enqueueBuffer(buffer));
    EXPECT_EQ(AudioQueueStatus::InvalidBuffer, queue->enqueueBuffer(buffer)); // already queued
    // Well formed in itself, with 160 samples and 320 bytes, so the refusal can only be about the
    // queue not having allocated it.
    AudioQueueBuffer stranger;
    stranger.samples.assign(160, 0);
    stranger.byteSize = 320;
    EXPECT_EQ(AudioQueueStatus::InvalidBuffer, queue->enqueueBuffer(&stranger));
    EXPECT_EQ(AudioQueueStatus::InvalidBuffer, queue->enqueueBuffer(nullptr));
    EXPECT_EQ(AudioQueueStatus::InvalidParameter, queue->setVolume(1.5f));
    EXPECT_EQ(AudioQueueStatus::InvalidParameter, queue->setVolume(-0.1f));
    // The refused values have left the volume at its initial 1.0.
    EXPECT_FLOAT_EQ(1.0f, queue->volume());

    // Stopping drops what was enqueued; the device rests.
    ASSERT_EQ(AudioQueueStatus::Ok, queue->start());
    queue->stop();
    EXPECT_FALSE(queue->device().isRunning());
    // A buffer still queued would give InvalidBuffer, as above, so Ok shows that stop() gave it
    // back to its owner.
    EXPECT_EQ(AudioQueueStatus::Ok, queue->enqueueBuffer(buffer));

    AudioQueueStatus status = AudioQueueStatus::Ok;
    EXPECT_FALSE(AudioQueue::newInput({ 8000, 1, 20 }, noop, &status, manualDevice("/nonexistent/mic.wav", {})));
    EXPECT_EQ(AudioQueueStatus::NoDevice, status);
    EXPECT_FALSE(AudioQueue::newOutput({ 8000, 2, 20 }, noop, &status, manualDevice({}, {}))); // mono device
    EXPECT_EQ(AudioQueueStatus::NoDevice, status);
    EXPECT_FALSE(AudioQueue::newOutput({ 8000, 1, 20 }, nullptr, &status, manualDevice({}, {})));
    EXPECT_EQ(AudioQueueStatus::InvalidParameter, status);
}
