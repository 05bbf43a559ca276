// Reads the frames of a YUV4MPEG2 (.y4m) file: a text header with the
// picture size, then raw planar 4:2:0 pictures each after a "FRAME" line.
// Only 4:2:0 files are taken; at the end the reader starts over, so a short
// clip can stand in for a camera as long as needed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace murrex::platform {

class Y4mReader {
public:
    Y4mReader() = default;
    ~Y4mReader();
    Y4mReader(const Y4mReader&) = delete;
    Y4mReader& operator=(const Y4mReader&) = delete;

    // False with a reason in error() for a missing, malformed or non-4:2:0
    // file, or pictures larger than 4096 x 4096.
    bool open(const std::filesystem::path& path);
    bool isOpen() const { return m_file != nullptr; }
    const std::string& error() const { return m_error; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Frames per second from the header (0 when it names none).
    double frameRate() const { return m_frameRate; }

    // The next picture as Y (width x height), then U and V (half size,
    // rounded up), tightly packed; wraps around at the end. False when the
    // file holds no whole frame.
    bool readFrame(std::vector<uint8_t>& i420);

private:
    bool readFrameHeader();

    std::FILE* m_file { nullptr };
    long m_dataStart { 0 };
    int m_width { 0 };
    int m_height { 0 };
    double m_frameRate { 0 };
    std::string m_error;
};

}
