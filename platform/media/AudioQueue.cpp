// Buffer queues over a voice device.
#include "platform/media/AudioQueue.h"

#include "platform/media/AudioSession.h"

#include <algorithm>
#include <cmath>

namespace murrex::platform {

std::unique_ptr<AudioQueue> AudioQueue::newOutput(
    const AudioStreamFormat& format, Callback callback, AudioQueueStatus* status, std::unique_ptr<AudioDevice> device)
{
    return make(false, format, std::move(callback), status, std::move(device));
}

std::unique_ptr<AudioQueue> AudioQueue::newInput(
    const AudioStreamFormat& format, Callback callback, AudioQueueStatus* status, std::unique_ptr<AudioDevice> device)
{
    return make(true, format, std::move(callback), status, std::move(device));
}

std::unique_ptr<AudioQueue> AudioQueue::make(bool input, const AudioStreamFormat& format, Callback callback,
    AudioQueueStatus* status, std::unique_ptr<AudioDevice> device)
{
    auto fail = [&](AudioQueueStatus why) {
        if (status)
            *status = why;
        return std::unique_ptr<AudioQueue>();
    };
    // The callback is required because handBack calls it without a check.
    if (!callback || format.sampleRate <= 0 || format.channels <= 0 || format.packetMs <= 0)
        return fail(AudioQueueStatus::InvalidParameter);
    if (!device)
        device = AudioSession::shared().makeVoiceDevice();
    if (!device)
        return fail(AudioQueueStatus::NoDevice);
    // The device callbacks capture the raw pointer q. That holds because the queue stays at one
    // heap address and its destructor shuts the device down before the members go.
    std::unique_ptr<AudioQueue> queue(new AudioQueue(input, format, std::move(callback), std::move(device)));
    AudioQueue* q = queue.get();
    // Only the queue's own direction: an output queue opens no microphone,
    // an input queue plays nothing.
    const bool ready = input
        ? q->m_device->initialise(format, [q](const int16_t* s, size_t n) { q->onCapture(s, n); }, nullptr)
        : q->m_device->initialise(format, nullptr, [q](int16_t* s, size_t n) { q->onPlayout(s, n); });
    if (!ready)
        return fail(AudioQueueStatus::NoDevice);
    if (status)
        *status = AudioQueueStatus::Ok;
    return queue;
}

AudioQueue::AudioQueue(bool input, const AudioStreamFormat& format, Callback callback, std::unique_ptr<AudioDevice> device)
    : m_input(input)
    , m_format(format)
    , m_callback(std::move(callback))
    , m_device(std::move(device))
{
}

AudioQueue::~AudioQueue()
{
    // stop does nothing on a queue that is not running, so the device is uninitialised separately,
    // whatever the state.
    stop();
    m_device->uninitialise();
}

AudioQueueStatus AudioQueue::allocateBuffer(size_t bytes, AudioQueueBuffer** buffer)
{
    // A frame is one 16-bit sample per channel. In stereo that is 4 bytes, so 640 bytes are
    // accepted and 642 are refused.
    const size_t frameBytes = 2 * size_t(m_format.channels);
    if (!buffer || bytes == 0 || bytes % frameBytes != 0)
        return AudioQueueStatus::InvalidParameter;
    auto made = std::make_unique<AudioQueueBuffer>();
    // The samples start as silence and byteSize stays 0, so an output buffer is refused by
    // enqueueBuffer until its filler sets the size.
    made->samples.assign(bytes / 2, 0);
    *buffer = made.get();
    std::lock_guard lock(m_mutex);
    m_buffers.push_back(std::move(made));
    return AudioQueueStatus::Ok;
}

// The caller must hold m_mutex. Only addresses are compared, so a foreign pointer is rejected
// without being read.
bool AudioQueue::owns(const AudioQueueBuffer* buffer) const
{
    return std::any_of(m_buffers.begin(), m_buffers.end(), [&](const auto& b) { return b.get() == buffer; });
}

AudioQueueStatus AudioQueue::enqueueBuffer(AudioQueueBuffer* buffer)
{
    std::lock_guard lock(m_mutex);
    // Ownership is checked before any field of the buffer is touched. A buffer may wait in the
    // queue only once, as its samples and byteSize serve a single pass.
    if (!buffer || !owns(buffer) || std::find(m_queued.begin(), m_queued.end(), buffer) != m_queued.end())
        return AudioQueueStatus::InvalidBuffer;
    if (!m_input) {
        const size_t frameBytes = 2 * size_t(m_format.channels);
        if (buffer->byteSize == 0 || buffer->byteSize > buffer->byteCapacity() || buffer->byteSize % frameBytes != 0)
            return AudioQueueStatus::InvalidParameter;
    }
    m_queued.push_back(buffer);
    return AudioQueueStatus::Ok;
}

AudioQueueStatus AudioQueue::setVolume(float volume)
{
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(volume >= 0.0f && volume <= 1.0f))
        return AudioQueueStatus::InvalidParameter;
    m_volume = volume;
    return AudioQueueStatus::Ok;
}

