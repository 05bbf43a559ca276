/*
 * Names threads and starts detached ones, each carrying a BackgroundWork record that lasts as long
 * as its task.
 */
#include "platform/foundation/Thread.h"

#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/Log.h"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace murrex::platform {

void setCurrentThreadName(std::string_view name)
{
    // Reverse-DNS labels share their prefix; the tail tells threads apart.
    if (name.size() > 15)
        name = name.substr(name.size() - 15);
    // The copy adds the terminating zero that a view lacks. A 20-character name has lost its first
    // 5 by here, because the call refuses more than 15.
    std::string cut(name);
    ::pthread_setname_np(::pthread_self(), cut.c_str());
}

bool detachThread(std::string name, std::function<void()> task, std::source_location where)
{
    try {
        // Built before the thread, while name is still whole; if the thread cannot start, the
        // record goes with the closure.
        auto work = std::make_unique<BackgroundWork>("the thread " + name + " started at " + sourcePlace(where.file_name(), where.line()));
        std::thread([name = std::move(name), task = std::move(task), work = std::move(work)] {
            setCurrentThreadName(name);
            task();
        }).detach();
        return true;
    } catch (const std::system_error& e) {
        logError("thread", std::string("cannot start a thread: ") + e.what());
        return false;
    }
}

}
