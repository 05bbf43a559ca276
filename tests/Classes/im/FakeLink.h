// A link that records what the transport writes and lets a test deliver
// bytes and connection events by hand.
#pragma once

#include "Classes/im/ByteMask.h"
#include "Classes/im/ImLink.h"
#include "Classes/im/ImWireConstants.h"

#include <memory>
#include <string>
#include <vector>

namespace murrex::im::test {

class FakeLink : public ImLink {
public:
    explicit FakeLink(Events events) : m_events(std::move(events)) { }

    bool connect(const std::string& host, uint16_t port, platform::Duration) override
    {
        host_ = host;
        port_ = port;
        return true;
    }
    bool write(std::string bytes) override
    {
        if (refuseWrites)
            return false;
        maskTcpBytes(bytes.data(), bytes.size(), imTcpMask());
        written.push_back(std::move(bytes));
        return true;
    }
    void disconnect() override { disconnected = true; }

    void connectNow(int fd = 7) { m_events.connected(fd); }
    // Delivers clear text as the server would send it (masked on the wire).
    void deliver(std::string text)
    {
        maskTcpBytes(text.data(), text.size(), imTcpMask());
        m_events.received(text);
    }
    void fail(const std::string& error = "lost")
    {
        m_events.failed(error);
        m_events.disconnected();
    }

    std::string host_;
    uint16_t port_ { 0 };
    std::vector<std::string> written;
    bool refuseWrites { false };
    bool disconnected { false };

private:
    Events m_events;
};

// Keeps every link the factory made.
struct FakeLinks {
    std::vector<std::shared_ptr<FakeLink>> made;
    ImLinkFactory factory()
    {
        return [this](ImLink::Events events) {
            auto link = std::make_shared<FakeLink>(std::move(events));
            made.push_back(link);
            return link;
        };
    }
    FakeLink& last() { return *made.back(); }
};

}
