// Who hears that an item a bar shows has changed. One item can stand in
// several bars at once (a screen's own bar and the stack's bar), so each
// bar listens with a listener of its own; a listener ends with its bar.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace murrex::platform::ui {

class ChangeListeners {
public:
    using Listener = std::shared_ptr<std::function<void()>>;

    // Adding a listener twice keeps one.
    void add(const Listener& listener)
    {
        std::erase_if(m_listeners, [&](const std::weak_ptr<std::function<void()>>& weak) {
            auto live = weak.lock();
            return !live || live == listener;
        });
        m_listeners.push_back(listener);
    }
    void remove(const Listener& listener)
    {
        std::erase_if(m_listeners, [&](const std::weak_ptr<std::function<void()>>& weak) {
            auto live = weak.lock();
            return !live || live == listener;
        });
    }
    // Every live listener, in the order they came; one may add or remove
    // listeners while it runs.
    void notify() const
    {
        std::vector<Listener> live;
        for (const auto& weak : m_listeners)
            if (auto listener = weak.lock())
                live.push_back(std::move(listener));
        for (const auto& listener : live)
            (*listener)();
    }

private:
    std::vector<std::weak_ptr<std::function<void()>>> m_listeners;
};

}
