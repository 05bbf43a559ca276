// Documents files.
#include "Classes/webapi/DocumentFiles.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <system_error>

namespace murrex {

std::filesystem::path documentFilePath(std::string_view name) { return documentFilePathIn(platform::documentsDir(), name); }

std::filesystem::path documentFilePathIn(const std::filesystem::path& docs, std::string_view name)
{
    std::filesystem::path relative(name);
    // An empty name does not count as inside and takes the confinedPath way below.
    bool inside = !name.empty() && relative.is_relative();
    for (const auto& part : relative) {
        // A trailing slash yields an empty last part, so "a/" is turned away here just like "..".
        if (part == ".." || part.empty())
            inside = false;
    }
    // Normalising only tidies the name, as "a/./b" to "a/b"; with ".." ruled out above it cannot
    // climb out of docs.
    if (inside)
        return docs / relative.lexically_normal();
    return platform::confinedPath(docs, name).value_or(docs / "_");
}

bool documentFileExists(std::string_view name)
{
    // A file on its way to the disk (the file writer) is there already.
    return platform::fileExists(documentFilePath(name));
}

bool writeDocumentFile(const void* bytes, size_t length, std::string_view name, const platform::UserHandle& account)
{
    // Built on the handle's own folder, not documentsDir(), so the path belongs to the given
    // account.
    return account.writeFile(documentFilePathIn(account.folder(), name), std::string_view(static_cast<const char*>(bytes), length));
}

int64_t fileSizeAtPath(const std::filesystem::path& path)
{
    // With an error_code, file_size reports failure instead of throwing. The 0 returned then looks
    // the same as an empty file's size.
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error) {
        platform::logDebug("webapi", "getfilesize error: " + error.message());
        return 0;
    }
    return static_cast<int64_t>(size);
}

}
