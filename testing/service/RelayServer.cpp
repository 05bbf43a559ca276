#include "testing/service/RelayServer.h"

#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/Dispatcher.h"
#include "testing/service/HeaderMessage.h"
#include "testing/service/MediaRelayPool.h"
#include "testing/service/MessageFramer.h"
#include "testing/service/TcpListener.h"
#include "testing/service/WireConstants.h"

#include <asio.hpp>

#include <array>
#include <deque>
#include <random>
#include <set>

namespace murrex::testing {

using asio::ip::tcp;
using asio::ip::udp;

namespace {

constexpr const char* kRefusedText = "用户名或密码错误";
constexpr const char* kHungUpText = "主叫挂断";

class RelayConnection;

struct RelayState {
    asio::io_context& io;
    AccountStore& store;
    Dispatcher& dispatcher;
    std::unique_ptr<TcpListener> listener;
    std::vector<std::unique_ptr<udp::socket>> pingSockets;
    std::array<char, 1500> pingBuffer {};
    udp::endpoint pingFrom;
    uint16_t pingPort { 0 };
    uint64_t pingEchoes { 0 };
    std::set<std::shared_ptr<RelayConnection>> connections;
    MediaRelayPool media;
    bool autoAnswer { true };
    std::string dtmf;

    RelayState(asio::io_context& io, AccountStore& store, Dispatcher& dispatcher)
        : io(io)
        , store(store)
        , dispatcher(dispatcher)
        , media(io, "127.0.0.1", true)
    {
    }

    void receivePing(udp::socket& socket)
    {
        socket.async_receive_from(asio::buffer(pingBuffer), pingFrom, [this, &socket](asio::error_code ec, size_t size) {
            if (ec == asio::error::operation_aborted || !socket.is_open())
                return;
            if (!ec) {
                asio::error_code sendError;
                socket.send_to(asio::buffer(pingBuffer.data(), size), pingFrom, 0, sendError);
                if (!sendError)
                    ++pingEchoes;
            }
            receivePing(socket);
        });
    }
};

class RelayConnection : public std::enable_shared_from_this<RelayConnection> {
public:
    RelayConnection(tcp::socket socket, RelayState& server)
        : m_socket(std::move(socket))
        , m_server(server)
        , m_mask(voipMask())
    {
    }

    void start() { read(); }

    void send(const HeaderMessage& message)
    {
        if (!m_socket.is_open())
            return;
        std::string bytes = message.text();
        maskBytes(bytes, m_mask);
        m_writes.push_back(std::move(bytes));
        if (m_writes.size() == 1)
            write();
    }

    bool hasCall() const { return m_callAccepted; }

    void answer()
    {
        if (!m_callAccepted || m_answered)
            return;
        m_answered = true;
        send(HeaderMessage("CallStatus").add("Status", "Ringing"));
        send(HeaderMessage("CallStatus").add("Status", "Established"));
    }

    void clear(const std::string& reason)
    {
        if (!m_callAccepted)
            return;
        send(HeaderMessage("CallStatus").add("Status", "Cleared").add("ClearedReason", base64Encode(reason)));
        endCall();
    }

    void shut()
    {
        asio::error_code ec;
        m_socket.close(ec);
    }

private:
    std::string callKey() const { return std::to_string(reinterpret_cast<uintptr_t>(this)); }

    void endCall()
    {
        m_callAccepted = false;
        m_server.media.close(callKey());
    }

    void read()
    {
        auto self = shared_from_this();
        m_socket.async_read_some(asio::buffer(m_buffer), [this, self](asio::error_code ec, size_t size) {
            if (ec) {
                finish();
                return;
            }
            std::string bytes(m_buffer.data(), size);
            maskBytes(bytes, m_mask);
            m_framer.append(bytes);
            while (auto text = m_framer.next())
                m_server.dispatcher.run([self, text = std::move(*text)] { self->handle(text); });
            if (m_framer.overflowed()) {
                platform::logInfo("service", "relay: no message end, closing");
                finish();
                return;
            }
            read();
        });
    }

    void write()
    {
        auto self = shared_from_this();
        asio::async_write(m_socket, asio::buffer(m_writes.front()), [this, self](asio::error_code ec, size_t) {
            if (ec) {
                m_writes.clear();
                shut();
                return;
            }
            m_writes.pop_front();
            if (!m_writes.empty())
                write();
        });
    }

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        shut();
        endCall();
        m_server.connections.erase(shared_from_this());
    }

    void handle(const std::string& text)
    {
        if (!m_socket.is_open())
            return;
        auto message = HeaderMessage::parse(text);
        if (!message) {
            platform::logInfo("service", "relay: dropped an unreadable message");
            return;
        }
        std::string type = message->type();
        if (equalsIgnoringCase(type, "MakeCall") || equalsIgnoringCase(type, "TrueHeartCall"))
            onMakeCall(*message);
        else if (equalsIgnoringCase(type, "DTMF")) {
            if (m_callAccepted)
                m_server.dtmf += message->value("Char");
        } else if (equalsIgnoringCase(type, "Hungup")) {
            if (m_callAccepted) {
                send(HeaderMessage("CallStatus").add("Status", "Cleared").add("ClearedReason", base64Encode(kHungUpText)));
                endCall();
            }
        } else if (equalsIgnoringCase(type, "Ping"))
            send(HeaderMessage("Ping").add("RetValue", "Success"));
        else
            platform::logInfo("service", "relay: dropped a message of type " + type);
    }

