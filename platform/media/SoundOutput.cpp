/*
 * Plays sounds by mixing them on one background thread into 20 ms periods that go to the sound
 * server, to a WAV file or nowhere. play() turns a sound into stereo floats on the caller's
 * thread, queues it as a voice and starts the mixer if there is none. The mixer opens an output,
 * mixes until no voice is left, closes it and sleeps until the next sound. Callers and mixer share
 * the voices under m_mutex; a stop or volume change is only noted there and takes effect at the
 * next period. End handlers are collected under the lock but run after its release, so they can
 * call play() or stop().
 */
#include "platform/media/SoundOutput.h"

#include "platform/foundation/Log.h"
#include "platform/media/AudioLibraries.h"
#include "platform/media/PulseAudioDevice.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace murrex::platform {

namespace {

// At 48 kHz this is 960 frames, or 1920 interleaved samples.
constexpr size_t kPeriodFrames = SoundOutput::kSampleRate / 50; // 20 ms

// A file as 48 kHz stereo floats, cut at kMaxSeconds; empty when unreadable.
std::vector<float> decodeFile(const std::filesystem::path& path)
{
    const SndfileCalls* sf = sndfileCalls();
    if (!sf)
        return {};
    SF_INFO info {};
    SNDFILE* file = sf->open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> in;
    if (info.channels > 0 && info.samplerate > 0 && info.frames > 0) {
        // The limit is counted at the file's own rate, before any conversion.
        sf_count_t frames = std::min<sf_count_t>(info.frames, sf_count_t(info.samplerate) * SoundOutput::kMaxSeconds);
        in.resize(size_t(frames) * size_t(info.channels));
        frames = sf->readfFloat(file, in.data(), frames);
        // Keeps only what was really read; a failed read leaves nothing and counts as unreadable.
        in.resize(size_t(std::max<sf_count_t>(frames, 0)) * size_t(info.channels));
    }
    sf->close(file);
    if (in.empty())
        return {};
    // Stereo: a mono file on both sides, the first two channels of more.
    size_t frames = in.size() / size_t(info.channels);
    std::vector<float> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        float left = in[i * size_t(info.channels)];
        float right = info.channels > 1 ? in[i * size_t(info.channels) + 1] : left;
        stereo[i * 2] = left;
        stereo[i * 2 + 1] = right;
    }
    if (info.samplerate == SoundOutput::kSampleRate)
        return stereo;
    double ratio = double(SoundOutput::kSampleRate) / info.samplerate;
    // The 16 spare frames leave room for rounding in the converter. One second at 44100 Hz needs
    // about 48000 frames and gets a buffer of about 48016, cut below to what was produced.
    std::vector<float> out((size_t(double(frames) * ratio) + 16) * 2);
    SRC_DATA data {};
    data.data_in = stereo.data();
    data.input_frames = long(frames);
    data.data_out = out.data();
    data.output_frames = long(out.size() / 2);
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_FASTEST, 2) != 0)
        return {};
    out.resize(size_t(data.output_frames_gen) * 2);
    return out;
}

using Samples = std::shared_ptr<const std::vector<float>>;

// The same few sounds (the message tone, the ring) play again and again:
// keep the last decoded files, each known by its path, size and time.
Samples decodedFile(const std::filesystem::path& path)
{
    constexpr size_t kKept = 8;
    struct Entry {
        std::string key;
        Samples samples;
    };
    static std::mutex lock;
    static std::deque<Entry> kept;
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    auto time = std::filesystem::last_write_time(path, error);
    if (error)
        return std::make_shared<const std::vector<float>>();
    // A file that is rewritten gets a new key through its size or time, so it is decoded afresh
    // and the old entry ages out.
    std::string key = path.string() + '\n' + std::to_string(size) + '\n' + std::to_string(time.time_since_epoch().count());
    {
        std::lock_guard guard(lock);
        for (auto& entry : kept)
            if (entry.key == key)
                return entry.samples;
    }
    // Decoding runs without the lock, so a long file does not hold up other lookups. Two callers
    // meeting on a new file may both decode and keep it, which costs only a slot.
    auto samples = std::make_shared<const std::vector<float>>(decodeFile(path));
    // Failures are not kept, so the next request tries the file again.
    if (samples->empty())
        return samples;
    std::lock_guard guard(lock);
    kept.push_back({ std::move(key), samples });
    // The entry added first goes first, however recently it was used. A voice still playing it
    // holds its own reference to the samples.
    if (kept.size() > kKept)
        kept.pop_front();
    return samples;
}

std::vector<float> monoToStereo(const std::vector<int16_t>& samples)
{
    std::vector<float> out(samples.size() * 2);
    // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
    for (size_t i = 0; i < samples.size(); ++i)
        out[i * 2] = out[i * 2 + 1] = float(samples[i]) / 32768.0f;
    return out;
}

}

