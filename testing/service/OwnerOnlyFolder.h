// Folders of the service that hold what is meant for one phone or for the
// service alone (its data, the SMS inbox, the push outbox and each phone's
// folder in it): made, or closed when they exist, for their owner only,
// whatever the umask the process was started with.
#pragma once

#include "platform/foundation/Log.h"

#include <filesystem>

namespace murrex::testing {

inline void makeOwnerOnlyFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    if (ec)
        platform::logWarning("service", "cannot make " + folder.string() + " its owner's only: " + ec.message());
}

}
