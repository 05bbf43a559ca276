// The media socket of a peer-to-peer call, prepared when the peer's answer
// names the media server: a UDP socket of the answer's family bound to a
// system-chosen port, with the server's address kept beside it. When the
// call connects, the session hands both to the audio channel, which owns the
// socket from then on. A NatFind released before that closes its socket.
#pragma once

#include "core/core_files/MurrexCore/MediaSocket.h"

#include <array>
#include <cstdint>
#include <string>

namespace murrex::core {

class NatFind {
public:
    NatFind() = default;
    ~NatFind();
    NatFind(const NatFind&) = delete;
    NatFind& operator=(const NatFind&) = delete;

    void setM_ipv6(bool ipv6) { m_ipv6Flag = ipv6; }
    bool m_ipv6() const { return m_ipv6Flag; }

    // Opens the socket and keeps the target address; false when the socket
    // cannot be set up or the host is not a numeric address of the family.
    bool natFindStart(const std::string& host, uint16_t port, uint32_t keyValue);

    // The target passed to natFindStart (IPv4 or IPv6).
    const MediaAddress& GetPeerAddr() const { return m_severAddr; }
    int Socketfd() const { return m_socket.fd(); }
    uint16_t localPort() const { return m_socket.localPort(); }
    uint32_t keyValue() const { return m_keyvalue; }
    // Hands the socket over (to the audio channel); this object keeps none.
    MediaSocket takeSocket() { return std::move(m_socket); }
    void Close() { m_socket.close(); }

    // Sends one discovery probe to the target (nothing without a socket):
    // the key value big-endian, "0", six zeros. The call layer's probe
    // timer would send one a second; no answer is ever read.
    bool sendPing();
    static std::array<uint8_t, 11> discoveryProbe(uint32_t keyValue);

private:
    MediaSocket m_socket;
    uint32_t m_keyvalue { 0 };
    MediaAddress m_severAddr;
    bool m_ipv6Flag { false };
};

}
