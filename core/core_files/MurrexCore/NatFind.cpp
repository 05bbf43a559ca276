// Media socket preparation for peer-to-peer calls.
#include "core/core_files/MurrexCore/NatFind.h"

#include "platform/foundation/Log.h"

#include <csignal>

namespace murrex::core {

NatFind::~NatFind() = default; // the socket, when still here, closes with it

bool NatFind::natFindStart(const std::string& host, uint16_t port, uint32_t keyValue)
{
    m_socket.close();
    m_keyvalue = keyValue;
    auto target = MediaAddress::parse(host, port);
    if (!target || target->isIPv6() != m_ipv6Flag) {
        platform::logWarning("media", "media server address is not a numeric address of the call's family");
        return false;
    }
    auto socket = MediaSocket::openBound(m_ipv6Flag, kMediaReceiveTimeout);
    if (!socket) {
        platform::logWarning("media", "cannot prepare the media socket");
        return false;
    }
    m_severAddr = *target;
    m_socket = std::move(*socket);
    return true;
}

std::array<uint8_t, 11> NatFind::discoveryProbe(uint32_t keyValue)
{
    return { uint8_t(keyValue >> 24), uint8_t(keyValue >> 16), uint8_t(keyValue >> 8), uint8_t(keyValue), 0x30, 0, 0, 0, 0, 0, 0 };
}

bool NatFind::sendPing()
{
    if (!m_socket.isOpen() || !m_severAddr.isValid())
        return false;
    auto probe = discoveryProbe(m_keyvalue);
    const bool sent = m_socket.sendTo(probe.data(), probe.size(), m_severAddr) == long(probe.size());
    // A peer gone away must not end the process through a broken pipe.
    std::signal(SIGPIPE, SIG_IGN);
    return sent;
}

}
