/*
 * Flags a cancel and wakes the curl multi handles registered with the token, while scopes swap a
 * thread-local token in and put the outer one back.
 */
#include "platform/net/HttpCancelToken.h"

#include "platform/net/CurlLibrary.h"

#include <algorithm>
#include <utility>

namespace murrex::platform {

namespace {

thread_local std::shared_ptr<HttpCancelToken> t_scopeToken;

}

void HttpCancelToken::cancel()
{
    // Set before the lock, so a waiter that attaches too late to be woken still finds the flag
    // when it checks.
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    for (void* waiter : m_waiters)
        curlLibrary()->multi_wakeup(static_cast<CURLM*>(waiter));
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

HttpCancelScope::HttpCancelScope(std::shared_ptr<HttpCancelToken> token)
    : m_outer(std::exchange(t_scopeToken, std::move(token)))
{
}

HttpCancelScope::~HttpCancelScope()
{
    t_scopeToken = std::move(m_outer);
}

const std::shared_ptr<HttpCancelToken>& HttpCancelScope::current()
{
    return t_scopeToken;
}

}
