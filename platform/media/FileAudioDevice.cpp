// File-backed voice device.
#include "platform/media/FileAudioDevice.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

#include <samplerate.h>

#include <algorithm>

namespace murrex::platform {

namespace {

// Expects mono samples. Equal rates, an unknown source rate or empty input return the samples
// unchanged; a converter error returns none, which the device then plays as silence.
std::vector<int16_t> convertRate(const std::vector<int16_t>& in, int from, int to)
{
    if (from == to || from <= 0 || in.empty())
        return in;
    std::vector<float> src(in.size());
    src_short_to_float_array(in.data(), src.data(), int(src.size()));
    const double ratio = double(to) / double(from);
    // Room for the expected length plus a few spare samples for rounding: 160 samples from 8000 to
    // 16000 Hz get 320 + 16 = 336. The real count comes back in output_frames_gen and sizes the
    // result.
    std::vector<float> dst(size_t(double(in.size()) * ratio) + 16);
    SRC_DATA data {};
    data.data_in = src.data();
    data.input_frames = long(src.size());
    data.data_out = dst.data();
    data.output_frames = long(dst.size());
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1) != 0)
        return {};
    std::vector<int16_t> out(size_t(data.output_frames_gen));
    src_float_to_short_array(dst.data(), out.data(), int(out.size()));
    return out;
}

// Averages the interleaved channels of each frame. A stereo pair of 100 and 301 gives 401 / 2 =
// 200, the fraction being cut towards zero. An incomplete last frame is dropped by the division
// that sizes the result.
std::vector<int16_t> mixToMono(const WavAudio& audio)
{
    if (audio.channels <= 1)
        return audio.samples;
    std::vector<int16_t> mono(audio.samples.size() / size_t(audio.channels));
    for (size_t i = 0; i < mono.size(); ++i) {
        int sum = 0;
        for (int c = 0; c < audio.channels; ++c)
            sum += audio.samples[i * size_t(audio.channels) + size_t(c)];
        mono[i] = int16_t(sum / audio.channels);
    }
    return mono;
}

}

FileAudioDevice::FileAudioDevice(Options options) : m_options(std::move(options)) { }

// Joins the paced thread before the members it uses are destroyed.
FileAudioDevice::~FileAudioDevice() { uninitialise(); }

// Only stored here; the next initialise converts it to the stream's rate. An input file in the
// options takes precedence. The samples are kept, so a later initialise plays them again from the
// start.
void FileAudioDevice::setInputSamples(std::vector<int16_t> samples, int sampleRate)
{
    m_pendingInput = std::move(samples);
    m_pendingInputRate = sampleRate;
}

bool FileAudioDevice::initialise(const AudioStreamFormat& format, CaptureCallback capture, PlayoutCallback playout)
{
    // Stops any earlier run first, so the buffers and callbacks below change with no paced thread
    // using them. It also clears m_initialised, so after any failed return start() refuses.
    uninitialise();
    if (format.sampleRate <= 0 || format.channels != 1 || format.packetMs <= 0)
        return false;
    m_format = format;
    m_capture = std::move(capture);
    m_playout = std::move(playout);
    m_input.clear();
    m_inputAt = 0;
    if (!m_options.input.empty()) {
        auto wav = readWavFile(m_options.input);
        if (!wav)
            return false;
        // Mixed down first, because convertRate tells the converter there is one channel.
        m_input = convertRate(mixToMono(*wav), wav->sampleRate, format.sampleRate);
    } else if (!m_pendingInput.empty()) {
        m_input = convertRate(m_pendingInput, m_pendingInputRate, format.sampleRate);
    }
    // Without a playout callback (an input queue's device) the speaker file is left alone.
    if (m_playout && !m_options.output.empty() && !m_writer.open(m_options.output, format.sampleRate, 1))
        return false;
    // Both buffers need the same length: tick takes its frame count from the capture buffer and
    // uses it for playout as well.
    m_captureBuffer.assign(format.framesPerPacket(), 0);
    m_playBuffer.assign(format.framesPerPacket(), 0);
    {
        std::lock_guard lock(m_playedMutex);
        m_played.clear();
    }
    m_periods = 0;
    m_initialised = true;
    return true;
}