    void onMakeCall(const HeaderMessage& m)
    {
        std::string account = m.value("UserName");
        HeaderMessage reply("MakeCall");
        if (!m_server.store.find(account) || !m_server.store.checkVoipPassword(account, m.value("Password"))) {
            send(reply.add("Response", "Refused").add("ErrorMsg", base64Encode(kRefusedText)));
            return;
        }
        if (m.value("CalledNumber").empty()) {
            send(reply.add("Response", "Refused").add("ErrorMsg", base64Encode("号码错误")));
            return;
        }
        auto path = m_server.media.open(callKey());
        if (!path) {
            send(reply.add("Response", "Refused").add("ErrorMsg", base64Encode("服务器忙")));
            return;
        }
        m_callAccepted = true;
        send(reply.add("Response", "Accepted").add("Port", path->port));
        if (m_server.autoAnswer)
            answer();
    }

    tcp::socket m_socket;
    RelayState& m_server;
    uint8_t m_mask;
    MessageFramer m_framer;
    std::array<char, 4096> m_buffer {};
    std::deque<std::string> m_writes;
    bool m_callAccepted { false };
    bool m_answered { false };
    bool m_finished { false };
};

// Binds the UDP ping port on every host; the first host must bind.
bool bindPing(RelayState& impl, const std::vector<std::string>& hosts, uint16_t port)
{
    for (size_t i = 0; i < hosts.size(); ++i) {
        asio::error_code ec;
        auto address = asio::ip::make_address(hosts[i], ec);
        auto socket = std::make_unique<udp::socket>(impl.io);
        if (!ec)
            socket->open(address.is_v6() ? udp::v6() : udp::v4(), ec);
        if (!ec && address.is_v6())
            socket->set_option(asio::ip::v6_only(true), ec);
        if (!ec)
            socket->bind(udp::endpoint(address, port), ec);
        if (ec) {
            if (i == 0)
                return false;
            continue;
        }
        impl.pingSockets.push_back(std::move(socket));
    }
    for (auto& socket : impl.pingSockets)
        impl.receivePing(*socket);
    impl.pingPort = port;
    return !impl.pingSockets.empty();
}

}

struct RelayServer::Impl : RelayState {
    using RelayState::RelayState;
};

RelayServer::RelayServer(asio::io_context& io, AccountStore& store, Dispatcher& dispatcher)
    : m_impl(std::make_unique<Impl>(io, store, dispatcher))
{
    m_impl->listener = std::make_unique<TcpListener>(io, [impl = m_impl.get()](int fd, bool v6) {
        asio::error_code ec;
        tcp::socket socket(impl->io);
        socket.assign(v6 ? tcp::v6() : tcp::v4(), fd, ec);
        if (ec)
            return;
        auto connection = std::make_shared<RelayConnection>(std::move(socket), *impl);
        impl->connections.insert(connection);
        connection->start();
    });
}

RelayServer::~RelayServer() { stop(); }

bool RelayServer::listen(const std::vector<std::string>& hosts, uint16_t tcpPort, std::string* error)
{
    if (tcpPort != 0) {
        if (!m_impl->listener->listen(hosts, tcpPort, error))
            return false;
        if (tcpPort == 65535 || !bindPing(*m_impl, hosts, static_cast<uint16_t>(tcpPort + 1))) {
            if (error)
                *error = "relay ping port " + std::to_string(tcpPort + 1) + " is taken";
            stop();
            return false;
        }
        return true;
    }
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> pick(20000, 32766);
    for (int attempt = 0; attempt < 64; ++attempt) {
        auto port = static_cast<uint16_t>(pick(random));
        std::string ignored;
        if (!m_impl->listener->listen(hosts, port, &ignored))
            continue;
        if (bindPing(*m_impl, hosts, static_cast<uint16_t>(port + 1)))
            return true;
        stop();
    }
    if (error)
        *error = "no free relay port pair below 32768";
    return false;
}

uint16_t RelayServer::tcpPort() const { return m_impl->listener->port(); }

uint16_t RelayServer::pingPort() const { return m_impl->pingPort; }

void RelayServer::stop()
{
    m_impl->listener->close();
    for (auto& socket : m_impl->pingSockets) {
        asio::error_code ec;
        socket->close(ec);
    }
    m_impl->pingSockets.clear();
    for (auto& connection : m_impl->connections)
        connection->shut();
    m_impl->connections.clear();
    m_impl->media.closeAll();
}

void RelayServer::setAutoAnswer(bool on) { m_impl->autoAnswer = on; }

int RelayServer::answerCalls()
{
    int count = 0;
    for (auto& connection : m_impl->connections) {
        if (connection->hasCall()) {
            connection->answer();
            ++count;
        }
    }
    return count;
}

int RelayServer::clearCalls(const std::string& reason)
{
    int count = 0;
    auto connections = m_impl->connections;
    for (auto& connection : connections) {
        if (connection->hasCall()) {
            connection->clear(reason);
            ++count;
        }
    }
    return count;
}

size_t RelayServer::activeCalls() const { return m_impl->media.openCount(); }

std::string RelayServer::dtmfDigits() const { return m_impl->dtmf; }

uint64_t RelayServer::pingEchoes() const { return m_impl->pingEchoes; }

}
