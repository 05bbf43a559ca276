#include "platform/foundation/FileWriter.h"

#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace murrex::platform {

namespace {

// Set as the program is loaded, before any of its threads: a temporary
// changed last before then is no write of this run's. A second's margin
// covers the file system's coarser clock.
const std::filesystem::file_time_type g_runStart = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);

// A copy waiting for the disk: the newest per file. It stays until it is on
// disk, so a read of its file meanwhile gets what the file is about to hold.
struct Pending {
    // Makes the bytes (nothing when it cannot); empty for a removal.
    std::function<std::optional<std::string>()> make;
    mode_t mode = 0600;
    MakeFolder folder = MakeFolder::No;
    uint64_t number = 0;
    // A task on the queue will take this copy (set when one is added,
    // cleared when it starts): copies that come meanwhile ride along.
    bool queued = false;
};

struct Writer {
    std::mutex mutex;
    std::map<std::filesystem::path, Pending> pending;
    std::atomic<size_t> count { 0 };
    uint64_t numbers = 0;
    FileWriterSink sink;
};

Writer& writer()
{
    static auto* kept = new Writer;
    return *kept;
}

bool flushPending();

DispatchQueue& writerQueue()
{
    // Lives for the process; what still waits when the process ends
    // normally is written then (the application's exit flushes earlier).
    static auto* queue = [] {
        // Its turns are writes: nothing waits for them until a switch or
        // the program's end, which flush them.
        BackgroundWork::setQueueKind("com.murrex.filewriter", BackgroundWork::Kind::Write);
        auto* q = new DispatchQueue("com.murrex.filewriter");
        std::atexit([] { flushPending(); });
        return q;
    }();
    return *queue;
}

// One key per file however its path is spelled.
std::filesystem::path keyOf(const std::filesystem::path& path)
{
    std::error_code ec;
    auto full = std::filesystem::absolute(path, ec);
    return (ec ? path : full).lexically_normal();
}

bool writeBytes(const std::filesystem::path& file, std::string_view bytes, mode_t mode) { return writeFileAtomically(file, bytes, mode); }

// Writes the newest copy for FILE; on the writer's queue only.
bool writePending(const std::filesystem::path& file)
{
    auto& w = writer();
    std::function<std::optional<std::string>()> make;
    mode_t mode;
    MakeFolder folder;
    uint64_t number;
    FileWriterSink sink;
    {
        std::lock_guard lock(w.mutex);
        auto it = w.pending.find(file);
        if (it == w.pending.end())
            return true;
        it->second.queued = false;
        make = it->second.make;
        mode = it->second.mode;
        folder = it->second.folder;
        number = it->second.number;
        sink = w.sink ? w.sink : FileWriterSink(writeBytes);
    }
    bool ok;
    if (make) {
        std::error_code ec;
        if (folder == MakeFolder::Yes)
            std::filesystem::create_directories(file.parent_path(), ec);
        auto bytes = make();
        ok = bytes && sink(file, *bytes, mode);
    } else {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        ok = !ec;
    }
    std::lock_guard lock(w.mutex);
    auto it = w.pending.find(file);
    const bool newest = it != w.pending.end() && it->second.number == number;
    if (!ok) {
        std::error_code ec;
        if (std::filesystem::is_directory(file.parent_path(), ec)) {
            // Kept: reads still get the newest bytes, and the next copy (or
            // the next flush) writes it again.
            logWarning("files", "cannot write " + file.filename().string() + "; the next save tries again");
            return false;
        }
        logWarning("files", "cannot write " + file.filename().string() + ": its folder is gone");
    }
    if (newest) {
        w.pending.erase(it);
        --w.count;
    }
    return true;
}

void hand(const std::filesystem::path& path, std::function<std::optional<std::string>()> make, mode_t mode, MakeFolder folder)
{
    // From now on the file readers (File.h) read what waits here first.
    static std::once_flag looking;
    std::call_once(looking, [] { setPendingFileLookup(&murrex::platform::pendingFile); });
    auto& w = writer();
    auto file = keyOf(path);
    bool post = false;
    {
        std::lock_guard lock(w.mutex);
        auto [it, added] = w.pending.try_emplace(file);
        if (added)
            ++w.count;
        Pending& copy = it->second;
        copy.make = std::move(make);
        copy.mode = mode;
        copy.folder = folder;
        copy.number = ++w.numbers;
        post = !copy.queued;
        copy.queued = true;
    }
    if (post)
        writerQueue().async([file] { writePending(file); });
}

// Everything handed over before it is written once the queue reaches this
// task; what failed then is tried once more.
bool flushPending()
{
    bool ok = true;
    writerQueue().sync([&] {
        std::vector<std::filesystem::path> left;
        {
            auto& w = writer();
            std::lock_guard lock(w.mutex);
            for (const auto& [file, copy] : w.pending)
                left.push_back(file);
        }
        for (const auto& file : left)
            ok = writePending(file) && ok;
    });
    return ok;
}

}

void writeFileLater(const std::filesystem::path& path, std::string bytes, mode_t mode, MakeFolder folder)
{
    hand(path, [bytes = std::move(bytes)] { return std::optional<std::string>(bytes); }, mode, folder);
}

void writeFileLater(const std::filesystem::path& path, std::function<std::optional<std::string>()> make, mode_t mode, MakeFolder folder)
{
    if (!make)
        return;
    hand(path, std::move(make), mode, folder);
}

void removeFileLater(const std::filesystem::path& path) { hand(path, {}, 0, MakeFolder::No); }

bool anyFilePending() { return writer().count.load(std::memory_order_acquire) > 0; }

std::optional<std::optional<std::string>> pendingFile(const std::filesystem::path& path)
{
    if (!anyFilePending())
        return std::nullopt;
    auto& w = writer();
    std::function<std::optional<std::string>()> make;
    {
        std::lock_guard lock(w.mutex);
        auto it = w.pending.find(keyOf(path));
        if (it == w.pending.end())
            return std::nullopt;
        make = it->second.make;
    }
    if (!make)
        return std::optional<std::string>();
    // Bytes that cannot be made are not written either: the file stays.
    auto bytes = make();
    if (!bytes)
        return std::nullopt;
    return bytes;
}

bool flushFileWriter() { return flushPending(); }

void sweepStaleTemporariesAtStart(std::vector<std::filesystem::path> folders, std::vector<std::filesystem::path> shared)
{
    // Posted as any write is: it runs on the writer's thread, after what
    // was handed over before it and before what is handed over after it.
    writerQueue().async([folders = std::move(folders), shared = std::move(shared)] {
        auto sweep = [](const std::filesystem::path& folder, std::filesystem::file_time_type olderThan) {
            if (folder.empty())
                return;
            if (const int removed = removeStaleTemporariesUnder(folder, olderThan); removed > 0)
                logInfo("files", "removed " + std::to_string(removed) + " temporaries that writes of an earlier run left in " + folder.string());
        };
        for (const auto& folder : folders)
            sweep(folder, g_runStart);
        for (const auto& folder : shared)
            sweep(folder, g_runStart - std::chrono::minutes(10));
    });
}

void setFileWriterSink(FileWriterSink sink)
{
    auto& w = writer();
    std::lock_guard lock(w.mutex);
    w.sink = std::move(sink);
}

}
