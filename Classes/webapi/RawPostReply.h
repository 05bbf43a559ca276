// The reply to a raw multipart post as it comes off the connection: a
// header block ended by a blank line, then the body, which ends at the
// next blank line (or when the connection ends). Bytes are kept as they
// come and decoded as a whole, so a character or a blank line split between
// two reads stays intact.
#pragma once

#include <cstddef>
#include <string>

namespace murrex {

class RawPostReply {
public:
    // Takes the bytes of one read; true once the reply is complete (later
    // bytes are still kept, as the reply's tail).
    bool append(const char* bytes, size_t length);
    bool complete() const { return m_complete; }
    // The bytes after the header block (all bytes while no header end came).
    const std::string& body() const { return m_buffer; }
    std::string takeBody() { return std::move(m_buffer); }

private:
    std::string m_buffer;
    bool m_headerSeen { false };
    bool m_complete { false };
};

}
