/*
 * Records usage as JSON lines in one file and works out how long pages and timed events lasted.
 * The recording methods take the mutex in Impl, build a JSON object and hand it to Impl::append,
 * which stamps the time and writes the line. The begin methods also leave their start time in
 * memory, and the matching end methods turn it into a duration. Nothing is read back from the
 * file, so a begin still open when the object goes away gets no duration later.
 */
#include "platform/kits/analytics/Analytics.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>

namespace murrex::platform {

struct Analytics::Impl {
    std::filesystem::path file;
    std::mutex mutex;
    std::map<std::string, int64_t> openPages; // page -> begin time (ms)
    // No deque in the map stays empty: endEvent erases the entry with its last begin, so it can
    // call front() on any entry it finds.
    std::map<std::string, std::deque<int64_t>> openEvents; // name -> begin times (ms), oldest first

    // One write per record: O_APPEND keeps concurrent writers' lines whole.
    void append(nlohmann::json record)
    {
        record["time"] = unixMillis();
        // Line breaks inside strings are escaped, so a record stays on one line. The replace
        // handler swaps invalid UTF-8 for a substitute character, where the default would throw.
        std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        std::error_code ec;
        // An error here is not examined; a folder that is still missing makes the open below fail,
        // and that is logged.
        std::filesystem::create_directories(file.parent_path(), ec);
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            logWarning("analytics", "cannot open " + file.string());
            return;
        }
        const char* p = line.data();
        size_t left = line.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            // An interrupted call wrote nothing, so it is repeated with the same pointer and
            // length.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                logWarning("analytics", "cannot write " + file.string());
                break;
            }
            // A write may take only part of the line: if 60 of 100 bytes went out, the next round
            // sends the other 40.
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::close(fd);
    }
};

Analytics::Analytics(std::filesystem::path file)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->file = std::move(file);
}

Analytics::~Analytics() = default;

Analytics& Analytics::shared()
{
    // Never deleted, so code running during static destruction can still record.
    static auto* analytics = new Analytics(defaultFile(dataRootDir()));
    return *analytics;
}

std::filesystem::path Analytics::defaultFile(const std::filesystem::path& dataRoot)
{
    return dataRoot / "Library" / "Analytics" / "events.jsonl";
}

const std::filesystem::path& Analytics::file() const { return m_impl->file; }

void Analytics::start(const std::string& appKey, int reportPolicy, const std::string& channel)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->append({ { "type", "start" }, { "appKey", appKey }, { "policy", reportPolicy }, { "channel", channel } });
}

void Analytics::event(const std::string& name, const std::map<std::string, std::string>& attributes)
{
    std::lock_guard lock(m_impl->mutex);
    nlohmann::json record { { "type", "event" }, { "name", name } };
    if (!attributes.empty())
        record["attributes"] = attributes;
    m_impl->append(std::move(record));
}

void Analytics::beginPageView(const std::string& page)
{
    std::lock_guard lock(m_impl->mutex);
    // A second begin of the same page replaces the first time, so the duration counts from the
    // latest begin.
    m_impl->openPages[page] = unixMillis();
    m_impl->append({ { "type", "pageBegin" }, { "page", page } });
}

void Analytics::endPageView(const std::string& page)
{
    std::lock_guard lock(m_impl->mutex);
    nlohmann::json record { { "type", "pageEnd" }, { "page", page } };
    if (auto it = m_impl->openPages.find(page); it != m_impl->openPages.end()) {
        record["durationMs"] = unixMillis() - it->second;
        m_impl->openPages.erase(it);
    }
    m_impl->append(std::move(record));
}

void Analytics::beginEvent(const std::string& name)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->openEvents[name].push_back(unixMillis());
    m_impl->append({ { "type", "eventBegin" }, { "name", name } });
}

void Analytics::endEvent(const std::string& name)
{
    std::lock_guard lock(m_impl->mutex);
    nlohmann::json record { { "type", "eventEnd" }, { "name", name } };
    if (auto it = m_impl->openEvents.find(name); it != m_impl->openEvents.end()) {
        // With begins at 1000 and 4000, an end at 6000 takes the 1000 and gives 5000; an end at
        // 7000 then gives 3000.
        record["durationMs"] = unixMillis() - it->second.front();
        it->second.pop_front();
        if (it->second.empty())
            m_impl->openEvents.erase(it);
    }
    m_impl->append(std::move(record));
}

}
