/*
 * Translates between errno values, SocketError and log text. Several errno values fold into one
 * SocketError, so the mapping cannot be reversed.
 */
#include "platform/net/SocketError.h"

#include <cerrno>

namespace murrex::platform {

const char* socketErrorText(SocketError error)
{
    switch (error) {
    case SocketError::None: return "no error";
    case SocketError::TimedOut: return "timed out";
    case SocketError::ConnectionRefused: return "connection refused";
    case SocketError::Unreachable: return "network unreachable";
    case SocketError::ResolveFailed: return "host name not resolved";
    case SocketError::ClosedByPeer: return "closed by peer";
    case SocketError::ConnectionReset: return "connection reset";
    case SocketError::AddressInUse: return "address in use";
    case SocketError::InvalidArgument: return "invalid argument";
    case SocketError::NotConnected: return "not connected";
    case SocketError::Other: return "socket error";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "socket error";
}

SocketError socketErrorFromErrno(int err)
{
    switch (err) {
    case 0: return SocketError::None;
    case ETIMEDOUT: return SocketError::TimedOut;
    case ECONNREFUSED: return SocketError::ConnectionRefused;
    // Local causes, such as a downed interface or no usable source address, count as Unreachable
    // just like a missing route.
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT: return SocketError::Unreachable;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE: return SocketError::ConnectionReset;
    case EADDRINUSE: return SocketError::AddressInUse;
    case EINVAL:
    case EBADF: return SocketError::InvalidArgument;
    case ENOTCONN: return SocketError::NotConnected;
    // ResolveFailed and ClosedByPeer never come from here: a failed lookup or an orderly end of
    // stream sets no errno, so TcpSocket reports them itself.
    default: return SocketError::Other;
    }
}

}
