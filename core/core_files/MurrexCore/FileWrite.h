// A raw playback record: bytes appended to a file in the documents folder,
// for looking at what a call played. Nothing in a call makes one; a
// developer may.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace murrex::core {

class FileWrite {
public:
    FileWrite() = default;
    ~FileWrite() { stop(); }
    FileWrite(const FileWrite&) = delete;
    FileWrite& operator=(const FileWrite&) = delete;

    // Starts a new file of that name in the documents folder (an earlier
    // one is removed). The name is a plain file name: one that would leave
    // the folder is refused.
    bool open(std::string_view fileName);
    // Appends when open; answers whether it was.
    bool write(const uint8_t* bytes, size_t length);
    void stop();
    bool isOpen() const { return fp != nullptr; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::FILE* fp { nullptr };
    std::filesystem::path m_path;
};

}
