// A timer owned by one owner (typically a member): it stops when the owner
// goes, and when another timer takes its place. Move-only; a moved-from
// handle refers to nothing.
//     m_hideTimer = RunLoop::main().runAfter(delay, [this] { hide(); });
#pragma once

#include "platform/foundation/RunLoop.h"

#include <utility>

namespace murrex::platform {

class ScopedTimer {
public:
    ScopedTimer() = default;
    ScopedTimer(Timer timer) : m_timer(std::move(timer)) { } // implicit: taking a new timer reads as assignment
    ~ScopedTimer() { m_timer.invalidate(); }
    ScopedTimer(ScopedTimer&& other) noexcept : m_timer(std::exchange(other.m_timer, Timer())) { }
    ScopedTimer& operator=(ScopedTimer&& other) noexcept
    {
        if (this != &other) {
            m_timer.invalidate();
            m_timer = std::exchange(other.m_timer, Timer());
        }
        return *this;
    }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    void invalidate() { m_timer.invalidate(); }
    bool isValid() const { return m_timer.isValid(); }
    void fire() { m_timer.fire(); }

private:
    Timer m_timer;
};

}
