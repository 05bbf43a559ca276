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

// The file as readFile (File.h) reads it: a copy on its way in the file
// writer is read as the file.
std::optional<PlistValue> readPropertyListFile(const std::filesystem::path& path);
// Writes the XML form atomically (old file or new one, never a mix), and
// waits for the disk: off the main thread only.
bool writePropertyListFile(const std::filesystem::path& path, const PlistValue& value, mode_t mode = 0600);
// The same handed to the file writer (FileWriter.h): returns at once, the
// file written on the writer's thread. False when the value has no XML form
// (an empty one); nothing is handed over then.
bool writePropertyListFileLater(const std::filesystem::path& path, const PlistValue& value, mode_t mode = 0600);

}
