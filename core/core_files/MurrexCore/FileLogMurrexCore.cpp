/*
 * Appends timestamped entries to a log file and keeps a separate property list beside it, both
 * under the platform's data root. The file is opened once when the single instance is made, and
 * reopen() repeats that after the root has changed. One mutex guards the file handle and the two
 * heading callbacks; the property list methods use neither and take no lock. When opening fails
 * the handle stays null and entries are refused until a reopen succeeds.
 */
#include "core/core_files/MurrexCore/FileLogMurrexCore.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/PropertyList.h"

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace murrex::core {

FileLogMurrexCore& FileLogMurrexCore::shared()
{
    static FileLogMurrexCore* instance = new FileLogMurrexCore(); // lives for the process
    return *instance;
}

FileLogMurrexCore::FileLogMurrexCore() { myInit(); }

FileLogMurrexCore::~FileLogMurrexCore()
{
    if (m_file)
        std::fclose(m_file);
}

// Takes no lock itself: the constructor has no rivals yet, and reopen() already holds m_lock,
// which is not recursive.
void FileLogMurrexCore::myInit()
{
    m_path = platform::dataRootDir() / kLogFileName;
    // Owner-only: the log may carry account numbers.
    int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    m_file = fd >= 0 ? ::fdopen(fd, "ab+") : nullptr;
    if (!m_file) {
        // fdopen takes over the descriptor only when it succeeds, so after a failure it must be
        // closed here or it leaks.
        if (fd >= 0)
            ::close(fd);
        platform::logError("core", "打开文件失败");
    }
}

void FileLogMurrexCore::reopen()
{
    std::lock_guard lock(m_lock);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    myInit();
}

void FileLogMurrexCore::setHeadingSources(std::function<std::string()> userAgent, std::function<bool()> isWifiActive)
{
    std::lock_guard lock(m_lock);
    m_userAgent = std::move(userAgent);
    m_isWifiActive = std::move(isWifiActive);
}

bool FileLogMurrexCore::printLogMsg(const std::string& message)
{
    std::lock_guard lock(m_lock);
    if (!m_file)
        return false;
    std::time_t now = std::chrono::system_clock::to_time_t(platform::wallNow());
    std::tm local {};
    localtime_r(&now, &local);
    // Both callbacks run with m_lock held, so they must not call this object's locking methods, or
    // they would deadlock.
    const std::string agent = m_userAgent ? m_userAgent() : std::string();
    const char* network = m_isWifiActive && m_isWifiActive() ? "WIFI" : "2G/3G";
    std::fputc('\n', m_file);
    for (size_t i = 0; i < kRuleWidth; ++i)
        std::fputc('=', m_file);
    std::fputc('\n', m_file);
    std::fprintf(m_file, "[%s %s] %02d-%02d-%02d %02d:%02d:%02d\n", agent.c_str(), network, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
        local.tm_hour, local.tm_min, local.tm_sec);
    std::fwrite(message.data(), 1, message.size(), m_file);
    return std::fflush(m_file) == 0;
}

bool FileLogMurrexCore::writeLogInfoToDocument(const platform::PlistValue::Dictionary& info)
{
    return platform::writePropertyListFile(platform::dataRootDir() / kInfoFileName, platform::PlistValue(info), 0600);
}

std::optional<platform::PlistValue::Dictionary> FileLogMurrexCore::getLogInfoFromDocument() const
{
    auto value = platform::readPropertyListFile(platform::dataRootDir() / kInfoFileName);
    if (!value || !value->dictionary())
        return std::nullopt;
    return *value->dictionary();
}

}
