// Fuzz target of the audio and video file readers (WAV and Y4M): any bytes
// as a file handed to the file audio device or the file camera. The first
// byte picks the reader.
#include "platform/media/WavFile.h"
#include "platform/media/Y4mReader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace murrex::platform;
    if (size == 0)
        return 0;
    static const auto file = std::filesystem::temp_directory_path() / ("murrex-media-fuzz-" + std::to_string(::getpid()));
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    }
    if (data[0] & 1) {
        if (auto audio = readWavFile(file)) {
            if (audio->channels <= 0 || audio->samples.size() % static_cast<size_t>(audio->channels) != 0)
                std::abort();
        }
        return 0;
    }
    Y4mReader reader;
    if (!reader.open(file))
        return 0;
    const auto frameBytes = static_cast<size_t>(reader.width()) * reader.height()
        + 2 * static_cast<size_t>((reader.width() + 1) / 2) * ((reader.height() + 1) / 2);
    std::vector<uint8_t> picture;
    // Reading wraps around at the end: three reads cover a short file twice.
    for (int i = 0; i < 3 && reader.readFrame(picture); ++i) {
        if (picture.size() != frameBytes)
            std::abort();
    }
    return 0;
}