// One sound being played. Once it is in m_voices its fields are read and changed under m_mutex,
// while the samples are constant and may be shared with the decoded files and with other voices.
struct SoundOutput::Voice {
    Played played;
    std::function<void(const Played&)> ended;
    std::shared_ptr<const std::vector<float>> samples; // stereo
    size_t position { 0 };      // frame within the current play
    int playsLeft { 1 };
    bool stopRequested { false };
};

SoundOutput& SoundOutput::shared()
{
    // Never destroyed: sounds may still be asked for while the process ends.
    static auto* output = new SoundOutput();
    return *output;
}

SoundOutput::SoundOutput()
{
    // A non-empty value sends sounds to files in that folder at speaker pace, without asking for a
    // server.
    if (const char* dir = std::getenv("MURREX_SOUND_DIR"); dir && *dir) {
        m_sinkFolder = dir;
        m_forceSink = true;
        m_pacedSink = true;
    }
}

SoundOutput::~SoundOutput() { endRun(); }

// Ends every voice as stopped, then joins the mixer; a later play() starts a new one. Not to be
// called from an end handler the mixer runs, as the mixer would then join itself.
void SoundOutput::endRun()
{
    std::vector<std::function<void()>> ended;
    std::thread mixer;
    {
        std::lock_guard lock(m_mutex);
        for (auto& voice : m_voices) {
            voice->stopRequested = true;
            finish(*voice, true, ended);
        }
        m_voices.clear();
        m_quit = true;
        // Taking the handle out under the lock leaves m_thread empty, and the join happens
        // unlocked because the mixer needs the lock to leave.
        mixer = std::move(m_thread);
    }
    m_wake.notify_all();
    // The mixer runs the handlers of the sounds it ended before it leaves.
    if (mixer.joinable())
        mixer.join();
    {
        std::lock_guard lock(m_mutex);
        // Reset only after the join: an earlier reset could be missed by the mixer, which would
        // then never leave.
        m_quit = false;
    }
    runEndHandlers(ended);
    m_idle.notify_all();
}

// True from the first queued sound until endRun(), also while the mixer sleeps without voices.
bool SoundOutput::mixing() const
{
    std::lock_guard lock(m_mutex);
    return m_thread.joinable();
}

// Returns 0 when there is nothing to play, and then the end handler is not called. Otherwise it
// returns the sound's id, even if the sound was ended at once.
uint64_t SoundOutput::play(Sound sound)
{
    auto voice = std::make_shared<Voice>();
    voice->samples = sound.file.empty() ? std::make_shared<const std::vector<float>>(monoToStereo(sound.samples)) : decodedFile(sound.file);
    if (voice->samples->empty()) {
        if (!sound.file.empty())
            logWarning("sounds", "cannot play " + sound.file.string());
        return 0;
    }
    voice->played.file = sound.file.string();
    voice->played.volume = std::clamp(sound.volume, 0.0f, 1.0f);
    // Loops are repeats after the first play, so 2 loops give 3 plays; negative values count as
    // none.
    voice->played.loops = std::max(sound.loops, 0);
    voice->played.framesPerPlay = voice->samples->size() / 2;
    voice->playsLeft = voice->played.loops + 1;
    voice->ended = std::move(sound.ended);
    uint64_t id = 0;
    std::vector<std::function<void()>> ended;
    {
        std::lock_guard lock(m_mutex);
        id = voice->played.id = m_nextId++;
        if (m_quit) {
            // The run ends meanwhile: the sound ends unheard.
            finish(*voice, true, ended);
            voice.reset();
        } else if (m_voices.size() >= kMaxVoices) {
            // The oldest gives way.
            m_voices.front()->stopRequested = true;
            finish(*m_voices.front(), true, ended);
            // Removed here and not left to the mixer, which would finish it a second time.
            m_voices.erase(m_voices.begin());
        }
        if (voice)
            m_voices.push_back(std::move(voice));
        if (!m_voices.empty() && !m_thread.joinable())
            m_thread = std::thread([this] { mixLoop(); });
    }
    m_wake.notify_all();
    runEndHandlers(ended);
    return id;
}

// Only marks the voice: it stays in playing() until the mixer's next period finishes it. An
// unknown id does nothing.
void SoundOutput::stop(uint64_t id)
{
    std::lock_guard lock(m_mutex);
    for (auto& voice : m_voices)
        if (voice->played.id == id)
            voice->stopRequested = true;
}

void SoundOutput::setVolume(uint64_t id, float volume)
{
    std::lock_guard lock(m_mutex);
    for (auto& voice : m_voices)
        if (voice->played.id == id)
            voice->played.volume = std::clamp(volume, 0.0f, 1.0f);
}

