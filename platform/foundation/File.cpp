#include "platform/foundation/File.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/StallWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <utility>
#include <vector>

namespace murrex::platform {

namespace {

std::atomic<PendingFileLookup> g_pendingLookup { nullptr };

std::optional<std::optional<std::string>> lookUpPending(const std::filesystem::path& path)
{
    auto lookup = g_pendingLookup.load(std::memory_order_acquire);
    return lookup ? lookup(path) : std::nullopt;
}

}

void setPendingFileLookup(PendingFileLookup lookup) { g_pendingLookup.store(lookup, std::memory_order_release); }

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    if (auto pending = lookUpPending(path))
        return *pending;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Sized once from the file's size and read in as few calls as it takes;
    // a file that grows meanwhile, or one that tells no size (/proc), is
    // read on to its end all the same.
    struct stat info {};
    std::string bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.resize(size_t(info.st_size));
    size_t got = 0;
    for (;;) {
        // Once the expected bytes are in, a small read looks for more.
        char more[4096];
        const bool full = got == bytes.size();
        const ssize_t n = full ? ::read(fd, more, sizeof more) : ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n > 0) {
            if (full)
                bytes.append(more, size_t(n));
            got += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ::close(fd);
        if (n < 0)
            return std::nullopt;
        bytes.resize(got);
        return bytes;
    }
}

namespace {

struct SyncCheck {
    std::atomic<bool> on { false };
    std::mutex mutex;
    pthread_t thread {};
    std::optional<NotedSync> noted;
};

SyncCheck& syncCheck()
{
    static auto* check = new SyncCheck;
    return *check;
}

// A sync about to be made for PATH: noted when it is made on the checked
// thread. Its frames are named at once (addr2line), which is the check's
// own work, not the thread's.
void noteSync(const std::filesystem::path& path)
{
    auto& check = syncCheck();
    if (!check.on.load(std::memory_order_relaxed))
        return;
    {
        std::lock_guard lock(check.mutex);
        if (!check.on || !::pthread_equal(check.thread, ::pthread_self()))
            return;
        if (check.noted) {
            ++check.noted->count;
            return;
        }
    }
    std::string where;
    {
        StallWatch::NotCounted checkWork;
        where = path.string() + "\n  its caller's stack:" + callerStack();
    }
    logError("files", "a file was synced to the disk on the main thread: " + where);
    std::lock_guard lock(check.mutex);
    if (check.noted)
        ++check.noted->count;
    else
        check.noted = NotedSync { std::move(where), 1 };
}

// A write's temporary: the file's name, then this, then the six letters
// or digits mkstemp puts in place of the Xs.
constexpr std::string_view kTemporaryMark = ".tmp";
constexpr size_t kTemporaryLetters = 6;

bool isTemporaryName(std::string_view name)
{
    if (name.size() <= kTemporaryMark.size() + kTemporaryLetters)
        return false;
    const size_t mark = name.size() - kTemporaryLetters - kTemporaryMark.size();
    if (name.substr(mark, kTemporaryMark.size()) != kTemporaryMark)
        return false;
    for (char c : name.substr(name.size() - kTemporaryLetters))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool writeAndRename(const std::filesystem::path& path, std::string_view bytes, mode_t mode, bool sync)
{
    std::string tmp = path.string() + std::string(kTemporaryMark) + std::string(kTemporaryLetters, 'X');
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, mode);
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && sync)
        noteSync(path);
    ok = ok && (!sync || ::fsync(fd) == 0);
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(tmp.c_str());
    return false;
}

// Removes ENTRY when it is a stale temporary (File.h says which).
bool removeIfStaleTemporary(const std::filesystem::directory_entry& entry, std::filesystem::file_time_type olderThan)
{
    namespace fs = std::filesystem;
    const std::string name = entry.path().filename().string();
    if (!isTemporaryName(name))
        return false;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    std::error_code timeError;
    const auto changed = fs::last_write_time(entry.path(), timeError);
    if (timeError || changed >= olderThan)
        return false;
    std::error_code removeError;
    if (!fs::remove(entry.path(), removeError))
        return false;
    logInfo("files", "removed " + name + ", a write's temporary left by an earlier run");
    return true;
}

}

int removeStaleTemporariesUnder(const std::filesystem::path& root, std::filesystem::file_time_type olderThan)
{
    namespace fs = std::filesystem;
    // Folder by folder: one that cannot be read, or that goes while it is
    // walked, is passed over and the rest of the tree is still swept. Links
    // to folders are not followed: what lies outside the tree is not its
    // writes'.
    int removed = 0;
    std::vector<fs::path> folders { root };
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kindError;
            if (it->is_directory(kindError) && !it->is_symlink(kindError))
                folders.push_back(it->path());
            else
                removed += removeIfStaleTemporary(*it, olderThan) ? 1 : 0;
        }
    }
    return removed;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    return writeAndRename(path, bytes, mode, true);
}

bool writeCacheFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    return writeAndRename(path, bytes, mode, false);
}

std::string fileStamp(const std::filesystem::path& path)
{
    // A copy on its way in the file writer has a stamp of its own, which
    // changes with its bytes.
    if (auto pending = lookUpPending(path)) {
        if (!*pending)
            return {};
        return "pending|" + std::to_string((*pending)->size()) + "|" + std::to_string(std::hash<std::string> {}(**pending));
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return std::to_string(info.st_size) + "|" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

bool fileExists(const std::filesystem::path& path)
{
    if (auto pending = lookUpPending(path))
        return pending->has_value();
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

long long fileSize(const std::filesystem::path& path)
{
    if (auto pending = lookUpPending(path))
        return *pending ? static_cast<long long>((*pending)->size()) : -1;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(size);
}

void checkSyncsOnThisThread(bool on)
{
    auto& check = syncCheck();
    std::lock_guard lock(check.mutex);
    check.thread = ::pthread_self();
    check.noted.reset();
    check.on = on;
}

std::optional<NotedSync> takeNotedSync()
{
    auto& check = syncCheck();
    std::lock_guard lock(check.mutex);
    return std::exchange(check.noted, std::nullopt);
}

}
