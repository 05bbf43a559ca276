// Property-list files: the XML form the application writes, and both the
// XML and the binary form when reading.
//
// Reading never trusts the file: malformed or truncated bytes give
// std::nullopt (with a warning in the log), never a crash or a half value.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform {

// Parses an XML or binary property list.
std::optional<PlistValue> parsePropertyList(std::string_view bytes);
// The XML form. An empty value gives an empty text.
std::string propertyListXml(const PlistValue& value);

std::optional<PlistValue> readPropertyListFile(const std::filesystem::path& path);
// Writes the XML form atomically (old file or new one, never a mix).
bool writePropertyListFile(const std::filesystem::path& path, const PlistValue& value, mode_t mode = 0600);

}