void SoundOutput::stopAll()
{
    std::lock_guard lock(m_mutex);
    for (auto& voice : m_voices)
        voice->stopRequested = true;
}

bool SoundOutput::isPlaying(uint64_t id) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_voices.begin(), m_voices.end(), [id](const auto& v) { return v->played.id == id; });
}

// Also waits for the end handlers. Called from inside one it would never return, because that
// handler's batch counts as due until it has finished.
void SoundOutput::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_voices.empty() && m_endHandlersDue == 0; });
}

// Freezes the mixer between periods. Voices keep their positions, and one stopped meanwhile is not
// finished until the hold is lifted or the run ends.
void SoundOutput::hold(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_held = held;
    }
    m_wake.notify_all();
}

void SoundOutput::setSinkFolder(std::filesystem::path folder, bool evenWithServer, bool paced)
{
    std::lock_guard lock(m_mutex);
    m_sinkFolder = std::move(folder);
    m_forceSink = evenWithServer;
    m_pacedSink = paced;
    // The mixer compares this number before each period; on a change it closes its output and
    // reopens with the same voices, which carry on where they were.
    ++m_sinkGeneration;
}

std::filesystem::path SoundOutput::sinkFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_sinkFolder;
}

std::vector<SoundOutput::Played> SoundOutput::recent() const
{
    std::lock_guard lock(m_mutex);
    return { m_record.begin(), m_record.end() };
}

std::vector<SoundOutput::Played> SoundOutput::playing() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Played> now;
    for (const auto& voice : m_voices)
        now.push_back(voice->played);
    return now;
}

void SoundOutput::clearRecord()
{
    std::lock_guard lock(m_mutex);
    m_record.clear();
}

// The caller holds m_mutex and removes the voice itself. Moving the handler out means it can run
// only once, and counting it as due before the voice leaves m_voices keeps waitUntilIdle() from
// returning in between.
void SoundOutput::finish(Voice& voice, bool stopped, std::vector<std::function<void()>>& ended)
{
    voice.played.stopped = stopped;
    m_record.push_back(voice.played);
    while (m_record.size() > kRecordLength)
        m_record.pop_front();
    if (voice.ended) {
        ended.push_back([handler = std::move(voice.ended), played = voice.played] { handler(played); });
        ++m_endHandlersDue;
    }
}

// Call without m_mutex, which is taken here and may be taken by the handlers. The count drops only
// after the whole batch has run.
void SoundOutput::runEndHandlers(std::vector<std::function<void()>>& ended)
{
    if (ended.empty())
        return;
    for (auto& handler : ended)
        handler();
    {
        std::lock_guard lock(m_mutex);
        m_endHandlersDue -= ended.size();
    }
    ended.clear();
    m_idle.notify_all();
}

