// Raw post replies.
#include "Classes/webapi/RawPostReply.h"

namespace murrex {

bool RawPostReply::append(const char* bytes, size_t length)
{
    if (!bytes || length == 0)
        return m_complete;
    // Only the last three bytes already searched can start a blank line
    // that this read completes.
    const size_t searchFrom = m_buffer.size() >= 3 ? m_buffer.size() - 3 : 0;
    m_buffer.append(bytes, length);
    if (m_complete)
        return true;
    size_t from = searchFrom;
    if (!m_headerSeen) {
        const size_t end = m_buffer.find("\r\n\r\n", from);
        if (end == std::string::npos)
            return false;
        m_headerSeen = true;
        m_buffer.erase(0, end + 4);
        from = 0;
    }
    m_complete = m_buffer.find("\r\n\r\n", from) != std::string::npos;
    return m_complete;
}

}
