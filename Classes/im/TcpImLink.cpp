#include "Classes/im/TcpImLink.h"

#include "platform/net/TcpSocket.h"

namespace murrex::im {

TcpImLink::TcpImLink(Events events)
    : m_events(std::move(events))
    , m_socket(std::make_unique<platform::TcpSocket>())
{
    m_socket->onConnected = [this] {
        if (m_events.connected)
            m_events.connected(m_socket->nativeHandle());
    };
    m_socket->onData = [this](std::span<const uint8_t> bytes) {
        if (m_events.received)
            m_events.received(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    m_socket->onClosed = [this](platform::SocketError error) {
        // Any end the transport did not ask for is a lost connection.
        auto events = m_events;
        if (events.failed)
            events.failed(error == platform::SocketError::None ? "closed by peer" : platform::socketErrorText(error));
        if (events.disconnected)
            events.disconnected();
    };
}

TcpImLink::~TcpImLink()
{
    m_socket->onConnected = nullptr;
    m_socket->onData = nullptr;
    m_socket->onClosed = nullptr;
    m_socket->close();
}

bool TcpImLink::connect(const std::string& host, uint16_t port, platform::Duration timeout)
{
    return m_socket->connectToHost(host, port, timeout);
}

bool TcpImLink::write(std::string bytes)
{
    if (m_socket->state() == platform::TcpSocket::State::Closed || m_socket->state() == platform::TcpSocket::State::Idle)
        return false;
    m_socket->write(std::string_view(bytes));
    return true;
}

void TcpImLink::disconnect() { m_socket->close(); }

ImLinkFactory TcpImLink::factory()
{
    return [](ImLink::Events events) -> std::shared_ptr<ImLink> { return std::make_shared<TcpImLink>(std::move(events)); };
}

}