// Fails before a successful initialise; a second start changes nothing. With manual pacing no
// thread is made and the owner drives the device through step().
bool FileAudioDevice::start()
{
    if (!m_initialised)
        return false;
    if (m_running)
        return true;
    m_running = true;
    if (m_options.pacing == Pacing::Clock)
        m_thread = std::thread([this] { pacedLoop(); });
    return true;
}

// With clock pacing this must not be called from a callback, since the paced thread would then try
// to join itself.
bool FileAudioDevice::stop()
{
    if (!m_running)
        return true;
    {
        // Set under the wake mutex so that the loop cannot miss the notification between testing
        // the flag and going to sleep.
        std::lock_guard lock(m_wakeMutex);
        m_running = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

void FileAudioDevice::uninitialise()
{
    // Comes before closing the writer, because a running tick may still be writing to it.
    stop();
    m_writer.close();
    m_initialised = false;
}

bool FileAudioDevice::step()
{
    if (!m_running)
        return false;
    tick();
    return true;
}

std::vector<int16_t> FileAudioDevice::playedSamples() const
{
    std::lock_guard lock(m_playedMutex);
    return m_played;
}

// One packet period: capture first, then playout. The tick mutex keeps step() and the paced thread
// from overlapping. It stays locked during both callbacks, so neither may call step().
void FileAudioDevice::tick()
{
    std::lock_guard tickLock(m_tickMutex);
    const size_t frames = m_captureBuffer.size();
    // Input that runs out is padded with silence. With 160-frame packets, 400 samples give 160,
    // 160 and then 80 followed by 80 zeros; later packets are all zeros.
    const size_t available = m_inputAt < m_input.size() ? std::min(frames, m_input.size() - m_inputAt) : 0;
    std::copy_n(m_input.begin() + ptrdiff_t(m_inputAt), available, m_captureBuffer.begin());
    std::fill(m_captureBuffer.begin() + ptrdiff_t(available), m_captureBuffer.end(), int16_t(0));
    m_inputAt += available;
    if (m_capture)
        m_capture(m_captureBuffer.data(), frames);

    if (!m_playout) {
        ++m_periods;
        return;
    }
    // Cleared each time so that a callback filling only part of the buffer leaves silence, not the
    // previous packet.
    std::fill(m_playBuffer.begin(), m_playBuffer.end(), int16_t(0));
    m_playout(m_playBuffer.data(), frames);
    m_writer.write(m_playBuffer.data(), frames);
    if (m_options.keepPlayed) {
        // A lock of its own, so playedSamples can copy the recording without waiting for the
        // callbacks of a whole tick.
        std::lock_guard lock(m_playedMutex);
        m_played.insert(m_played.end(), m_playBuffer.begin(), m_playBuffer.end());
    }
    ++m_periods;
}

void FileAudioDevice::pacedLoop()
{
    const auto period = std::chrono::milliseconds(m_format.packetMs);
    SteadyTime next = steadyNow();
    while (m_running) {
        tick();
        // The deadline advances by whole periods from the start, so time spent in tick does not
        // add up as drift. With 20 ms packets, a first tick of 30 ms is followed by no wait; if
        // the second ends at 35 ms, the wait is 5 ms, up to the 40 ms deadline.
        next += period;
        // Kept between zero and one period: a late loop goes straight on until it has caught up.
        const auto wait = std::min<Duration>(std::max<Duration>(next - steadyNow(), Duration::zero()), period);
        std::unique_lock lock(m_wakeMutex);
        m_wake.wait_for(lock, wait, [this] { return !m_running; });
    }
}

}
