// Folders in the data root and whole-file reads for the features that keep
// their own files (the gift catalogue's pictures, for one).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

class FilePathManager {
public:
    // Creates the folder (and those above it) in the data root unless
    // something is there already. The name stays inside the data root.
    static void createPathInDocumentDirectory(std::string_view folderName);
    static bool hasFile(const std::filesystem::path& path);
    static std::optional<std::string> readFile(const std::filesystem::path& path);
};

}
