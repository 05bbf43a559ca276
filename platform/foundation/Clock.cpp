/*
 * Holds the process clock as one atomic pointer, which the convenience readings go through, so
 * installing another clock redirects them together. The manual clock guards its two times with a
 * mutex, so one thread can step it while others read.
 */
#include "platform/foundation/Clock.h"

#include <atomic>

namespace murrex::platform {

namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_clock { &g_systemClock };
}

// Monotonic time starts at one hour, so a default SteadyTime already lies in the past.
ManualClock::ManualClock(WallTime wallStart)
    : m_now(std::chrono::hours(1))
    , m_wall(wallStart)
{
}

SteadyTime ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

WallTime ManualClock::wallNow() const
{
    std::lock_guard lock(m_mutex);
    return m_wall;
}

void ManualClock::advance(Duration d)
{
    std::lock_guard lock(m_mutex);
    m_now += d;
    m_wall += std::chrono::duration_cast<WallTime::duration>(d);
}

void ManualClock::setWall(WallTime t)
{
    std::lock_guard lock(m_mutex);
    // Monotonic time stays put, so a wall clock jump does not disturb timers.
    m_wall = t;
}

Clock& clock() { return *g_clock.load(std::memory_order_acquire); }

// Release pairs with the acquire in clock(): a thread that sees the new pointer also sees the
// clock fully built.
void setClock(Clock* c) { g_clock.store(c ? c : &g_systemClock, std::memory_order_release); }

SteadyTime steadyNow() { return clock().now(); }
WallTime wallNow() { return clock().wallNow(); }

int64_t unixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(wallNow().time_since_epoch()).count();
}

int64_t unixMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(wallNow().time_since_epoch()).count();
}

}
