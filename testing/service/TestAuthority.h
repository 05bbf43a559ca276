// A certificate authority of the stand-in service's own, made at start-up:
// its certificate (the file a client is told to trust) and a server
// certificate it signed for 127.0.0.1, ::1 and localhost, with which the
// service serves its payment endpoints over TLS. Nothing here is ever
// trusted by anything but a client pointed at this run's authority file.
#pragma once

#include <optional>
#include <string>

namespace murrex::testing {

struct TestAuthority {
    std::string caCertificatePem;
    std::string serverCertificatePem;
    std::string serverKeyPem;

    // A new authority and server certificate (EC P-256, valid for a year);
    // nullopt with error set when OpenSSL refuses.
    static std::optional<TestAuthority> make(std::string* error = nullptr);
};

}
