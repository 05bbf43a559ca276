/*
 * Writes raw bytes to one file at a time through a C stream: open() closes the previous record and
 * starts an empty one, write() appends to it, and stop() or the destructor closes it.
 */
#include "core/core_files/MurrexCore/FileWrite.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace murrex::core {

bool FileWrite::open(std::string_view fileName)
{
    stop();
    // The documents folder is named in the path; the process's working
    // directory stays where it is.
    auto path = platform::confinedPath(platform::documentsDir(), fileName);
    if (!path) {
        platform::logWarning("media", "playback record file open FAILED!");
        return false;
    }
    m_path = *path;
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
    platform::logInfo("media", "playbakc record file: " + m_path.string());
    fp = std::fopen(m_path.c_str(), "wb");
    platform::logInfo("media", fp ? "playback record file open OK!" : "playback record file open FAILED!");
    return fp != nullptr;
}

bool FileWrite::write(const uint8_t* bytes, size_t length)
{
    if (!fp)
        return false;
    return std::fwrite(bytes, 1, length, fp) == length;
}

void FileWrite::stop()
{
    if (fp)
        std::fclose(fp);
    // Cleared so that a later stop(), from open() or the destructor, does not close the stream
    // twice.
    fp = nullptr;
}

}
