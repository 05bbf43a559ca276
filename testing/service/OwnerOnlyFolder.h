// Folders of the service that hold what is meant for one phone or for the
// service alone (its data, the SMS inbox, the push outbox and each phone's
// folder in it, the control folder): made, or closed when they exist, for
// their owner only, whatever the umask the process was started with. A
// folder that exists must be the service's own: one another user made (who
// could then put requests or pushes in it as if they were the service's),
// a symbolic link or anything not a folder is refused, never taken over;
// so is a folder under a level through which someone else could put a
// folder of their own in its place once it was checked.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace murrex::testing {

// Whether the group GID lets no other user in: the service's own user
// private group (named as the user, with no other member listed), which is
// how Debian gives each user a group of their own.
inline bool isOwnPrivateGroup(gid_t gid)
{
    if (gid != ::getegid())
        return false;
    std::vector<char> buffer(16384);
    passwd user {};
    passwd* foundUser = nullptr;
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size(), &foundUser) != 0 || !foundUser)
        return false;
    const std::string name = user.pw_name;
    std::vector<char> groupBuffer(65536);
    group own {};
    group* foundGroup = nullptr;
    if (::getgrgid_r(gid, &own, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 || !foundGroup || name != own.gr_name)
        return false;
    for (char** member = own.gr_mem; member && *member; ++member)
        if (name != *member)
            return false;
    return true;
}

// Why a level above FOLDER that exists already would let someone else
// swap FOLDER (or a level between) for one of their own after it was
// checked, or an empty text. Such a level belongs to a user other than the
// service's or root (its owner may rename what is in it), or other users
// may write to it (by its group, unless that is the user's private group,
// or by anyone) without the sticky bit that keeps them from renaming or
// removing what is not theirs; /tmp (root's, sticky) is fine. The levels
// are those of the path as given and, where a link stands among them,
// those of the place it leads to.
[[nodiscard]] inline std::string foreignFolderAbove(const std::filesystem::path& folder)
{
    std::error_code ec;
    const auto full = std::filesystem::absolute(folder, ec);
    if (ec)
        return "cannot find where " + folder.string() + " is: " + ec.message();
    auto why = [&](const std::filesystem::path& level, const struct stat& st) -> std::string {
        if (!S_ISDIR(st.st_mode))
            return {}; // nothing is made in it: making the folder fails on its own
        if (st.st_uid != 0 && st.st_uid != ::geteuid())
            return level.string() + " above " + folder.string() + " belongs to another user (uid " + std::to_string(st.st_uid)
                + "), who could put a folder of their own in its place";
        const bool othersWrite = (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !isOwnPrivateGroup(st.st_gid));
        if (othersWrite && !(st.st_mode & S_ISVTX))
            return level.string() + " above " + folder.string()
                + " is writable by other users without the sticky bit: they could put a folder of their own in its place";
        return {};
    };
    // The levels above the folder as given, each checked as it is in its
    // own folder (a link as a link).
    std::vector<std::filesystem::path> levels;
    std::filesystem::path at;
    for (const auto& part : full) {
        if (part.empty() || part == ".")
            continue;
        at /= part;
        levels.push_back(at);
    }
    if (!levels.empty())
        levels.pop_back(); // the folder itself is makeOwnerOnlyFolder's to check
    std::set<std::filesystem::path> seen;
    for (const auto& level : levels) {
        struct stat st { };
        if (::lstat(level.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                break; // made by the service, its user's only
            return "cannot read " + level.string() + ": " + std::strerror(errno);
        }
        if (S_ISLNK(st.st_mode)) {
            // The link stays as its folder lets it; where it leads is
            // checked level by level.
            const auto target = std::filesystem::canonical(level, ec);
            if (ec)
                break; // a dangling link: making the folder fails on its own
            std::filesystem::path step;
            for (const auto& part : target) {
                step /= part;
                struct stat led { };
                if (!seen.insert(step).second)
                    continue;
                if (::stat(step.c_str(), &led) != 0)
                    return "cannot read " + step.string() + ": " + std::strerror(errno);
                if (std::string refused = why(step, led); !refused.empty())
                    return refused;
            }
            continue;
        }
        if (!seen.insert(level).second)
            continue;
        if (std::string refused = why(level, st); !refused.empty())
            return refused;
    }
    return {};
}

// The levels above that exist must be safe (foreignFolderAbove); each
// missing level, the folders above it among them, is made its owner's
// only from the start, never open for a moment; the folder itself is then
// opened without following a link, checked to be a folder of the service's
// own user and narrowed in case the umask took more than it should.
// Returns an empty text, or why the folder cannot be used.
[[nodiscard]] inline std::string makeOwnerOnlyFolder(const std::filesystem::path& folder)
{
    if (std::string why = foreignFolderAbove(folder); !why.empty())
        return why;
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
