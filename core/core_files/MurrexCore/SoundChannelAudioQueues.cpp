// The audio channel's audio-queue path: playout through an output queue
// filled by readPlayerData, capture through an input queue whose buffers go
// the voice device's way (whole packets to writeRecordData). The queues run
// on the session's devices; while one runs, the channel's voice device is
// stopped, so the capture and playout state is only ever touched by one
// thread.
#include "core/core_files/MurrexCore/SoundChannel.h"

#include "platform/foundation/Log.h"

#include <cstdio>

namespace murrex::core {

namespace {

std::string text(const char* format, long a, long b = 0)
{
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

}

void SoundChannel::takeAudioFromDevice()
{
    stopStream();
}

void SoundChannel::giveAudioBackToDevice()
{
    if (!audioQueuesRunning() && m_started && !m_stopped)
        startStream();
}

bool SoundChannel::startPlayer()
{
    if (mPlayer.queue)
        return true;
    if (!m_jitter)
        return false; // never created: no format, nothing to play

    platform::AudioStreamFormat format { m_settings.sampleRate, m_settings.channels, m_settings.packetMs };
    platform::AudioQueueStatus status = platform::AudioQueueStatus::Ok;
    // Four short buffers: each played one is filled again at once from the
    // jitter buffer and goes to the back of the queue.
    auto fill = [this](platform::AudioQueue& queue, platform::AudioQueueBuffer& buffer) {
        if (!queue.isRunning())
            return;
        readPlayerData(buffer.samples.data(), buffer.samples.size());
        buffer.byteSize = buffer.byteCapacity();
        (void)queue.enqueueBuffer(&buffer);
    };
    auto queue = platform::AudioQueue::newOutput(format, fill, &status);
    auto fail = [&](const char* what) {
        platform::logWarning("media", text(what, long(status)));
        return false;
    };
    if (!queue)
        return fail("AudioOutputError: AudioQueueNewOutput failed: %ld");
    if ((status = queue->setVolume(1.0f)) != platform::AudioQueueStatus::Ok)
        return fail("AudioOutputError: AudioQueueSetParameter failed: %ld");
    std::array<platform::AudioQueueBuffer*, AQStruct::kBuffers> buffers {};
    for (auto& buffer : buffers)
        if ((status = queue->allocateBuffer(AQStruct::kPlayerBufferBytes, &buffer)) != platform::AudioQueueStatus::Ok)
            return fail("AudioOutputError: AudioQueueAllocateBuffer failed: %ld");

    takeAudioFromDevice();
    // Primed before the start: the first period plays at once.
    for (auto* buffer : buffers) {
        readPlayerData(buffer->samples.data(), buffer->samples.size());
        buffer->byteSize = buffer->byteCapacity();
        (void)queue->enqueueBuffer(buffer);
    }
    mPlayer.format = format;
    mPlayer.buffers = buffers;
    mPlayer.queue = std::move(queue);
    if ((status = mPlayer.queue->start()) != platform::AudioQueueStatus::Ok) {
        mPlayer.queue.reset();
        giveAudioBackToDevice();
        return fail("AudioOutputError: AudioQueueStart failed: %ld");
    }
    return true;
}

void SoundChannel::stopPlayer()
{
    if (!mPlayer.queue)
        return;
    mPlayer.queue.reset(); // stops at once, then disposes
    mPlayer.buffers = {};
    giveAudioBackToDevice();
}

bool SoundChannel::startMicrophone()
{
    if (mRecord.queue)
        return true;
    if (!m_jitter)
        return false;

    platform::AudioStreamFormat format { m_settings.sampleRate, m_settings.channels, m_settings.packetMs };
    platform::AudioQueueStatus status = platform::AudioQueueStatus::Ok;
    // A full buffer holds several packets (1920 bytes: six at 8000 Hz);
    // the capture packetiser cuts them and keeps the remainder.
    auto take = [this](platform::AudioQueue& queue, platform::AudioQueueBuffer& buffer) {
        onCapture(buffer.samples.data(), buffer.byteSize / 2 / size_t(m_settings.channels));
        if (queue.isRunning())
            (void)queue.enqueueBuffer(&buffer);
    };
    auto queue = platform::AudioQueue::newInput(format, take, &status);
    if (!queue) {
        platform::logWarning("media", text("AudioQueueNewInput err %ld", long(status)));
        return false;
    }
    takeAudioFromDevice();
    m_recCount = 0;
    std::array<platform::AudioQueueBuffer*, AQStruct::kBuffers> buffers {};
    for (size_t i = 0; i < buffers.size(); ++i) {
        status = queue->allocateBuffer(AQStruct::kRecordBufferBytes, &buffers[i]);
        if (status == platform::AudioQueueStatus::Ok)
            status = queue->enqueueBuffer(buffers[i]);
        if (status != platform::AudioQueueStatus::Ok) {
            // The queue runs on the buffers it has.
            platform::logWarning("media", text("AudioQueueAllocateBuffer [%ld] err %ld", long(i), long(status)));
            buffers[i] = nullptr;
        }
    }
    if ((status = queue->setVolume(1.0f)) != platform::AudioQueueStatus::Ok)
        platform::logWarning("media", text("AudioQueueSetParameter err %ld", long(status)));
    queue->setLevelMetering(true);
    mRecord.format = format;
    mRecord.buffers = buffers;
    mRecord.queue = std::move(queue);
    if ((status = mRecord.queue->start()) != platform::AudioQueueStatus::Ok) {
        platform::logWarning("media", text("AudioQueueStart err %ld", long(status)));
        mRecord.queue.reset();
        giveAudioBackToDevice();
        return false;
    }
    return true;
}

void SoundChannel::stopMicrophone()
{
    if (!mRecord.queue)
        return;
    mRecord.queue.reset();
    mRecord.buffers = {};
    giveAudioBackToDevice();
}

}
