// The IM transport's TCP connection, on the platform's run-loop TCP client.
#pragma once

#include "Classes/im/ImLink.h"

#include <memory>

namespace murrex::platform {
// Declared only, so that includers need not pull in the socket client; m_socket needs the full
// type where the destructor is defined.
class TcpSocket;
}

namespace murrex::im {

class TcpImLink final : public ImLink {
public:
    explicit TcpImLink(Events events);
    ~TcpImLink() override;

    bool connect(const std::string& host, uint16_t port, platform::Duration timeout) override;
    // False when the socket is idle or closed; true means accepted for writing, not delivered.
    bool write(std::string bytes) override;
    void disconnect() override;
    void disconnectAfterWriting() override;

    static ImLinkFactory factory();

private:
    Events m_events;
    std::unique_ptr<platform::TcpSocket> m_socket;
};

}
