// Threads of their own: the web requests of most screens, the address-book
// loads, the IM client's server pings. A detached thread owns its task and
// ends with it; nothing joins it.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace murrex::platform {

// Starts a detached thread running task. The name shows in debuggers and
// `top -H` (cut to the system's 15 characters). Returns false when the
// system refused a thread. Until the task returns it is background work
// (BackgroundWork) named by the thread's name and `where`.
bool detachThread(std::string name, std::function<void()> task, std::source_location where = std::source_location::current());

// Names the calling thread.
void setCurrentThreadName(std::string_view name);

}
