// Whole-file reads and crash-safe writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace murrex::platform {

std::optional<std::string> readFile(const std::filesystem::path& path);

// Writes to a temporary file in the same folder, syncs it, then renames it
// over path: a crash leaves the old file or the new one, never a mix. The
// file gets exactly the mode given (owner-only unless asked otherwise).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);
// The same for a file that can be made again (a cache), without the sync:
// a process that dies leaves the old file or the new one; a power loss may
// leave it empty or short, which its reader tells from a whole one.
bool writeCacheFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

bool fileExists(const std::filesystem::path& path);
// A file's size and modification time as text ("size|seconds.nanoseconds"),
// which changes when the file is written or replaced; empty when it cannot
// be read.
std::string fileStamp(const std::filesystem::path& path);
// Size in bytes, or -1.
long long fileSize(const std::filesystem::path& path);

}
