#include "platform/foundation/UserHandle.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace murrex::platform {

namespace {

std::atomic<uint64_t> g_droppedWrites { 0 };

constexpr size_t kDroppedKept = 64;

struct Dropped {
    std::mutex mutex;
    std::deque<std::string> lately;
};

Dropped& dropped()
{
    static Dropped kept;
    return kept;
}

thread_local std::optional<UserHandle> t_carried;

}

CarriedUserHandle::CarriedUserHandle(UserHandle account)
    : m_outer(std::exchange(t_carried, std::move(account)))
{
}

CarriedUserHandle::~CarriedUserHandle() { t_carried = std::move(m_outer); }

UserHandle UserHandle::current()
{
    if (t_carried)
        return *t_carried;
    // Taken under the hold: the name, the folder and the count belong to
    // one and the same user.
    UserFolderHold hold;
    UserHandle handle;
    handle.m_generation = userFolderGeneration();
    // Between a change's start and its new folder only the thread running
    // it writes for the leaving user (what its stores write as they close).
    handle.m_takenMidChange = handle.m_generation % 2 == 1 && !changingUserFolderHere();
    handle.m_name = userFolder();
    handle.m_root = dataRootDir();
    handle.m_folder = documentsDir();
    return handle;
}

bool UserHandle::inUse() const
{
    // The count says whether a change of user came; the name and the root
    // also catch a folder set straight (tests, a new data root).
    return !m_takenMidChange && userFolderGeneration() == m_generation && userFolder() == m_name && dataRootDir() == m_root;
}

namespace {

void noteDropped(std::string_view what, const std::string& name, std::string_view why)
{
    {
        Dropped& kept = dropped();
        std::lock_guard lock(kept.mutex);
        kept.lately.emplace_back(what);
        if (kept.lately.size() > kDroppedKept)
            kept.lately.pop_front();
    }
    ++g_droppedWrites;
    logInfo("files", "dropped " + std::string(what) + " of user folder \"" + name + "\": " + std::string(why));
}

}

bool UserHandle::ownFolderReachable() const
{
    if (inUse())
        return true;
    // The data root's own files belong to nobody signed out, and a folder
    // that has gone (its account removed from the device) is not made again.
    std::error_code ec;
    return !m_name.empty() && dataRootDir() == m_root && std::filesystem::is_directory(m_folder, ec);
}

bool UserHandle::writeOwn(std::string_view what, const std::function<bool()>& write) const
{
    UserFolderHold hold;
    if (!ownFolderReachable()) {
        noteDropped(what, m_name, "its folder is gone");
        return false;
    }
    return write && write();
}

bool UserHandle::write(std::string_view what, const std::function<bool()>& write) const
{
    UserFolderHold hold;
    if (!inUse()) {
        noteDropped(what, m_name, "another user's folder is in use");
        return false;
    }
    return write && write();
}

std::optional<std::filesystem::path> UserHandle::pathInside(const std::filesystem::path& path) const
{
    std::filesystem::path full = (path.is_absolute() ? path : m_folder / path).lexically_normal();
    std::filesystem::path inside = full.lexically_relative(m_folder.lexically_normal());
    if (inside.empty() || inside == "." || *inside.begin() == "..")
        return std::nullopt;
    return full;
}

namespace {

// The file's folder is there (made now) and nothing that cannot be written
// over (a folder) stands where the file goes: what can be told before the
// file writer gets to it is told to the caller.
bool madeParent(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec || std::filesystem::is_directory(path, ec)) {
        logWarning("files", "cannot write " + path.filename().string());
        return false;
    }
    return true;
}

}

bool UserHandle::writeFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode) const
{
    auto inside = pathInside(path);
    if (!inside) {
        logError("files", "refused a write outside the user's folder: " + path.string());
        return false;
    }
    return write(inside->filename().string(), [&] {
        if (!madeParent(*inside))
            return false;
        writeFileLater(*inside, std::string(bytes), mode);
        return true;
    });
}

bool UserHandle::writePropertyList(const std::filesystem::path& path, const PlistValue& value) const
{
    auto inside = pathInside(path);
    if (!inside) {
        logError("files", "refused a write outside the user's folder: " + path.string());
        return false;
    }
    return write(inside->filename().string(), [&] {
        return madeParent(*inside) && writePropertyListFileLater(*inside, value);
    });
}

bool UserHandle::removeFile(const std::filesystem::path& path) const
{
    auto inside = pathInside(path);
    if (!inside)
        return false;
    return write(inside->filename().string(), [&] {
        removeFileLater(*inside);
        return true;
    });
}

UserDefaults& UserHandle::defaults() const { return UserDefaults::ofUserFolder(m_folder); }

bool UserHandle::setDefault(const std::string& key, PlistValue value) const
{
    return write("the setting " + key, [&] {
        defaults().set(key, std::move(value));
        return true;
    });
}

bool UserHandle::removeDefault(const std::string& key) const
{
    return write("the setting " + key, [&] {
        defaults().remove(key);
        return true;
    });
}

uint64_t UserHandle::droppedWrites() { return g_droppedWrites.load(); }

std::vector<std::string> UserHandle::droppedLately()
{
    Dropped& kept = dropped();
    std::lock_guard lock(kept.mutex);
    return { kept.lately.begin(), kept.lately.end() };
}

}
