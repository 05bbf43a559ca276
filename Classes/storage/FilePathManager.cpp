/*
 * Makes folders below the documents folder, and checks for and reads files by path. Filesystem
 * errors while making or checking are dropped, so a folder that could not be made goes unreported.
 */
#include "Classes/storage/FilePathManager.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"

namespace murrex {

void FilePathManager::createPathInDocumentDirectory(std::string_view folderName)
{
    // Normalised first so that inner steps count: "a/../../b" becomes "../b" and is refused,
    // "a/../b" becomes "b".
    std::filesystem::path relative = std::filesystem::path(folderName).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        return;
    std::filesystem::path path = platform::documentsDir() / relative;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        std::filesystem::create_directories(path, ec);
}

bool FilePathManager::hasFile(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::optional<std::string> FilePathManager::readFile(const std::filesystem::path& path)
{
    return platform::readFile(path);
}

}
