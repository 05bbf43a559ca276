// Runs the service's work at once, or holds it while the service is
// paused (a test's "the server stops answering") and runs it in order on
// resume. Service thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace murrex::testing {

class Dispatcher {
public:
    // WHAT names the work for a test that waits for it (a web request's
    // path).
    void run(std::function<void()> work, std::string what = {})
    {
        if (m_paused)
            m_held.push_back({ std::move(work), std::move(what) });
        else
            work();
    }
    void pause() { m_paused = true; }
    void resume()
    {
        m_paused = false;
        while (!m_paused && !m_held.empty()) {
            auto work = std::move(m_held.front().work);
            m_held.pop_front();
            work();
        }
    }
    void clear() { m_held.clear(); }
    bool paused() const { return m_paused; }
    size_t held() const { return m_held.size(); }
    // The names of the work held, oldest first.
    std::vector<std::string> heldNames() const
    {
        std::vector<std::string> names;
        for (const Held& held : m_held)
            names.push_back(held.what);
        return names;
    }

private:
    struct Held {
        std::function<void()> work;
        std::string what;
    };
    bool m_paused { false };
    std::deque<Held> m_held;
};

}
