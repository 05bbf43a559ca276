// Short sounds played on the speaker: the system sounds, the ring and
// ringback, the message sounds. A sound is a file (decoded with libsndfile:
// WAV, Ogg Vorbis, FLAC, AIFF) or samples made in code (key tones), played
// at a volume and repeated a number of times. Sounds that overlap are mixed.
//
// Where a sound server runs the mix goes to PulseAudio; without one it goes
// to a sink folder when one is set (one WAV file per burst of sound: tests
// and headless runs), else nowhere. A sink set by a test is written as fast
// as it is mixed; the sink of $MURREX_SOUND_DIR stands in for the speaker,
// so it is written at the speaker's pace and a sound lasts its own length
// there too, as it does where the mix goes nowhere. Either way every play ends with an entry in a short record of
// the last sounds and a call of the sound's end handler.
//
// Bounded: at most kMaxVoices sounds play at once (a new one ends the
// oldest), a file longer than kMaxSeconds is cut there, and the record
// keeps the last kRecordLength entries. One mixing thread, started by the
// first sound and ended by endRun() (the app's run's end) or the destructor.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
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

    struct Sound {
        std::filesystem::path file;   // or
        std::vector<int16_t> samples; // mono at kSampleRate, when file is empty
        float volume { 1.0f };        // 0 ... 1
        int loops { 0 };              // repetitions after the first play
        // Called once the sound has ended (played out, stopped or given
        // way), with what became of it: on the mixing thread, or on the
        // thread whose play() made it give way. Never under the output's
        // lock, so it may play or stop sounds.
        std::function<void(const Played&)> ended;
    };

    static SoundOutput& shared();

    SoundOutput();
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Starts a sound; 0 when the file cannot be read.
    uint64_t play(Sound sound);
    void stop(uint64_t id);
    // Changes a playing sound's volume from the next period on.
    void setVolume(uint64_t id, float volume);
    void stopAll();
    bool isPlaying(uint64_t id) const;
    // Waits until nothing plays and every end handler has run (tests; never
    // on the main thread of the app).
    void waitUntilIdle();
    // Holds the mix where it stands until released: a sound looked at while
    // it plays neither goes on nor ends meanwhile (tests, whose sink is
    // written as fast as it is mixed). Release before waitUntilIdle.
    void hold(bool held);
    // The run's end: every sound stops (its end handler runs, on the
    // calling thread at the latest) and the mixing thread is joined, so
    // nothing of the output runs while what the handlers reach goes or
    // while the program's statics are destroyed. The next sound starts the
    // thread again. Never from an end handler.
    void endRun();
    // Whether the mixing thread runs (tests).
    bool mixing() const;

    // Where the mix goes when no sound server runs ("" : nowhere). Forcing
    // the sink skips the server; a paced sink is written at the speaker's
    // rate. $MURREX_SOUND_DIR sets a forced, paced sink.
    void setSinkFolder(std::filesystem::path folder, bool evenWithServer = false, bool paced = false);
    std::filesystem::path sinkFolder() const;
    std::vector<Played> recent() const;
    // The sounds playing now, as far as they have been mixed.
    std::vector<Played> playing() const;
    void clearRecord();

private:
    struct Voice;
    void mixLoop();
    // Records a voice's end; its end handler goes into `ended`, to be
    // called once the lock is released.
    void finish(Voice& voice, bool stopped, std::vector<std::function<void()>>& ended);
    void runEndHandlers(std::vector<std::function<void()>>& ended);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<std::shared_ptr<Voice>> m_voices;
    std::deque<Played> m_record;
    uint64_t m_nextId { 1 };
    std::filesystem::path m_sinkFolder;
    bool m_forceSink { false };
    bool m_pacedSink { false };
    uint64_t m_sinkGeneration { 0 }; // counts sink changes
    std::optional<bool> m_serverAvailable;
    int m_sinkFiles { 0 };
    size_t m_endHandlersDue { 0 }; // handlers recorded but not yet run
    bool m_quit { false };
    bool m_held { false };
    std::thread m_thread;
};

// Key-tone samples: the two frequencies (Hz) for `ms` milliseconds, mono at
// SoundOutput::kSampleRate.
std::vector<int16_t> dualTone(double lowHz, double highHz, int ms);

}
