/*
 * Finds the files on disk that belong to a media message and deletes them. The location is cut out
 * of the body, turned into a picture path and a thumbnail path, and each path is removed if it is
 * a regular file. Server addresses lead to the download cache, local paths to the documents
 * folder.
 */
#include "Classes/chat/messages/MessageMediaFiles.h"

#include "Classes/common/FixedText.h"
#include "Classes/webapi/TalkWebApiFileManager.h"

#include "platform/foundation/Paths.h"

#include <string>
#include <system_error>

namespace murrex {

namespace {

bool isServerAddress(std::string_view location)
{
    return location.starts_with("http://") || location.starts_with("https://");
}

// Both paths are resolved first, so ".." parts and symbolic links are judged by where they lead.
// The folder itself does not count as inside, and a path that cannot be resolved is refused.
bool insideFolder(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path f = std::filesystem::weakly_canonical(file, ec);
    if (ec)
        return false;
    std::filesystem::path d = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return false;
    auto rel = f.lexically_relative(d);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

// "AB.png" -> "AB_small.png" (the thumbnail kept beside a local picture).
std::string smallPath(const std::string& path)
{
    // A dot before the last slash belongs to a folder name: "a.b/c" becomes "a.b/c_small".
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "_small";
    return path.substr(0, dot) + "_small" + path.substr(dot);
}

}

std::optional<std::string> mediaLocationOfBody(std::string_view body)
{
    if (!body.starts_with("Media:0:") && !body.starts_with("Media:1:"))
        return std::nullopt;
    // The search starts after the 8 character prefix: in "Media:0:12:pic/a.png" it finds the colon
    // at 10 and the location is "pic/a.png". A body with nothing after that colon has no location.
    size_t lengthEnd = body.find(':', 8);
    if (lengthEnd == std::string_view::npos || lengthEnd + 1 >= body.size())
        return std::nullopt;
    return std::string(body.substr(lengthEnd + 1));
}

std::vector<std::filesystem::path> mediaFilesOfBody(std::string_view body, bool ownMessage)
{
    std::vector<std::filesystem::path> files;
    auto location = mediaLocationOfBody(body);
    if (!location)
        return files;
    if (isServerAddress(*location)) {
        auto& cache = TalkWebApiFileManager::shareInstance();
        files.push_back(cache.MakeLocalFilePath(*location));
        files.push_back(cache.MakeLocalFilePath_small(*location));
        return files;
    }
    // A local path means a file on the sender's device, so one in a peer's message names nothing
    // here.
    if (!ownMessage)
        return files;
    std::filesystem::path documents = platform::documentsDir();
    for (const std::string& path : { *location, smallPath(*location) }) {
        std::filesystem::path file(path);
        if (file.is_relative())
            file = documents / file;
        if (insideFolder(file, documents))
            files.push_back(file.lexically_normal());
    }
    return files;
}

int deleteMediaFilesOfBody(std::string_view body, bool ownMessage)
{
    int removed = 0;
    for (const auto& file : mediaFilesOfBody(body, ownMessage)) {
        std::error_code ec;
        // The check keeps folders out, since remove would also delete an empty one. Missing files
        // and errors are skipped without being counted.
        if (std::filesystem::is_regular_file(file, ec) && std::filesystem::remove(file, ec))
            ++removed;
    }
    return removed;
}

// A message counts as our own when its sender is not the peer of this conversation.
int deleteMediaFilesOfMessages(const std::vector<TalkMsg>& messages, std::string_view peer)
{
    int removed = 0;
    for (const auto& m : messages)
        removed += deleteMediaFilesOfBody(fixedText(m.body), fixedText(m.from) != peer);
    return removed;
}

}
