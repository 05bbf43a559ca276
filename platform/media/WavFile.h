// 16-bit PCM WAV files for the file audio device and for tools and tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace murrex::platform {

struct WavAudio {
    int sampleRate = 0;
    int channels = 1;
    std::vector<int16_t> samples; // interleaved
};

// Reads any PCM or float WAV as 16-bit samples; nullopt when it is not one.
std::optional<WavAudio> readWavFile(const std::filesystem::path& path);
// Writes 16-bit PCM; false on an I/O error.
bool writeWavFile(const std::filesystem::path& path, const WavAudio& audio);

// Streams 16-bit PCM into a WAV file as it is played.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::filesystem::path& path, int sampleRate, int channels);
    bool write(const int16_t* samples, size_t frames);
    void close();
    bool isOpen() const { return m_file != nullptr; }

private:
    void* m_file { nullptr };
    int m_channels { 1 };
};

}
