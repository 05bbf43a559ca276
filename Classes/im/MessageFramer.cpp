/*
 * Received bytes collect in one pending string that next cuts from the front, one message per
 * call. One chunk can hold several messages or part of one, so next can succeed repeatedly after a
 * single append.
 */
#include "Classes/im/MessageFramer.h"

#include "Classes/im/ImWireConstants.h"
#include "platform/foundation/Log.h"

#include <cstring>

namespace murrex::im {

void MessageFramer::append(std::string_view chunk)
{
    size_t zero = chunk.find('\0');
    if (zero != std::string_view::npos)
        chunk = chunk.substr(0, zero);
    m_pending.append(chunk);
    // The limit counts only while no end mark is pending, so a large buffer that holds a whole
    // message stays for next.
    if (m_pending.size() > m_limit && m_pending.find(kImEndMark) == std::string::npos) {
        platform::logWarning("im", "dropping " + std::to_string(m_pending.size()) + " received bytes without an end mark");
        m_pending.clear();
    }
}

std::optional<std::string> MessageFramer::next()
{
    size_t at = m_pending.find(kImEndMark);
    if (at == std::string::npos)
        return std::nullopt;
    size_t end = at + std::strlen(kImEndMark);
    std::string message = m_pending.substr(0, end);
    m_pending.erase(0, end);
    return message;
}

}
