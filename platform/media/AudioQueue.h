// Audio queues: the phone's buffer-queue audio service. The owner allocates
// a few buffers and enqueues them. An output queue plays the enqueued
// buffers in turn and hands each one back, played, through its callback to
// be filled and enqueued again; an input queue fills the enqueued buffers
// from the microphone and hands each one over, full, through its callback.
// With nothing enqueued an output queue plays silence and an input queue
// drops what the microphone takes (both counted).
//
// A queue runs on a voice device of the audio session (or one it is given)
// and uses only its own direction of it. Callbacks run on the device's
// thread; they may enqueue buffers, but must not stop or dispose the queue.
#pragma once

#include "platform/media/AudioDevice.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace murrex::platform {

enum class AudioQueueStatus : int {
    Ok = 0,
    NoDevice = -1,         // no voice device, or it refused the format
    InvalidBuffer = -2,    // not a buffer of this queue, or already enqueued
    InvalidParameter = -3, // a size, volume or fill that makes no sense
    DeviceFailed = -4,     // the device would not start
};

// One buffer of 16-bit samples. `byteSize` is how much of it holds audio:
// the filler sets it before enqueueing on an output queue; an input queue
// sets it when it hands the buffer over.
struct AudioQueueBuffer {
    std::vector<int16_t> samples;
    size_t byteSize = 0;
    size_t byteCapacity() const { return samples.size() * 2; }
};

// Levels of the last buffer handed back, linear (full scale 1.0).
struct AudioQueueLevel {
    float averagePower = 0; // root mean square
    float peakPower = 0;
};

class AudioQueue {
public:
    using Callback = std::function<void(AudioQueue&, AudioQueueBuffer&)>;

    // A queue for the format, on `device` or, when none is given, a new
    // voice device of the audio session. Null (with the reason in `status`)
    // when there is no device or it cannot run the format.
    static std::unique_ptr<AudioQueue> newOutput(const AudioStreamFormat& format, Callback callback,
        AudioQueueStatus* status = nullptr, std::unique_ptr<AudioDevice> device = {});
    static std::unique_ptr<AudioQueue> newInput(const AudioStreamFormat& format, Callback callback,
        AudioQueueStatus* status = nullptr, std::unique_ptr<AudioDevice> device = {});

    // Disposes of the queue at once (an immediate stop first).
    ~AudioQueue();
    AudioQueue(const AudioQueue&) = delete;
    AudioQueue& operator=(const AudioQueue&) = delete;

    // A buffer of `bytes` (a whole number of frames) owned by the queue.
    [[nodiscard]] AudioQueueStatus allocateBuffer(size_t bytes, AudioQueueBuffer** buffer);
    // Hands a buffer to the queue: to be played (its byteSize, a whole
    // number of frames, more than 0) or to be filled.
    [[nodiscard]] AudioQueueStatus enqueueBuffer(AudioQueueBuffer* buffer);
    // Playback volume from 0 to 1 (an input queue keeps it but the
    // microphone is not scaled).
    [[nodiscard]] AudioQueueStatus setVolume(float volume);
    float volume() const { return m_volume; }
    void setLevelMetering(bool on) { m_metering = on; }
    AudioQueueLevel currentLevel() const;

    [[nodiscard]] AudioQueueStatus start();
    // Immediate: returns once the device thread has left its callback;
    // buffers still enqueued are dropped unplayed (or unfilled).
    void stop();
    bool isRunning() const { return m_running; }
    bool isInput() const { return m_input; }
    const AudioStreamFormat& format() const { return m_format; }
    // The device the queue runs on (tests drive file devices by hand).
    AudioDevice& device() { return *m_device; }

    // Frames played as silence or dropped because no buffer was enqueued.
    uint64_t starvedFrames() const { return m_starved; }
    // Buffers handed back through the callback.
    uint64_t buffersDone() const { return m_done; }

private:
    AudioQueue(bool input, const AudioStreamFormat& format, Callback callback, std::unique_ptr<AudioDevice> device);
    static std::unique_ptr<AudioQueue> make(bool input, const AudioStreamFormat& format, Callback callback,
        AudioQueueStatus* status, std::unique_ptr<AudioDevice> device);
    void onPlayout(int16_t* out, size_t frames);
    void onCapture(const int16_t* in, size_t frames);
    AudioQueueBuffer* front();
    void handBack(AudioQueueBuffer* buffer);
    bool owns(const AudioQueueBuffer* buffer) const;

    const bool m_input;
    const AudioStreamFormat m_format;
    const Callback m_callback;
    std::unique_ptr<AudioDevice> m_device;
    std::vector<std::unique_ptr<AudioQueueBuffer>> m_buffers;
    mutable std::mutex m_mutex; // the enqueued list and the level
    std::deque<AudioQueueBuffer*> m_queued;
    size_t m_at { 0 }; // samples of the front buffer played or filled (device thread)
    std::atomic<float> m_volume { 1.0f };
    std::atomic<bool> m_metering { false };
    AudioQueueLevel m_level;
    std::atomic<bool> m_running { false };
    std::atomic<uint64_t> m_starved { 0 };
    std::atomic<uint64_t> m_done { 0 };
};

}
