// The VoIP relay: the masked TCP signalling link ("MakeCall",
// "TrueHeartCall", "DTMF", "Hungup", "Ping"), a UDP media port per accepted
// call that plays the called telephone by echoing the caller's media, and
// the UDP echo on the signalling port + 1 that the clients' relay pings
// measure.
#pragma once

#include "testing/service/TcpListener.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace asio {
class io_context;
}

namespace murrex::testing {

class AccountStore;
class Dispatcher;

class RelayServer {
public:
    RelayServer(asio::io_context& io, AccountStore& store, Dispatcher& dispatcher);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Binds the signalling port and the ping port right above it. With
    // port 0 it picks a pair below 32768 (the client keeps relay ports in
    // a signed 16-bit field).
    bool listen(const std::vector<std::string>& hosts, uint16_t tcpPort, std::string* error);
    uint16_t tcpPort() const;
    uint16_t pingPort() const;
    void stop();

    // Whether an accepted call rings and is answered at once (default) or
    // waits for answerCalls().
    void setAutoAnswer(bool on);
    // A signalling link without a call that sends nothing for this long is
    // closed, and so is one that has placed no call `firstCall` after it
    // opened, whatever it sends: only traffic during a call keeps a link
    // alive, and a link in a call is never shed near the descriptor limit.
    // Applies to links accepted from then on.
    void setIdleTimeout(std::chrono::milliseconds timeout, std::chrono::milliseconds firstCall = kSignInTimeout);
    int answerCalls();
    // Ends every accepted call from the relay's side with the reason.
    int clearCalls(const std::string& reason);
    size_t activeCalls() const;
    // Digits received with "DTMF", in order.
    std::string dtmfDigits() const;
    uint64_t pingEchoes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
