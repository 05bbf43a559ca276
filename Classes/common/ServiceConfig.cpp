/*
 * Keeps the overrides as text in one map, which is read and written under one mutex. A load builds
 * a separate map and then replaces the old one whole, so values set singly before it are dropped.
 * Lookups return copies and fall back to the caller's default; integers are parsed from the text
 * at each read.
 */
#include "Classes/common/ServiceConfig.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <map>
#include <mutex>

namespace murrex {

namespace {
std::mutex g_mutex;
std::map<std::string, std::string, std::less<>> g_values;
}

bool loadServiceConfig(const std::filesystem::path& file)
{
    auto text = platform::readFile(file);
    if (!text) {
        // A file that exists but can't be read leaves the current overrides alone; a missing one
        // clears them.
        if (platform::fileExists(file))
            return false;
        resetServiceConfig();
        return true;
    }
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        platform::logWarning("config", "ignoring malformed " + file.string());
        return false;
    }
    std::map<std::string, std::string, std::less<>> values;
    for (auto& [key, value] : json.items()) {
        if (value.is_string())
            values[key] = value.get<std::string>();
        else if (value.is_number_integer())
            values[key] = std::to_string(value.get<int64_t>());
        else
            platform::logWarning("config", "ignoring non-text value of " + key);
    }
    // The lock is taken only after parsing, so readers don't wait for it and never see a
    // half-filled map.
    std::lock_guard lock(g_mutex);
    g_values = std::move(values);
    return true;
}

bool loadServiceConfigFromDataRoot()
{
    return loadServiceConfig(platform::dataRootDir() / kServiceConfigFileName);
}

void resetServiceConfig()
{
    std::lock_guard lock(g_mutex);
    g_values.clear();
}

void setServiceConfigValue(std::string_view key, std::string_view value)
{
    std::lock_guard lock(g_mutex);
    g_values[std::string(key)] = std::string(value);
}

std::string serviceConfigString(std::string_view key, std::string_view defaultValue)
{
    std::lock_guard lock(g_mutex);
    auto it = g_values.find(key);
    return it != g_values.end() ? it->second : std::string(defaultValue);
}

int64_t serviceConfigInt(std::string_view key, int64_t defaultValue)
{
    std::string text = serviceConfigString(key, {});
    int64_t value = 0;
    // Hex ("0x5A") is accepted for masks.
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // from_chars accepts no "0x" prefix, so it is skipped: "0x5A" gives 90.
        begin += 2;
        base = 16;
    }
    auto [ptr, ec] = std::from_chars(begin, end, value, base);
    // The whole text must be one number in range; "12a" stops at "a" and gives the default.
    if (text.empty() || ec != std::errc() || ptr != end)
        return defaultValue;
    return value;
}

}
