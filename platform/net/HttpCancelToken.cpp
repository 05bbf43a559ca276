#include "platform/net/HttpCancelToken.h"

#include <curl/curl.h>

#include <algorithm>

namespace murrex::platform {

void HttpCancelToken::cancel()
{
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    for (void* waiter : m_waiters)
        curl_multi_wakeup(static_cast<CURLM*>(waiter));
}

void HttpCancelToken::attach(void* waiter)
{
    std::lock_guard lock(m_mutex);
    m_waiters.push_back(waiter);
}

void HttpCancelToken::detach(void* waiter)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_waiters, waiter);
}

}
