/*
 * Keeps a queue of slots in the order the fetches were requested and releases answers only from
 * its front. start and next give out the ids, and request has to open an id's slot before its
 * answer arrives, or the answer loses its place in the order. arrive, refuse and timeOut then
 * settle the id, and each returns whatever has become free at the front.
 */
#include "Classes/im/OfflineFetch.h"

#include "Classes/im/ImMessage.h"

#include <algorithm>

namespace murrex {

std::vector<std::string> OfflineFetch::start(const std::string& list)
{
    // An empty list returns before anything is reset, so a fetch in progress keeps its slots and
    // counters.
    if (list.empty())
        return {};
    m_slots.clear();
    m_ids.clear();
    m_resolved.clear();
    m_handedOn.clear();
    size_t pos = 0;
    for (;;) {
        size_t comma = list.find(',', pos);
        m_ids.push_back(list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    m_index = 0;
    m_timeoutCount = 0;
    m_endReported = false;
    std::vector<std::string> first;
    while (m_index < m_ids.size() && first.size() < kInFlight)
        first.push_back(m_ids[m_index++]);
    return first;
}

void OfflineFetch::request(uint64_t key)
{
    // A resent request finds its slot already there and adds none, so the id keeps its original
    // place.
    if (std::none_of(m_slots.begin(), m_slots.end(), [&](const Slot& s) { return s.key == key; }))
        m_slots.push_back(Slot { false, key, {} });
}

bool OfflineFetch::isRepeat(uint64_t key) const
{
    return m_handedOn.contains(key) || std::any_of(m_slots.begin(), m_slots.end(), [&](const Slot& s) { return s.key == key && s.ready; });
}

std::vector<OfflineFetch::Ready> OfflineFetch::arrive(const TalkMsg& message, uint64_t key, std::string receipt)
{
    if (isRepeat(key))
        return {};
    auto it = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& s) { return s.key == key && !s.ready; });
    if (it == m_slots.end()) {
        // A late or unrequested answer: keep it behind what waits already.
        m_slots.push_back(Slot { true, key, Ready { message, std::move(receipt) } });
    } else {
        it->ready = true;
        it->content = Ready { message, std::move(receipt) };
    }
    resolve(key);
    return handOnFront();
}

std::vector<OfflineFetch::Ready> OfflineFetch::timeOut(uint64_t key)
{
    ++m_timeoutCount;
    return refuse(key);
}

std::vector<OfflineFetch::Ready> OfflineFetch::refuse(uint64_t key)
{
    auto it = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& s) { return s.key == key && !s.ready; });
    // Only an unanswered slot is removed; an answer already waiting for its turn stays and is
    // still handed on.
    if (it != m_slots.end())
        m_slots.erase(it);
    resolve(key);
    return handOnFront();
}

std::optional<std::string> OfflineFetch::next()
{
    if (m_index < m_ids.size())
        return m_ids[m_index++];
    return std::nullopt;
}

bool OfflineFetch::takeEndedWithTimeouts()
{
    // While ids remain to be given out the fetch has not ended, whatever became of the earlier
    // ones.
    if (m_endReported || m_ids.empty() || m_timeoutCount == 0 || m_index < m_ids.size())
        return false;
    for (const auto& id : m_ids) {
        // The list holds texts but settled ids are recorded as numbers, so each text is converted
        // before the lookup.
        if (!m_resolved.contains(im::leadingUnsigned(id)))
            return false;
    }
    m_endReported = true;
    return true;
}

std::vector<OfflineFetch::Ready> OfflineFetch::handOnFront()
{
    std::vector<Ready> out;
    // With slots 5, 6, 7 and the answer for 6 first, nothing leaves because 5 is not ready; once 5
    // arrives, 5 and 6 leave together and 7 still waits.
    while (!m_slots.empty() && m_slots.front().ready) {
        m_handedOn.insert(m_slots.front().key);
        out.push_back(std::move(m_slots.front().content));
        m_slots.pop_front();
    }
    return out;
}

void OfflineFetch::resolve(uint64_t key) { m_resolved.insert(key); }

}
