// Constants shared with the service: request-signing constants, byte masks,
// scrambler and cipher keys, review accounts.
//
// Each constant has its default value in the code, next to its use, and can
// be overridden by the JSON file "service-config.json" under the data root
// (or a file named explicitly), a flat object of key to string or number.
// The local stand-in service reads the same file through the same calls, so
// both ends always agree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace murrex {

inline constexpr const char* kServiceConfigFileName = "service-config.json";

// Loads (or reloads) the overrides from a file. A missing file means "all
// defaults" and returns true; a malformed one is ignored with a warning and
// returns false (the defaults stay in force).
bool loadServiceConfig(const std::filesystem::path& file);
// Loads "service-config.json" from the data root when present.
bool loadServiceConfigFromDataRoot();
// Drops every override (tests).
void resetServiceConfig();
// Sets one override in memory (tests, the stand-in service).
void setServiceConfigValue(std::string_view key, std::string_view value);

std::string serviceConfigString(std::string_view key, std::string_view defaultValue);
int64_t serviceConfigInt(std::string_view key, int64_t defaultValue);

}
