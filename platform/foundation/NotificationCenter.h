// One-to-many events by name.
//
// A notification carries a name and an object: a text, a dictionary, a
// boxed record, whatever the poster puts in the std::any. Delivery is in
// registration order, synchronous when posted on the main thread; on the
// process-wide centre a post from any other thread is delivered on the main
// thread (queued on its run loop), so no observer runs on a worker. An observer
// removed during a delivery (even by an earlier observer of the same post)
// is never called again; one added during a delivery is first called on the
// next post.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace murrex::platform {

struct Notification {
    std::string name;
    std::any object;

    // The object as T, or nullptr when it holds something else.
    template<typename T>
    const T* objectAs() const { return std::any_cast<T>(&object); }
    // The object as text ("" when it is not a std::string).
    std::string text() const;
};

using ObserverId = uint64_t;

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // Registers a callback for one name. owner groups registrations so that
    // an object can remove all of its own at once (usually `this`).
    ObserverId addObserver(const void* owner, std::string name, Callback callback);
    void removeObserver(ObserverId id);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);

    void post(const Notification& notification);
    void post(std::string name, std::any object = {});

    // Number of observers for a name (for tests and diagnostics).
    size_t observerCount(const std::string& name) const;

private:
    void deliver(const Notification& notification);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Removes an owner's registrations when it goes away.
class ObserverScope {
public:
    explicit ObserverScope(NotificationCenter& center = NotificationCenter::defaultCenter()) : m_center(center) { }
    ~ObserverScope() { m_center.removeObserver(this); }
    ObserverScope(const ObserverScope&) = delete;
    ObserverScope& operator=(const ObserverScope&) = delete;

    ObserverId observe(std::string name, NotificationCenter::Callback callback)
    {
        return m_center.addObserver(this, std::move(name), std::move(callback));
    }
    void stopObserving() { m_center.removeObserver(this); }

private:
    NotificationCenter& m_center;
};

}
