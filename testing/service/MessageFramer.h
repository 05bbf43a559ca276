// Cuts a byte stream into header-line messages at their "\r\n\r\n" end
// mark, and the byte masks that every wire byte goes through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::testing {

// XOR of every byte with one mask byte (the TCP links), in place.
void maskBytes(std::string& bytes, uint8_t mask);
// XOR with two mask bytes alternating by position: the first at even
// positions, the second at odd ones (IM over UDP), in place.
void maskAlternating(std::string& bytes, const std::array<uint8_t, 2>& masks);

// Whether a message holds only text: a zero or other control byte besides
// the line ends and tabs means the peer does not speak the protocol.
bool isProtocolText(std::string_view message);

class MessageFramer {
public:
    // A peer never sends a message this long (client messages are below
    // 2000 bytes); more pending bytes without an end mark is garbage.
    explicit MessageFramer(size_t limit = 8192)
        : m_limit(limit)
    {
    }

    void append(std::string_view bytes) { m_pending.append(bytes); }
    // The next complete message, end mark included.
    std::optional<std::string> next();
    bool overflowed() const { return m_pending.size() > m_limit; }
    size_t pendingSize() const { return m_pending.size(); }
    void clear() { m_pending.clear(); }

private:
    std::string m_pending;
    size_t m_limit;
};

}
