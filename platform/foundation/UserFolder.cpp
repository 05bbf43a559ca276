#include "platform/foundation/UserFolder.h"

#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace murrex::platform {

namespace {
std::atomic<uint64_t> g_userFolderGeneration { 0 };
// Writes of a user's files hold it shared; a change of user's counting and
// its move of the folder hold it alone.
std::shared_mutex g_userFolderChange;
thread_local int t_holds = 0;
thread_local bool t_changing = false;
std::mutex g_userFolderUsersMutex;
std::vector<UserFolderUser> g_userFolderUsers;

std::vector<UserFolderUser> registeredUserFolderUsers()
{
    std::lock_guard lock(g_userFolderUsersMutex);
    return g_userFolderUsers;
}
}

void onUserFolderChange(UserFolderUser user)
{
    std::lock_guard lock(g_userFolderUsersMutex);
    auto same = std::find_if(g_userFolderUsers.begin(), g_userFolderUsers.end(), [&](const UserFolderUser& u) { return u.name == user.name; });
    if (same != g_userFolderUsers.end())
        *same = std::move(user);
    else
        g_userFolderUsers.push_back(std::move(user));
}

void clearUserFolderUsers()
{
    std::lock_guard lock(g_userFolderUsersMutex);
    g_userFolderUsers.clear();
}

bool switchUserFolder(std::string_view name, const std::function<void()>& handOver)
{
    if (name == userFolder())
        return true;
    // The name is checked before anything closes.
    if (!name.empty() && !isUserFolderName(name))
        return false;
    if (t_holds > 0) {
        logError("files", "a change of user was asked for inside a write of a user's files; refused");
        return false;
    }
    std::string previous = userFolder();
    {
        // Before anything is handed over or closes: late work of the
        // leaving user stops writing at once.
        std::unique_lock change(g_userFolderChange);
        ++g_userFolderGeneration;
    }
    logInfo("files", "user folder \"" + previous + "\" -> \"" + std::string(name) + "\"");
    struct Changing {
        Changing() { t_changing = true; }
        ~Changing() { t_changing = false; }
    } changing;
    if (handOver)
        handOver();
    auto registered = registeredUserFolderUsers();
    for (auto it = registered.rbegin(); it != registered.rend(); ++it)
        if (it->close)
            it->close();
    // What the leaving user handed to the file writer is on disk before its
    // folder is left.
    if (!flushFileWriter())
        logWarning("files", "some files of user folder \"" + previous + "\" could not be written before it was left");
    {
        // What the closing wrote for the leaving user ends with it too.
        std::unique_lock change(g_userFolderChange);
        ++g_userFolderGeneration;
        (void)setUserFolder(name);
    }
    for (auto& user : registered)
        if (user.reopen)
            user.reopen();
    return true;
}

std::filesystem::path movedIntoUserFolder(const std::filesystem::path& path)
{
    if (!path.is_absolute() || userFolder().empty())
        return path;
    std::error_code error;
    if (std::filesystem::exists(path, error))
        return path;
    std::filesystem::path root = dataRootDir().lexically_normal();
    std::filesystem::path inside = path.lexically_normal().lexically_relative(root);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == "." || *inside.begin() == userFolder())
        return path;
    std::filesystem::path moved = dataRootDir() / userFolder() / inside;
    return std::filesystem::exists(moved, error) ? moved : path;
}

uint64_t userFolderGeneration()
{
    return g_userFolderGeneration.load();
}

bool changingUserFolderHere() { return t_changing; }

UserFolderHold::UserFolderHold()
{
    if (t_holds++ == 0)
        g_userFolderChange.lock_shared();
}

UserFolderHold::~UserFolderHold()
{
    if (--t_holds == 0)
        g_userFolderChange.unlock_shared();
}

}
