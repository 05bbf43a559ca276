#include "platform/net/URLCache.h"

#include <mutex>
#include <utility>

namespace murrex::platform {

namespace {

std::mutex g_sharedMutex;
std::shared_ptr<URLCache> g_shared;

}

std::shared_ptr<URLCache> URLCache::shared()
{
    std::lock_guard lock(g_sharedMutex);
    return g_shared;
}

void URLCache::setShared(std::shared_ptr<URLCache> cache)
{
    // The one replaced goes after the lock is given up.
    std::shared_ptr<URLCache> old;
    {
        std::lock_guard lock(g_sharedMutex);
        old = std::exchange(g_shared, std::move(cache));
    }
}

}
