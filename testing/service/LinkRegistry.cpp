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
    uint64_t link = m_next++;
    auto now = Clock::now();
    m_links.emplace(link, Link { now, std::move(shed) });
    m_byActivity.emplace(now, link);
    return link;
}

void LinkRegistry::touch(uint64_t link)
{
    auto it = m_links.find(link);
    if (it == m_links.end())
        return;
    m_byActivity.erase({ it->second.active, link });
    it->second.active = Clock::now();
    m_byActivity.emplace(it->second.active, link);
}

void LinkRegistry::remove(uint64_t link)
{
    auto it = m_links.find(link);
    if (it == m_links.end())
        return;
    m_byActivity.erase({ it->second.active, link });
    m_links.erase(it);
}

bool LinkRegistry::shedOldest()
{
    if (m_byActivity.empty() || Clock::now() - m_byActivity.begin()->first < kIdleBeforeShed)
        return false;
    uint64_t link = m_byActivity.begin()->second;
    auto shed = std::move(m_links[link].shed);
    remove(link);
    platform::logInfo("service", "near the descriptor limit: closing the link idle longest");
    if (shed)
        shed();
    return true;
}

bool LinkRegistry::nearLimit(int descriptor)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    return descriptor >= 0 && rlim_t(descriptor) + kReserve >= limit.rlim_cur;
}

}
