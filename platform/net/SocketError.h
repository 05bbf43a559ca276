// Why a socket operation failed or a connection ended.
#pragma once

#include <cstdint>

namespace murrex::platform {

enum class SocketError : uint8_t {
    None,
    TimedOut,
    ConnectionRefused,
    Unreachable,
    ResolveFailed,
    ClosedByPeer,
    ConnectionReset,
    AddressInUse,
    InvalidArgument,
    NotConnected,
    Other,
};

// A short English text for logs ("connection refused").
const char* socketErrorText(SocketError error);
// Maps an errno value of a socket call.
SocketError socketErrorFromErrno(int err);

}
