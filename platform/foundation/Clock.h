// Time as the rest of the system sees it.
//
// Every timer, delay, animation and time-out asks the process clock, never
// std::chrono directly, so a test can install a ManualClock and step time
// instead of sleeping. Monotonic time drives timers; wall time is what the
// user and the service see (message ticks, dates).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace murrex::platform {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// A duration in seconds, with its fraction.
inline double secondsOf(Duration d) { return std::chrono::duration<double>(d).count(); }

class Clock {
public:
    virtual ~Clock() = default;
    virtual SteadyTime now() const = 0;
    virtual WallTime wallNow() const = 0;
    // True when time only moves when told to (tests). The run loop then
    // never sleeps waiting for a timer.
    virtual bool isManual() const { return false; }
};

class SystemClock final : public Clock {
public:
    SteadyTime now() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

// A clock that stands still until advanced. Wall time moves with it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime wallStart = WallTime(std::chrono::seconds(1'700'000'000)));
    SteadyTime now() const override;
    WallTime wallNow() const override;
    bool isManual() const override { return true; }

    void advance(Duration d);
    void setWall(WallTime t);

private:
    mutable std::mutex m_mutex;
    SteadyTime m_now {};
    WallTime m_wall {};
};

// The process clock (a SystemClock unless a test installed another).
Clock& clock();
// Installs a clock for the whole process; nullptr restores the system clock.
// The caller keeps ownership and must outlive every user.
void setClock(Clock* clock);

// Convenience readings of the process clock.
SteadyTime steadyNow();
WallTime wallNow();
int64_t unixSeconds();
int64_t unixMillis();

}
