/*
 * Filters lines by a process-wide threshold, which starts from the MURREX_LOG variable and can be
 * replaced at run time, and prints those that pass to standard error, one at a time under a mutex.
 */
#include "platform/foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace murrex::platform {

namespace {
LogLevel initialThreshold()
{
    const char* env = std::getenv("MURREX_LOG");
    if (!env)
        return LogLevel::Warning;
    std::string_view v(env);
    if (v == "debug") return LogLevel::Debug;
    if (v == "info") return LogLevel::Info;
    if (v == "error") return LogLevel::Error;
    return LogLevel::Warning;
}
std::atomic<LogLevel> g_threshold { initialThreshold() };
std::mutex g_logMutex;
}

void setLogThreshold(LogLevel level) { g_threshold = level; }

void logLine(LogLevel level, std::string_view area, std::string_view text)
{
    if (level < g_threshold.load())
        return;
    // Indexed by the level's number, so the order must match LogLevel: Warning is 2 and prints
    // "warning".
    static const char* names[] = { "debug", "info", "warning", "error" };
    std::lock_guard lock(g_logMutex);
    std::fprintf(stderr, "[%s] %.*s: %.*s\n", names[static_cast<int>(level)], static_cast<int>(area.size()), area.data(),
        static_cast<int>(text.size()), text.data());
}

}
