// Short sounds played on the speaker: the system sounds, the ring and
// ringback, the message sounds. A sound is a file (decoded with libsndfile:
// WAV, Ogg Vorbis, FLAC, AIFF) or samples made in code (key tones), played
// at a volume and repeated a number of times. Sounds that overlap are mixed.
//
// Where a sound server runs the mix goes to PulseAudio; without one it goes
// to a sink folder when one is set (one WAV file per burst of sound, written
// as fast as it is mixed: tests and headless runs), else nowhere. Either
// way every play ends with an entry in a short record of the last sounds.
//
// Bounded: at most kMaxVoices sounds play at once (a new one ends the
// oldest), a file longer than kMaxSeconds is cut there, and the record
// keeps the last kRecordLength entries. One mixing thread, started by the
// first sound and ended by the destructor.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace murrex::platform {

class SoundOutput {
public:
    static constexpr int kSampleRate = 48000; // the mix: 48 kHz stereo
    static constexpr size_t kMaxVoices = 4;
    static constexpr int kMaxSeconds = 30;
    static constexpr size_t kRecordLength = 32;

    struct Sound {
        std::filesystem::path file;   // or
        std::vector<int16_t> samples; // mono at kSampleRate, when file is empty
        float volume { 1.0f };        // 0 ... 1
        int loops { 0 };              // repetitions after the first play
    };
    // What became of a play.
    struct Played {
        uint64_t id { 0 };
        std::string file;
        float volume { 1.0f };
        int loops { 0 };
        size_t framesPerPlay { 0 }; // one play's length at kSampleRate
        size_t framesPlayed { 0 };  // all repetitions, less when stopped
        int peak { 0 };             // its loudest sample at its volume
        bool stopped { false };     // ended by stop() or by a newer voice
    };

    static SoundOutput& shared();

    SoundOutput();
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Starts a sound; 0 when the file cannot be read.
    uint64_t play(Sound sound);
    void stop(uint64_t id);
    void stopAll();
    bool isPlaying(uint64_t id) const;
    // Waits until nothing plays (tests; never on the main thread of the app).
    void waitUntilIdle();

    // Where the mix goes when no sound server runs ("" : nowhere). Also
    // taken from $MURREX_SOUND_DIR. Forcing the sink skips the server.
    void setSinkFolder(std::filesystem::path folder, bool evenWithServer = false);
    std::vector<Played> recent() const;
    void clearRecord();

private:
    struct Voice;
    void mixLoop();
    void finish(Voice& voice, bool stopped);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<std::shared_ptr<Voice>> m_voices;
    std::deque<Played> m_record;
    uint64_t m_nextId { 1 };
    std::filesystem::path m_sinkFolder;
    bool m_forceSink { false };
    std::optional<bool> m_serverAvailable;
    int m_sinkFiles { 0 };
    bool m_quit { false };
    std::thread m_thread;
};

// Key-tone samples: the two frequencies (Hz) for `ms` milliseconds, mono at
// SoundOutput::kSampleRate.
std::vector<int16_t> dualTone(double lowHz, double highHz, int ms);

}
