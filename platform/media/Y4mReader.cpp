// YUV4MPEG2 parsing.
#include "platform/media/Y4mReader.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace murrex::platform {

Y4mReader::~Y4mReader()
{
    if (m_file)
        std::fclose(m_file);
}

bool Y4mReader::open(const std::filesystem::path& path)
{
    if (m_file)
        std::fclose(m_file);
    // Replaces the closed handle even when opening fails, so the destructor never closes the old
    // one again.
    m_file = std::fopen(path.c_str(), "rb");
    m_width = m_height = 0;
    m_frameRate = 0;
    if (!m_file) {
        m_error = "cannot open " + path.string();
        return false;
    }
    char line[512];
    // The newline must be in the buffer: the rest of a longer header line would otherwise be taken
    // for the first frame.
    if (!std::fgets(line, sizeof line, m_file) || std::strncmp(line, "YUV4MPEG2 ", 10) != 0
        || !std::strchr(line, '\n')) {
        m_error = "not a YUV4MPEG2 file";
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    std::istringstream fields(line + 10);
    std::string field;
    // Stands when the header has no C field, which the format defines as 4:2:0.
    std::string colour = "420";
    while (fields >> field) {
        const char tag = field[0];
        const std::string value = field.substr(1);
        if (tag == 'W')
            m_width = std::atoi(value.c_str());
        else if (tag == 'H')
            m_height = std::atoi(value.c_str());
        else if (tag == 'C')
            colour = value;
        else if (tag == 'F') {
            // The rate is a fraction: F30000:1001 gives about 29.97. A bare number counts as over
            // 1, and a zero denominator gives 0.
            const auto colon = value.find(':');
            const double num = std::atof(value.substr(0, colon).c_str());
            const double den = colon == std::string::npos ? 1 : std::atof(value.substr(colon + 1).c_str());
            m_frameRate = den > 0 ? num / den : 0;
        }
    }
    // These four names share one layout of 8-bit planes; C420p10, say, has two bytes a sample and
    // would not match the size readFrame computes.
    const bool is420 = colour == "420" || colour == "420jpeg" || colour == "420paldv" || colour == "420mpeg2";
    if (!is420 || m_width <= 0 || m_height <= 0 || m_width > 4096 || m_height > 4096) {
        m_error = is420 ? "picture size out of range" : "only 4:2:0 files are supported (C" + colour + ")";
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    // The position just past the header line, where readFrame returns to when the clip ends.
    m_dataStart = std::ftell(m_file);
    m_error.clear();
    return true;
}

bool Y4mReader::readFrameHeader()
{
    char line[256];
    if (!std::fgets(line, sizeof line, m_file))
        return false;
    // Compares only the start, because parameters may follow the word FRAME on its line.
    return std::strncmp(line, "FRAME", 5) == 0 && std::strchr(line, '\n');
}

bool Y4mReader::readFrame(std::vector<uint8_t>& i420)
{
    if (!m_file)
        return false;
    // Rounding up covers odd sizes: 5 x 3 gives chroma planes of 3 x 2, so 15 + 2 * 6 = 27 bytes.
    const size_t halfW = size_t(m_width + 1) / 2;
    const size_t halfH = size_t(m_height + 1) / 2;
    const size_t size = size_t(m_width) * size_t(m_height) + 2 * halfW * halfH;
    i420.resize(size);
    // The second attempt reads from the first frame, so a clip with one whole frame repeats
    // without end, while a file with none fails instead of looping.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (readFrameHeader() && std::fread(i420.data(), 1, size, m_file) == size)
            return true;
        // End of the clip (or a cut-off last frame): start over once.
        std::clearerr(m_file);
        std::fseek(m_file, m_dataStart, SEEK_SET);
    }
    return false;
}

}
