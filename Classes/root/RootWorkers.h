// The root's worker threads, counted, so that they end before what they
// write (the store, the settings record, the root's own objects) goes away.
// run() hands the work to a thread of its own (or the runner tests give);
// finish() starts no more work, cancels the web transfers of the running
// workers (the token is their thread's for the work, see HttpCancelScope)
// and waits for them. The owner
// calls finish() before the store closes, and its destructor calls it too.
// Work that a runner drops without running it counts as ended.
#pragma once

#include "platform/net/HttpCancelToken.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace murrex {

class RootWorkers {
public:
    using Runner = std::function<void(std::function<void()>)>;

    // name: the threads' name; runner empty: a detached thread each.
    RootWorkers(std::string name, Runner runner);
    ~RootWorkers();
    RootWorkers(const RootWorkers&) = delete;
    RootWorkers& operator=(const RootWorkers&) = delete;

    // Starts the work; false (and nothing run) once finishing.
    bool run(std::function<void()> work);
    void finish();
    bool finishing() const;
    int running() const;

private:
    struct Ticket;
    void ended();

    std::string m_name;
    Runner m_runner;
    std::shared_ptr<platform::HttpCancelToken> m_cancel { std::make_shared<platform::HttpCancelToken>() };
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running { 0 };
    bool m_finishing { false };
};

}
