// Folders of the service that hold what is meant for one phone or for the
// service alone (its data, the SMS inbox, the push outbox and each phone's
// folder in it): made, or closed when they exist, for their owner only,
// whatever the umask the process was started with.
#pragma once

#include "platform/foundation/Log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace murrex::testing {

// Each missing level, the folders above it among them, is made its owner's
// only from the start, never open for a moment; each is then narrowed in
// case the umask took more than it should, as is the folder if it existed.
inline void makeOwnerOnlyFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::vector<std::filesystem::path> missing;
    for (auto at = folder; !at.empty() && !std::filesystem::exists(at, ec); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    std::string why;
    for (auto level = missing.rbegin(); level != missing.rend() && why.empty(); ++level) {
        if (::mkdir(level->c_str(), 0700) != 0 && errno != EEXIST)
            why = std::strerror(errno);
        else if (::chmod(level->c_str(), 0700) != 0)
            why = std::strerror(errno);
    }
    if (why.empty() && missing.empty() && ::chmod(folder.c_str(), 0700) != 0)
        why = std::strerror(errno);
    if (!why.empty())
        platform::logWarning("service", "cannot make " + folder.string() + " its owner's only: " + why);
}

}
