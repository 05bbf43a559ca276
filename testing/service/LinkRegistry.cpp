/*
 * Keeps the open links in two views that must change together: m_links by id, and m_order with an
 * entry for each link not kept. An entry is built from the link's own proven flag and time, so it
 * has to be taken out before those change and put back afterwards. touch, keep and remove ignore
 * an id they do not know, so a late call for a link already shed does no harm.
 */
#include "testing/service/LinkRegistry.h"

#include "platform/foundation/Log.h"

#include <asio/io_context.hpp>

#include <sys/resource.h>

namespace murrex::testing {

asio::execution_context::id LinkRegistry::id;

LinkRegistry::LinkRegistry(asio::execution_context& context)
    : asio::execution_context::service(context)
{
}

LinkRegistry& LinkRegistry::of(asio::io_context& io) { return asio::use_service<LinkRegistry>(io); }

uint64_t LinkRegistry::add(std::function<void()> shed)
{
    uint64_t id = m_next++;
    Link& link = m_links.emplace(id, Link { now(), false, false, std::move(shed) }).first->second;
    m_order.insert(placeOf(id, link));
    return id;
}

void LinkRegistry::touch(uint64_t id)
{
    auto it = m_links.find(id);
    if (it == m_links.end())
        return;
    Link& link = it->second;
    if (!link.kept)
        m_order.erase(placeOf(id, link));
    link.active = now();
    link.proven = true;
    if (!link.kept)
        m_order.insert(placeOf(id, link));
}

void LinkRegistry::keep(uint64_t id, bool kept)
{
    auto it = m_links.find(id);
    if (it == m_links.end() || it->second.kept == kept)
        return;
    Link& link = it->second;
    link.kept = kept;
    if (kept)
        m_order.erase(placeOf(id, link));
    else
        m_order.insert(placeOf(id, link));
}

void LinkRegistry::remove(uint64_t id)
{
    auto it = m_links.find(id);
    if (it == m_links.end())
        return;
    if (!it->second.kept)
        m_order.erase(placeOf(id, it->second));
    m_links.erase(it);
}

bool LinkRegistry::shedOldest()
{
    const auto at = now();
    // The oldest link that never completed anything, then the proven link
    // idle longest: each the first of its part of the order.
    if (!m_order.empty() && !std::get<0>(*m_order.begin())) {
        shed(std::get<2>(*m_order.begin()));
        return true;
    }
    auto proven = m_order.lower_bound(Place { true, Clock::time_point::min(), 0 });
    // A proven link idle for 4 s stays and the answer is false; at 5 s it may go.
    if (proven != m_order.end() && at - std::get<1>(*proven) >= kIdleBeforeShed) {
        shed(std::get<2>(*proven));
        return true;
    }
    return false;
}

void LinkRegistry::shed(uint64_t id)
{
    // The callback is moved out and the entry removed before it runs, so a callback that calls
    // remove finds nothing left to do.
    auto shed = std::move(m_links[id].shed);
    remove(id);
    platform::logInfo("service", "near the descriptor limit: closing a link to make room");
    if (shed)
        shed();
}

bool LinkRegistry::nearLimit(int descriptor)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    // With a limit of 1024 and 24 in reserve, descriptor 1000 is near the limit and 999 is not.
    return descriptor >= 0 && rlim_t(descriptor) + kReserve >= limit.rlim_cur;
}

}