// Each turn of the outer loop opens one output and closes it again; the inner loop mixes one
// period a turn.
void SoundOutput::mixLoop()
{
    std::vector<float> mix(kPeriodFrames * 2);
    std::vector<int16_t> out(kPeriodFrames * 2);
    for (;;) {
        std::filesystem::path sinkFile;
        bool useServer = false;
        bool paced = false;
        uint64_t generation = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_voices.empty(); });
            if (m_quit)
                return;
            generation = m_sinkGeneration;
            if (!m_forceSink) {
                // The server is probed the first time it is wanted, and the answer, yes or no, is
                // kept for later turns.
                if (!m_serverAvailable)
                    m_serverAvailable = PulseAudioDevice::serverAvailable();
                useServer = *m_serverAvailable;
            }
            if (!useServer && !m_sinkFolder.empty()) {
                // Each output takes the next number, so later sounds do not overwrite the file
                // before.
                sinkFile = m_sinkFolder / ("sound-" + std::to_string(++m_sinkFiles) + ".wav");
                paced = m_pacedSink;
            }
        }
        // The server is used only once it answered, so its client is loaded.
        const PulseCalls* pa = useServer ? pulseCalls() : nullptr;
        pa_simple* server = nullptr;
        if (pa) {
            pa_sample_spec spec {};
            spec.format = PA_SAMPLE_S16LE;
            spec.rate = kSampleRate;
            spec.channels = 2;
            int error = 0;
            server = pa->simpleNew(nullptr, "murrex", PA_STREAM_PLAYBACK, nullptr, "sounds", &spec, nullptr, nullptr, &error);
            if (!server)
                logWarning("sounds", std::string("sound server refused the sound stream: ") + pa->strerror(error));
        }
        const SndfileCalls* sf = sinkFile.empty() ? nullptr : sndfileCalls();
        SNDFILE* file = nullptr;
        if (sf) {
            std::error_code ec;
            std::filesystem::create_directories(sinkFile.parent_path(), ec);
            SF_INFO info {};
            info.samplerate = kSampleRate;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            file = sf->open(sinkFile.c_str(), SFM_WRITE, &info);
        }
        // Mix periods until every voice has ended.
        auto due = std::chrono::steady_clock::now();
        std::vector<std::function<void()>> ended;
        for (;;) {
            // Runs the handlers of the period just written, now that the lock is free.
            runEndHandlers(ended);
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || !m_held; });
                // A new sink takes the sound from the next period on.
                if (m_quit || m_voices.empty() || m_sinkGeneration != generation)
                    break;
                std::fill(mix.begin(), mix.end(), 0.0f);
                for (auto& voice : m_voices) {
                    size_t frames = voice->samples->size() / 2;
                    float loudest = 0;
                    // Repeats join without a gap: a 1000-frame sound played twice gives the second
                    // period its last 40 frames and then 920 of the next play. A stopped voice
                    // adds nothing.
                    for (size_t i = 0; i < kPeriodFrames && !voice->stopRequested && voice->playsLeft > 0; ++i) {
                        float left = (*voice->samples)[voice->position * 2] * voice->played.volume;
                        float right = (*voice->samples)[voice->position * 2 + 1] * voice->played.volume;
                        mix[i * 2] += left;
                        mix[i * 2 + 1] += right;
                        loudest = std::max({ loudest, std::abs(left), std::abs(right) });
                        ++voice->played.framesPlayed;
                        if (++voice->position == frames) {
                            voice->position = 0;
                            --voice->playsLeft;
                        }
                    }
                    // The peak is taken after the voice's own volume but before the others are
                    // added: a loudest sample of 0.5 gives 16384.
                    voice->played.peak = std::max(voice->played.peak, int(std::lround(std::min(loudest, 1.0f) * 32767.0f)));
                }
                // The sum is limited before conversion, so two voices at 0.8 give 32767 and do not
                // overflow 16 bits.
                for (size_t i = 0; i < mix.size(); ++i)
                    out[i] = int16_t(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767.0f));
                std::erase_if(m_voices, [this, &ended](const std::shared_ptr<Voice>& voice) {
                    bool over = voice->stopRequested || voice->playsLeft <= 0;
                    if (over)
                        finish(*voice, voice->stopRequested, ended);
                    return over;
                });
            }
            // Writing to the server paces the loop at the speaker's rate.
            if (server) {
                int error = 0;
                if (pa->simpleWrite(server, out.data(), out.size() * sizeof(int16_t), &error) < 0) {
                    logWarning("sounds", std::string("sound server write failed: ") + pa->strerror(error));
                    // With the stream gone, the timed wait below paces the remaining periods, so
                    // the sounds still end on time.
                    pa->simpleFree(server);
                    server = nullptr;
                }
            }
            if (file)
                sf->writefShort(file, out.data(), sf_count_t(kPeriodFrames));
            // A paced sink, or no output at all, takes the mix at the
            // speaker's rate as the server would: a sound ends when it would
            // have been heard out.
            if (!server && (!file || paced)) {
                // One period is 1000 * 960 / 48000 = 20 ms. Adding it to the previous due time,
                // not to the current time, keeps small delays from piling up. Only endRun() cuts
                // the wait short.
                due += std::chrono::milliseconds(1000 * kPeriodFrames / kSampleRate);
                std::unique_lock lock(m_mutex);
                m_wake.wait_until(lock, due, [this] { return m_quit; });
            }
        }
        runEndHandlers(ended);
        if (server) {
            int error = 0;
            // Waits until the server has played what it was sent; freeing the stream first would
            // cut off the end.
            pa->simpleDrain(server, &error);
            pa->simpleFree(server);
        }
        if (file)
            sf->close(file);
        // Needed for sounds without an end handler, since runEndHandlers() returns before its own
        // notification when it has nothing to run.
        m_idle.notify_all();
    }
}

// Each sine has amplitude 0.35, so the sum stays within 0.7, or 22937, and cannot overflow. 200 ms
// gives 9600 mono samples; a negative length gives none.
std::vector<int16_t> dualTone(double lowHz, double highHz, int ms)
{
    size_t frames = size_t(SoundOutput::kSampleRate) * size_t(std::max(ms, 0)) / 1000;
    std::vector<int16_t> samples(frames);
    for (size_t i = 0; i < frames; ++i) {
        double t = double(i) / SoundOutput::kSampleRate;
        double v = 0.35 * (std::sin(2 * std::numbers::pi * lowHz * t) + std::sin(2 * std::numbers::pi * highHz * t));
        samples[i] = int16_t(std::lround(v * 32767.0));
    }
    return samples;
}

}
