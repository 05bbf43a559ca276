// Folders of the service that hold what is meant for one phone or for the
// service alone (its data, the SMS inbox, the push outbox and each phone's
// folder in it, the control folder): made, or closed when they exist, for
// their owner only, whatever the umask the process was started with. A
// folder that exists must be the service's own: one another user made (who
// could then put requests or pushes in it as if they were the service's),
// a symbolic link or anything not a folder is refused, never taken over.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace murrex::testing {

// Each missing level, the folders above it among them, is made its owner's
// only from the start, never open for a moment; the folder itself is then
// opened without following a link, checked to be a folder of the service's
// own user and narrowed in case the umask took more than it should.
// Returns an empty text, or why the folder cannot be used.
[[nodiscard]] inline std::string makeOwnerOnlyFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::vector<std::filesystem::path> missing;
    for (auto at = folder; !at.empty() && !std::filesystem::exists(std::filesystem::symlink_status(at, ec)); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level)
        if (::mkdir(level->c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make " + level->string() + ": " + std::strerror(errno);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        struct stat link { };
        if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return folder.string() + " is a symbolic link, not a folder of murrex-service's own";
        if (why == ENOTDIR)
            return folder.string() + " is not a folder";
        return "cannot open " + folder.string() + ": " + std::strerror(why);
    }
    std::string refused;
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        refused = "cannot read " + folder.string() + ": " + std::strerror(errno);
    else if (st.st_uid != ::geteuid())
        refused = folder.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + "), not to murrex-service's (uid "
            + std::to_string(::geteuid()) + ")";
    else if ((st.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0)
        refused = "cannot make " + folder.string() + " its owner's only: " + std::strerror(errno);
    ::close(fd);
    return refused;
}

}
