// The root's counted worker threads.
#include "Classes/root/RootWorkers.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"

#include <atomic>

namespace murrex {

// Ends the count once: after the work ran, or when the work is dropped
// unrun (its last copy destroyed).
struct RootWorkers::Ticket {
    explicit Ticket(RootWorkers* owner)
        : owner(owner)
    {
    }
    ~Ticket() { end(); }
    void end()
    {
        if (!ended.exchange(true))
            owner->ended();
    }
    RootWorkers* owner;
    std::atomic<bool> ended { false };
};

RootWorkers::RootWorkers(std::string name, Runner runner)
    : m_name(std::move(name))
    , m_runner(std::move(runner))
{
}

RootWorkers::~RootWorkers()
{
    finish();
}

bool RootWorkers::run(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return false;
        ++m_running;
    }
    auto ticket = std::make_shared<Ticket>(this);
    auto counted = [ticket, cancel = m_cancel, work = std::move(work)] {
        {
            platform::HttpCancelScope transfers(cancel);
            work();
        }
        ticket->end();
    };
    if (m_runner) {
        m_runner(std::move(counted));
        return true;
    }
    if (!platform::detachThread(m_name, std::move(counted))) {
        // The system refused a thread: the work is dropped and its ticket
        // ended with the task.
        platform::logWarning("root", "no thread for " + m_name);
        return false;
    }
    return true;
}

void RootWorkers::ended()
{
    std::lock_guard lock(m_mutex);
    if (--m_running == 0)
        m_idle.notify_all();
}

void RootWorkers::finish()
{
    std::unique_lock lock(m_mutex);
    m_finishing = true;
    lock.unlock();
    m_cancel->cancel();
    lock.lock();
    m_idle.wait(lock, [this] { return m_running == 0; });
}

bool RootWorkers::finishing() const
{
    std::lock_guard lock(m_mutex);
    return m_finishing;
}

int RootWorkers::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

}
