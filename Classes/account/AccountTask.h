// Runs a request on a worker thread of its own and hands the result to the
// main thread. The result callback holds only what it captured: screens
// capture a weak reference to themselves, so a reply that comes after the
// screen went touches nothing of it.
#pragma once

#include <functional>
#include <string>

namespace murrex::AccountTask {

// Requests started and not yet handed back (tests wait for 0).
int pending();

void start(std::string name, std::function<std::function<void()>()> work);

// work() runs on the worker; done(result) then runs on the main thread.
template<typename Result>
void run(std::string name, std::function<Result()> work, std::function<void(Result)> done)
{
    start(std::move(name), [work = std::move(work), done = std::move(done)]() mutable -> std::function<void()> {
        Result result = work();
        return [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); };
    });
}

}
