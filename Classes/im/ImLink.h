// One stream connection of the IM transport: connect, write, disconnect, and
// events on the main run loop. The transport runs over TcpImLink; tests can
// hand it any other link.
#pragma once

#include "platform/foundation/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace murrex::im {

class ImLink {
public:
    struct Events {
        // The connection is up; nativeSocket is the descriptor under it.
        std::function<void(int nativeSocket)> connected;
        std::function<void(std::string_view bytes)> received;
        // A connect failure, time-out or loss of the connection; disconnected
        // follows.
        std::function<void(const std::string& error)> failed;
        std::function<void()> disconnected;
    };

    virtual ~ImLink() = default;
    // Starts connecting; false when the attempt cannot even begin.
    virtual bool connect(const std::string& host, uint16_t port, platform::Duration timeout) = 0;
    // Hands bytes over for writing (kept until connected); false when the
    // link cannot take them.
    virtual bool write(std::string bytes) = 0;
    // Closes without firing events.
    virtual void disconnect() = 0;
    // Sends what was handed over, then closes; fires no events either. The
    // bytes still go out after the link itself is gone.
    virtual void disconnectAfterWriting() { disconnect(); }
};

using ImLinkFactory = std::function<std::shared_ptr<ImLink>(ImLink::Events events)>;

}
