// Media socket preparation for peer-to-peer calls.
#include "core/core_files/MurrexCore/NatFind.h"

#include "platform/foundation/Log.h"

namespace murrex::core {

namespace {
constexpr std::chrono::milliseconds kReceiveTimeout { 300 };
}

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
    auto socket = MediaSocket::openBound(m_ipv6Flag, kReceiveTimeout);
    if (!socket) {
        platform::logWarning("media", "cannot prepare the media socket");
        return false;
    }
    m_severAddr = *target;
    m_socket = std::move(*socket);
    return true;
}

}
