/*
 * Masks wire bytes, tells text from binary and takes complete messages off the front of the
 * pending bytes.
 */
#include "testing/service/MessageFramer.h"

namespace murrex::testing {

// XOR undoes itself, so the same call masks and unmasks.
void maskBytes(std::string& bytes, uint8_t mask)
{
    for (char& c : bytes)
        c = static_cast<char>(static_cast<uint8_t>(c) ^ mask);
}

void maskAlternating(std::string& bytes, const std::array<uint8_t, 2>& masks)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ masks[i % 2]);
}

bool isProtocolText(std::string_view message)
{
    for (char c : message) {
        // Unsigned, so that bytes from 0x80 up pass instead of comparing as negative.
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\r' && c != '\n' && c != '\t') || u == 0x7F)
            return false;
    }
    return true;
}

std::optional<std::string> MessageFramer::next()
{
    size_t end = m_pending.find("\r\n\r\n");
    if (end == std::string::npos)
        return std::nullopt;
    // From "A\r\n\r\nB" this takes five bytes and leaves "B" pending.
    std::string message = m_pending.substr(0, end + 4);
    m_pending.erase(0, end + 4);
    return message;
}

}
