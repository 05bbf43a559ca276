#include "Classes/im/TcpImLink.h"

#include "platform/foundation/ScopedTimer.h"
#include "platform/net/TcpSocket.h"

#include <chrono>
#include <list>
#include <utility>

namespace murrex::im {

namespace {

using namespace std::chrono_literals;

// How long a closing connection may take to hand its last bytes to a peer
// that does not read them.
constexpr platform::Duration kDrainLimit = 10s;

// Connections handed over to finish their writes. Main thread only.
struct Draining {
    std::unique_ptr<platform::TcpSocket> socket;
    platform::ScopedTimer limit;
};

std::list<Draining>& draining()
{
    static std::list<Draining> sockets;
    return sockets;
}

void keepUntilWritten(std::unique_ptr<platform::TcpSocket> socket)
{
    auto& list = draining();
    auto it = list.insert(list.end(), Draining { std::move(socket), {} });
    platform::TcpSocket* raw = it->socket.get();
    // The socket may be inside its callback when it reports: it goes on the
    // next turn of the loop.
    auto drop = [raw] {
        platform::runOnMain([raw] {
            std::erase_if(draining(), [raw](const Draining& d) { return d.socket.get() == raw; });
        });
    };
    raw->onConnected = nullptr;
    raw->onData = nullptr;
    raw->onWritten = nullptr;
    raw->onClosed = [drop](platform::SocketError) { drop(); };
    it->limit = platform::RunLoop::main().runAfter(kDrainLimit, [raw, drop] {
        raw->onClosed = nullptr;
        raw->close();
        drop();
    });
    raw->closeAfterWriting();
    // A socket with nothing to send (never connected, already closed) is done.
    if (raw->state() == platform::TcpSocket::State::Closed || raw->state() == platform::TcpSocket::State::Idle)
        drop();
}

}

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

void TcpImLink::disconnectAfterWriting()
{
    if (!m_socket)
        return;
    auto socket = std::exchange(m_socket, std::make_unique<platform::TcpSocket>());
    keepUntilWritten(std::move(socket));
}

ImLinkFactory TcpImLink::factory()
{
    return [](ImLink::Events events) -> std::shared_ptr<ImLink> { return std::make_shared<TcpImLink>(std::move(events)); };
}

}
