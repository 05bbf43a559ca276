/*
 * Echoes ten-byte UDP datagrams to their sender from a single socket, one at a time. listen()
 * binds the socket and starts a receive that renews itself after each datagram until stop() closes
 * the socket.
 */
#include "testing/service/MediaPingEcho.h"

#include <asio.hpp>

#include <array>
#include <atomic>

namespace murrex::testing {

using asio::ip::udp;

namespace {
constexpr size_t kProbeSize = 10;
}

struct MediaPingEcho::Impl {
    explicit Impl(asio::io_context& io) : socket(io) { }

    void receive()
    {
        socket.async_receive_from(asio::buffer(buffer), from, [this](asio::error_code ec, size_t size) {
            // The error code is tested before the socket: the destructor closes the socket and
            // frees Impl, so an aborted receive may be handled when its members are gone.
            if (ec == asio::error::operation_aborted || !socket.is_open())
                return;
            if (!ec && size == kProbeSize) {
                asio::error_code sendError;
                // Sent synchronously, because the next receive reuses both buffer and from.
                socket.send_to(asio::buffer(buffer.data(), size), from, 0, sendError);
                if (!sendError)
                    ++echoes;
            }
            // Other receive errors do not end the loop; the socket goes on listening.
            receive();
        });
    }

    udp::socket socket;
    std::array<uint8_t, 1500> buffer {};
    udp::endpoint from;
    uint16_t echoPort { 0 };
    std::atomic<uint64_t> echoes { 0 };
};

MediaPingEcho::MediaPingEcho(asio::io_context& io)
    : m_impl(std::make_unique<Impl>(io))
{
}

MediaPingEcho::~MediaPingEcho() { stop(); }

bool MediaPingEcho::listen(const std::string& host, uint16_t pingPort, std::string* error)
{
    // Adding one would wrap around to 0, which asks the system for any port.
    if (pingPort == 65535) {
        if (error)
            *error = "media ping port 65535 leaves no echo port";
        return false;
    }
    asio::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (!ec) {
        udp::endpoint endpoint(address, pingPort == 0 ? 0 : static_cast<uint16_t>(pingPort + 1));
        m_impl->socket.open(endpoint.protocol(), ec);
        if (!ec)
            m_impl->socket.bind(endpoint, ec);
    }
    if (ec) {
        // The message is taken before the close below, which overwrites ec.
        if (error)
            *error = "media ping echo: " + ec.message();
        m_impl->socket.close(ec);
        return false;
    }
    // Read back from the socket since the system may have picked it: if it gives 40001, pingPort()
    // reports 40000.
    m_impl->echoPort = m_impl->socket.local_endpoint().port();
    m_impl->receive();
    return true;
}

void MediaPingEcho::stop()
{
    asio::error_code ec;
    if (m_impl->socket.is_open())
        m_impl->socket.close(ec);
}

uint16_t MediaPingEcho::pingPort() const { return m_impl->echoPort ? static_cast<uint16_t>(m_impl->echoPort - 1) : 0; }
uint16_t MediaPingEcho::echoPort() const { return m_impl->echoPort; }
uint64_t MediaPingEcho::echoes() const { return m_impl->echoes; }

}
