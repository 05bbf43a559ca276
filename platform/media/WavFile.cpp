// WAV reading and writing through libsndfile.
#include "platform/media/WavFile.h"

#include "platform/foundation/Log.h"
#include "platform/media/AudioLibraries.h"

#include <algorithm>

namespace murrex::platform {

// A file that opens but announces no frames still gives a result, with its rate and channels and
// no samples; nullopt means the library or the open failed.
std::optional<WavAudio> readWavFile(const std::filesystem::path& path)
{
    const SndfileCalls* sf = sndfileCalls();
    if (!sf)
        return std::nullopt;
    // libsndfile wants the format field zero when it is to recognise the file type itself.
    SF_INFO info {};
    SNDFILE* file = sf->open(path.c_str(), SFM_READ, &info);
    if (!file) {
        logWarning("media", "cannot read audio file " + path.string() + ": " + sf->strerror(nullptr));
        return std::nullopt;
    }
    WavAudio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    // Bounds the total sample count below 2^31 before memory is taken: for stereo, fewer than
    // 1073741824 frames. The channel test comes first because the division needs it.
    if (info.frames > 0 && info.channels > 0 && info.frames < (int64_t(1) << 31) / info.channels) {
        audio.samples.resize(size_t(info.frames) * size_t(info.channels));
        const sf_count_t got = sf->readfShort(file, audio.samples.data(), info.frames);
        // The header's frame count is only a promise; what was not read is cut off, and a failed
        // read leaves nothing.
        audio.samples.resize(size_t(got > 0 ? got : 0) * size_t(info.channels));
    }
    sf->close(file);
    return audio;
}

bool writeWavFile(const std::filesystem::path& path, const WavAudio& audio)
{
    WavWriter writer;
    if (!writer.open(path, audio.sampleRate, audio.channels))
        return false;
    // Counts whole frames only, so 7 stereo samples write 3 frames; the max keeps a channel count
    // of 0 from dividing by zero.
    const bool ok = writer.write(audio.samples.data(), audio.samples.size() / size_t(std::max(audio.channels, 1)));
    writer.close();
    return ok;
}

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::filesystem::path& path, int sampleRate, int channels)
{
    // A writer can be reused: the earlier file is finished before its handle is overwritten.
    close();
    const SndfileCalls* sf = sndfileCalls();
    if (!sf)
        return false;
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    m_file = sf->open(path.c_str(), SFM_WRITE, &info);
    m_channels = channels;
    if (!m_file)
        logWarning("media", "cannot write audio file " + path.string() + ": " + sf->strerror(nullptr));
    return m_file != nullptr;
}

bool WavWriter::write(const int16_t* samples, size_t frames)
{
    if (!m_file)
        return false;
    // An open file means the library is loaded.
    return sndfileCalls()->writefShort(static_cast<SNDFILE*>(m_file), samples, sf_count_t(frames)) == sf_count_t(frames);
}

// libsndfile completes the header's sizes on closing. Clearing the handle lets the destructor
// follow an explicit close without closing twice.
void WavWriter::close()
{
    if (m_file)
        sndfileCalls()->close(static_cast<SNDFILE*>(m_file));
    m_file = nullptr;
}

}
