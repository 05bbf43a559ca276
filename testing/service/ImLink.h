// One IM client's connection as the protocol logic sees it: TCP stream or
// UDP peer alike. Texts are unmasked; the link masks and frames them.
#pragma once

#include <string>

namespace murrex::testing {

class ImLink {
public:
    virtual ~ImLink() = default;
    virtual void send(const std::string& text) = 0;
    // Ends the connection; the server then reports it closed to the hub.
    virtual void close() = 0;
    virtual std::string describe() const = 0;
};

}
