// Runs the service's work at once, or holds it while the service is
// paused (a test's "the server stops answering") and runs it in order on
// resume. Service thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

namespace murrex::testing {

class Dispatcher {
public:
    void run(std::function<void()> work)
    {
        if (m_paused)
            m_held.push_back(std::move(work));
        else
            work();
    }
    void pause() { m_paused = true; }
    void resume()
    {
        m_paused = false;
        while (!m_paused && !m_held.empty()) {
            auto work = std::move(m_held.front());
            m_held.pop_front();
            work();
        }
    }
    void clear() { m_held.clear(); }
    bool paused() const { return m_paused; }
    size_t held() const { return m_held.size(); }

private:
    bool m_paused { false };
    std::deque<std::function<void()>> m_held;
};

}
