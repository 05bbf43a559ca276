// PulseAudio voice device through the simple (blocking) API.
#include "platform/media/PulseAudioDevice.h"

#include "platform/foundation/Log.h"
#include "platform/media/AudioLibraries.h"

#include <algorithm>
#include <string>

namespace murrex::platform {

namespace {

// Returns null on failure. *error is left untouched when the client library is not loaded, so
// callers set it to 0 beforehand.
pa_simple* openStream(pa_stream_direction_t direction, const AudioStreamFormat& format, int* error)
{
    const PulseCalls* pa = pulseCalls();
    if (!pa)
        return nullptr;
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(format.sampleRate);
    spec.channels = uint8_t(format.channels);
    pa_buffer_attr attr {};
    // Bytes in one packet period, at two bytes a sample: 960 mono frames make 1920 bytes, and the
    // playback target below is then 5760.
    const uint32_t period = uint32_t(format.framesPerPacket() * size_t(format.channels) * 2);
    // The value -1 leaves a field to the server's default. Only the playback latency (three
    // periods) and the record fragment (one period) are chosen here.
    attr.maxlength = uint32_t(-1);
    attr.tlength = period * 3;
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = period;
    return pa->simpleNew(nullptr, "murrex", direction, nullptr,
        direction == PA_STREAM_RECORD ? "call microphone" : "call speaker", &spec, nullptr, &attr, error);
}

}

PulseAudioDevice::~PulseAudioDevice() { uninitialise(); }

bool PulseAudioDevice::serverAvailable()
{
    AudioStreamFormat format;
    int error = 0;
    pa_simple* probe = openStream(PA_STREAM_PLAYBACK, format, &error);
    if (!probe)
        return false;
    pulseCalls()->simpleFree(probe);
    return true;
}

bool PulseAudioDevice::initialise(const AudioStreamFormat& format, CaptureCallback capture, PlayoutCallback playout)
{
    // Stops the threads of an earlier run before the format and callbacks they use are replaced.
    uninitialise();
    m_format = format;
    m_capture = std::move(capture);
    m_playout = std::move(playout);
    // A direction without its callback (an audio queue's device) opens no stream.
    int error = 0;
    if (m_capture)
        m_record = openStream(PA_STREAM_RECORD, format, &error);
    // Skipped once a wanted record stream has failed, so `error` still holds the reason when it is
    // logged.
    if ((m_record || !m_capture) && m_playout)
        m_playback = openStream(PA_STREAM_PLAYBACK, format, &error);
    if ((m_capture && !m_record) || (m_playout && !m_playback) || (!m_record && !m_playback)) {
        logWarning("media", std::string("sound server refused the call streams: ") + (pulseCalls() ? pulseCalls()->strerror(error) : "no sound server client"));
        // Frees the record stream when only the playback stream was refused.
        uninitialise();
        return false;
    }
    return true;
}

bool PulseAudioDevice::start()
{
    if (!m_record && !m_playback)
        return false;
    if (m_running)
        return true;
    // Set before the threads start, since each loop would leave at its first test otherwise.
    m_running = true;
    if (m_record)
        m_recordThread = std::thread([this] { recordLoop(); });
    if (m_playback)
        m_playbackThread = std::thread([this] { playbackLoop(); });
    return true;
}

// Each loop tests the flag once a period, so the joins can wait for a blocking read or write to
// return. Not to be called from the capture or playout callback: those run on the very threads
// joined here.
bool PulseAudioDevice::stop()
{
    m_running = false;
    if (m_recordThread.joinable())
        m_recordThread.join();
    if (m_playbackThread.joinable())
        m_playbackThread.join();
    return true;
}

void PulseAudioDevice::uninitialise()
{
    // Both loops must have left before their streams are freed.
    stop();
    // An open stream means the library is loaded.
    if (m_record)
        pulseCalls()->simpleFree(static_cast<pa_simple*>(m_record));
    if (m_playback)
        pulseCalls()->simpleFree(static_cast<pa_simple*>(m_playback));
    m_record = nullptr;
    m_playback = nullptr;
}

void PulseAudioDevice::recordLoop()
{
    const PulseCalls* pa = pulseCalls();
    std::vector<int16_t> buffer(m_format.framesPerPacket() * size_t(m_format.channels));
    while (m_running) {
        int error = 0;
        // Blocks until a whole period has been recorded, which is what paces this loop; the size
        // is in bytes.
        if (pa->simpleRead(static_cast<pa_simple*>(m_record), buffer.data(), buffer.size() * 2, &error) < 0) {
            logWarning("media", std::string("microphone read failed: ") + pa->strerror(error));
            break;
        }
        if (m_capture)
            m_capture(buffer.data(), m_format.framesPerPacket());
    }
}

void PulseAudioDevice::playbackLoop()
{
    const PulseCalls* pa = pulseCalls();
    std::vector<int16_t> buffer(m_format.framesPerPacket() * size_t(m_format.channels));
    while (m_running) {
        // Silence goes in first, so a callback that fills only part of the buffer, or none, does
        // not replay the last period.
        std::fill(buffer.begin(), buffer.end(), int16_t(0));
        if (m_playout)
            m_playout(buffer.data(), m_format.framesPerPacket());
        int error = 0;
        if (pa->simpleWrite(static_cast<pa_simple*>(m_playback), buffer.data(), buffer.size() * 2, &error) < 0) {
            logWarning("media", std::string("speaker write failed: ") + pa->strerror(error));
            break;
        }
    }
}

}
