/*
 * Keeps one asynchronous accept pending on each bound address and hands accepted sockets to the
 * owner's callback as raw descriptors. listen() opens the acceptors and starts their loops; each
 * handler starts the next accept itself, so the loops advance only while the io_context runs. When
 * descriptors run out, a loop sheds a link through LinkRegistry or waits on a timer. Handlers
 * share ownership of the acceptor and check it before touching the Impl, because close() may have
 * run, and the Impl be gone, by the time they are called.
 */
#include "testing/service/TcpListener.h"

#include "platform/foundation/Log.h"
#include "testing/service/LinkRegistry.h"

#include <asio.hpp>

#include <algorithm>
#include <cerrno>

namespace murrex::testing {

using asio::ip::tcp;

namespace {
// Successive pauses run 100, 200, 400, 800, 1600 and then 2000 ms; an accept that succeeds starts
// again from 100.
constexpr std::chrono::milliseconds kFirstAcceptPause { 100 };
constexpr std::chrono::milliseconds kLongestAcceptPause { 2000 };
}

struct TcpListener::Impl {
    asio::io_context& io;
    AcceptHandler onAccept;
    std::vector<std::shared_ptr<tcp::acceptor>> acceptors;
    uint16_t port { 0 };

    void accept(const std::shared_ptr<tcp::acceptor>& acceptor, std::chrono::milliseconds pause = kFirstAcceptPause)
    {
        acceptor->async_accept([this, acceptor, pause](asio::error_code ec, tcp::socket socket) {
            // A connection may have been accepted just before close(), with no error set, so the
            // acceptor is checked too; returning lets the socket's destructor close that
            // connection.
            if (ec == asio::error::operation_aborted || !acceptor->is_open())
                return;
            if (!ec) {
                bool v6 = socket.local_endpoint(ec).address().is_v6();
                // Without release() the descriptor would be closed when this handler returns,
                // although the callee owns it by then.
                int fd = socket.release(ec);
                // Into the reserve: a link shed makes room, so the next
                // client is accepted too.
                if (LinkRegistry::nearLimit(fd))
                    LinkRegistry::of(io).shedOldest();
                onAccept(fd, v6);
                accept(acceptor);
                return;
            }
            // Only a shortage of descriptors or memory is worth waiting out; after other errors
            // the next accept starts at once.
            if (ec != asio::error::no_descriptors && ec != asio::error::no_buffer_space && ec != asio::error::no_memory
                && ec.value() != ENFILE) {
                accept(acceptor);
                return;
            }
            // Out of descriptors: a link is shed and the waiting
            // connection is taken at once. With no link to shed it
            // stays in the backlog until a descriptor is free; trying again
            // at once would only spin.
            if (LinkRegistry::of(io).shedOldest()) {
                accept(acceptor);
                return;
            }
            platform::logWarning("service", "cannot accept (" + ec.message() + "), pausing " + std::to_string(pause.count()) + " ms");
            auto timer = std::make_shared<asio::steady_timer>(io, pause);
            timer->async_wait([this, acceptor, timer, pause](asio::error_code waitError) {
                if (waitError || !acceptor->is_open())
                    return;
                accept(acceptor, std::min(pause * 2, kLongestAcceptPause));
            });
        });
    }
};

TcpListener::TcpListener(asio::io_context& io, AcceptHandler onAccept)
    : m_impl(std::make_unique<Impl>(Impl { io, std::move(onAccept), {}, 0 }))
{
}

TcpListener::~TcpListener() { close(); }

bool TcpListener::listen(const std::vector<std::string>& hosts, uint16_t port, std::string* error)
{
    close();
    m_impl->port = port;
    for (size_t i = 0; i < hosts.size(); ++i) {
        asio::error_code ec;
        auto address = asio::ip::make_address(hosts[i], ec);
        auto acceptor = std::make_shared<tcp::acceptor>(m_impl->io);
        if (!ec)
            acceptor->open(address.is_v6() ? tcp::v6() : tcp::v4(), ec);
        if (!ec && address.is_v6())
            acceptor->set_option(asio::ip::v6_only(true), ec);
        if (!ec)
            acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec)
            acceptor->bind(tcp::endpoint(address, m_impl->port), ec);
        if (!ec)
            acceptor->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            if (i == 0) {
                if (error)
                    *error = hosts[i] + ":" + std::to_string(m_impl->port) + ": " + ec.message();
                close();
                return false;
            }
            platform::logWarning("service", "not listening on " + hosts[i] + ": " + ec.message());
            continue;
        }
        m_impl->port = acceptor->local_endpoint(ec).port();
        m_impl->acceptors.push_back(acceptor);
        m_impl->accept(acceptor);
    }
    return !m_impl->acceptors.empty();
}

uint16_t TcpListener::port() const { return m_impl->port; }

void TcpListener::close()
{
    // Closing cancels the pending accepts. A pausing loop's timer is not cancelled; it fires
    // later, finds its acceptor closed and ends there. The port number stays readable.
    for (auto& acceptor : m_impl->acceptors) {
        asio::error_code ec;
        acceptor->close(ec);
    }
    m_impl->acceptors.clear();
}

}