AudioQueueLevel AudioQueue::currentLevel() const
{
    std::lock_guard lock(m_mutex);
    return m_level;
}

AudioQueueStatus AudioQueue::start()
{
    if (m_running)
        return AudioQueueStatus::Ok;
    // Set before the device starts, because its thread may call in at once, and both transfer
    // loops skip their work while this is false.
    m_running = true;
    if (!m_device->start()) {
        m_running = false;
        return AudioQueueStatus::DeviceFailed;
    }
    return AudioQueueStatus::Ok;
}

void AudioQueue::stop()
{
    // The exchange lets just one caller go on to stop the device; it also makes a transfer loop in
    // progress end after its current step.
    if (!m_running.exchange(false))
        return;
    m_device->stop(); // joins the device thread: no callback runs after this
    std::lock_guard lock(m_mutex);
    // Cleared only after the device thread is gone, since that thread uses the front buffer and
    // m_at without holding the lock. Buffers primed for a restart must be enqueued after this.
    m_queued.clear();
    m_at = 0;
}

// The pointer is used after the lock is released. That works because only the device thread pops
// while the queue runs, and enqueueing adds at the back.
AudioQueueBuffer* AudioQueue::front()
{
    std::lock_guard lock(m_mutex);
    return m_queued.empty() ? nullptr : m_queued.front();
}

void AudioQueue::handBack(AudioQueueBuffer* buffer)
{
    {
        std::lock_guard lock(m_mutex);
        // The buffer leaves the list before the callback runs; otherwise enqueueing it again there
        // would be refused as a duplicate.
        m_queued.pop_front();
        if (m_metering) {
            const size_t n = buffer->byteSize / 2;
            double sum = 0;
            int peak = 0;
            for (size_t i = 0; i < n; ++i) {
                const int s = buffer->samples[i];
                sum += double(s) * double(s);
                peak = std::max(peak, std::abs(s));
            }
            // Two samples of 16384 and -16384 give a root mean square of 0.5 and a peak of 0.5.
            // Levels come from the stored samples, so the playback volume does not affect them.
            m_level.averagePower = n ? float(std::sqrt(sum / double(n)) / 32768.0) : 0.0f;
            m_level.peakPower = float(double(peak) / 32768.0);
        }
    }
    m_at = 0;
    ++m_done;
    // Outside the lock: the callback enqueues again.
    m_callback(*this, *buffer);
}

// Fills the device's request from as many buffers as it takes, with m_at carrying the position
// over to the next call. If 160 mono samples are wanted and the front buffer has 100 left, those
// are copied, the buffer is handed back, and 60 come from the next one, which may be one the
// callback has just enqueued.
void AudioQueue::onPlayout(int16_t* out, size_t frames)
{
    size_t wanted = frames * size_t(m_format.channels);
    const float volume = m_volume;
    while (wanted > 0 && m_running) {
        AudioQueueBuffer* buffer = front();
        if (!buffer)
            break;
        const size_t held = buffer->byteSize / 2;
        const size_t n = std::min(wanted, held - m_at);
        const int16_t* from = buffer->samples.data() + m_at;
        if (volume >= 1.0f)
            std::copy_n(from, n, out);
        else
            std::transform(from, from + n, out, [volume](int16_t s) { return int16_t(std::lround(float(s) * volume)); });
        out += n;
        wanted -= n;
        m_at += n;
        if (m_at >= held)
            handBack(buffer);
    }
    // The device needs the whole block filled, so the rest becomes silence. The count is in
    // frames: 320 missing stereo samples add 160.
    if (wanted > 0) {
        std::fill_n(out, wanted, int16_t(0));
        m_starved += wanted / size_t(m_format.channels);
    }
}

// Mirrors onPlayout: captured samples go into the front buffer from m_at on, and a block may end
// one buffer and begin the next.
void AudioQueue::onCapture(const int16_t* in, size_t frames)
{
    size_t left = frames * size_t(m_format.channels);
    while (left > 0 && m_running) {
        AudioQueueBuffer* buffer = front();
        if (!buffer)
            break;
        const size_t room = buffer->samples.size() - m_at;
        const size_t n = std::min(left, room);
        std::copy_n(in, n, buffer->samples.begin() + ptrdiff_t(m_at));
        in += n;
        left -= n;
        m_at += n;
        if (m_at >= buffer->samples.size()) {
            // byteSize is set only once the buffer is full. A partly filled one waits for the next
            // call, and stop drops it without a callback.
            buffer->byteSize = buffer->byteCapacity();
            handBack(buffer);
        }
    }
    if (left > 0)
        m_starved += left / size_t(m_format.channels);
}

}
