/*
 * Keeps callbacks with their notification names in one list and calls those whose name equals the
 * posted one. A post copies the matching entries under the mutex and calls them with it released,
 * so a callback may itself add, remove or post. Posts to the default centre from other threads go
 * through the main run loop; all other posts are delivered on the posting thread before post
 * returns.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/RunLoop.h"

#include <mutex>
#include <vector>

namespace murrex::platform {

std::string Notification::text() const
{
    if (auto* s = objectAs<std::string>())
        return *s;
    // A null pointer becomes empty text, since a std::string must not be built from one.
    if (auto* c = objectAs<const char*>())
        return *c ? *c : "";
    return {};
}

struct NotificationCenter::Impl {
    struct Entry {
        ObserverId id;
        const void* owner;
        std::string name;
        // Shared so that a delivery's copy keeps the callable alive when its entry is removed
        // while it runs.
        std::shared_ptr<Callback> callback;
    };
    mutable std::recursive_mutex mutex;
    std::vector<Entry> entries; // registration order
    ObserverId nextId { 1 };

    bool alive(ObserverId id) const
    {
        for (const auto& e : entries)
            if (e.id == id)
                return true;
        return false;
    }
};

NotificationCenter::NotificationCenter()
    : m_impl(std::make_unique<Impl>())
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static auto* center = new NotificationCenter();
    return *center;
}

ObserverId NotificationCenter::addObserver(const void* owner, std::string name, Callback callback)
{
    std::lock_guard lock(m_impl->mutex);
    ObserverId id = m_impl->nextId++;
    m_impl->entries.push_back({ id, owner, std::move(name), std::make_shared<Callback>(std::move(callback)) });
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_impl->mutex);
    std::erase_if(m_impl->entries, [&](const Impl::Entry& e) { return e.id == id; });
}

void NotificationCenter::removeObserver(const void* owner)
{
    std::lock_guard lock(m_impl->mutex);
    std::erase_if(m_impl->entries, [&](const Impl::Entry& e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name)
{
    std::lock_guard lock(m_impl->mutex);
    std::erase_if(m_impl->entries, [&](const Impl::Entry& e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::post(const Notification& notification)
{
    // The process-wide centre's observers are screens and main-thread
    // services: a post from another thread is delivered on the main thread,
    // after the work queued there before it.
    if (this == &defaultCenter() && !isMainThread()) {
        // The notification is copied into the task, but a pointer inside its object is copied only
        // as a pointer, so what it points to must live until the main loop gets here.
        RunLoop::main().post([this, notification] { deliver(notification); });
        return;
    }
    deliver(notification);
}

void NotificationCenter::deliver(const Notification& notification)
{
    std::vector<std::pair<ObserverId, std::shared_ptr<Callback>>> targets;
    {
        std::lock_guard lock(m_impl->mutex);
        for (const auto& e : m_impl->entries)
            if (e.name == notification.name)
                targets.emplace_back(e.id, e.callback);
    }
    for (auto& [id, callback] : targets) {
        {
            // Asked again before each call: if A and B match and A removes B, B is skipped. An
            // observer added during the round is not in the copied list and first hears the next
            // post.
            std::lock_guard lock(m_impl->mutex);
            if (!m_impl->alive(id))
                continue;
        }
        (*callback)(notification);
    }
}

void NotificationCenter::post(std::string name, std::any object)
{
    post(Notification { std::move(name), std::move(object) });
}

size_t NotificationCenter::observerCount(const std::string& name) const
{
    std::lock_guard lock(m_impl->mutex);
    size_t n = 0;
    for (const auto& e : m_impl->entries)
        if (e.name == name)
            ++n;
    return n;
}

}
