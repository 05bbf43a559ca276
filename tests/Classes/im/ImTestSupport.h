// Shared fixture pieces: the manual clock on the main run loop and a
// recorder of notifications.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace murrex::im::test {

// Puts a hand-driven clock under the main run loop, so that timers fall due when a test calls
// advance, and collects notifications for later checks. The clock is installed globally for the
// lifetime of its scope, so two scopes must not overlap: the first to end would take the clock
// from the other.
class ManualClockScope {
public:
    ManualClockScope()
    {
        platform::RunLoop::main();
        platform::setClock(&m_clock);
    }
    ~ManualClockScope()
    {
        // Drained before the clock is removed, since queued work may still read it.
        platform::RunLoop::main().drain();
        platform::setClock(nullptr);
    }
    void advance(double seconds)
    {
        platform::RunLoop::main().advanceBy(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
    }
    platform::ManualClock& clock() { return m_clock; }

private:
    platform::ManualClock m_clock;
};

// Records every post of the given names, in order.
class EventLog {
public:
    explicit EventLog(std::vector<std::string> names)
    {
        for (auto& name : names)
            m_scope.observe(name, [this](const platform::Notification& n) { events.push_back({ n.name, n.object }); });
    }
    struct Event {
        std::string name;
        std::any object;
        std::string text() const
        {
            // The pointer form of any_cast gives null instead of throwing, so an object of another
            // type reads as empty text.
            auto* s = std::any_cast<std::string>(&object);
            return s ? *s : std::string();
        }
    };
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (auto& e : events)
            out.push_back(e.name);
        return out;
    }
    size_t count(const std::string& name) const
    {
        size_t n = 0;
        for (auto& e : events)
            n += e.name == name;
        return n;
    }
    // Searches from the newest event back and gives null if there is none. The pointer leads into
    // events, so a later post can invalidate it.
    const Event* last(const std::string& name) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }
    std::vector<Event> events;

private:
    platform::ObserverScope m_scope;
};

}
