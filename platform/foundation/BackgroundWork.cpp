/*
 * Keeps a process-wide list of background work in progress and lets threads wait for it to empty.
 * Constructing an object enters a piece under a new serial and destroying it removes the piece;
 * both ends, and a piece's handover to a loop, go through one mutex. The waiting calls share one
 * condition variable and differ only in which pieces they count.
 */
#include "platform/foundation/BackgroundWork.h"

#include "platform/foundation/Log.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace murrex::platform {

namespace {

// One registry for the whole process, never destroyed: detached work may
// end after the program's statics have gone.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    uint64_t nextSerial { 1 };
    struct Piece {
        std::string what;
        BackgroundWork::Kind kind;
        bool waitsForLoop { false };
    };
    // Keyed by serial, and serials only grow, so the map's order is the order of beginning and
    // lower_bound(since) skips the older pieces.
    std::map<uint64_t, Piece> underWay;
    std::map<std::string, BackgroundWork::Kind, std::less<>> queueKinds;
};

Registry& registry()
{
    static auto* shared = new Registry();
    return *shared;
}

}

BackgroundWork::BackgroundWork(std::string what, Kind kind)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    m_serial = r.nextSerial++;
    r.underWay.emplace(m_serial, Registry::Piece { std::move(what), kind });
}

BackgroundWork::~BackgroundWork()
{
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        r.underWay.erase(m_serial);
    }
    // Waiters are woken after the mutex is released, so they need not block on it at once. The
    // registry is never destroyed, so it still exists here.
    r.ended.notify_all();
}

size_t BackgroundWork::underWay()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.underWay.size();
}

std::vector<BackgroundWork::Entry> BackgroundWork::listUnderWay(uint64_t since)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<Entry> out;
    for (auto it = r.underWay.lower_bound(since); it != r.underWay.end(); ++it)
        out.push_back({ it->first, it->second.what, it->second.kind, it->second.waitsForLoop });
    return out;
}

// Take this before starting work and pass it as `since` to wait for that work alone: with serials
// 5 and 6 under way it returns 7, and both are left out.
uint64_t BackgroundWork::serialNow()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.nextSerial;
}

bool BackgroundWork::waitForNone(Duration limit, uint64_t since)
{
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    // The condition is tested under the lock before any waiting and once more at the limit, so the
    // result tells the state at return.
    return r.ended.wait_for(lock, limit, [&] { return r.underWay.lower_bound(since) == r.underWay.end(); });
}

bool BackgroundWork::waitForWrites(Duration limit, uint64_t since)
{
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    return r.ended.wait_for(lock, limit, [&] {
        for (auto it = r.underWay.lower_bound(since); it != r.underWay.end(); ++it)
            if (it->second.kind == Kind::Write)
                return false;
        return true;
    });
}

bool BackgroundWork::waitForNoneOffLoop(Duration limit, uint64_t since)
{
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    return r.ended.wait_for(lock, limit, [&] {
        for (auto it = r.underWay.lower_bound(since); it != r.underWay.end(); ++it)
            if (!it->second.waitsForLoop)
                return false;
        return true;
    });
}

void BackgroundWork::waitsForLoop()
{
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.underWay.find(m_serial); it != r.underWay.end())
            it->second.waitsForLoop = true;
    }
    // Nothing has ended, yet waitForNoneOffLoop() may now be satisfied, so its waiters must look
    // again.
    r.ended.notify_all();
}

void BackgroundWork::setQueueKind(const std::string& label, Kind kind)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.queueKinds[label] = kind;
}

BackgroundWork::Kind BackgroundWork::kindOfQueue(const std::string& label)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.queueKinds.find(label);
    return it == r.queueKinds.end() ? Kind::Answer : it->second;
}

// Keeps what follows the last slash, so "a/b/File.cpp" and 120 give "File.cpp:120"; a null file
// gives "?" as the name.
std::string sourcePlace(const char* file, unsigned line)
{
    std::string_view path(file ? file : "?");
    if (size_t slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return std::string(path) + ":" + std::to_string(line);
}


}
