// Files in the application's Documents folder (the data root).
#pragma once

#include "platform/foundation/UserHandle.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace murrex {

// The path of a file in Documents. A name that would leave the folder
// ("..", an absolute path) is kept inside it as one flattened file name.
std::filesystem::path documentFilePath(std::string_view name);
// The same inside another folder (a user's, through its handle).
std::filesystem::path documentFilePathIn(const std::filesystem::path& folder, std::string_view name);
bool documentFileExists(std::string_view name);
// Replaces the file in ACCOUNT's folder in one step: a reader sees the old
// bytes or the new. Nothing is written once another account signed in.
bool writeDocumentFile(const void* bytes, size_t length, std::string_view name,
    const platform::UserHandle& account);
// Size in bytes, 0 when the file cannot be read.
int64_t fileSizeAtPath(const std::filesystem::path& path);

}
