// Diagnostics of the program itself, on standard error.
//
// This is not the user-visible app log file (that one is written only while
// the service asks for it); it is what a developer reads when running the
// program. Never pass a password, digest, session key or token here.
#pragma once

#include <string_view>

namespace murrex::platform {

enum class LogLevel { Debug, Info, Warning, Error };

void logLine(LogLevel level, std::string_view area, std::string_view text);
void setLogThreshold(LogLevel level);

inline void logDebug(std::string_view area, std::string_view text) { logLine(LogLevel::Debug, area, text); }
inline void logInfo(std::string_view area, std::string_view text) { logLine(LogLevel::Info, area, text); }
inline void logWarning(std::string_view area, std::string_view text) { logLine(LogLevel::Warning, area, text); }
inline void logError(std::string_view area, std::string_view text) { logLine(LogLevel::Error, area, text); }

// An address as the log shows it: without its query and fragment, which may
// carry the account's credentials (a signed page's digest).
inline std::string_view addressForLog(std::string_view address) { return address.substr(0, address.find_first_of("?#")); }

}
